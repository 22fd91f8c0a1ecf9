/*
 * Tests the object browser's interactions: how drag-out staging names files and empties its
 * folder, then, against a real S3 test server through ServerAppStateFixture, the placeholder cells
 * of transfer tasks, context menus, double clicks, inline rename, copying objects to the clipboard
 * with downloads deferred until a receiver asks, and drops. The fixture hooks scripted UI services
 * into the app state, which record opened files and beeps, and builds one browser window per test.
 * Helpers open a bucket folder and wait for the listing to settle, and they add tasks to the
 * transfer center and wait for their rows to show. TearDown undoes what a test changed globally:
 * the clipboard, the UI services and the language.
 */
#include "ui/UiTestSupport.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/DragOutStaging.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/browser/PlaceholderCell.h"
#include "ui/browser/RemoteObjectsMimeData.h"

#include "app/ScriptedUiServices.h"
#include "app/ServerAppStateFixture.h"
#include "app/TestRecords.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/text/ByteFormatter.h"
#include "integration/S3TestBuckets.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Each key gives its last non-empty piece as the name. A key whose last piece is "." or "..", or
// that has no piece at all, falls back to "download". Names are cut to at most 255 bytes.
TEST(DragOutStagingTest, OffersTheLastPieceOfAKeyAsASafeName)
{
    // Pairs an object key with the file name expected for it.
    const struct {
        const char* key;
        const char* name;
    } cases[] = {
        {"photos/2024/beach.jpg", "beach.jpg"},
        {"photos/2024/", "2024"},
        {"beach.jpg", "beach.jpg"},
        {"a//b//", "b"},
        {"photos/..", "download"},
        {"photos/../", "download"},
        {"photos/.", "download"},
        {"/", "download"},
        {"", "download"},
        {"notes/.env", ".env"},
    };
    // SCOPED_TRACE puts the key in any failure message, so a failing case names itself.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(DragOutStaging::fileName(entry.key), entry.name);
    }
    // With 300 ASCII bytes after "a/", the cut lands exactly on 255 bytes.
    const std::string longName = DragOutStaging::fileName("a/" + std::string(300, 'x'));
    EXPECT_EQ(longName.size(), 255U);
    // A cut never splits a character.
    const std::string chinese = DragOutStaging::fileName("a/" + std::string(90, 'x') + std::string(60, '\xe5'));
    // Only the upper bound is checked here; the exact length depends on where a whole character
    // ends.
    EXPECT_LE(chinese.size(), 255U);

    // The first of a name keeps it and later repeats get " (2)", " (3)" before the last extension,
    // as "a.txt" becomes "a (2).txt". A leading dot is not an extension, so ".env" becomes ".env
    // (2)". With the flag set, the number goes after the whole name, so "v1.2" becomes "v1.2 (2)".
    EXPECT_EQ(DragOutStaging::uniqueNames({{"a.txt", false}, {"a.txt", false}, {"a.txt", false}, {".env", false},
                                           {".env", false}, {"v1.2", true}, {"v1.2", true}}),
              (std::vector<std::string>{"a.txt", "a (2).txt", "a (3).txt", ".env", ".env (2)", "v1.2", "v1.2 (2)"}));
}

// makeFolder creates an owner-only subfolder of dragOutFolder. setAside moves the staged content
// into discardedFolder in one step, and removeSetAside deletes it there. A directory symlink
// inside must be removed as a link, leaving the folder it points to untouched.
TEST(DragOutStagingTest, CleaningEmptiesTheStagingFolderAtOnceAndRemovesItLaterWithoutFollowingLinks)
{
    test::TemporaryFolder root;
    test::TemporaryFolder outside;
    test::writeFile(outside.path() / "keep.txt", "mine");
    const PrivateFolder folder(root.path() / "TarnManager");
    const fs::path staged = DragOutStaging::makeFolder(folder);
    EXPECT_EQ(staged.parent_path(), folder.dragOutFolder());
    // Masking with perms::all compares only the permission bits, so the folder must be exactly
    // owner_all (rwx for the owner, nothing for others).
    EXPECT_EQ(fs::status(staged).permissions() & fs::perms::all, fs::perms::owner_all);
    test::writeFile(staged / "a.txt", "a");
    // Links to a folder outside the staging area; keep.txt over there must survive the cleaning.
    fs::create_directory_symlink(outside.path(), staged / "link");
    // A large tree, as many copies of a big folder leave.
    for (int i = 0; i < 2000; ++i) {
        // i % 20 picks the branch, so files 0, 20, 40 … share branch "0".
        const fs::path branch = staged / "tree" / std::to_string(i % 20);
        fs::create_directories(branch);
        test::writeFile(branch / (std::to_string(i) + ".bin"), "x");
    }

    // The caller's part is one rename: the files are all still there, set aside.
    EXPECT_TRUE(DragOutStaging::setAside(folder));
    EXPECT_TRUE(fs::is_empty(folder.dragOutFolder()));
    std::size_t setAside = 0;
    // recursive_directory_iterator does not descend into directory symlinks by default, so
    // keep.txt behind "link" is not counted.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.discardedFolder())) {
        setAside += entry.is_regular_file() ? 1 : 0;
    }
    // 2001 is the 2000 tree files plus a.txt; the symlink itself is not a regular file.
    EXPECT_EQ(setAside, 2001U);
    // The staging folder is now empty, so a second call has nothing to move and reports false.
    EXPECT_FALSE(DragOutStaging::setAside(folder)) << "nothing staged";

    DragOutStaging::removeSetAside(folder);
    EXPECT_TRUE(fs::is_empty(folder.discardedFolder()));
    // The file behind the link still holds "mine", so removal deleted the link and not the folder
    // it points to.
    EXPECT_EQ(test::readFile(outside.path() / "keep.txt"), "mine");

    // Both at once, the removal on a thread of its own.
    test::writeFile(DragOutStaging::makeFolder(folder) / "b.txt", "b");
    // Moves the content aside right away, so dragOutFolder is empty on return, but deletes it
    // later; the wait allows up to 10 s for the discarded folder to empty.
    DragOutStaging::cleanInBackground(folder);
    EXPECT_TRUE(fs::is_empty(folder.dragOutFolder()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::is_empty(folder.discardedFolder()); }, 10000));
}

