#include "app/AppStateTestAccess.h"
#include "app/text/L10n.h"
#include "core/text/ByteFormatter.h"
#include "ui/ContentFixture.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/BrowserHeader.h"
#include "ui/browser/GlassSearchField.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/browser/RemoteObjectsMimeData.h"
#include "ui/inspector/ActionTile.h"
#include "ui/inspector/InspectorView.h"
#include "ui/sidebar/SidebarModel.h"
#include "ui/sidebar/SidebarTree.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/views/DotBubbleView.h"
#include "ui/views/SegmentedControl.h"
#include "ui/window/InspectorContainer.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/WindowContentFactory.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace tarn {
namespace {

// The keyboard in the window as the program builds it: the panes and the controls
// between them.
class WindowKeyboardTest : public test::ContentFixture {
protected:
    void SetUp() override
    {
        m_sample = test::sampleAccounts(false);
        useConfig(m_sample.config);
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "",
                                        {{"a.txt", 10}, {"b.txt", 20}, {"c.txt", 30}}, {{"2024/"}});
        settle();
    }

    ObjectBrowserView& browser() { return *qobject_cast<ObjectBrowserView*>(content().browser()); }
    ObjectTableView& table() { return *browser().table(); }
    InspectorView& inspector()
    {
        return *qobject_cast<InspectorView*>(content().inspectorContainer()->inspector());
    }

    static QWidget* focus() { return QApplication::focusWidget(); }

    // Selects keys and waits until the inspector has shown what the state found for
    // them (here, without a stored secret, a failed preview).
    void select(const KeySet& keys)
    {
        state().setSelectedObjectKeys(keys);
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return state().inlinePreviewState().kind != InlinePreviewState::Kind::loading;
        }));
        settle();
    }

    // Presses a key where the focus is, as the window system delivers it.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        settle();
    }

    // Which part of a control Tab is on: a toolbar segment, a sidebar row's button.
    static int stopPart(QWidget* widget)
    {
        if (auto* control = qobject_cast<SegmentedControl*>(widget)) {
            return control->focusedSegment();
        }
        if (auto* tree = qobject_cast<SidebarTree*>(widget)) {
            return static_cast<int>(tree->focusedPart());
        }
        return 0;
    }

    // Where Tab stops, once round the window from where the keys are: each control,
    // and its part.
    using Stop = std::pair<QWidget*, int>;
    std::set<Stop> tabRound()
    {
        std::set<Stop> visited;
        for (int step = 0; step < 80; ++step) {
            press(Qt::Key_Tab);
            QWidget* now = focus();
            EXPECT_NE(now, nullptr);
            if (now == nullptr || !visited.insert({now, stopPart(now)}).second) {
                break;
            }
        }
        return visited;
    }

    // The folder the last navigation went to (the stand-in state lists nothing).
    std::string target() { return AppStateTestAccess::navigationTarget(state()); }

    // The texts of a menu's entries, separators left out.
    static QStringList entries(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                texts.append(test::shownText(action->text()));
            }
        }
        return texts;
    }

    static QString text(const char* key) { return L10n::t(QString::fromLatin1(key)); }

    test::SampleAccounts m_sample;
};

TEST_F(WindowKeyboardTest, TabLeavesTheTableWithoutMovingTheSelection)
{
    select({"b.txt"});
    ASSERT_EQ(inspector().currentLayout(), InspectorView::Layout::object);
    table().setFocus(Qt::OtherFocusReason);
    settle();
    const QModelIndex current = table().currentIndex();

    press(Qt::Key_Tab);
    EXPECT_NE(focus(), &table());
    EXPECT_EQ(state().selectedObjectKeys(), KeySet{"b.txt"});
    EXPECT_EQ(table().currentIndex(), current);

    // Shift+Tab comes back to the table, and goes on out of it the other way.
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), &table());
    press(Qt::Key_Backtab);
    EXPECT_NE(focus(), &table());
    EXPECT_EQ(state().selectedObjectKeys(), KeySet{"b.txt"});
    EXPECT_EQ(table().currentIndex(), current);
}

