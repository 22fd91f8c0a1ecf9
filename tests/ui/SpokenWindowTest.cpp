/*
 * Tests what a screen reader is told by the main window, in Chinese and English: announced texts,
 * the focused row, the window title, selection counts, command results and menu focus. SetUp
 * publishes the sample accounts once; each test then builds the window per language, puts a
 * listing into the photos bucket with list or fiveRows, drives keys through press and reads what
 * was said with spoken. forget deletes every Announcement widget in the window, so it must run
 * after build and before the step being checked for spoken to hold only that step's texts.
 * TearDown closes any sheet a test left open.
 */
#include "app/AppStateTestAccess.h"
#include "app/state/ApplicationId.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "ui/AccessibleEventLog.h"
#include "ui/AccessibleEvents.h"
#include "ui/ContentFixture.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/views/Announcer.h"
#include "ui/window/MainMenu.h"
#include "ui/window/PlaceTeller.h"
#include "ui/window/TripleSplitView.h"
#include "ui/window/WindowContentFactory.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace tarn {
namespace {

QString text(const char* key)
{
    // Looks the key up in the language the window was last built in.
    return L10n::t(QString::fromLatin1(key));
}

QString countText(const char* key, qint64 count)
{
    // countKey picks the key variant for the count, and the count is also passed as the argument
    // to format.
    return L10n::t(L10n::countKey(QString::fromLatin1(key), count), count);
}

// What a screen reader hears of the window, in both languages: the texts said as
// notifications, the row the keys are on, where the window is, what is selected and
// what a command did, with the keys a user presses.
class SpokenWindowTest : public test::ContentFixture {
protected:
    void SetUp() override
    {
        m_sample = test::sampleAccounts(false);
        useConfig(m_sample.config);
    }

    void TearDown() override
    {
        // A sheet left open would otherwise stay up, with its focus, after the test.
        state().closeAllSheets();
        settle();
    }

    // The result of the cast is dereferenced unchecked, so this expects the content's browser to
    // be an ObjectBrowserView.
    ObjectBrowserView& browser() { return *qobject_cast<ObjectBrowserView*>(content().browser()); }
    ObjectTableView& table() { return *browser().table(); }
    static QWidget* focus() { return QApplication::focusWidget(); }

    void list(const std::string& prefix, std::vector<ObjectItem> objects, std::vector<ObjectPrefix> prefixes = {})
    {
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, prefix, std::move(objects),
                                        std::move(prefixes));
        settle();
    }

    // Five objects listed at the root, the first selected, the keys in the table.
    void fiveRows()
    {
        list("", {{"a.txt", 1}, {"b.txt", 2}, {"c.txt", 3}, {"d.txt", 4}, {"e.txt", 5}});
        state().setSelectedObjectKeys({"a.txt"});
        settle();
        table().setFocus(Qt::OtherFocusReason);
        settle();
    }

    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        // Keys go to whatever has focus, as a user's would. The fatal assertion only returns from
        // this helper, so the test carries on after it.
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        settle();
    }

    int rowOf(const std::string& name)
    {
        for (int row = 0; row < table().model()->rowCount(); ++row) {
            // Matches the display text of column 0; -1 when no row has that name.
            if (table().model()->index(row, 0).data().toString() == QString::fromStdString(name)) {
                return row;
            }
        }
        return -1;
    }

    // The state a screen reader finds on a row's first cell.
    QAccessible::State rowState(int row)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&table());
        QAccessibleInterface* cell = iface->tableInterface()->cellAt(row, 0);
        // An empty state when the cell cannot be found, so every flag reads false.
        return cell != nullptr ? cell->state() : QAccessible::State();
    }

    // What was said since the last forget(): the notifications in the window, each
    // as the platform's bridge hands it on when it shows (see Announcer). Read from the
    // widgets: the offscreen platform has no bridge, and Qt sends no accessibility
    // event without one.
    QStringList spoken()
    {
        QStringList texts;
        for (const Announcement* said : window().findChildren<Announcement*>()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<Announcement*>(said));
            // Only visible notifications whose accessible state is not invisible count as said.
            if (said->isVisible() && iface->role() == QAccessible::Notification && !iface->state().invisible) {
                texts.append(iface->text(QAccessible::Name));
            }
        }
        return texts;
    }
    QString lastSpoken()
    {
        const QStringList said = spoken();
        return said.isEmpty() ? QString() : said.constLast();
    }
    void forget()
    {
        // Deleting the widgets empties spoken until something new is announced.
        qDeleteAll(window().findChildren<Announcement*>());
    }

    test::SampleAccounts m_sample;
};

