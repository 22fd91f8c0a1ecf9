/*
 * Drives the application delegate through its main window, from launch on a stored language to the
 * end of the program. It covers the default and restored window size, content and menus rebuilt on
 * a language change, and the ways the program ends: a window close, a termination signal, and a
 * quit while the clipboard waits on a download. It also covers the Edit menu's routing to the
 * focused control and when its entries are enabled. Each test starts with the fixture's launch,
 * sometimes with a sidebar holding a text field and a language button, and calls settle so queued
 * work runs before checking. Menu entries are found by their shown text through L10n::t, so
 * lookups follow whatever language is current.
 */
#include "ui/UiTestSupport.h"
#include "ui/WindowFixture.h"

#include "app/AppStateFixture.h"
#include "app/state/AppState.h"
#include "app/state/ApplicationId.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/ConfigStore.h"
#include "core/config/KeychainSecretStore.h"
#include "integration/S3TestBuckets.h"
#include "integration/TestEnvironment.h"
#include "ui/browser/DragOutStaging.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/browser/RemoteObjectsMimeData.h"
#include "ui/transfers/TransferPanelWindow.h"
#include "ui/window/MainWindow.h"
#include "ui/window/TripleSplitView.h"
#include "ui/window/UnixSignalWatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarn {
namespace {

using test::settle;

class AppDelegateTest : public test::WindowFixture {
protected:
    // Dereferences the delegate's window without a check, so it may only be called after launch
    // has made a delegate.
    MainWindow& window() { return *m_delegate->window(); }

    // Searches one level deep: each menu-bar entry's own menu, comparing the entry's shown text
    // with the given text. Returns the first match or nullptr. Every menu-bar action is assumed to
    // carry a menu, since menu() is dereferenced unchecked.
    QAction* menuAction(const QString& text)
    {
        for (QAction* menu : window().menuBar()->actions()) {
            for (QAction* action : menu->menu()->actions()) {
                if (test::shownText(action->text()) == text) {
                    return action;
                }
            }
        }
        return nullptr;
    }