TEST_F(WindowKeyboardTest, TabReachesTheSidebarTheSearchAndTheInspectorsButtons)
{
    select({"a.txt"});
    table().setFocus(Qt::OtherFocusReason);
    settle();

    // Round the window once: every pane has its turn, and the selection stays.
    const std::set<Stop> visited = tabRound();
    bool sidebar = false;
    bool search = false;
    int tiles = 0;
    for (const auto& [now, part] : visited) {
        sidebar = sidebar || content().sidebar()->isAncestorOf(now);
        search = search || now == browser().header()->searchField();
        tiles += qobject_cast<ActionTile*>(now) != nullptr ? 1 : 0;
    }
    EXPECT_TRUE(visited.count({&table(), 0}) == 1);
    EXPECT_TRUE(sidebar);
    EXPECT_TRUE(search);
    EXPECT_EQ(tiles, 4);
    EXPECT_EQ(state().selectedObjectKeys(), KeySet{"a.txt"});

    // The pane rebuilt under a tile the keyboard is on (the object's details came)
    // leaves the keyboard on that tile.
    const QList<ActionTile*> before = inspector().actionTiles();
    ASSERT_EQ(before.size(), 4);
    before.at(1)->setFocus(Qt::TabFocusReason);
    const QString title = before.at(1)->text();
    ObjectDetails details;
    details.item = ObjectItem{"a.txt", 10};
    AppStateTestAccess::setObjectDetails(state(), details);
    settle();
    auto* tile = qobject_cast<ActionTile*>(focus());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->text(), title);

    // So does a button below rows that come into the details: metadata rows.
    const auto editMetadata = [this]() -> QWidget* {
        for (QPushButton* button : inspector().findChildren<QPushButton*>()) {
            if (button->accessibleName() == text("edit_metadata") && button->isVisibleTo(&inspector())) {
                return button;
            }
        }
        return nullptr;
    };
    QWidget* edit = editMetadata();
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::TabFocusReason);
    details.metadata = {{"camera", "X100V"}};
    AppStateTestAccess::setObjectDetails(state(), details);
    settle();
    EXPECT_EQ(focus(), editMetadata());
}

TEST_F(WindowKeyboardTest, TheTableHasTheKeysAgainWhenANewFolderSheetCloses)
{
    WindowContentFactory::standard().sheetPresenter(state(), content());
    select({"a.txt"});
    const struct {
        const char* name;
        int key;
        bool fromSearch;  // the keys were in the search field, which the click ends
    } endings[] = {{"created", Qt::Key_Return, false},
                   {"cancelled", Qt::Key_Escape, false},
                   {"created from the search field", Qt::Key_Return, true}};
    SegmentedControl* actions = toolbar().fileActions();
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        if (ending.fromSearch) {
            browser().header()->searchField()->setFocus(Qt::MouseFocusReason);
        } else {
            table().setFocus(Qt::OtherFocusReason);
        }
        settle();
        // The toolbar's button, which takes no focus.
        QTest::mouseClick(actions, Qt::LeftButton, {}, actions->segmentRect(1).center());
        settle();
        ASSERT_TRUE(state().showingNewFolder());
        auto* field = qobject_cast<QLineEdit*>(focus());
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("drafts"));
        press(ending.key);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !state().isLoading(); }));
        settle();
        EXPECT_FALSE(state().showingNewFolder());
        EXPECT_EQ(focus(), &table());
    }
}

