#include "ui/AccessibleTree.h"
#include "ui/ContentFixture.h"
#include "ui/PreviewTestFiles.h"
#include "ui/UiTestSupport.h"

#include "app/AppStateTestAccess.h"
#include "app/TestRecords.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/browser/StatusDotView.h"
#include "ui/inspector/InspectorView.h"
#include "ui/sheets/SettingsSheet.h"
#include "ui/sheets/SettingsSideItem.h"
#include "ui/views/AccessKey.h"
#include "ui/sheets/SheetKind.h"
#include "ui/sheets/SheetPresenter.h"
#include "ui/sidebar/HoverFadeLogoView.h"
#include "ui/sidebar/SidebarModel.h"
#include "ui/sidebar/SidebarTree.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/views/SegmentedControl.h"
#include "ui/transfers/TransferPanelWindow.h"
#include "ui/window/InspectorContainer.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/WindowContentFactory.h"

#include <QAccessible>
#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace tarn {
namespace {

using test::AccessibleTree::unnamedControls;

QString text(const char* key)
{
    return L10n::t(QString::fromLatin1(key));
}

// What a screen reader finds in the window and in every sheet, both languages: the
// window as a user has it (accounts in the sidebar, a folder listed, an object
// selected with its details and preview), walked through QAccessible's interfaces as
// the platform's bridge walks them.
class AccessibilityTest : public test::ContentFixture {
protected:
    void SetUp() override
    {
        m_sample = test::sampleAccounts(true);
        useConfig(m_sample.config);
        makePresenter();
        ASSERT_NE(m_presenter, nullptr);
    }

    void TearDown() override
    {
        state().closeAllSheets();
        settle();
    }

    // The window's sheet presenter, made with the content that owns it.
    void makePresenter()
    {
        m_presenter = qobject_cast<SheetPresenter*>(WindowContentFactory::standard().sheetPresenter(state(), content()));
    }

    // A folder and two objects listed in photos, one of them selected, its details
    // read and its text preview shown.
    void showObject()
    {
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "",
                                        {{"notes.txt", 300}, {"b.bin", 2048}}, {{"2024/"}});
        state().setSelectedObjectKeys({"notes.txt"});
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return state().inlinePreviewState().kind != InlinePreviewState::Kind::loading; }, 5000));
        ObjectDetails details;
        details.item = ObjectItem{"notes.txt", 300};
        details.metadata = {{"owner", "ann"}};
        AppStateTestAccess::setObjectDetails(state(), details);
        const QString file = m_files.write(QStringLiteral("notes.txt"), "A line of text.\n");
        AppStateTestAccess::setInlinePreviewState(state(),
                                                  InlinePreviewState::ready("notes.txt", QUrl::fromLocalFile(file)));
        settle();
    }

    // Says which controls under `root` a screen reader could not tell, with the tree.
    static void expectAllNamed(QWidget* root, const std::string& where)
    {
        const QStringList problems = unnamedControls(root);
        EXPECT_TRUE(problems.isEmpty()) << where << ":\n"
                                        << problems.join(u'\n').toStdString() << "\n\nthe tree:\n"
                                        << test::AccessibleTree::dump(root).toStdString();
    }

    test::SampleAccounts m_sample;
    test::PreviewTestFiles m_files;
    QPointer<SheetPresenter> m_presenter;
};

TEST_F(AccessibilityTest, EveryControlOfTheWindowHasANameAndARole)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        makePresenter();
        showObject();
        expectAllNamed(&window(), std::string("the window in ") + language);
    }
}