// The browser's interactions over a real state listing buckets of the S3 test server.
class BrowserInteractionsTest : public test::ServerAppStateFixture {
protected:
    // Installs the scripted UI services unless the base fixture skipped the test.
    void SetUp() override
    {
        ServerAppStateFixture::SetUp();
        // After a skip nothing further is wired.
        if (IsSkipped()) {
            return;
        }
        // m_ui records beeps and opened files, which the tests assert on.
        m_app->setUiServices(&m_ui);
    }

    // Destroys the browser before the services are unhooked and the base fixture tears down the
    // app state that the browser was built on.
    void TearDown() override
    {
        m_browser.reset();
        // Clears the clipboard so that clipboard objects of one test do not reach the next.
        QGuiApplication::clipboard()->clear();
        // m_app is checked because the base fixture may have skipped before creating it.
        if (m_app) {
            m_app->setUiServices(nullptr);
        }
        // makeBrowser changes the language globally; this puts "zh" back for the next test.
        L10n::setLanguageCode(QStringLiteral("zh"));
        ServerAppStateFixture::TearDown();
    }

    // Creates a bucket on the server, puts each object with its own content, then registers the
    // bucket with the app state. The config returned by addBucket carries the id that switchBucket
    // needs.
    BucketConfig bucketWith(const std::string& stem, const std::vector<std::pair<std::string, std::string>>& objects)
    {
        const BucketConfig made = test::createBucket(*m_server, stem);
        for (const auto& [key, content] : objects) {
            test::putObjects(*m_server, made, {key}, content);
        }
        return addBucket(m_server->endpoint, made.bucketName);
    }

    // Sets the language before the window is built, so menus and texts come out in it. The window
    // is shown, made active and given table focus so that key clicks and focus checks behave as
    // for a user. Any earlier browser is replaced.
    ObjectBrowserView& makeBrowser(const char* language = "en")
    {
        L10n::setLanguageCode(QString::fromLatin1(language));
        m_browser = std::make_unique<ObjectBrowserView>(*m_app);
        m_browser->resize(900, 420);
        m_browser->show();
        QApplication::setActiveWindow(m_browser.get());
        m_browser->table()->setFocus();
        return *m_browser;
    }

    // The ".." row shows only inside a folder, so the wait for it is skipped at the bucket's root
    // (empty folder). The 50 ms wait lets queued events settle before the test acts.
    void open(const BucketConfig& bucket, const std::string& folder)
    {
        m_app->switchBucket(bucket.id, folder);
        ASSERT_TRUE(waitUntilSettled());
        ASSERT_TRUE(waitFor([&] { return m_browser->model()->findRow("..").has_value() || folder.empty(); }));
        QTest::qWait(50);
    }

    // Queues the task and waits until the browser shows its row (the rows follow the
    // queue at most every rowsThrottleMilliseconds, later on a busy machine).
    Uuid addTask(TransferTask task)
    {
        // The id is taken before the task is moved into the queue.
        const Uuid id = task.id;
        m_app->transfers().append(std::move(task));
        EXPECT_TRUE(waitFor([&] { return m_browser->model()->findRow(keyOf(id)).has_value(); }));
        return id;
    }

    // Builds a task that uploads "/home/me/<name>" into the folder with conflict mode "ask", in
    // the given state. Nothing creates that local file.
    static TransferTask upload(const BucketConfig& bucket, const std::string& folder, const std::string& name,
                               TransferState state, bool isFolder = false)
    {
        return test::transferTask({UploadSpec{"/home/me/" + name, folder, UploadConflictMode::ask}}, state, bucket.id,
                                  name, isFolder);
    }

    // Builds a task with only the id set and asks for its placeholder key, so a test can find a
    // task's row from the id alone.
    static std::string keyOf(const Uuid& id)
    {
        TransferTask task;
        task.id = id;
        return task.placeholderKey();
    }

    // A missing row records a failure and gives -1 instead of throwing from value(), so the test
    // goes on and reports more.
    int row(const std::string& key) const
    {
        const std::optional<int> found = m_browser->model()->findRow(key);
        EXPECT_TRUE(found.has_value()) << key;
        return found.value_or(-1);
    }

    // Centre of the row's first cell in viewport coordinates, which is where QTest mouse events on
    // the viewport are aimed.
    QPoint centreOf(int row) const
    {
        return m_browser->table()->visualRect(m_browser->model()->index(row, 0)).center();
    }

    // Rebuilds the cell as the delegate would lay it out, from the row's task and its rectangle.
    // The result gives the look, counter, bar fraction and button rectangles in viewport
    // coordinates.
    PlaceholderCell cellOf(const Uuid& id) const
    {
        const int shown = row(keyOf(id));
        const TransferTask* task = m_browser->model()->task(shown);
        EXPECT_NE(task, nullptr);
        return PlaceholderCell::make(*task, m_browser->table()->visualRect(m_browser->model()->index(shown, 0)));
    }