// Every key a Linux file manager's user tries first reaches the command the toolbar
// or the menus run, from where the keyboard is.
TEST_F(WindowKeyboardTest, EachKeyReachesItsCommand)
{
    const auto inFolder = [this] {
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "2024/",
                                        {{"2024/x.txt", 5}}, {{"2024/june/"}});
        settle();
    };
    QSignalSpy loading(&state(), &AppState::isLoadingChanged);
    const struct {
        const char* name;
        std::function<void()> setUp;  // after the root of the bucket with a.txt selected, the table focused
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> reached;
    } cases[] = {
        {"F2 renames the selected object in place, from the sidebar too",
         [this] { content().sidebar()->setFocus(Qt::OtherFocusReason); }, Qt::Key_F2, {},
         [this] { return browser().editingKey() == std::optional<std::string>("a.txt"); }},
        {"Return opens a folder", [this] { state().setSelectedObjectKeys({"2024/"}); }, Qt::Key_Return, {},
         [this] { return target() == "2024/"; }},
        {"Enter opens a folder", [this] { state().setSelectedObjectKeys({"2024/"}); }, Qt::Key_Enter,
         Qt::KeypadModifier, [this] { return target() == "2024/"; }},
        {"Return on \"..\" goes up", [&] { inFolder(); state().setSelectedObjectKeys({".."}); }, Qt::Key_Return, {},
         [this] { return target().empty(); }},
        {"Return on an object still renames it in place", [] {}, Qt::Key_Return, {},
         [this] { return browser().editingKey() == std::optional<std::string>("a.txt"); }},
        {"Alt+Up goes up", inFolder, Qt::Key_Up, Qt::AltModifier, [this] { return target().empty(); }},
        {"Backspace goes up", inFolder, Qt::Key_Backspace, {}, [this] { return target().empty(); }},
        {"Alt+Left goes back",
         [this] {
             state().enterPrefix("2024/");
             settle();
         },
         Qt::Key_Left, Qt::AltModifier, [this] { return target().empty() && state().canGoForward(); }},
        {"Alt+Right goes forward",
         [this] {
             state().enterPrefix("2024/");
             AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "2024/", {});
             state().goBack();
             settle();
         },
         Qt::Key_Right, Qt::AltModifier, [this] { return target() == "2024/" && !state().canGoForward(); }},
        {"F5 refreshes", [&] { loading.clear(); }, Qt::Key_F5, {}, [&] { return !loading.isEmpty(); }},
        {"Ctrl+R refreshes", [&] { loading.clear(); }, Qt::Key_R, Qt::ControlModifier,
         [&] { return !loading.isEmpty(); }},
        {"Ctrl+F goes to the search field", [] {}, Qt::Key_F, Qt::ControlModifier,
         [this] { return focus() == browser().header()->searchField(); }},
        {"Ctrl+comma opens the settings", [] {}, Qt::Key_Comma, Qt::ControlModifier,
         [this] { return state().showingAppSettings(); }},
        {"Ctrl+Shift+N makes a new folder", [] {}, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier,
         [this] { return state().showingNewFolder(); }},
        {"Ctrl+U uploads files", [] {}, Qt::Key_U, Qt::ControlModifier,
         [this] { return m_ui.fileChoicesShown.size() == 1; }},
        {"Ctrl+Shift+U uploads a folder", [] {}, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier,
         [this] { return m_ui.folderChoicesShown.size() == 1; }},
        {"Delete asks to delete the selection", [] {}, Qt::Key_Delete, {},
         [this] { return state().showingDeleteConfirm(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "",
                                        {{"a.txt", 10}, {"b.txt", 20}, {"c.txt", 30}}, {{"2024/"}});
        state().closeAllSheets();
        m_ui.fileChoicesShown.clear();
        m_ui.folderChoicesShown.clear();
        settle();
        select({"a.txt"});
        table().setFocus(Qt::OtherFocusReason);
        c.setUp();
        settle();
        // Seen as the key is handled: the stand-in state lists nothing, and a folder it
        // could not list sends the user back where they were.
        QWidget* target = focus();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_TRUE(c.reached());
        settle();
        browser().cancelInlineRename();
        settle();
    }
}