TEST_F(SpokenWindowTest, EachTextIsSaidAsANotificationOfItsOwnAndToastsAreSaid)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        forget();
        test::AccessibleEvents events;
        Announcer::say(&table(), QStringLiteral("one"));
        Announcer::say(&table(), QStringLiteral("two"));
        // A text of blanks and a null target are both dropped, so only "one" and "two" are said.
        Announcer::say(&table(), QStringLiteral("  "));
        Announcer::say(nullptr, QStringLiteral("nowhere"));
        settle();
        EXPECT_EQ(spoken(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        // Real accessibility events can only be recorded where a bridge exists; elsewhere the
        // widget reading alone is checked.
        if (test::AccessibleEvents::available()) {
            EXPECT_EQ(events.announcements(), spoken());
        }

        // The window's toasts and bubbles, in the language shown.
        forget();
        const QString failed = text("import_invalid");
        // A toast and a bubble are each said once, in the order they were sent.
        state().sendToast({failed, ToastKind::error});
        state().sendBubble(text("copied"));
        settle();
        EXPECT_EQ(spoken(), (QStringList{failed, text("copied")}));
        forget();
    }
}

TEST_F(SpokenWindowTest, AltUpAtTheBucketsRootMovesNothing)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        list("", {{"a.txt", 1}, {"b.txt", 2}, {"c.txt", 3}});
        state().setSelectedObjectKeys({"b.txt"});
        settle();
        table().setFocus(Qt::OtherFocusReason);
        settle();
        const QModelIndex current = table().currentIndex();
        ASSERT_EQ(current.row(), rowOf("b.txt"));
        // Alt with each arrow key at the bucket's root must move neither the current row, the
        // selection nor the focus.
        for (int key : {Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down}) {
            press(key, Qt::AltModifier);
            EXPECT_EQ(table().currentIndex(), current) << key;
            EXPECT_EQ(state().selectedObjectKeys(), KeySet{"b.txt"}) << key;
            EXPECT_EQ(focus(), &table());
        }
        // No navigation was started by any of the keys.
        EXPECT_EQ(AppStateTestAccess::navigationTarget(state()), "");
    }
}

TEST_F(SpokenWindowTest, TheTitleAndAnAnnouncementTellTheFolder)
{
    const QString bucket = QString::fromStdString(m_sample.photos.displayName);
    const QString dash = QStringLiteral(" \u2014 ");
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        forget();
        // One object and one folder make two items in the announcement.
        list("", {{"a.txt", 1}}, {{"2024/"}});
        EXPECT_EQ(window().windowTitle(), bucket + dash + productName());
        EXPECT_EQ(lastSpoken(), L10n::t(QStringLiteral("a11y_folder_items"), bucket, 2));

        // Opened from the row by its key; the listing comes.
        table().setFocus(Qt::OtherFocusReason);
        settle();
        // Home selects the first row, which the assertion shows is the folder rather than a file.
        press(Qt::Key_Home);
        ASSERT_EQ(state().selectedObjectKeys(), KeySet{"2024/"});
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !state().isLoading(); }));
        // The listing for the subfolder is put in directly; the title then names the last folder,
        // then the bucket, then the program.
        list("2024/summer trip/", {{"2024/summer trip/sea.jpg", 1}});
        EXPECT_EQ(window().windowTitle(), QStringLiteral("summer trip") + dash + bucket + dash + productName());
        EXPECT_EQ(lastSpoken(),
                  L10n::t(QStringLiteral("a11y_folder_items_one"), QStringLiteral("summer trip") + dash + bucket, 1));

        // F5 lists the folder again and says it once listed.
        forget();
        table().setFocus(Qt::OtherFocusReason);
        press(Qt::Key_F5);
        const QString place = QStringLiteral("summer trip") + dash + bucket;
        // Waits for exactly one spoken text naming the place, showing the refreshed listing is
        // told once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return spoken().filter(place).size() == 1; }, 5000))
            << spoken().join(QLatin1Char('|')).toStdString();

        // No bucket: the program's name alone, and nothing to say.
        forget();
        AppStateTestAccess::showListing(state(), std::nullopt, std::nullopt, "", {});
        settle();
        EXPECT_EQ(window().windowTitle(), productName());
        EXPECT_TRUE(spoken().isEmpty());
    }
}