    // Separators are left out, so indexes here differ from those of actions(). A null menu gives
    // an empty list, which is how "no menu" is asserted.
    static std::vector<QString> texts(const QMenu* menu)
    {
        std::vector<QString> shown;
        if (menu != nullptr) {
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    shown.push_back(test::shownText(action->text()));
                }
            }
        }
        return shown;
    }

    // Row -1 stands for the empty area below the rows. The menu is owned and deleted here.
    std::vector<QString> menuTexts(int row)
    {
        std::unique_ptr<QMenu> menu(m_browser->contextMenuFor(row));
        return texts(menu.get());
    }

    // The press updates the selection as a real right-click would. A QTest click carries no
    // context-menu event, so one is sent to the viewport to open the menu.
    void rightClick(int row)
    {
        QWidget* viewport = m_browser->table()->viewport();
        const QPoint at = centreOf(row);
        QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
    }

    // The inline editor is found as the focused widget; this is null once focus has left a
    // QLineEdit.
    QLineEdit* editor() const
    {
        return qobject_cast<QLineEdit*>(QApplication::focusWidget());
    }

    // Null when the clipboard holds anything other than the browser's own object data. const_cast
    // is needed only because the clipboard hands out a const pointer.
    RemoteObjectsMimeData* clipboardObjects() const
    {
        return qobject_cast<RemoteObjectsMimeData*>(
            const_cast<QMimeData*>(QGuiApplication::clipboard()->mimeData()));
    }

    // Counts download tasks in the queue, which is how the tests see that staging has or has not
    // started.
    std::size_t downloadTasks() const
    {
        std::size_t count = 0;
        for (const TransferTask& task : m_app->transfers().tasks()) {
            count += task.kind() == TransferKind::download ? 1 : 0;
        }
        return count;
    }

    test::ScriptedUiServices m_ui;
    std::unique_ptr<ObjectBrowserView> m_browser;
};

// One subfolder and three files. The contents "alpha", "bravo" and "charlie" are what opened files
// are checked against.
const std::vector<std::pair<std::string, std::string>> kWorkFolder = {
    {"work/plans/q1.txt", "plan"}, {"work/a.txt", "alpha"}, {"work/b.txt", "bravo"}, {"work/c.txt", "charlie"}};

// Runs once in Chinese and once in English, with the same bucket and a new browser each time.
TEST_F(BrowserInteractionsTest, PlaceholderCellsFollowTheirTask)
{
    const BucketConfig bucket = bucketWith("cells", {{"inbox/readme.txt", "r"}});
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        makeBrowser(language);
        open(bucket, "inbox/");

        TransferTask scans = upload(bucket, "inbox/", "scans", TransferState::running, true);
        // With unitsDone at 0, a total of 12 units shows the counter "0/12".
        scans.unitsTotal = 12;
        scans.bytesTotal = 12'000'000;
        const Uuid folder = addTask(std::move(scans));
        TransferTask missing = upload(bucket, "inbox/", "missing.bin", TransferState::failed);
        missing.bytesTotal = 5'000'000;
        // 2,000,000 of 5,000,000 bytes gives the bar fraction 0.4.
        missing.bytesDone = 2'000'000;
        const Uuid failed = addTask(std::move(missing));

        PlaceholderCell cell = cellOf(folder);
        EXPECT_EQ(cell.look, PlaceholderCell::Look::active);
        EXPECT_EQ(cell.counter, QStringLiteral("0/12"));
        EXPECT_TRUE(cell.showsBar);
        EXPECT_FALSE(cell.showsCheck);
        EXPECT_FALSE(cell.showsButtons);
        const PlaceholderCell red = cellOf(failed);
        EXPECT_EQ(red.look, PlaceholderCell::Look::failed);
        EXPECT_TRUE(red.showsBar);
        EXPECT_TRUE(red.showsButtons);
        EXPECT_DOUBLE_EQ(red.fraction, 0.4);
        const int failedRow = row(keyOf(failed));
        // A failed upload shows its progress in the size column, not a plain size.
        EXPECT_EQ(m_browser->model()->index(failedRow, BrowserTableModel::sizeColumn).data().toString(),
                  QString::fromStdString(ByteFormatter::progressString(2'000'000, 5'000'000)));
        // Saves a picture of the window named after the language.
        test::saveGrab(m_browser.get(), QString::fromLatin1(language));

        m_app->transfers().updateTask(folder, [](TransferTask& task) {
            task.unitsDone = 3;
            task.bytesDone = 30'000'000;  // past the total: the bar is full, never beyond
        });
        cell = cellOf(folder);
        EXPECT_EQ(cell.counter, QStringLiteral("3/12"));
        // 30,000,000 over 12,000,000 is 2.5, held to 1.0.
        EXPECT_DOUBLE_EQ(cell.fraction, 1.0);

        m_app->transfers().updateTask(folder, [](TransferTask& task) {
            task.state = TransferState::succeeded;
            task.unitsDone = 12;
            task.bytesDone = 12'000'000;
            task.completedAt = std::chrono::system_clock::now();
        });
        // The finished look comes with the next reload of the rows.
        EXPECT_TRUE(waitFor([&] { return cellOf(folder).look == PlaceholderCell::Look::succeeded; }));
        cell = cellOf(folder);
        EXPECT_EQ(cell.look, PlaceholderCell::Look::succeeded);
        // A succeeded task shows a check and neither a counter nor a bar, and its size column
        // shows the total.
        EXPECT_TRUE(cell.counter.isEmpty());
        EXPECT_TRUE(cell.showsCheck);
        EXPECT_FALSE(cell.showsBar);
        const int folderRow = row(keyOf(folder));
        EXPECT_EQ(m_browser->model()->index(folderRow, BrowserTableModel::sizeColumn).data().toString(),
                  QString::fromStdString(ByteFormatter::string(12'000'000)));
        test::saveGrab(m_browser.get(), QString::fromLatin1(language) + QStringLiteral("-done"));

        // The retry button puts the task back in the queue; the remove button drops it.
        QTest::mouseClick(m_browser->table()->viewport(), Qt::LeftButton, {}, red.retryRect.center());
        const std::optional<std::size_t> retried = m_app->transfers().index(failed);
        ASSERT_TRUE(retried.has_value());
        EXPECT_TRUE(isActive(m_app->transfers().tasks()[*retried].state));
        // A click on a cell button must not also select the row.
        EXPECT_TRUE(m_app->selectedObjectKeys().empty()) << "a button click selects nothing";
        // Its run (of a file that is not there) ends first: the queue, idle again, must
        // not pick up the finished task put in its list below.
        ASSERT_TRUE(waitFor([&] {
            const std::optional<std::size_t> at = m_app->transfers().index(failed);
            return at && !isActive(m_app->transfers().tasks()[*at].state);
        }));

        // A cancelled upload shows a remove button.
        const Uuid other = addTask(upload(bucket, "inbox/", "other.bin", TransferState::cancelled));
        const PlaceholderCell cancelled = cellOf(other);
        QTest::mouseClick(m_browser->table()->viewport(), Qt::LeftButton, {}, cancelled.removeRect.center());
        // Removing takes the task out of the queue altogether, not just out of view.
        EXPECT_FALSE(m_app->transfers().index(other).has_value());
        // Clears the queue and the browser so the next language starts from the same state.
        m_app->transfers().dismiss(failed);
        m_app->transfers().dismiss(folder);
        m_browser.reset();
    }
}