    // Once the state's writes, which run in the background, have ended.
    std::vector<OperationHistoryEntry> historyOnDisk() const
    {
        // With no delegate there is nothing to wait for, and the file is read as it stands.
        if (m_delegate) {
            m_delegate->state().waitForConfigWrites();
        }
        // Loads the config file anew on every call, so each call sees what has reached the disk by
        // then. std::get throws if the raw load is not an AppConfig.
        const ConfigStore::RawLoad raw = ConfigStore(configFile()).loadRaw();
        return std::get<AppConfig>(raw).history;
    }
};

// A sidebar that can change the language from inside one of its own signals, as the
// settings sheet will, with a text field to take the Edit menu's commands.
struct LanguageButtonPane {
    // Keeps the standard factory and replaces only the sidebar. The object names "field" and
    // "language" are what the tests look up with findChild.
    static WindowContentFactory factory()
    {
        WindowContentFactory factory = WindowContentFactory::standard();
        factory.sidebar = [](AppState& state) -> QWidget* {
            auto* pane = WindowContentFactory::placeholderPane();
            auto* layout = new QVBoxLayout(pane);
            auto* field = new QLineEdit(QStringLiteral("bucket-name"), pane);
            field->setObjectName(QStringLiteral("field"));
            auto* button = new QPushButton(QStringLiteral("English"), pane);
            button->setObjectName(QStringLiteral("language"));
            // The state is the connection's context, so the slot is dropped with the state. The
            // toggle sends "en" to "zh" and any other code to "en".
            QObject::connect(button, &QPushButton::clicked, &state, [&state] {
                state.setLanguageCode(state.languageCode() == "en" ? "zh" : "en");
            });
            layout->addWidget(field);
            layout->addWidget(button);
            layout->addStretch();
            return pane;
        };
        return factory;
    }
};

TEST_F(AppDelegateTest, CreatesTheStateOnTheStoredLanguageAndGrabsTheEmptyWindow)
{
    // Each pass ends its delegate at the bottom so the next launch starts again from the newly
    // stored language.
    for (const char* code : {"zh", "en"}) {
        SCOPED_TRACE(code);
        storeLanguage(code);
        AppDelegate& delegate = launch();
        EXPECT_EQ(delegate.state().languageCode(), code);
        // The state's ui services must be the very object the delegate exposes, compared by
        // address, not an equal copy.
        EXPECT_EQ(&delegate.state().ui(), &delegate.uiServices());
        EXPECT_EQ(delegate.uiServices().dialogParent(), delegate.window());
        EXPECT_TRUE(delegate.window()->isVisible());
        EXPECT_EQ(delegate.window()->windowTitle(), productName());
        test::saveGrab(delegate.window(), QString::fromLatin1(code));
        // The second grab is taken at a device pixel ratio of 2.0 to catch scaling faults.
        test::saveGrab(delegate.window(), QString::fromLatin1(code) + QStringLiteral("-2x"), 2.0);
        endDelegate();
    }
}

TEST_F(AppDelegateTest, OpensAtTheDefaultSizeAndNeverBelowTheMinimum)
{
    launch();
    // With no saved geometry, the window must fall back to 1240×800.
    EXPECT_FALSE(QSettings().contains(MainWindow::geometryKey));
    EXPECT_EQ(window().size(), QSize(1240, 800));
    EXPECT_EQ(window().minimumSize(), QSize(1000, 640));
    // Qt clamps a resize below minimumSize, so asking for 500×300 leaves the window at 1000×640.
    window().resize(500, 300);
    EXPECT_EQ(window().size(), QSize(1000, 640));
}

TEST_F(AppDelegateTest, RestoresTheGeometryItSavedAtClose)
{
    launch();
    window().resize(1100, 700);
    // Closing is what writes the geometry key; the second launch must then read back 1100×700.
    window().close();
    EXPECT_TRUE(QSettings().contains(MainWindow::geometryKey));
    endDelegate();

    launch();
    EXPECT_EQ(window().size(), QSize(1100, 700));
}

TEST_F(AppDelegateTest, RebuildsTheContentOncePerLanguageChangeOutsideTheSignalThatToldOfIt)
{
    AppDelegate& delegate = launch(LanguageButtonPane::factory());
    // Counts finished rebuilds, so a rebuild started but not installed does not count.
    QSignalSpy builds(&delegate, &AppDelegate::contentInstalled);
    window().setGeometry(60, 40, 1180, 760);
    // The frame is captured only after settling, once the window system has applied the requested
    // geometry.
    settle();
    const QRect frame = window().geometry();
    // A QPointer turns null when the old content is deleted, which shows the rebuild really
    // replaced it.
    QPointer<TripleSplitView> first = delegate.content();

    // The button that changes the language belongs to the content being replaced.
    auto* button = first->findChild<QPushButton*>(QStringLiteral("language"));
    ASSERT_NE(button, nullptr);
    button->click();
    // A rebuild inside the click would delete the button while its own clicked signal is still
    // running, so the rebuild must wait.
    EXPECT_EQ(builds.count(), 0) << "the rebuild waits for a later turn of the event loop";
    settle();
    EXPECT_EQ(builds.count(), 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(delegate.content(), nullptr);
    EXPECT_EQ(window().geometry(), frame);
    EXPECT_EQ(window().centralWidget(), delegate.content());

    // The same code again changes nothing; another code rebuilds once more.
    delegate.state().setLanguageCode("en");
    settle();
    // No second build is expected here, because the click has already left the code at "en".
    EXPECT_EQ(builds.count(), 1);
    delegate.state().setLanguageCode("zh");
    settle();
    EXPECT_EQ(builds.count(), 2);
    EXPECT_EQ(window().geometry(), frame);
}

// (The settings, where the language is switched, open again: SettingsLanguageTest.)
TEST_F(AppDelegateTest, ARebuildClosesTheOpenSheet)
{
    // The fixture reports whether the state can close sheets yet; without that the test cannot
    // pass.
    if (!stateClosesSheets()) {
        GTEST_SKIP() << "AppState::closeAllSheets does not close sheets yet";
    }
    AppDelegate& delegate = launch();
    // The history sheet stands for any open sheet; the language change must reset it.
    delegate.state().setShowingHistory(true);
    delegate.state().setLanguageCode("en");
    settle();
    EXPECT_FALSE(delegate.state().showingHistory());
}

TEST_F(AppDelegateTest, ClosingTheWindowWritesTheBufferedHistory)
{
    if (!stateFlushesHistory()) {
        GTEST_SKIP() << "AppState does not buffer and flush history yet";
    }
    AppDelegate& delegate = launch();
    delegate.state().recordHistory(QStringLiteral("upload"), QStringLiteral("a.txt"), "bucket", true);
    // The entry is held in memory at first, so nothing is on disk before the close.
    EXPECT_TRUE(historyOnDisk().empty()) << "written only after its delay or at the end";
    window().close();
    // Each historyOnDisk call reloads the file, so both checks read the written state.
    ASSERT_EQ(historyOnDisk().size(), 1u);
    EXPECT_EQ(historyOnDisk().front().detail, "a.txt");
}

TEST_F(AppDelegateTest, ClosingTheMainWindowEndsTheProgramWhileAnotherWindowIsOpen)
{
    AppDelegate& delegate = launch();
    // With quit-on-last-window off, only the delegate's own handling of the main window's close
    // can end the loop while the panel stays open.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    // Stands for the transfer panel.
    QWidget panel;
    panel.show();
    // The close is queued so it runs inside the loop execUntilQuit starts; an exit code of 0 shows
    // a normal quit.
    QTimer::singleShot(0, &window(), [this] { window().close(); });
    EXPECT_EQ(test::execUntilQuit(), 0);
    (void)delegate;
}

TEST_F(AppDelegateTest, ATerminationSignalEndsTheProgramAsTheWindowsCloseDoes)
{
    // Read before launch, so the history check below applies only where the state buffers and
    // flushes.
    const bool flushes = stateFlushesHistory();
    AppDelegate& delegate = launch();
    UnixSignalWatcher watcher({SIGTERM, SIGINT});
    ASSERT_TRUE(watcher.isWatching());
    // The watcher turns SIGTERM or SIGINT into the delegate's quit, the same path a window close
    // takes.
    QObject::connect(&watcher, &UnixSignalWatcher::received, &delegate, &AppDelegate::quit);
    delegate.state().recordHistory(QStringLiteral("delete"), QStringLiteral("b.txt"), "bucket", true);
    // Raised from inside the event loop, so the watcher's delivery and the quit both happen during
    // execUntilQuit.
    QTimer::singleShot(0, qApp, [] { std::raise(SIGTERM); });
    EXPECT_EQ(test::execUntilQuit(), 0);
    if (flushes) {
        EXPECT_EQ(historyOnDisk().size(), 1u);
    }
    // The geometry key must be saved even though no window was closed by hand.
    EXPECT_TRUE(QSettings().contains(MainWindow::geometryKey));
}

// The window is closed while a receiver waits for copied objects: their download
// stops, the receiver gets no files, and the program then ends as it always does.
TEST_F(AppDelegateTest, QuittingWhileAReceiverWaitsForCopiedObjectsStopsTheirDownloadFirst)
{
    TARN_REQUIRE_S3_SERVER(server);
    if (!test::hasTestKeyring()) {
        GTEST_SKIP() << "TARN_TEST_KEYRING is not set; run scripts/test";
    }
    AppDelegate& delegate = launch();
    AppState& state = delegate.state();
    const BucketConfig made = test::createBucket(server, "quitstaged");
    // A 16 MiB object (16 << 20 bytes) keeps the download running long enough for the close to
    // catch it mid-way.
    test::putObjects(server, made, {"docs/big.bin"}, std::string(std::size_t{16} << 20, 'b'));
    StorageProfile profile;
    profile.id = Uuid::random();
    profile.name = "Test";
    profile.endpoint = *Url::parse(server.endpoint);
    profile.region = server.region;
    profile.accessKeyID = server.accessKey;
    profile.bucketNames = {made.bucketName};
    // The secret is stored under an account derived from endpoint, region and access key, so the
    // state can find it for this profile.
    const std::string account =
        KeychainSecretStore::accountSecretAccount(profile.endpoint, profile.region, profile.accessKeyID);
    state.secretStore().save(server.secretKey, account);
    AppConfig config = state.config();
    config.profiles.push_back(profile);
    state.setConfig(config);
    // Takes the first bucket the state lists for the new profile; the profile names exactly one.
    const BucketConfig bucket = state.buckets(profile).front();
    // One entry is recorded so the test can check it still reaches the disk when the program ends
    // this way.
    state.recordHistory(QStringLiteral("upload"), QStringLiteral("a.txt"), "bucket", true);

    auto* copied = new RemoteObjectsMimeData(state, bucket, {{"docs/big.bin", false, 16 << 20, std::nullopt}},
                                             delegate.window());
    // Placing the object on the clipboard makes it the data a receiver asks for files.
    QGuiApplication::clipboard()->setMimeData(copied);
    bool closed = false;
    // On the first running download, the window close is queued exactly once; the closed flag
    // keeps later task changes from queuing more.
    const QMetaObject::Connection during = QObject::connect(&state.transfers(), &TransferCenter::tasksChanged, [&] {
        const std::vector<TransferTask>& tasks = state.transfers().tasks();
        const bool downloading = std::any_of(tasks.begin(), tasks.end(), [](const TransferTask& task) {
            return task.kind() == TransferKind::download && task.state == TransferState::running;
        });
        if (!closed && downloading) {
            closed = true;
            QTimer::singleShot(0, &window(), [this] { window().close(); });
        }
    });
    // Asking for URLs starts the staged download and returns only when it has an answer. Here the
    // close stops the download, so the list comes back empty.
    const QList<QUrl> urls = copied->urls();
    // Disconnected so task changes during shutdown cannot queue further closes.
    QObject::disconnect(during);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(urls.isEmpty());
    EXPECT_EQ(test::execUntilQuit(), 0) << "the program ends once the receiver has its answer";
    const std::vector<TransferTask>& tasks = state.transfers().tasks();
    EXPECT_TRUE(std::none_of(tasks.begin(), tasks.end(),
                             [](const TransferTask& task) { return isActive(task.state); }));
    ASSERT_EQ(historyOnDisk().size(), 1u);
    const std::filesystem::path staged = state.privateFolder().dragOutFolder();
    // Cleanup of the staging and discarded folders may finish after the quit, so the test polls
    // for up to 10000 ms.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::filesystem::is_empty(staged) &&
                   std::filesystem::is_empty(state.privateFolder().discardedFolder());
        },
        10000));
    // Clears the clipboard and removes the stored secret so neither leaks into later tests.
    QGuiApplication::clipboard()->clear();
    state.secretStore().deleteSecret(account);
}