TEST_F(SpokenWindowTest, TheRowIsSpokenWhenTheTableTakesTheKeysBack)
{
    WindowContentFactory::standard().sheetPresenter(state(), content());
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        // Called once more after each build, against the content that build made.
        WindowContentFactory::standard().sheetPresenter(state(), content());
        fiveRows();
        state().setSelectedObjectKeys({"c.txt"});
        settle();
        const int row = rowOf("c.txt");
        test::AccessibleEvents events;

        // Out with Tab, back with Shift+Tab.
        press(Qt::Key_Tab);
        ASSERT_NE(focus(), &table());
        // Cleared after leaving, so the last focus event recorded is the one from coming back.
        events.clear();
        press(Qt::Key_Backtab);
        ASSERT_EQ(focus(), &table());
        EXPECT_TRUE(rowState(row).focused);
        if (test::AccessibleEvents::available()) {
            const test::AccessibleEvents::Event told = events.lastFocus();
            EXPECT_EQ(told.object, &table()) << events.dump().toStdString();
            EXPECT_EQ(told.row, row);
        }

        // Back from a sheet cancelled.
        state().setShowingNewFolder(true);
        settle();
        ASSERT_TRUE(qobject_cast<QLineEdit*>(focus()) != nullptr);
        events.clear();
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !state().showingNewFolder(); }));
        settle();
        ASSERT_EQ(focus(), &table());
        EXPECT_TRUE(rowState(row).focused);
        if (test::AccessibleEvents::available()) {
            const test::AccessibleEvents::Event told = events.lastFocus();
            EXPECT_EQ(told.object, &table()) << events.dump().toStdString();
            EXPECT_EQ(told.row, row);
        }
    }
}