// Each kind of preview the inspector shows, a folder, a selection of several, and the
// transfers' window with a task in it.
TEST_F(AccessibilityTest, EveryControlOfEveryPreviewAndOfTheTransfersHasANameAndARole)
{
    const struct {
        const char* key;
        QString file;
        bool scrolls;  // a view the keys scroll, named as the preview
    } previews[] = {
        {"notes.md", m_files.write(QStringLiteral("notes.md"), "# Notes\n\nA [link](https://example.com).\n"), true},
        {"photo.png", m_files.png(QStringLiteral("photo.png"), QSize(64, 48)), true},
        {"paper.pdf", m_files.pdf(QStringLiteral("paper.pdf"), 2), true},
        {"tone.wav", m_files.wav(QStringLiteral("tone.wav"), 300), false},
        {"data.bin", m_files.write(QStringLiteral("data.bin"), QByteArray(16, '\0')), false},
    };
    std::vector<ObjectItem> listed;
    for (const auto& preview : previews) {
        listed.push_back({preview.key, QFileInfo(preview.file).size()});
    }
    for (const char* language : {"zh", "en"}) {
        build(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "", listed, {{"2024/"}});
        for (const auto& preview : previews) {
            const std::string where = std::string(preview.key) + " in " + language;
            SCOPED_TRACE(where);
            state().setSelectedObjectKeys({preview.key});
            // The state's own look for a preview ends first (no server answers here).
            ASSERT_TRUE(QTest::qWaitFor(
                [this] { return state().inlinePreviewState().kind != InlinePreviewState::Kind::loading; }, 5000));
            AppStateTestAccess::setInlinePreviewState(
                state(), InlinePreviewState::ready(preview.key, QUrl::fromLocalFile(preview.file)));
            settle();
            if (preview.scrolls) {
                // Read in the background, then shown.
                EXPECT_TRUE(QTest::qWaitFor(
                    [this, &preview] {
                        const QList<QWidget*> widgets = window().findChildren<QWidget*>();
                        // A page read with a caret is named after the file it shows.
                        const QString key = QString::fromUtf8(preview.key);
                        const QString name = key.endsWith(QStringLiteral(".md"))
                                                 ? L10n::t(QStringLiteral("preview_of"), key)
                                                 : text("preview");
                        return std::any_of(widgets.begin(), widgets.end(), [&name](const QWidget* widget) {
                            return widget->isVisible() && widget->accessibleName() == name;
                        });
                    },
                    5000))
                    << "the preview is shown, and named";
            }
            expectAllNamed(&window(), where);
        }
        state().setSelectedObjectKeys({"2024/"});
        settle();
        expectAllNamed(&window(), std::string("a folder in ") + language);
        state().setSelectedObjectKeys({"2024/", "notes.md", "photo.png"});
        settle();
        expectAllNamed(&window(), std::string("three rows in ") + language);

        TransferTask upload = test::transferTask({UploadSpec{"/home/me/holiday.mov", "", UploadConflictMode::ask}},
                                                 TransferState::running, m_sample.photos.id, "holiday.mov");
        upload.bytesTotal = 1000;
        upload.bytesDone = 400;
        state().transfers().append(upload);
        TransferPanelWindow panel(state().transfers());
        panel.show();
        settle();
        expectAllNamed(&panel, std::string("the transfers in ") + language);
    }
}

TEST_F(AccessibilityTest, EveryControlOfEverySheetHasANameAndARole)
{
    showObject();
    const std::function<void()> parkUpload = [this] {
        AppStateTestAccess::parkUpload(state(), {m_files.write(QStringLiteral("b.bin"), "b").toStdString()}, "",
                                       {"b.bin"}, m_sample.photos.id, 1, {"b.bin"});
        state().setShowingUploadConflict(true);
    };
    const struct {
        const char* name;
        SheetKind kind;
        std::function<void()> open;
    } sheets[] = {
        {"new folder", SheetKind::newFolder, [this] { state().setShowingNewFolder(true); }},
        {"rename", SheetKind::renameMove, [this] { state().setShowingRenameMove(true); }},
        {"metadata", SheetKind::editMetadata, [this] { state().startEditMetadata(); }},
        {"history", SheetKind::history, [this] { state().setShowingHistory(true); }},
        {"settings", SheetKind::appSettings, [this] { state().setShowingAppSettings(true); }},
        {"bucket", SheetKind::bucketEditor,
         [this] {
             state().setEditingBucket(m_sample.photos);
             state().setShowingBucketEditor(true);
         }},
        {"add account", SheetKind::addBucket, [this] { state().setShowingAddBucketEditor(true); }},
        {"multipart", SheetKind::multipart,
         [this] {
             MultipartUpload upload;
             upload.key = "videos/trip.mov";
             upload.uploadId = "u-1";
             AppStateTestAccess::showMultipartUploads(state(), {upload}, false);
             state().setShowingTempFiles(true);
         }},
        {"share", SheetKind::share, [this] { state().setShowingShareSheet(true); }},
        {"upload conflict", SheetKind::uploadConflict, parkUpload},
        {"delete", SheetKind::deleteConfirm, [this] { state().setShowingDeleteConfirm(true); }},
    };
    for (const char* language : {"zh", "en"}) {
        L10n::setLanguageCode(QString::fromLatin1(language));
        for (const auto& sheet : sheets) {
            const std::string where = std::string(sheet.name) + " in " + language;
            SCOPED_TRACE(where);
            sheet.open();
            settle();
            QWidget* shown = m_presenter->sheet(sheet.kind);
            ASSERT_NE(shown, nullptr);
            // A modal dialog named by its title; a question whose answer destroys is
            // an alert, read out as it opens.
            QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(shown);
            ASSERT_NE(dialog, nullptr);
            const bool destroys = sheet.kind == SheetKind::deleteConfirm || sheet.kind == SheetKind::uploadConflict;
            EXPECT_EQ(dialog->role(), destroys ? QAccessible::AlertMessage : QAccessible::Dialog);
            EXPECT_FALSE(dialog->text(QAccessible::Name).isEmpty());
            EXPECT_TRUE(dialog->state().modal);
            if (sheet.kind == SheetKind::appSettings) {
                // Every page of the settings.
                auto* settings = qobject_cast<SettingsSheet*>(shown);
                ASSERT_NE(settings, nullptr);
                for (SettingsSideItem* page : settings->sideItems()) {
                    page->click();
                    settle();
                    expectAllNamed(shown, where + ", page " + page->title().toStdString());
                }
            } else {
                expectAllNamed(shown, where);
            }
            state().closeAllSheets();
            settle();
        }
    }
}