TEST_F(BrowserInteractionsTest, ContextMenuOfEachRowKind)
{
    // The running and finished uploads add two placeholder rows next to the listed ones.
    const BucketConfig bucket = bucketWith("menu", kWorkFolder);
    makeBrowser();
    open(bucket, "work/");
    const Uuid running = addTask(upload(bucket, "work/", "big.iso", TransferState::running));
    TransferTask finished = upload(bucket, "work/", "new.txt", TransferState::succeeded);
    // The key of the object the upload made; menu actions on the finished row act on it.
    finished.succeededObjectKey = "work/new.txt";
    // The size of the file it sent: an object is never taken larger than known.
    finished.bytesTotal = 5;
    finished.completedAt = std::chrono::system_clock::now();
    const Uuid done = addTask(std::move(finished));

    // A folder offers no Download, Copy URL or Edit Metadata.
    const std::vector<QString> folderItems{"Open", "Copy Key", "Add Folder to Favorites", "Rename / Move", "Delete"};
    const std::vector<QString> objectItems{"Open",          "Download",      "Copy Key", "Copy URL",
                                           "Rename / Move", "Edit Metadata", "Delete"};
    EXPECT_EQ(menuTexts(-1), (std::vector<QString>{"Refresh", "Upload", "New Folder"}));
    // ".." stands for the folder above: its one entry goes there.
    EXPECT_EQ(menuTexts(row("..")), (std::vector<QString>{"Up"}));
    EXPECT_EQ(menuTexts(row("work/plans/")), folderItems);
    EXPECT_EQ(menuTexts(row("work/a.txt")), objectItems);
    // A running upload offers no menu at all.
    EXPECT_TRUE(menuTexts(row(keyOf(running))).empty());
    // A finished upload offers the same items as a listed object.
    EXPECT_EQ(menuTexts(row(keyOf(done))), objectItems);

    // "Copy Key" of a finished upload copies the uploaded object's key, and only it.
    std::unique_ptr<QMenu> menu(m_browser->contextMenuFor(row(keyOf(done))));
    // actions() counts separators, which texts() leaves out; index 3 here is "Copy Key", as the
    // clipboard check below confirms.
    menu->actions()[3]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("work/new.txt"));
    // Only plain text is placed, with none of the browser's own object formats.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(m_app->statusText(), QStringLiteral("Copied"));
    menu.reset();

    // A right-click inside a selection keeps it; outside, it selects that row alone.
    m_app->setSelectedObjectKeys({"work/a.txt", "work/b.txt", "work/c.txt"});
    rightClick(row("work/b.txt"));
    ASSERT_NE(m_browser->contextMenu(), nullptr);
    EXPECT_EQ(texts(m_browser->contextMenu()), objectItems);
    // The three selected keys and three selected rows stay as they were.
    EXPECT_EQ(m_app->selectedObjectKeys(), (KeySet{"work/a.txt", "work/b.txt", "work/c.txt"}));
    EXPECT_EQ(m_browser->table()->selectionModel()->selectedRows().size(), 3);
    test::saveGrab(m_browser->contextMenu(), QStringLiteral("object"));
    m_browser->contextMenu()->close();

    rightClick(row("work/plans/"));
    ASSERT_NE(m_browser->contextMenu(), nullptr);
    // Right-clicking the folder, outside the selection, replaces the selection with that folder
    // alone.
    EXPECT_EQ(m_app->selectedObjectKeys(), KeySet{"work/plans/"});
    EXPECT_EQ(texts(m_browser->contextMenu()), folderItems);
    m_browser->contextMenu()->close();
    // The running task is dismissed so it does not stay in the queue after the test.
    m_app->transfers().dismiss(running);
}