// Shift+F10 and the Menu key open the menu of the keyboard's row, ".."'s one entry,
// or the folder's own menu when nothing is selected; the entries that are commands
// show their keys.
TEST_F(WindowKeyboardTest, TheMenuKeysOpenTheMenuOfTheKeyboardsRowOrOfTheFolder)
{
    const struct {
        const char* name;
        KeySet selected;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList entries;
    } cases[] = {
        {"an object, Shift+F10", {"b.txt"}, Qt::Key_F10, Qt::ShiftModifier,
         {text("open"), text("download"), text("copy_key"), text("copy_url"), text("rename_move"),
          text("edit_metadata"), text("delete")}},
        {"a folder, the Menu key", {"2024/"}, Qt::Key_Menu, {},
         {text("open"), text("copy_key"), text("favorite_directory"), text("rename_move"), text("delete")}},
        {"nothing selected", {}, Qt::Key_Menu, {}, {text("refresh"), text("upload"), text("new_folder")}},
        {"\"..\"", {".."}, Qt::Key_F10, Qt::ShiftModifier, {text("up")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "2024/",
                                        {{"b.txt", 20}}, {{"2024/"}});
        settle();
        state().setSelectedObjectKeys(c.selected);
        settle();
        table().setFocus(Qt::OtherFocusReason);
        press(c.key, c.modifiers);
        QMenu* menu = browser().contextMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(entries(menu), c.entries);
        EXPECT_EQ(state().selectedObjectKeys(), c.selected);
        // It starts on its first entry, ready for the arrows; keys show beside commands.
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(test::shownText(menu->activeAction()->text()), c.entries.front());
        for (QAction* entry : menu->actions()) {
            const QString shown = test::shownText(entry->text());
            if (shown == text("delete") || shown == text("refresh") || shown == text("up")) {
                EXPECT_FALSE(entry->shortcut().isEmpty()) << entry->text().toStdString();
            }
        }
        // Each entry is reached by its own letter too.
        EXPECT_EQ(test::accessLetterFaults(*menu), QStringList());
        menu->close();
        settle();
    }
}

// Return on a bucket of the sidebar opens it and gives the keys to its listing; the
// Menu key opens the row's own menu.
TEST_F(WindowKeyboardTest, ReturnInTheSidebarOpensTheBucketAndTheMenuKeyItsMenu)
{
    SidebarTree* tree = sidebar().tree();
    tree->setFocus(Qt::TabFocusReason);
    tree->setCurrentIndex(sidebar().model()->firstBucketIndex(m_sample.backups.id));
    settle();
    ASSERT_EQ(state().selectedBucketID(), std::optional<Uuid>(m_sample.backups.id));
    // Shown as listed: a navigation here lists nothing (no secret is stored), and its
    // failure would take the user back to the root before Return is pressed.
    AppStateTestAccess::showListing(state(), m_sample.backups.id, m_sample.backups.id, "old/", {});
    settle();
    ASSERT_EQ(target(), "old/");

    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(state().selectedBucketID(), std::optional<Uuid>(m_sample.backups.id));
    EXPECT_EQ(target(), "");
    settle();
    EXPECT_EQ(focus(), &table());

    tree->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Menu);
    QMenu* menu = sidebar().contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(entries(menu), (QStringList{text("settings"), text("favorite"), text("test_connection")}));
    EXPECT_EQ(test::accessLetterFaults(*menu), QStringList());
    menu->close();
    settle();
}