// The languages are a choice of one: each a radio button, the one in use checked,
// rather than two check boxes of which checking one unchecks the other.
TEST_F(AccessibilityTest, TheLanguageChoiceIsOneOfTwoRadioButtons)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        state().setShowingAppSettings(true);
        settle();
        QWidget* shown = m_presenter->sheet(SheetKind::appSettings);
        ASSERT_NE(shown, nullptr);
        const auto* languages = shown->findChild<QWidget*>(QStringLiteral("languages"));
        ASSERT_NE(languages, nullptr);
        const std::pair<const char*, QString> choices[] = {{"zh", QString::fromUtf8("中文")},
                                                           {"en", QStringLiteral("English")}};
        for (const auto& [code, name] : choices) {
            auto* button = languages->findChild<QPushButton*>(QString::fromLatin1(code));
            ASSERT_NE(button, nullptr);
            QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(button);
            EXPECT_EQ(choice->role(), QAccessible::RadioButton) << code;
            EXPECT_EQ(choice->text(QAccessible::Name), name);
            EXPECT_TRUE(choice->state().checkable);
            EXPECT_EQ(choice->state().checked, button->isChecked()) << code;
        }
        state().closeAllSheets();
        settle();
    }
}


// The toolbar's segments are buttons named by their commands, in groups named by
// what they hold; the inspector's is a toggle that says whether it is on; the keys
// moving over the segments are heard segment by segment.
TEST_F(AccessibilityTest, TheToolbarSpeaksItsCommandsOneByOne)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        makePresenter();
        showObject();
        MainToolbar& bar = toolbar();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->text(QAccessible::Name), text("a11y_toolbar"));

        QAccessibleInterface* navigation = QAccessible::queryAccessibleInterface(bar.navigation());
        EXPECT_EQ(navigation->role(), QAccessible::Grouping);
        EXPECT_EQ(navigation->text(QAccessible::Name), text("a11y_navigation"));
        ASSERT_EQ(navigation->childCount(), 2);
        EXPECT_EQ(navigation->child(0)->text(QAccessible::Name), text("nav_back"));
        EXPECT_EQ(navigation->child(0)->role(), QAccessible::Button);
        EXPECT_EQ(navigation->child(1)->text(QAccessible::Name), text("nav_forward"));
        EXPECT_EQ(navigation->indexOfChild(navigation->child(1)), 1);
        EXPECT_EQ(navigation->child(1), navigation->child(1)) << "the same interface each time";

        QAccessibleInterface* files = QAccessible::queryAccessibleInterface(bar.fileActions());
        EXPECT_EQ(files->text(QAccessible::Name), text("a11y_file_actions"));
        ASSERT_EQ(files->childCount(), 5);
        EXPECT_EQ(files->child(0)->text(QAccessible::Name), text("upload"));
        EXPECT_EQ(files->child(0)->role(), QAccessible::ButtonMenu);
        EXPECT_TRUE(files->child(0)->state().hasPopup);
        const QString deleteName = files->child(4)->text(QAccessible::Name);
        EXPECT_EQ(deleteName, text("delete"));
        EXPECT_EQ(files->child(4)->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                  QStringList{QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText)});
        for (int segment = 0; segment < 5; ++segment) {
            EXPECT_EQ(files->child(segment)->state().disabled,
                      !bar.fileActions()->segmentAction(segment)->isEnabled());
        }

        QAccessibleInterface* refresh = QAccessible::queryAccessibleInterface(bar.refreshButton());
        EXPECT_EQ(refresh->role(), QAccessible::Button);
        EXPECT_EQ(refresh->text(QAccessible::Name), text("refresh"));
        EXPECT_EQ(refresh->childCount(), 0);

        // The inspector's toggle: on while the pane shows, and pressed by a reader.
        QAccessibleInterface* inspector = QAccessible::queryAccessibleInterface(bar.inspectorButton());
        EXPECT_EQ(inspector->role(), QAccessible::CheckBox);
        EXPECT_EQ(inspector->text(QAccessible::Name), text("preview_section"));
        EXPECT_TRUE(inspector->state().checkable);
        const bool showing = state().showingPreview();
        EXPECT_EQ(inspector->state().checked, showing);
        inspector->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settle();
        EXPECT_EQ(state().showingPreview(), !showing);
        EXPECT_EQ(inspector->state().checked, !showing);
        inspector->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settle();
        EXPECT_EQ(state().showingPreview(), showing);

        // Tab onto the file actions, then Right: the group's focused child is the
        // segment the keys are on (the window offscreen sends no events; the real
        // window's reader hears each segment, as its AT-SPI check shows).
        bar.fileActions()->setFocus(Qt::TabFocusReason);
        settle();
        const int first = bar.fileActions()->focusedSegment();
        ASSERT_GE(first, 0);
        EXPECT_TRUE(files->child(first)->state().focused);
        EXPECT_FALSE(files->state().focused) << "the keys are on a segment, not the group";
        EXPECT_EQ(files->focusChild(), files->child(first));
        QTest::keyClick(bar.fileActions(), Qt::Key_Right);
        const int next = bar.fileActions()->focusedSegment();
        ASSERT_NE(next, first);
        EXPECT_EQ(files->focusChild(), files->child(next));
        EXPECT_FALSE(files->child(first)->state().focused);
        test::saveGrab(&bar, QString::fromLatin1(language));
    }
}