TEST_F(BrowserInteractionsTest, OpenFromTheMenuOpensTheRowThatWasClicked)
{
    const BucketConfig bucket = bucketWith("menuopen", kWorkFolder);
    makeBrowser();
    open(bucket, "work/");
    // Finds the "Open" item by its shown text, or gives null when the menu has none.
    const auto openItem = [](QMenu* menu) {
        const QList<QAction*> actions = menu->actions();
        const auto found = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
            return test::shownText(action->text()) == QStringLiteral("Open");
        });
        return found == actions.end() ? nullptr : *found;
    };

    // Inside a selection of three, the clicked row is opened, not the first selected.
    m_app->setSelectedObjectKeys({"work/a.txt", "work/b.txt", "work/c.txt"});
    rightClick(row("work/b.txt"));
    ASSERT_NE(m_browser->contextMenu(), nullptr);
    QAction* item = openItem(m_browser->contextMenu());
    ASSERT_NE(item, nullptr);
    item->trigger();
    // openedFiles records each path handed to the system for opening. The content "bravo" shows
    // that b.txt was downloaded.
    ASSERT_TRUE(waitFor([&] { return m_ui.openedFiles.size() == 1; }));
    EXPECT_EQ(test::readFile(m_ui.openedFiles.back()), "bravo");
    EXPECT_EQ(m_app->selectedObjectKeys(), (KeySet{"work/a.txt", "work/b.txt", "work/c.txt"}));
    m_browser->contextMenu()->close();

    // A finished upload stands for the object it made, which the listing does not
    // show yet.
    test::putObjects(*m_server, bucket, {"work/new.txt"}, "fresh");
    TransferTask finished = upload(bucket, "work/", "new.txt", TransferState::succeeded);
    finished.succeededObjectKey = "work/new.txt";
    // The size of the file it sent: an object is never taken larger than known.
    finished.bytesTotal = 5;
    finished.completedAt = std::chrono::system_clock::now();
    const Uuid done = addTask(std::move(finished));
    // The listing has no row for it, so Open must go through the task's succeededObjectKey.
    ASSERT_FALSE(m_browser->model()->findRow("work/new.txt").has_value());
    std::unique_ptr<QMenu> menu(m_browser->contextMenuFor(row(keyOf(done))));
    item = openItem(menu.get());
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(waitFor([&] { return m_ui.openedFiles.size() == 2; }));
    EXPECT_EQ(test::readFile(m_ui.openedFiles.back()), "fresh");
    EXPECT_EQ(m_app->selectedObjectKeys(), KeySet{keyOf(done)}) << "the selection stays on the row";
    m_app->transfers().dismiss(done);
}

TEST_F(BrowserInteractionsTest, DoubleClickOnEachRowKind)
{
    const BucketConfig bucket = bucketWith("double", kWorkFolder);
    makeBrowser();
    open(bucket, "work/");

    // openRow is what a double click calls, used here without the mouse.
    m_browser->openRow(row("work/a.txt"));
    ASSERT_TRUE(waitFor([&] { return m_ui.openedFiles.size() == 1; }));
    EXPECT_EQ(test::readFile(m_ui.openedFiles.front()), "alpha");

    // A running folder upload; opening it must leave the current folder unchanged.
    const Uuid running = addTask(upload(bucket, "work/", "photos", TransferState::running, true));
    m_browser->openRow(row(keyOf(running)));
    // Gives a wrong navigation time to happen before the prefix is checked.
    QTest::qWait(50);
    EXPECT_EQ(m_app->currentPrefix(), "work/") << "a running upload opens nothing";

    // A double click is a press, a release and the double click (then another release).
    const QPoint plans = centreOf(row("work/plans/"));
    QTest::mouseClick(m_browser->table()->viewport(), Qt::LeftButton, {}, plans);
    QTest::mouseDClick(m_browser->table()->viewport(), Qt::LeftButton, {}, plans);
    // The click and double click open the folder; the wait also requires loading to end.
    ASSERT_TRUE(waitFor([&] { return m_app->currentPrefix() == "work/plans/" && !m_app->isLoading(); }));
    ASSERT_TRUE(waitFor([&] { return m_browser->model()->findRow("work/plans/q1.txt").has_value(); }));

    // ".." goes to the folder above.
    m_browser->openRow(row(".."));
    ASSERT_TRUE(waitFor([&] { return m_app->currentPrefix() == "work/"; }));
    ASSERT_TRUE(waitUntilSettled());

    // A finished folder upload opens as the folder it made, work/scans/, even though the listing
    // was loaded before it existed.
    TransferTask scans = upload(bucket, "work/", "scans", TransferState::succeeded, true);
    scans.completedAt = std::chrono::system_clock::now();
    const Uuid done = addTask(std::move(scans));
    m_browser->openRow(row(keyOf(done)));
    EXPECT_TRUE(waitFor([&] { return m_app->currentPrefix() == "work/scans/"; }));
    m_app->transfers().dismiss(running);
}