TEST_F(AppDelegateTest, EditMenuCommandsReachTheFocusedTextField)
{
    launch(LanguageButtonPane::factory());
    auto* field = m_delegate->content()->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    window().activateWindow();
    field->setFocus();
    settle();
    // The Edit commands act on the focus widget, so the test stops here if focus did not land on
    // the field.
    ASSERT_EQ(QApplication::focusWidget(), field);

    QAction* selectAll = menuAction(L10n::t(QStringLiteral("select_all")));
    QAction* copy = menuAction(L10n::t(QStringLiteral("copy")));
    QAction* cut = menuAction(L10n::t(QStringLiteral("cut")));
    QAction* paste = menuAction(L10n::t(QStringLiteral("paste")));
    ASSERT_TRUE(selectAll && copy && cut && paste);
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));

    // Traced: select all selects "bucket-name", copy puts it on the clipboard, cut empties the
    // field, and two pastes give "bucket-namebucket-name".
    selectAll->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("bucket-name"));
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bucket-name"));
    cut->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    paste->trigger();
    paste->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("bucket-namebucket-name"));
}

// The menus are a Linux program's, in the interface's language: File, Edit, View and
// Go, the keys beside the commands, no "Hide", Ctrl+Q quits and Ctrl+H does nothing
// to the window; the title is the product's name as the desktop entry has it.
TEST_F(AppDelegateTest, TheMenusSpeakTheInterfacesLanguageAndQuitWithCtrlQ)
{
    for (const char* code : {"zh", "en"}) {
        SCOPED_TRACE(code);
        storeLanguage(code);
        launch();
        EXPECT_EQ(window().windowTitle(), productName());
        QStringList titles;
        for (const QAction* menu : window().menuBar()->actions()) {
            titles.append(menu->text());
        }
        // The order must be exactly File, Edit, View, Go, with titles taken from the current
        // language's strings.
        EXPECT_EQ(titles, (QStringList{L10n::t(QStringLiteral("menu_file")), L10n::t(QStringLiteral("menu_edit")),
                                       L10n::t(QStringLiteral("menu_view")), L10n::t(QStringLiteral("menu_go"))}));
        for (QAction* menu : window().menuBar()->actions()) {
            for (const QAction* entry : menu->menu()->actions()) {
                EXPECT_FALSE(entry->text().contains(QStringLiteral("Hide"))) << entry->text().toStdString();
            }
        }
        // Each localized entry paired with the shortcut it must carry; every entry must exist, or
        // the pass stops.
        const struct {
            const char* key;
            QKeySequence keys;
        } listed[] = {
            {"quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},         {"refresh", QKeySequence(Qt::Key_F5)},
            {"rename", QKeySequence(Qt::Key_F2)},                {"search", QKeySequence(Qt::CTRL | Qt::Key_F)},
            {"settings", QKeySequence(Qt::CTRL | Qt::Key_Comma)}, {"nav_back", QKeySequence(Qt::ALT | Qt::Key_Left)},
            {"nav_forward", QKeySequence(Qt::ALT | Qt::Key_Right)}, {"up", QKeySequence(Qt::ALT | Qt::Key_Up)},
            {"new_folder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
            {"copy", QKeySequence(QKeySequence::Copy)},
        };
        for (const auto& entry : listed) {
            QAction* action = menuAction(L10n::t(QString::fromLatin1(entry.key)));
            ASSERT_NE(action, nullptr) << entry.key;
            EXPECT_EQ(action->shortcut(), entry.keys) << entry.key;
        }
        test::saveGrab(&window(), QString::fromLatin1(code));
        int shown = 0;
        for (QAction* menu : window().menuBar()->actions()) {
            // Each menu is popped up at window point (40, 40) and grabbed as, for example,
            // "zh-menu1", then closed before the next.
            menu->menu()->popup(window().mapToGlobal(QPoint(40, 40)));
            settle();
            test::saveGrab(menu->menu(), QStringLiteral("%1-menu%2").arg(QString::fromLatin1(code)).arg(++shown));
            menu->menu()->close();
            settle();
        }

        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        // The F10 check runs only in the zh pass.
        if (std::string_view(code) == "zh") {
            // F10 opens the menu bar at its first menu.
            QTest::keyClick(&window(), Qt::Key_F10);
            EXPECT_EQ(window().menuBar()->activeAction(), window().menuBar()->actions().front());
        }

        // Ctrl+H is no longer the other desktop's "hide".
        QTest::keyClick(&window(), Qt::Key_H, Qt::ControlModifier);
        settle();
        EXPECT_FALSE(window().isMinimized());
        EXPECT_TRUE(window().isVisible());
        // Ctrl+Q is tried only in the en pass, the last one, since it ends the event loop; the key
        // is sent from a queued call so it lands inside execUntilQuit.
        if (std::string_view(code) == "en") {
            QTimer::singleShot(0, &window(), [this] { QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier); });
            EXPECT_EQ(test::execUntilQuit(), 0);
        }
        endDelegate();
    }
}

// Every menu and every entry has an access letter of its own within its menu, in both
// languages ("&File", "文件(&F)"), and Alt with a menu's letter, then an entry's
// letter, runs the entry by keys alone.
TEST_F(AppDelegateTest, EveryMenuAndEntryHasAnAccessLetterOfItsOwn)
{
    for (const char* code : {"zh", "en"}) {
        SCOPED_TRACE(code);
        storeLanguage(code);
        launch();
        QMenuBar* bar = window().menuBar();
        // A throwaway menu holding the bar's titles lets the same access-letter check cover the
        // bar itself; an empty fault list means no clashes or gaps.
        QMenu titles;
        for (QAction* menu : bar->actions()) {
            titles.addAction(menu->text());
            EXPECT_EQ(test::accessLetterFaults(*menu->menu()), QStringList()) << menu->text().toStdString();
        }
        EXPECT_EQ(test::accessLetterFaults(titles), QStringList());
        // Edit Metadata is one of the Edit menu's commands.
        ASSERT_NE(menuAction(L10n::t(QStringLiteral("edit_metadata"))), nullptr);

        // Alt+V, then the letter of Transfers.
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        QAction* transfers = menuAction(L10n::t(QStringLiteral("transfers_title")));
        ASSERT_NE(transfers, nullptr);
        // mnemonic reads the letter marked by "&" in the entry's text; its first key is what is
        // pressed in the open menu.
        const QKeySequence letter = QKeySequence::mnemonic(transfers->text());
        ASSERT_FALSE(letter.isEmpty());
        QTest::keyClick(&window(), Qt::Key_V, Qt::AltModifier);
        // View is the third menu, after File and Edit.
        QMenu* view = bar->actions().at(2)->menu();
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
        QTest::keyClick(view, letter[0].key());
        // The panel is made on demand, so the test waits for it to exist before checking that it
        // is shown.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_delegate->transferPanel() != nullptr; }));
        EXPECT_TRUE(m_delegate->transferPanel()->isVisible());
        endDelegate();
    }
}

// Opened from the keyboard (F10, or Alt and a menu's letter), the menu bar holds the
// focus while it is open; the Edit menu still offers and runs its commands for the
// control the keyboard came from: Copy of a field's selected text, by keys alone.
TEST_F(AppDelegateTest, TheEditMenuOpenedByKeysActsWhereTheKeyboardWas)
{
    launch(LanguageButtonPane::factory());
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QAction* cut = menuAction(L10n::t(QStringLiteral("cut")));
    QAction* copy = menuAction(L10n::t(QStringLiteral("copy")));
    QAction* selectAll = menuAction(L10n::t(QStringLiteral("select_all")));
    ASSERT_TRUE(cut && copy && selectAll);
    auto* field = m_delegate->content()->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    QMenuBar* bar = window().menuBar();
    // Edit is the second menu on the bar.
    QMenu* edit = bar->actions().at(1)->menu();
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"F10, then Right",
         [this] {
             QTest::keyClick(&window(), Qt::Key_F10);
             ASSERT_NE(QApplication::activePopupWidget(), nullptr);
             // F10 opens the first menu, File, and Right moves to the next one, Edit.
             QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
         }},
        {"Alt+E", [this] { QTest::keyClick(&window(), Qt::Key_E, Qt::AltModifier); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        // Each pass restores the window's activation, the field's focus, a selection of its first
        // six characters ("bucket") and a known clipboard text. A working copy is then visible as
        // a change from "before".
        field->setFocus(Qt::OtherFocusReason);
        field->setSelection(0, 6);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        settle();
        way.open();
        ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->isVisible(); }));
        // All three entries must be enabled for the field even though the menu now holds the
        // keyboard.
        EXPECT_TRUE(cut->isEnabled());
        EXPECT_TRUE(copy->isEnabled());
        EXPECT_TRUE(selectAll->isEnabled());
        // Down to Copy, and Return.
        for (int step = 0; step < 8 && edit->activeAction() != copy; ++step) {
            QTest::keyClick(edit, Qt::Key_Down);
        }
        ASSERT_EQ(edit->activeAction(), copy);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bucket"));
        // The keys are back where they were, once the window system gives the window
        // the focus again (the offscreen platform leaves it with the closed menu).
        window().activateWindow();
        // Focus is polled, since it returns only after the window system reactivates the window.
        EXPECT_TRUE(QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }));
    }
}