// Tab stops at every toolbar button that can be pressed, one segment after another,
// and at the sidebar's buttons: the bar's two and the star and gear of the keyboard's
// bucket; Space presses the one with the ring.
TEST_F(WindowKeyboardTest, TabReachesEveryToolbarAndSidebarButton)
{
    select({"a.txt"});
    sidebar().tree()->setCurrentIndex(sidebar().model()->firstBucketIndex(m_sample.photos.id));
    table().setFocus(Qt::OtherFocusReason);
    settle();

    const std::set<Stop> visited = tabRound();
    const auto reached = [&](QWidget* widget, int part) { return visited.count({widget, part}) == 1; };
    MainToolbar& bar = toolbar();
    for (SegmentedControl* control :
         {bar.navigation(), bar.refreshButton(), bar.fileActions(), bar.multipartButton(), bar.inspectorButton()}) {
        for (int segment = 0; segment < control->segmentCount(); ++segment) {
            EXPECT_EQ(reached(control, segment), control->segmentAction(segment)->isEnabled())
                << control->segmentAction(segment)->text().toStdString();
        }
    }
    EXPECT_TRUE(reached(sidebar().addButton(), 0));
    EXPECT_TRUE(reached(sidebar().settingsButton(), 0));
    for (SidebarTree::Part part : {SidebarTree::Part::row, SidebarTree::Part::star, SidebarTree::Part::gear}) {
        EXPECT_TRUE(reached(sidebar().tree(), static_cast<int>(part))) << static_cast<int>(part);
    }
    EXPECT_EQ(state().selectedObjectKeys(), KeySet{"a.txt"});

    // The keyboard presses what it is on: the new folder segment, the bucket's gear.
    bar.fileActions()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    ASSERT_EQ(bar.fileActions()->focusedSegment(), 1);
    press(Qt::Key_Space);
    EXPECT_TRUE(state().showingNewFolder());
    state().setShowingNewFolder(false);
    sidebar().tree()->setFocus(Qt::BacktabFocusReason);
    ASSERT_EQ(sidebar().tree()->focusedPart(), SidebarTree::Part::gear);
    press(Qt::Key_Return);
    EXPECT_TRUE(state().showingBucketEditor());
    ASSERT_TRUE(state().editingBucket().has_value());
    EXPECT_EQ(state().editingBucket()->id, m_sample.photos.id);
}