TEST_F(BrowserInteractionsTest, InlineRenameSelectsTheNameAndOnlyReturnCommits)
{
    const BucketConfig bucket = bucketWith(
        "rename", {{"docs/report.final.pdf", std::string(52, 'r')}, {"docs/.env", "e"}, {"docs/drafts/x.md", "x"}});
    makeBrowser();
    open(bucket, "docs/");
    struct Rename {
        std::string newName;
        std::string sourceKey;
        std::optional<std::int64_t> size;
    };
    std::vector<Rename> renames;
    // Collects the new name, the source key and the size instead of queuing a rename, so no server
    // call happens here.
    m_browser->renameHandler = [&](const std::string& name, const std::string& source,
                                   std::optional<std::int64_t> size) { renames.push_back({name, source, size}); };

    // F2, the window's rename key (Return opens a folder and goes up from "..").
    const auto begin = [&](const std::string& key) {
        // Selects only the given key, then starts editing as the rename key would.
        m_app->setSelectedObjectKeys({key});
        m_browser->table()->setFocus();
        m_browser->renameSelectedInPlace();
    };
    // Editing has ended only when the editor is gone, the app state no longer marks a rename and
    // the browser has no key in edit.
    const auto ended = [&] {
        QTest::qWait(20);
        return editor() == nullptr && !m_app->isInlineRenaming() && !m_browser->editingKey();
    };

    const struct {
        const char* key;
        const char* text;
        const char* selected;
    } cases[] = {
        {"docs/report.final.pdf", "report.final.pdf", "report.final"},
        {"docs/.env", ".env", ".env"},
        {"docs/drafts/", "drafts", "drafts"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.key);
        begin(entry.key);
        ASSERT_NE(editor(), nullptr);
        EXPECT_TRUE(m_app->isInlineRenaming());
        EXPECT_EQ(m_browser->editingKey(), std::optional<std::string>(entry.key));
        EXPECT_EQ(editor()->text(), QString::fromUtf8(entry.text));
        EXPECT_EQ(editor()->selectedText(), QString::fromUtf8(entry.selected));
        if (entry.key == std::string("docs/drafts/")) {
            test::saveGrab(m_browser.get(), QStringLiteral("editing"));
        }
        // Return while editing starts no second session; Escape ends this one.
        m_browser->beginInlineRename();
        QTest::keyClick(editor(), Qt::Key_Escape);
        EXPECT_TRUE(ended());
        // Escape commits nothing, so the shown name is the old one; a folder's name is shown
        // without its slash.
        EXPECT_EQ(m_browser->model()->name(row(entry.key)), QString::fromUtf8(entry.text).remove(QLatin1Char('/')));
    }
    EXPECT_TRUE(renames.empty());

    // A slash typed or pasted is taken out with a beep; Return hands the name over.
    begin("docs/report.final.pdf");
    // Typing over the selected "report.final" gives "a", then drops "/" with a beep, then "b",
    // leaving "ab.pdf".
    QTest::keyClicks(editor(), QStringLiteral("a/b"));
    EXPECT_EQ(editor()->text(), QStringLiteral("ab.pdf"));
    EXPECT_EQ(m_ui.beeps, 1);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(ended());
    ASSERT_EQ(renames.size(), 1U);
    EXPECT_EQ(renames[0].newName, "ab.pdf");
    EXPECT_EQ(renames[0].sourceKey, "docs/report.final.pdf");
    // 52 is the length of the object's content, passed along as its size.
    EXPECT_EQ(renames[0].size, std::optional<std::int64_t>(52));
    // The row keeps its old name; the handler alone decides what is renamed.
    EXPECT_EQ(m_browser->model()->name(row("docs/report.final.pdf")), QStringLiteral("report.final.pdf"));

    // A click on another row leaves the field: nothing is renamed, the name stays.
    begin("docs/.env");
    QTest::keyClicks(editor(), QStringLiteral("secrets"));
    QTest::mouseClick(m_browser->table()->viewport(), Qt::LeftButton, {}, centreOf(row("docs/drafts/")));
    EXPECT_TRUE(ended());
    EXPECT_EQ(renames.size(), 1U);
    EXPECT_EQ(m_browser->model()->name(row("docs/.env")), QStringLiteral(".env"));
    // Leaving the field by a click returns focus to the table.
    EXPECT_TRUE(m_browser->table()->hasFocus());

    // The parent row cannot be renamed.
    const int beeps = m_ui.beeps;
    // Starting to edit ".." beeps once and opens no editor.
    begin("..");
    EXPECT_EQ(m_ui.beeps, beeps + 1);
    EXPECT_FALSE(m_browser->editingKey().has_value());
}

// The whole path, without a stand-in: the typed name reaches the state, the queue
// renames the object on the server and the folder lists it under its new name.
TEST_F(BrowserInteractionsTest, AnInlineRenameEndsWithTheObjectUnderItsNewName)
{
    // Here Return on the table starts the rename; selectAll makes the typed text replace the whole
    // name.
    const BucketConfig bucket = bucketWith("inline", {{"docs/a.txt", "alpha"}, {"docs/keep.txt", "k"}});
    makeBrowser();
    open(bucket, "docs/");
    m_app->setSelectedObjectKeys({"docs/a.txt"});
    m_browser->table()->setFocus();
    QTest::keyClick(m_browser->table(), Qt::Key_Return);
    ASSERT_NE(editor(), nullptr);
    editor()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("b.txt"));
    QTest::keyClick(editor(), Qt::Key_Return);

    // Waits for the first queued task, the rename, to finish, then prints its error text if it did
    // not succeed.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<TransferTask>& tasks = m_app->transfers().tasks();
        return !tasks.empty() && isFinished(tasks.front().state);
    }));
    EXPECT_EQ(m_app->transfers().tasks().front().state, TransferState::succeeded)
        << m_app->transfers().tasks().front().errorText.value_or(QString()).toStdString();
    // The listing reloads after the rename, so the new key is waited for.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> keys = shownKeys();
        return std::find(keys.begin(), keys.end(), "docs/b.txt") != keys.end();
    }));
    const std::vector<std::string> keys = shownKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "docs/a.txt"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "docs/keep.txt"), 1);
}