// The status dot says the status in words, what lies behind it as its description,
// and a reader can press it as a click does.
TEST_F(AccessibilityTest, TheStatusDotSaysTheStatusInWords)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        auto* browser = qobject_cast<ObjectBrowserView*>(content().browser());
        ASSERT_NE(browser, nullptr);
        StatusDotView* dot = browser->statusDot();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(dot);
        EXPECT_EQ(iface->role(), QAccessible::StatusBar);
        EXPECT_EQ(iface->text(QAccessible::Name), text("a11y_status_ready"));
        EXPECT_EQ(iface->text(QAccessible::Description), state().statusText());

        dot->update(StatusDotView::Status::error);
        EXPECT_EQ(iface->text(QAccessible::Name), text("a11y_status_error"));
        dot->update(StatusDotView::Status::busy);
        EXPECT_EQ(iface->text(QAccessible::Name), text("a11y_status_busy"));

        int clicks = 0;
        const std::function<void()> before = dot->onClick;
        dot->onClick = [&clicks] { ++clicks; };
        ASSERT_NE(iface->actionInterface(), nullptr);
        EXPECT_EQ(iface->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks, 1);
        dot->onClick = before;
    }
}

// A row of the object table reads as its name and what it is, its size and its date:
// a folder says it is one, the parent row says where it leads.
TEST_F(AccessibilityTest, TheObjectTableSpeaksNameKindSizeAndDate)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        showObject();
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "docs/",
                                        {{"docs/notes.txt", 300, test::localTime(2024, 3, 9, 9, 41)}},
                                        {{"docs/data/"}});
        settle();
        auto* browser = qobject_cast<ObjectBrowserView*>(content().browser());
        ASSERT_NE(browser, nullptr);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(browser->table());
        EXPECT_EQ(table->role(), QAccessible::Table);
        EXPECT_EQ(table->text(QAccessible::Name), text("a11y_objects"));
        QAccessibleTableInterface* cells = table->tableInterface();
        ASSERT_NE(cells, nullptr);
        QAbstractItemModel* model = browser->table()->model();
        ASSERT_EQ(cells->rowCount(), 3);
        const auto cell = [&](int row, int column) { return cells->cellAt(row, column)->text(QAccessible::Name); };
        EXPECT_EQ(cell(0, 0), text("a11y_parent_folder"));
        EXPECT_EQ(cell(1, 0), QStringLiteral("data") + text("a11y_pause") + text("folder"));
        EXPECT_EQ(cell(1, 1), text("a11y_no_size")) << "no dash read out";
        EXPECT_EQ(cell(1, 2), text("a11y_no_date"));
        EXPECT_EQ(cell(2, 0), QStringLiteral("notes.txt") + text("a11y_pause") + text("a11y_file"));
        EXPECT_EQ(cell(2, 1), model->index(2, 1).data().toString());
        EXPECT_FALSE(cell(2, 1).isEmpty());
        EXPECT_EQ(cell(2, 2), model->index(2, 2).data().toString());
        EXPECT_FALSE(cell(2, 2).isEmpty());
        // The columns are named as their headers read.
        EXPECT_EQ(cells->columnDescription(1), text("size"));
    }
}