TEST_F(SpokenWindowTest, SelectionIsSpokenOnTheRowAndCountedAfterSelectAll)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        fiveRows();
        forget();
        test::AccessibleEvents events;

        // Shift+Down extends the selection from a.txt to b.txt.
        press(Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(lastSpoken(), text("a11y_selected"));
        EXPECT_TRUE(rowState(rowOf("b.txt")).selected);
        EXPECT_TRUE(rowState(rowOf("b.txt")).focused);

        // Control+Down moves the current row to c.txt without selecting it.
        press(Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(lastSpoken(), text("a11y_not_selected"));
        EXPECT_FALSE(rowState(rowOf("c.txt")).selected);
        EXPECT_TRUE(rowState(rowOf("c.txt")).focused);

        // Control+Space toggles the current row, so c.txt joins a.txt and b.txt, and the second
        // press takes it out again.
        press(Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(lastSpoken(), text("a11y_selected"));
        EXPECT_TRUE(rowState(rowOf("c.txt")).selected);
        if (test::AccessibleEvents::available()) {
            EXPECT_FALSE(events.ofType(QAccessible::SelectionAdd).isEmpty());
        }
        EXPECT_EQ(state().selectedObjectKeys(), (KeySet{"a.txt", "b.txt", "c.txt"}));

        press(Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(lastSpoken(), text("a11y_not_selected"));
        EXPECT_FALSE(rowState(rowOf("c.txt")).selected);

        press(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(lastSpoken(), countText("a11y_selected_count", 5));

        // Escape clears the selection, which is said as a count of zero.
        press(Qt::Key_Escape);
        EXPECT_EQ(lastSpoken(), countText("a11y_selected_count", 0));

        // A plain move says the row, which it selects, and nothing more.
        forget();
        press(Qt::Key_Down);
        EXPECT_TRUE(spoken().isEmpty()) << spoken().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(SpokenWindowTest, ResultsAreSpokenInTheLanguageShown)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        fiveRows();
        forget();

        // Space hides the pane and shows it again.
        const bool shown = state().showingPreview();
        press(Qt::Key_Space);
        ASSERT_NE(state().showingPreview(), shown);
        EXPECT_EQ(lastSpoken(), text(shown ? "a11y_pane_hidden" : "a11y_pane_shown"));
        press(Qt::Key_Space);
        EXPECT_EQ(lastSpoken(), text(shown ? "a11y_pane_shown" : "a11y_pane_hidden"));

        // A key copied.
        forget();
        browser().copyKey("a.txt");
        EXPECT_EQ(spoken(), QStringList{text("copied")});

        // A transfer task that ends is told once, with its title and how it ended.
        forget();
        TransferTask task;
        task.id = Uuid::random();
        task.title = "report.pdf";
        task.spec = TransferSpec{DeleteSpec{{"report.pdf"}, {}, {}}};
        task.state = TransferState::running;
        AppStateTestAccess::setTasks(state().transfers(), {task});
        settle();
        // A running task is not told.
        EXPECT_TRUE(spoken().isEmpty());
        task.state = TransferState::succeeded;
        AppStateTestAccess::setTasks(state().transfers(), {task});
        // The same finished state is published twice, and it must still be said only once.
        AppStateTestAccess::setTasks(state().transfers(), {task});
        settle();
        const QStringList said = spoken();
        ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(said.constFirst().contains(text("transfer_done"))) << said.constFirst().toStdString();
        // Clearing the tasks leaves nothing from this language for the next pass.
        AppStateTestAccess::setTasks(state().transfers(), {});
        settle();
    }
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

// F10, then Right: the reader goes from the File menu straight to the Edit menu; the
// table under them never takes the focus between the two. Escape gives the keys back
// to the table. Alt+Left (Back) leaves the keys in the table: the next Down moves
// its row, no menu opens.
TEST_F(SpokenWindowTest, MenusGoFromMenuToMenuWithoutTheTableBetween)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        auto* split = qobject_cast<TripleSplitView*>(&content());
        ASSERT_NE(split, nullptr);
        ASSERT_NE(split->commands(), nullptr);
        // The menus are attached to the window's menu bar for this iteration and use the split
        // view's commands.
        MainMenu menus(*window().menuBar(), *split->commands(), {}, {});
        window().menuBar()->show();
        fiveRows();
        ASSERT_EQ(focus(), &table());
        QMenuBar* bar = window().menuBar();
        // The bar's first two actions carry the File and Edit menus.
        QMenu* file = bar->actions().at(0)->menu();
        QMenu* edit = bar->actions().at(1)->menu();

        test::AccessibleEventLog said;
        press(Qt::Key_F10);
        ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }));
        said.clear();
        // While a menu is open the keys go to the active popup, so Right is sent there.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->isVisible(); }));
        settle();
        EXPECT_FALSE(file->isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), edit);
        EXPECT_EQ(bar->activeAction(), bar->actions().at(1));
        // No focus event on the table may appear between the two menus.
        for (const test::AccessibleEventLog::Entry& entry : said.of(QAccessible::Focus)) {
            EXPECT_NE(entry.object, &table()) << entry.name.toStdString();
        }
        const test::AccessibleEventLog::Entry* last = said.lastFocus();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->object, edit);

        // And back to File with Left, still without the table.
        said.clear();
        QTest::keyClick(edit, Qt::Key_Left);
        ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }));
        settle();
        for (const test::AccessibleEventLog::Entry& entry : said.of(QAccessible::Focus)) {
            EXPECT_NE(entry.object, &table()) << entry.name.toStdString();
        }

        // Escape until the menus are gone: the keys are the table's again.
        for (int step = 0; step < 3 && (QApplication::activePopupWidget() != nullptr || focus() != &table()); ++step) {
            QWidget* target = QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget() : focus();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, Qt::Key_Escape);
            settle();
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // Activating the window lets the focus go back to the table after the menus close.
        window().activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([this] { return focus() == &table(); }));
        EXPECT_EQ(bar->activeAction(), nullptr);

        // Alt+Left, then Down: the row moves, no menu opens.
        const int row = table().currentIndex().row();
        // Alt+Left must leave the keys in the table, so the following Down moves the current row
        // by one.
        press(Qt::Key_Left, Qt::AltModifier);
        press(Qt::Key_Down);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(bar->activeAction(), nullptr);
        EXPECT_EQ(focus(), &table());
        EXPECT_EQ(table().currentIndex().row(), row + 1);
    }
}

}  // namespace
}  // namespace tarn