// The toolbar's and the sidebar's tooltips name the key of their command beside its
// name, as the window shows them under the pointer.
TEST_F(WindowKeyboardTest, TheButtonsTooltipsNameTheirKeys)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "2024/",
                                        {{"2024/a.txt", 10}}, {});
        select({"2024/a.txt"});
        // What shows under the pointer over a control, at a point of it.
        const auto tipAt = [](QWidget* control, const QPoint& point) {
            QToolTip::hideText();
            QHelpEvent help(QEvent::ToolTip, point, control->mapToGlobal(point));
            QApplication::sendEvent(control, &help);
            const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
            QToolTip::hideText();
            return shown;
        };
        const auto withKey = [](const char* key, const QKeySequence& keys) {
            return text(key) + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
        };
        MainToolbar& bar = toolbar();
        const struct {
            SegmentedControl* control;
            int segment;
            QString tip;
        } segments[] = {
            {bar.navigation(), 0, withKey("nav_back", QKeySequence(Qt::ALT | Qt::Key_Left))},
            {bar.refreshButton(), 0, withKey("refresh", QKeySequence(Qt::Key_F5))},
            {bar.fileActions(), 1, withKey("new_folder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N))},
            {bar.fileActions(), 4, withKey("delete", QKeySequence(Qt::Key_Delete))},
            {bar.inspectorButton(), 0, withKey("preview_section", QKeySequence(Qt::Key_Space))},
        };
        for (const auto& segment : segments) {
            SCOPED_TRACE(segment.tip.toStdString());
            EXPECT_EQ(tipAt(segment.control, segment.control->segmentRect(segment.segment).center()), segment.tip);
        }
        QToolButton* gear = sidebar().settingsButton();
        EXPECT_EQ(tipAt(gear, gear->rect().center()), withKey("settings", QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    }
}

// Ctrl+A selects every row but "..", which stands for another folder, and the
// inspector says what is selected rather than "nothing".
TEST_F(WindowKeyboardTest, SelectAllLeavesOutTheParentRowAndTheInspectorCountsTheSelection)
{
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "2024/",
                                        {{"2024/a.txt", 1024}, {"2024/b.txt", 2048}}, {{"2024/june/"}});
        state().setSelectedObjectKeys({});
        settle();
        table().setFocus(Qt::OtherFocusReason);
        press(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(state().selectedObjectKeys(), (KeySet{"2024/a.txt", "2024/b.txt", "2024/june/"}));
        settle();
        EXPECT_EQ(inspector().currentLayout(), InspectorView::Layout::empty);
        ASSERT_NE(inspector().emptyBox(), nullptr);
        QStringList texts;
        for (const QLabel* label : inspector().emptyBox()->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        EXPECT_EQ(texts,
                  (QStringList{L10n::t(QStringLiteral("selected_items"), 3),
                               L10n::t(QStringLiteral("selected_files"), 2,
                                       QString::fromStdString(ByteFormatter::string(3072))) +
                                   QStringLiteral(" · ") + L10n::t(QStringLiteral("selected_folders_one"), 1)}));
        test::saveGrab(content().inspectorContainer(), QString::fromLatin1(language));
    }
}

// Edit Metadata is reached by keys alone: the Menu key on an object, then the entry's
// letter, in either language.
TEST_F(WindowKeyboardTest, TheObjectsMenuEditsItsMetadataByKeys)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "", {{"b.txt", 20}});
        select({"b.txt"});
        ObjectDetails details;
        details.item = ObjectItem{"b.txt", 20};
        details.metadata = {{"camera", "X100V"}};
        AppStateTestAccess::setObjectDetails(state(), details);
        table().setFocus(Qt::OtherFocusReason);
        press(Qt::Key_Menu);
        QMenu* menu = browser().contextMenu();
        ASSERT_NE(menu, nullptr);
        QAction* edit = nullptr;
        for (QAction* entry : menu->actions()) {
            if (test::shownText(entry->text()) == text("edit_metadata")) {
                edit = entry;
            }
        }
        ASSERT_NE(edit, nullptr) << entries(menu).join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(edit->isEnabled());
        const QKeySequence letter = QKeySequence::mnemonic(edit->text());
        ASSERT_FALSE(letter.isEmpty()) << edit->text().toStdString();
        QTest::keyClick(menu, letter[0].key());
        settle();
        EXPECT_TRUE(state().showingEditMetadata());
        state().closeAllSheets();
        settle();
    }
}

// Space on a bucket's star makes it a favourite or not, and the keyboard stays on that
// bucket's star while the rows move under it (a favourite's group comes or goes
// above it): the next Space acts on the same bucket again, never on another.
TEST_F(WindowKeyboardTest, TheKeyboardStaysOnTheStarOfTheBucketItStarred)
{
    SidebarTree* tree = sidebar().tree();
    const auto favorites = [this] { return state().config().favoriteBucketIDs; };
    const auto keyboardBucket = [this, tree]() -> std::optional<Uuid> {
        const SidebarNode* node = sidebar().model()->node(tree->currentIndex());
        if (node == nullptr || node->kind != SidebarNode::Kind::bucket) {
            return std::nullopt;
        }
        return node->bucket.id;
    };
    const auto onStarOf = [&](const BucketConfig& bucket) {
        return focus() == tree && tree->focusedPart() == SidebarTree::Part::star &&
               keyboardBucket() == std::optional<Uuid>(bucket.id);
    };
    tree->setFocus(Qt::TabFocusReason);
    tree->setCurrentIndex(sidebar().model()->firstBucketIndex(m_sample.backups.id));
    settle();
    press(Qt::Key_Tab);
    ASSERT_TRUE(onStarOf(m_sample.backups));

    press(Qt::Key_Space);
    EXPECT_EQ(favorites(), std::vector<Uuid>{m_sample.backups.id});
    EXPECT_TRUE(onStarOf(m_sample.backups));
    press(Qt::Key_Space);
    EXPECT_EQ(favorites(), std::vector<Uuid>{});
    EXPECT_TRUE(onStarOf(m_sample.backups));

    // Starred again, then another bucket of the list: the rows below the favourites
    // move down by one, the keyboard with its bucket.
    press(Qt::Key_Space);
    tree->setCurrentIndex(sidebar().model()->firstBucketIndex(m_sample.logs.id));
    settle();
    press(Qt::Key_Tab);
    ASSERT_TRUE(onStarOf(m_sample.logs));
    press(Qt::Key_Space);
    EXPECT_EQ(favorites(), (std::vector<Uuid>{m_sample.logs.id, m_sample.backups.id}));
    EXPECT_TRUE(onStarOf(m_sample.logs));
    press(Qt::Key_Space);
    EXPECT_EQ(favorites(), std::vector<Uuid>{m_sample.backups.id});
    EXPECT_TRUE(onStarOf(m_sample.logs));

    // From the favourites' own row, whose group goes with the last favourite: the
    // keyboard goes to the bucket's row under its account.
    tree->setCurrentIndex(sidebar().model()->firstBucketIndex(m_sample.backups.id));
    settle();
    ASSERT_EQ(tree->currentIndex().parent().row(), 0);
    press(Qt::Key_Tab);
    ASSERT_TRUE(onStarOf(m_sample.backups));
    press(Qt::Key_Space);
    EXPECT_EQ(favorites(), std::vector<Uuid>{});
    EXPECT_TRUE(onStarOf(m_sample.backups));
    test::saveGrab(content().sidebar());
}