// The sidebar's list and its gear are named; a row reads as its name (an account's as
// written, not in capitals) and what it is; the keys on a row's star or gear say so.
TEST_F(AccessibilityTest, TheSidebarSpeaksItsRowsAndTheirButtons)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        SidebarView& bar = sidebar();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(bar.settingsButton())->text(QAccessible::Name),
                  text("settings"));
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(bar.tree());
        EXPECT_EQ(tree->role(), QAccessible::Tree);
        EXPECT_EQ(tree->text(QAccessible::Name), text("sidebar_title"));

        SidebarModel* model = bar.model();
        const QModelIndex photos = model->firstBucketIndex(m_sample.photos.id);
        ASSERT_TRUE(photos.isValid());
        EXPECT_EQ(photos.data(Qt::AccessibleTextRole).toString(), QStringLiteral("photos"));
        EXPECT_EQ(photos.data(Qt::AccessibleDescriptionRole).toString(), text("a11y_bucket_starred"));
        const QModelIndex account = model->firstBucketIndex(m_sample.logs.id).parent();
        EXPECT_EQ(account.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Aliyun OSS"));
        EXPECT_EQ(account.data(Qt::AccessibleDescriptionRole).toString(), text("a11y_account"));
        const QModelIndex logs = model->firstBucketIndex(m_sample.logs.id);
        EXPECT_EQ(logs.data(Qt::AccessibleDescriptionRole).toString(), text("a11y_bucket"));

        // Tab from the row to its star, then its gear: the row's words follow.
        SidebarTree* list = bar.tree();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(logs);
        settle();
        QTest::keyClick(list, Qt::Key_Tab);
        ASSERT_EQ(list->focusedPart(), SidebarTree::Part::star);
        EXPECT_EQ(logs.data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("logs") + text("a11y_pause") + text("a11y_star_add"));
        // The row's cell says so too (a change of its data, which the view announces).
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->focusChild()->text(QAccessible::Name),
                  QStringLiteral("logs") + text("a11y_pause") + text("a11y_star_add"));
        QTest::keyClick(list, Qt::Key_Tab);
        ASSERT_EQ(list->focusedPart(), SidebarTree::Part::gear);
        EXPECT_EQ(logs.data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("logs") + text("a11y_pause") + text("settings"));
        QTest::keyClick(list, Qt::Key_Backtab);
        QTest::keyClick(list, Qt::Key_Backtab);
        ASSERT_EQ(list->focusedPart(), SidebarTree::Part::row);
        EXPECT_EQ(logs.data(Qt::AccessibleTextRole).toString(), QStringLiteral("logs"));

        // The maker's logo at the foot.
        QAccessibleInterface* logo = QAccessible::queryAccessibleInterface(bar.logo());
        EXPECT_EQ(logo->role(), bar.logo()->hasOnClick() ? QAccessible::Link : QAccessible::Graphic);
        EXPECT_EQ(logo->text(QAccessible::Name), text("a11y_maker_site"));
    }
}

// A name read out is the text without its access mark, in either language's form.
TEST(AccessKey, AMarkedTextIsSpokenWithoutItsMark)
{
    const struct {
        const char* marked;
        const char* spoken;
    } cases[] = {
        {"&File", "File"},          {"Do&wnload", "Download"},    {"文件(&F)", "文件"},
        {"导入配置(&I)…", "导入配置…"}, {"Save && &Quit", "Save & Quit"}, {"(&) stays", "() stays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marked);
        EXPECT_EQ(AccessKey::unmarked(QString::fromUtf8(c.marked)), QString::fromUtf8(c.spoken));
    }
    for (const char* text : {"Back", "后退", "R&D", "新建文件夹…"}) {
        SCOPED_TRACE(text);
        const QString plain = QString::fromUtf8(text);
        EXPECT_EQ(AccessKey::unmarked(AccessKey::marked(plain, QLatin1Char('b'))), plain);
    }
}

}  // namespace
}  // namespace tarn