TEST_F(BrowserInteractionsTest, CopiedObjectsDownloadOnceFromTheBucketOfTheCopy)
{
    const BucketConfig bucket = bucketWith(
        "lazy", {{"docs/a.txt", "alpha"}, {"docs/sub/b.txt", "bravo"}, {"docs/sub/deeper/c.txt", "charlie"}});
    // A second bucket holds the same key with other content, which tells the two buckets apart.
    const BucketConfig other = bucketWith("lazy-other", {{"docs/a.txt", "OTHER"}});
    makeBrowser();
    open(bucket, "docs/");
    // Its placeholder row is selected below along with the rest and must not be copied.
    const Uuid running = addTask(upload(bucket, "docs/", "later.bin", TransferState::running));

    // Selects "..", the folder, the object and the placeholder row.
    m_browser->table()->selectAll();
    QTest::keyClick(m_browser->table(), Qt::Key_C, Qt::ControlModifier);
    // A folder is counted first (a large copy asks before it reaches the clipboard).
    ASSERT_TRUE(waitFor([&] { return clipboardObjects() != nullptr; }));
    RemoteObjectsMimeData* copied = clipboardObjects();
    ASSERT_EQ(copied->items().size(), 2U) << "only folders and objects are copied";
    EXPECT_EQ(copied->items()[0].key, "docs/sub/");
    EXPECT_TRUE(copied->items()[0].isFolder);
    EXPECT_EQ(copied->items()[1].key, "docs/a.txt");
    EXPECT_EQ(copied->fileNames(), (std::vector<std::string>{"sub", "a.txt"}));
    // The browser offers file URLs and the GNOME copied-files format; both lead to staged files.
    EXPECT_EQ(copied->formats(), (QStringList{"text/uri-list", "x-special/gnome-copied-files"}));
    EXPECT_EQ(downloadTasks(), 0U) << "nothing is downloaded before a receiver asks";

    // The user moves on to another bucket before pasting.
    m_app->switchBucket(other.id, "docs/");
    ASSERT_TRUE(waitUntilSettled());

    // Asking for the URLs starts the downloads. They come from the bucket the objects were copied
    // from, not the one now open, which the content "alpha" against "OTHER" checks.
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 2);
    const fs::path folder = urls[0].toLocalFile().toStdString();
    const fs::path file = urls[1].toLocalFile().toStdString();
    EXPECT_EQ(folder.filename(), "sub");
    EXPECT_EQ(file.filename(), "a.txt");
    // Each copy is staged in its own folder under dragOutFolder, hence the grandparent.
    EXPECT_EQ(folder.parent_path().parent_path(), m_app->privateFolder().dragOutFolder());
    EXPECT_EQ(test::readFile(file), "alpha");
    EXPECT_EQ(test::readFile(folder / "b.txt"), "bravo");
    EXPECT_EQ(test::readFile(folder / "deeper" / "c.txt"), "charlie");

    // Asked again, in the other formats too: the same files, downloaded once.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), urls);
    // The GNOME format is "copy" followed by each URL on its own line; the URI list ends each URL
    // with CRLF.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(RemoteObjectsMimeData::gnomeCopiedFilesFormat),
              "copy\n" + urls[0].toEncoded() + "\n" + urls[1].toEncoded());
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(RemoteObjectsMimeData::uriListFormat),
              urls[0].toEncoded() + "\r\n" + urls[1].toEncoded() + "\r\n");
    // All formats were served from one staging run: two download tasks, one for each copied item.
    EXPECT_EQ(copied->stagingRuns(), 1);
    EXPECT_EQ(downloadTasks(), 2U);

    // Pasting them back here would only upload them again.
    m_browser->paste();
    EXPECT_EQ(m_ui.beeps, 1);

    // Removes the staged files and checks that they are gone.
    DragOutStaging::setAside(m_app->privateFolder());
    DragOutStaging::removeSetAside(m_app->privateFolder());
    EXPECT_FALSE(fs::exists(file));
    m_app->transfers().dismiss(running);
}

// While a receiver waits for copied objects, the window's own input waits too: a
// second Ctrl+C then copies nothing over the objects being fetched.
TEST_F(BrowserInteractionsTest, KeysPressedDuringAStagedDownloadDoNotReachTheWindow)
{
    const BucketConfig bucket = bucketWith("stagedkeys", {{"docs/a.txt", "alpha"}, {"docs/b.txt", "bravo"}});
    makeBrowser();
    open(bucket, "docs/");
    m_app->setSelectedObjectKeys({"docs/a.txt"});
    m_browser->copySelectedToPasteboard();
    RemoteObjectsMimeData* first = clipboardObjects();
    ASSERT_NE(first, nullptr);

    bool pressed = false;
    // Runs while urls() below waits for the staged download. The first time a download task is
    // seen, it selects b.txt and presses Ctrl+C and Delete on the table.
    const QMetaObject::Connection during =
        QObject::connect(&m_app->transfers(), &TransferCenter::tasksChanged, [&] {
            if (pressed || downloadTasks() == 0) {
                return;
            }
            pressed = true;
            m_app->setSelectedObjectKeys({"docs/b.txt"});
            QTest::keyClick(m_browser->table(), Qt::Key_C, Qt::ControlModifier);
            QTest::keyClick(m_browser->table(), Qt::Key_Delete);
        });
    // Does not return until staging ends, so the slot above runs during the wait.
    const QList<QUrl> urls = first->urls();
    QObject::disconnect(during);
    ASSERT_TRUE(pressed);
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(test::readFile(urls[0].toLocalFile().toStdString()), "alpha");
    // The clipboard still holds the first copy: the second Ctrl+C did not reach the table.
    EXPECT_EQ(clipboardObjects(), first) << "the second Ctrl+C did not replace the objects being fetched";
    // Delete did not reach the table either, so no delete confirmation is showing.
    EXPECT_FALSE(m_app->showingDeleteConfirm());
}