// F2's name field takes no "/": an in-place rename keeps the object in its folder
// (Rename / Move moves it), and a bubble at the field says so as the key is refused.
TEST_F(WindowKeyboardTest, ASlashTypedInARenameIsRefusedWithAWord)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "", {{"a.txt", 10}},
                                        {{"folder b/"}});
        select({"a.txt"});
        table().setFocus(Qt::OtherFocusReason);
        const int beeps = m_ui.beeps;
        press(Qt::Key_F2);
        auto* field = qobject_cast<QLineEdit*>(focus());
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("folder b/moved.txt"));
        settle();
        EXPECT_EQ(field->text(), QStringLiteral("folder bmoved.txt"));
        EXPECT_EQ(m_ui.beeps, beeps + 1);
        QStringList bubbles;
        for (const DotBubbleView* bubble : window().findChildren<DotBubbleView*>()) {
            if (bubble->isVisible()) {
                bubbles.append(bubble->text());
            }
        }
        EXPECT_EQ(bubbles, QStringList{text("rename_no_slash")});
        test::saveGrab(content().browser(), QString::fromLatin1(language));
        press(Qt::Key_Escape);
        EXPECT_EQ(browser().editingKey(), std::nullopt);
    }
}

// Ctrl+V of objects copied in this window uploads nothing (they are no files of this
// computer), and says so: what the clipboard holds and what a paste takes.
TEST_F(WindowKeyboardTest, PastingObjectsCopiedHereSaysWhatTheClipboardHolds)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "",
                                        {{"a.txt", 10}, {"b.txt", 20}}, {{"2024/"}});
        select({"a.txt", "b.txt"});
        table().setFocus(Qt::OtherFocusReason);
        press(Qt::Key_C, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([] {
            return qobject_cast<const RemoteObjectsMimeData*>(QGuiApplication::clipboard()->mimeData()) != nullptr;
        }));
        QSignalSpy toasts(&state(), &AppState::toastRequested);
        const std::size_t tasks = state().transfers().tasks().size();
        press(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(toasts.size(), 1);
        const auto shown = toasts.at(0).at(0).value<ToastMessage>();
        EXPECT_EQ(shown.text, L10n::t(QStringLiteral("paste_copied_objects"), 2,
                                      QString::fromStdString(m_sample.photos.displayName)));
        EXPECT_EQ(state().transfers().tasks().size(), tasks);
        QGuiApplication::clipboard()->clear();
        settle();
    }
}

}  // namespace
}  // namespace tarn