// A change of language rebuilds the menus with the content, in the new language.
TEST_F(AppDelegateTest, TheMenusFollowTheLanguage)
{
    storeLanguage("zh");
    launch();
    m_delegate->state().setLanguageCode("en");
    // The rebuild is deferred, so the test waits until the bar has four menus and the first reads
    // "&File".
    ASSERT_TRUE(QTest::qWaitFor([this] {
        return window().menuBar()->actions().size() == 4 &&
               window().menuBar()->actions().front()->text() == QStringLiteral("&File");
    }));
    EXPECT_NE(menuAction(QStringLiteral("Refresh")), nullptr);
    // No Chinese entry may survive the rebuild.
    EXPECT_EQ(menuAction(QStringLiteral("刷新")), nullptr);
}

// The Edit menu's entries are enabled only where they can act, as a menu is validated
// before it opens: Cut (and Ctrl+X) never on the object table, Copy there only with
// something selected, Cut in a field only with a selection.
TEST_F(AppDelegateTest, EditCommandsThatCannotActAreDisabled)
{
    launch(LanguageButtonPane::factory());
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QAction* cut = menuAction(L10n::t(QStringLiteral("cut")));
    QAction* copy = menuAction(L10n::t(QStringLiteral("copy")));
    QAction* paste = menuAction(L10n::t(QStringLiteral("paste")));
    ASSERT_TRUE(cut && copy && paste);
    // Counts every trigger of Cut, including one from its shortcut.
    QSignalSpy cuts(cut, &QAction::triggered);

    QWidget* table = m_delegate->content()->browser()->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    table->setFocus(Qt::OtherFocusReason);
    settle();
    // The freshly focused table has nothing selected, so Copy is off too.
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(copy->isEnabled());
    // The shortcut must not trigger a disabled Cut.
    QTest::keyClick(table, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cuts.count(), 0);

    auto* field = m_delegate->content()->findChild<QLineEdit*>(QStringLiteral("field"));
    field->setFocus(Qt::OtherFocusReason);
    field->deselect();
    settle();
    // A field with no selection cannot cut, but it can still take a paste.
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_TRUE(paste->isEnabled());
    field->selectAll();
    // Checked with no settle, so the entries must follow a selection change at once.
    EXPECT_TRUE(cut->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    field->setReadOnly(true);
    // Deselecting first makes the next selectAll a real selection change, which prompts a new
    // check. A read-only field then allows Copy but not Cut.
    field->deselect();
    field->selectAll();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
}

// However many changes of the state one turn of the event loop brings (a whole
// folder selected tells the selection, the listing and the folders at once), the
// Edit entries are checked once after it, and at once as the Edit menu opens.
TEST_F(AppDelegateTest, TheEditCommandsAreCheckedOncePerTurnAndAsTheMenuOpens)
{
    launch(LanguageButtonPane::factory());
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QAction* copy = menuAction(L10n::t(QStringLiteral("copy")));
    ASSERT_NE(copy, nullptr);
    QMenu* edit = window().menuBar()->actions().at(1)->menu();
    auto* table = m_delegate->content()->browser()->findChild<ObjectTableView*>();
    ASSERT_NE(table, nullptr);
    table->setFocus(Qt::OtherFocusReason);
    settle();
    int checks = 0;
    bool allowed = false;
    // Replaces the table's copy test with one that counts calls and answers with a flag the test
    // controls.
    table->copyAllowed = [&checks, &allowed] {
        ++checks;
        return allowed;
    };
    AppState& state = m_delegate->state();
    // The first burst makes one change of state; the second makes four, and both must cost exactly
    // one check.
    const std::function<void()> bursts[] = {
        [&state] { state.setSelectedObjectKeys({"a"}); },
        [&state] {
            state.setSelectedObjectKeys({"a", "b"});
            emit state.objectsChanged();
            emit state.prefixesChanged();
            state.setSelectedObjectKeys({"b"});
        },
    };
    for (const auto& burst : bursts) {
        checks = 0;
        // Flipping the answer each pass means the enabled state must change, so a skipped check
        // would show.
        allowed = !allowed;
        burst();
        EXPECT_EQ(checks, 0) << "checked inside the signals";
        settle();
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(copy->isEnabled(), allowed);
    }

    // Opened before the turn ends, the menu is right all the same.
    allowed = !allowed;
    state.setSelectedObjectKeys({"c"});
    // Emitting aboutToShow stands for the menu opening before the queued check has run; it must
    // check right away.
    emit edit->aboutToShow();
    EXPECT_EQ(copy->isEnabled(), allowed);
    settle();
    EXPECT_EQ(copy->isEnabled(), allowed);
}

}  // namespace
}  // namespace tarn