// The clipboard changes hands while a receiver waits (another application copies):
// the objects nobody can receive any more are not fetched on, and the wait ends
// without an answer.
TEST_F(BrowserInteractionsTest, ACopyReplacedDuringItsStagedDownloadIsStoppedSafely)
{
    // 4 << 20 is 4,194,304 bytes, so the download is still running when the clipboard is replaced.
    const BucketConfig bucket = bucketWith("stagedgone", {{"docs/a.txt", std::string(4 << 20, 'a')}});
    makeBrowser();
    open(bucket, "docs/");
    std::vector<ToastMessage> toasts;
    QObject::connect(m_app.get(), &AppState::toastRequested,
                     [&](const ToastMessage& toast) { toasts.push_back(toast); });
    m_app->setSelectedObjectKeys({"docs/a.txt"});
    m_browser->copySelectedToPasteboard();
    // QPointer becomes null when the replaced clipboard data is deleted.
    QPointer<RemoteObjectsMimeData> first = clipboardObjects();
    ASSERT_NE(first, nullptr);

    bool replaced = false;
    const QMetaObject::Connection during =
        QObject::connect(&m_app->transfers(), &TransferCenter::tasksChanged, [&] {
            if (!replaced && downloadTasks() > 0) {
                replaced = true;
                QGuiApplication::clipboard()->setText(QStringLiteral("another program's text"));
            }
        });
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    QObject::disconnect(during);
    ASSERT_TRUE(replaced);
    // The wait ends with no URLs, and the first copy's data is gone.
    EXPECT_TRUE(urls.isEmpty());
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("another program's text"));
    // Counts regular files left in the staging folder.
    const auto stagedFiles = [&] {
        std::size_t files = 0;
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(m_app->privateFolder().dragOutFolder())) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        return files;
    };
    // The interrupted download's files are removed and no task stays active.
    EXPECT_TRUE(waitFor([&] {
        const std::vector<TransferTask>& tasks = m_app->transfers().tasks();
        return stagedFiles() == 0 &&
               std::none_of(tasks.begin(), tasks.end(), [](const TransferTask& task) { return isActive(task.state); });
    }));
    EXPECT_TRUE(toasts.empty()) << "nobody failed: nobody waits any more";
}

TEST_F(BrowserInteractionsTest, CopiedObjectsWithoutASecretFailVisibly)
{
    const BucketConfig bucket = bucketWith("nosecret", {{"docs/a.txt", "alpha"}});
    makeBrowser();
    open(bucket, "docs/");
    std::vector<ToastMessage> toasts;
    QObject::connect(m_app.get(), &AppState::toastRequested,
                     [&](const ToastMessage& toast) { toasts.push_back(toast); });

    // Only the parent row: nothing to copy.
    m_app->setSelectedObjectKeys({".."});
    m_browser->copySelectedToPasteboard();
    EXPECT_EQ(m_ui.beeps, 1);
    EXPECT_EQ(clipboardObjects(), nullptr);

    m_app->setSelectedObjectKeys({"docs/a.txt"});
    m_browser->copySelectedToPasteboard();
    ASSERT_NE(clipboardObjects(), nullptr);
    // The secret goes only after the copy, so the failure comes when a receiver asks.
    m_secretStore.deleteSecret(KeychainSecretStore::accountSecretAccount(bucket));

    // A missing secret gives no URLs and one error toast, and queues no download.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->urls().isEmpty());
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0].kind, ToastKind::error);
    EXPECT_FALSE(toasts[0].text.isEmpty());
    EXPECT_EQ(downloadTasks(), 0U);
    // Asking again in another format stays empty and adds no second toast.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data(RemoteObjectsMimeData::uriListFormat).isEmpty());
    EXPECT_EQ(toasts.size(), 1U) << "a failure is told once";
}

TEST_F(BrowserInteractionsTest, DroppedLocalFilesAreUploadedAndOtherDropsRefused)
{
    const BucketConfig bucket = bucketWith("drop", {{"inbox/readme.txt", "r"}});
    makeBrowser();
    open(bucket, "inbox/");
    test::TemporaryFolder local;
    test::writeFile(local.path() / "one.txt", "first");
    test::writeFile(local.path() / "two.txt", "second");

    // Sends an enter and then a drop at the window's centre, and reports whether each was
    // accepted.
    const auto drop = [&](const QMimeData& data) {
        const QPoint at = m_browser->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_browser.get(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_browser.get(), &dropped);
        return std::pair{enter.isAccepted(), dropped.isAccepted()};
    };

    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_EQ(drop(text), std::pair(false, false));
    // The browser's own object data is refused and does not start staging.
    RemoteObjectsMimeData own(*m_app, bucket, {{"inbox/readme.txt", false, 1, std::nullopt}}, m_browser.get());
    EXPECT_EQ(drop(own), std::pair(false, false));
    EXPECT_EQ(own.stagingRuns(), 0) << "a drop from this program downloads nothing";
    // Leaves 100 ms for any upload the refused drops might have queued to show up.
    QTest::qWait(100);
    EXPECT_TRUE(m_app->transfers().tasks().empty());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(local.path() / "one.txt")),
                   QUrl::fromLocalFile(QString::fromStdString(local.path() / "two.txt"))});
    // Local file URLs are accepted, each file queued as its own upload.
    EXPECT_EQ(drop(files), std::pair(true, true));
    // The drop-target highlight is off once the drop is done.
    EXPECT_FALSE(m_app->isDropTargeted());
    ASSERT_TRUE(waitFor([&] {
        const std::vector<TransferTask>& tasks = m_app->transfers().tasks();
        return tasks.size() == 2 && std::all_of(tasks.begin(), tasks.end(), [](const TransferTask& task) {
                   return task.state == TransferState::succeeded;
               });
    }));
    std::vector<std::string> keys;
    // Lists the folder straight from the server to check that both uploads landed beside
    // readme.txt.
    for (const ObjectItem& item : m_client.listObjects(bucket, test::credentialsOf(*m_server), "inbox/")) {
        keys.push_back(item.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"inbox/one.txt", "inbox/readme.txt", "inbox/two.txt"}));
}

}  // namespace
}  // namespace tarn
