/*
 * Checks how the application state turns a selection in the object browser into commands: delete
 * requests and the question asked before them, downloads queued per entry, folder creation,
 * opening objects as local files, and the size check that runs before a clipboard copy. The first
 * fixture fills the state with a listing and idle transfer runners, so queued work never reaches a
 * network. The server fixture runs commands against real storage. Small loopback servers script
 * listing pages, stalls and refusals to drive paging, cancellation and failures.
 * ScriptedUiServices plays the dialogs and launches, recording what was shown and answering from
 * queued answers.
 */
#include "AppStateFixture.h"
#include "AppStateTestAccess.h"
#include "ScriptedUiServices.h"
#include "ServerAppStateFixture.h"
#include "TestRecords.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/LoopbackHttpServer.h"
#include "core/text/ByteFormatter.h"
#include "integration/FaultProxy.h"
#include "integration/S3TestBuckets.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;
using tarn::test::finishWithin;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using tarn::test::readFile;
using tarn::test::ScriptedUiServices;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace tarn {
namespace {

namespace fs = std::filesystem;

// One fixed listing time, carried by every listed object, so a queued download's spec can be
// compared whole, including its listed time.
const TimePoint listedAt = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1};

// Objects default to one byte. Only the download test reads sizes, where they become each task's
// bytesTotal.
ObjectItem object(std::string key, std::int64_t size = 1) { return {std::move(key), size, listedAt}; }

// Translates a key with no arguments in the current language, so expectations follow whatever
// language a test has set.
QString text(const char* key) { return L10n::t(QString::fromLatin1(key)); }

// The state over the account "Work" showing media/photos/, with a queue whose
// downloads and deletes only stand in the list: nothing reaches a network.
class AppStateObjectCommandsTest : public test::AppStateFixture {
protected:
    // The profile is installed before the listing is shown, because the listing names m_media, a
    // bucket of that profile. Both runners finish at once without a request, and the queued tasks
    // stay readable through tasks(). The listing holds a.jpg from inside photos/2024/ beside two
    // direct files, so names are taken from a key's last piece and not from the folder shown.
    AppStateObjectCommandsTest() {
        const test::WorkAccount account = test::workAccount();
        m_media = account.media;
        m_logs = account.logs;
        AppConfig config = m_state->config();
        config.profiles = {account.profile};
        m_state->setConfig(config);
        m_state->setUiServices(&m_ui);
        const TransferCenter::Runner idle = [](Uuid, TransferTask, std::stop_token) -> QCoro::Task<> { co_return; };
        AppStateTestAccess::setRunner(m_state->transfers(), TransferKind::download, idle);
        AppStateTestAccess::setRunner(m_state->transfers(), TransferKind::deletion, idle);
        AppStateTestAccess::showListing(*m_state, m_media, m_media, "photos/",
                                        {object("photos/2024/a.jpg", 10), object("photos/b.jpg", 20),
                                         object("photos/c.jpg", 30)},
                                        {{"photos/2024/"}, {"photos/old/"}});
    }
    // m_ui is destroyed before the base fixture's m_state, so the state must drop its pointer to
    // it first.
    ~AppStateObjectCommandsTest() override { m_state->setUiServices(nullptr); }

    // Selects by key, with no check against the listing.
    void select(KeySet keys) { m_state->setSelectedObjectKeys(std::move(keys)); }
    // The same rows as the browser selects them: listed ones by their positions.
    void selectByPosition(const KeySet& keys) {
        // The generation ties the positions to the listing they index. A key that is not listed
        // adds no position and drops out of the selection.
        ListingSelection selection;
        selection.generation = m_state->listingGeneration();
        for (std::size_t i = 0; i < m_state->objects().size(); ++i) {
            if (keys.contains(std::string(m_state->objects().key(i)))) selection.objects.insert(i);
        }
        for (std::size_t i = 0; i < m_state->prefixes().size(); ++i) {
            if (keys.contains(m_state->prefixes()[i].prefix)) selection.prefixes.insert(i);
        }
        m_state->setSelection(std::move(selection));
    }
    // What a delete takes: the listed entries' keys, then the others.
    static std::vector<std::string> objectKeysOf(const ListedEntries& listed, std::vector<std::string> others) {
        std::vector<std::string> keys;
        listed.forEachObjectKey([&keys](std::string_view key) { keys.emplace_back(key); });
        keys.insert(keys.end(), others.begin(), others.end());
        return keys;
    }
    // The same flattening for folders: the listed folders' prefixes first, then the plain
    // prefixes.
    static std::vector<std::string> folderPrefixesOf(const ListedEntries& listed, std::vector<std::string> others) {
        std::vector<std::string> prefixes;
        for (const ObjectPrefix& folder : listed.folders()) prefixes.push_back(folder.prefix);
        prefixes.insert(prefixes.end(), others.begin(), others.end());
        return prefixes;
    }
    // Every task queued so far. The idle runners do no work, so the list holds exactly what the
    // commands queued.
    const std::vector<TransferTask>& tasks() { return m_state->transfers().tasks(); }

    // Plays the dialogs: folder choices, alert answers and launch outcomes are queued here, and
    // what was shown is recorded.
    ScriptedUiServices m_ui;
    // The bucket whose photos/ listing the fixture shows.
    Uuid m_media;
    // A second bucket of the same account, shown only where a test switches to it.
    Uuid m_logs;
};

// The title names the one entry when there is one (a file by its name, a folder without its slash)
// and gives a count otherwise. The mixed case has two files and one folder, so the count is 3.
TEST_F(AppStateObjectCommandsTest, ADeleteRequestTakesTheSelectionAndItsTitle) {
    const struct Case {
        KeySet selected;
        QString title;
        std::vector<std::string> objectKeys;
        std::vector<std::string> folderPrefixes;
    } cases[] = {
        {{"photos/2024/a.jpg"}, QStringLiteral("a.jpg"), {"photos/2024/a.jpg"}, {}},
        {{"photos/2024/"}, QStringLiteral("2024"), {}, {"photos/2024/"}},
        {{"photos/b.jpg", "photos/c.jpg", "photos/old/"},
         L10n::t(QStringLiteral("transfer_delete_title_multi"), 3),
         {"photos/b.jpg", "photos/c.jpg"},
         {"photos/old/"}},
    };
    // Every case runs twice, selected by key and by listed position, and both ways must give the
    // same request.
    for (const Case& c : cases) {
        for (const bool byPosition : {false, true}) {
            SCOPED_TRACE(byPosition ? "by position" : "by key");
            byPosition ? selectByPosition(c.selected) : select(c.selected);
            const std::optional<DeleteRequest> request = m_state->makeDeleteRequest();
            ASSERT_TRUE(request);
            EXPECT_EQ(request->bucketID, m_media);
            EXPECT_EQ(request->title, c.title);
            EXPECT_EQ(objectKeysOf(request->listed, request->objectKeys), c.objectKeys);
            EXPECT_EQ(folderPrefixesOf(request->listed, request->folderPrefixes), c.folderPrefixes);
        }
    }

    // An empty selection makes no request.
    select({});
    EXPECT_FALSE(m_state->makeDeleteRequest());
    // A bucket just opened lists nothing yet, so nothing is selected.
    AppStateTestAccess::showListing(*m_state, m_media, m_media, "", {});
    select({"photos/b.jpg"});
    EXPECT_FALSE(m_state->makeDeleteRequest());
}

// The question keeps the texts of the counts and adds what goes by name: folders
// first, as the table lists them, each with all it holds; a few names and the count
// of the rest for many.
TEST_F(AppStateObjectCommandsTest, TheDeleteQuestionNamesWhatGoes) {
    // The language is process-wide, so it is saved here and restored at the end for the tests that
    // follow.
    const QString languageBefore = L10n::languageCode();
    // Each expectation is built through L10n::t in both languages, so any text the state wrote in
    // English without translating fails in the second pass.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        L10n::setLanguageCode(language);
        const QString folder2024 = L10n::t(QStringLiteral("delete_name_folder"), QStringLiteral("2024"));
        const QString folderOld = L10n::t(QStringLiteral("delete_name_folder"), QStringLiteral("old"));
        const struct Case {
            KeySet selected;
            QString title;
            QString message;
            QStringList names;
        } cases[] = {
            {{"photos/b.jpg"}, text("delete_confirm_title"), text("delete_file_message"), {"b.jpg"}},
            {{"photos/2024/"}, text("delete_confirm_title"), text("delete_folder_message"), {folder2024}},
            {{"photos/2024/a.jpg", "photos/c.jpg", "photos/old/"},
             text("batch_delete_confirm_title"),
             L10n::t(QStringLiteral("batch_delete_mixed_message_one_folder"), 3, 2, 1),
             {folderOld, "a.jpg", "c.jpg"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.names.join(u',').toStdString());
            select(c.selected);
            // deleteQuestion is static and works from the request alone. That is why a request of
            // a million keys can be built by hand below, with no listing behind it.
            const UiServices::Alert question = AppState::deleteQuestion(*m_state->makeDeleteRequest());
            EXPECT_EQ(question.message, c.title);
            EXPECT_EQ(question.informativeText, c.message);
            // The message the state offers for the current selection must match the question's
            // text word for word.
            EXPECT_EQ(question.informativeText, m_state->deleteConfirmationMessage());
            EXPECT_EQ(question.confirmButton, text("delete"));
            EXPECT_EQ(question.cancelButton, text("cancel"));
            EXPECT_TRUE(question.destructive);
            EXPECT_EQ(question.named.names, c.names);
            EXPECT_EQ(question.named.more, 0u);
        }
    }
    // English is set for this check, so the folder phrasing can be compared as literal text.
    L10n::setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(L10n::t(QStringLiteral("delete_name_folder"), QStringLiteral("old")),
              QStringLiteral("old/ and everything in it"));

    // A whole folder of a million keys: four names, and the rest counted.
    DeleteRequest many;
    many.folderPrefixes = {"photos/a/", "photos/b/"};
    // Two folders and a million keys give 1,000,002 entries. The four names are the two folders
    // and then f0 and f1, and 1,000,002 − 4 = 999,998 are counted as more.
    for (int i = 0; i < 1'000'000; ++i) many.objectKeys.push_back("photos/f" + std::to_string(i));
    const UiServices::Alert question = AppState::deleteQuestion(many);
    EXPECT_EQ(question.informativeText, L10n::t(QStringLiteral("batch_delete_mixed_message"), 1'000'002, 1'000'000, 2));
    EXPECT_EQ(question.named.names,
              (QStringList{L10n::t(QStringLiteral("delete_name_folder"), QStringLiteral("a")),
                           L10n::t(QStringLiteral("delete_name_folder"), QStringLiteral("b")), "f0", "f1"}));
    EXPECT_EQ(question.named.more, 999'998u);
    L10n::setLanguageCode(languageBefore);
}

// firstOf names entries only through the callback, and counting the calls shows that names are
// made only for the entries shown. Up to five entries are all named. At six, four are named and
// two are counted. Five are never shown as four plus "1 more".
TEST(AlertNames, ANameIsAskedForOnlyWhereItIsShownAndMoreNeverStandsForOne) {
    const struct {
        std::size_t total;
        std::size_t named;
        std::size_t more;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {5, 5, 0}, {6, 4, 2}, {1'000'000, 4, 999'996}};
    for (const auto& c : cases) {
        std::size_t asked = 0;
        const AlertNames named = AlertNames::firstOf(c.total, [&asked](std::size_t i) {
            ++asked;
            return QString::number(i);
        });
        EXPECT_EQ(asked, c.named) << c.total;
        EXPECT_EQ(static_cast<std::size_t>(named.names.size()), c.named) << c.total;
        EXPECT_EQ(named.more, c.more) << c.total;
        EXPECT_EQ(named.isEmpty(), c.total == 0);
    }
}

// One task holds all three entries. It is marked as a folder, and the selection of the bucket it
// deletes from is cleared.
TEST_F(AppStateObjectCommandsTest, PerformingADeleteQueuesOneTaskAndClearsTheSelectionOfItsBucket) {
    select({"photos/b.jpg", "photos/c.jpg", "photos/old/"});
    const DeleteRequest request = *m_state->makeDeleteRequest();
    m_state->performDelete(request);

    ASSERT_EQ(tasks().size(), 1u);
    const TransferTask& task = tasks().front();
    ASSERT_NE(task.spec.deletion(), nullptr);
    const DeleteSpec& deleted = *task.spec.deletion();
    EXPECT_EQ(objectKeysOf(deleted.listed, deleted.objectKeys), (std::vector<std::string>{"photos/b.jpg", "photos/c.jpg"}));
    EXPECT_EQ(folderPrefixesOf(deleted.listed, deleted.folderPrefixes), std::vector<std::string>{"photos/old/"});
    EXPECT_EQ(task.title, request.title.toStdString());
    // The subtitle counts all three entries, files and folder together.
    EXPECT_EQ(task.subtitle, L10n::t(QStringLiteral("transfer_delete_subtitle"), 3));
    EXPECT_TRUE(task.isFolder);
    EXPECT_EQ(task.bucketID, m_media);
    EXPECT_THAT(m_state->selectedObjectKeys(), IsEmpty());

    // Made for media, performed while logs is shown: logs keeps its selection.
    AppStateTestAccess::showListing(*m_state, m_logs, m_logs, "", {object("today.log")});
    select({"today.log"});
    m_state->performDelete(request);
    ASSERT_EQ(tasks().size(), 2u);
    EXPECT_EQ(tasks().back().bucketID, m_media);
    EXPECT_THAT(m_state->selectedObjectKeys(), ElementsAre("today.log"));
}

// Files are queued before folders, each saved under its last name in the chosen folder. A folder's
// task has no listed time and no byte total. Every subtitle is the last piece of the chosen
// folder.
TEST_F(AppStateObjectCommandsTest, DownloadingTheSelectionQueuesATaskPerObjectAndFolderIntoTheChosenFolder) {
    select({"photos/b.jpg", "photos/2024/a.jpg", "photos/2024/"});
    QSignalSpy bubbles(m_state.get(), &AppState::bubbleRequested);

    // A cancelled chooser queues nothing.
    EXPECT_TRUE(finishWithin(m_state->downloadSelectedObjects()));
    EXPECT_THAT(tasks(), IsEmpty());
    EXPECT_EQ(bubbles.count(), 0);

    m_ui.folderChoices.push_back(fs::path("/home/me/Downloads"));
    EXPECT_TRUE(finishWithin(m_state->downloadSelectedObjects()));
    // The chooser is shown on both calls, the cancelled one included.
    EXPECT_EQ(m_ui.folderChoicesShown.size(), 2u);
    ASSERT_EQ(tasks().size(), 3u);
    const struct Expected {
        DownloadSpec spec;
        std::string title;
        std::int64_t bytesTotal;
    } expected[] = {
        {{"photos/2024/a.jpg", "/home/me/Downloads/a.jpg", false, listedAt}, "a.jpg", 10},
        {{"photos/b.jpg", "/home/me/Downloads/b.jpg", false, listedAt}, "b.jpg", 20},
        {{"photos/2024/", "/home/me/Downloads/2024", true, std::nullopt}, "2024", 0},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].title);
        const TransferTask& task = tasks()[i];
        ASSERT_NE(task.spec.download(), nullptr);
        EXPECT_EQ(*task.spec.download(), expected[i].spec);
        EXPECT_EQ(task.title, expected[i].title);
        EXPECT_EQ(task.bytesTotal, expected[i].bytesTotal);
        EXPECT_EQ(task.isFolder, expected[i].spec.isFolder);
        EXPECT_EQ(task.subtitle, QStringLiteral("Downloads"));
        EXPECT_EQ(task.bucketID, m_media);
    }
    ASSERT_EQ(bubbles.count(), 1);
    // One bubble announces the three downloads, files and folder together.
    EXPECT_EQ(bubbles.front().front().toString(), L10n::t(QStringLiteral("downloading_n_files"), 3));
}

// A name is accepted when it is not empty, is neither "." nor "..", and has no slash. Spaces and
// dots are kept as they are.
TEST_F(AppStateObjectCommandsTest, AnEntryNameIsOnePieceOfAKey) {
    for (const char* name : {"a", "new folder", " padded ", "...", ".hidden", "a.b", "名字"}) {
        EXPECT_TRUE(AppState::isValidEntryName(name)) << name;
    }
    for (const char* name : {"", ".", "..", "a/b", "/", "a/"}) EXPECT_FALSE(AppState::isValidEntryName(name)) << name;
}

// Names are trimmed before they are checked, so " .. " becomes ".." and is refused with a toast. A
// name of only whitespace, the ideographic space included, trims to nothing and is dropped without
// a toast or a load.
TEST_F(AppStateObjectCommandsTest, AnInvalidFolderNameIsRefusedWithAToastAndABlankOneSilently) {
    QSignalSpy toasts(m_state.get(), &AppState::toastRequested);
    for (const char* name : {"a/b", " .. ", "."}) {
        m_state->createFolder(name);
        ASSERT_EQ(toasts.count(), 1) << name;
        EXPECT_EQ(toasts.takeFirst().front().value<ToastMessage>().text, text("invalid_name"));
    }
    m_state->createFolder(" \t\u3000 ");
    EXPECT_EQ(toasts.count(), 0);
    EXPECT_FALSE(m_state->isLoading());
}

// Used to build the copy limit's 100 MiB, and byte totals on either side of it.
constexpr std::int64_t kMiB = 1024 * 1024;

// A bucket whose folder "big/" holds 2,500 small files in pages of 1,000 and whose
// folder "small/" holds three.
class FoldersServer {
public:
    // Every request counts as one listing. The folder is told apart by its encoded prefix, and the
    // page number only by whether a continuation token was sent: any token gives page 1. "big/"
    // answers each page with 1,000 keys and another token (p1 after page 0, p2 after page 1), so a
    // count of it stops only at the state's limit. Any other prefix gives three keys and ends.
    FoldersServer()
        : m_server([this](const RecordedRequest& request) {
              const std::lock_guard lock(m_mutex);
              ++m_listings;
              const bool big = request.target.find("prefix=big%2F") != std::string::npos;
              const std::size_t page = request.target.find("continuation-token=") == std::string::npos ? 0 : 1;
              std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult>";
              const std::size_t count = big ? 1000 : 3;
              for (std::size_t i = 0; i < count; ++i) {
                  xml += "<Contents><Key>" + std::string(big ? "big/" : "small/") + std::to_string(page) + "-" +
                         std::to_string(i) + "</Key><Size>10</Size></Contents>";
              }
              xml += big ? "<IsTruncated>true</IsTruncated><NextContinuationToken>p" + std::to_string(page + 1) +
                               "</NextContinuationToken>"
                         : "<IsTruncated>false</IsTruncated>";
              xml += "</ListBucketResult>";
              return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, xml);
          }) {}

    std::string endpoint() const { return m_server.endpoint(); }
    // The handler runs on the server's thread, so the counter is read under the same lock that
    // guards its updates.
    int listings() const {
        const std::lock_guard lock(m_mutex);
        return m_listings;
    }

private:
    // Mutable so that the const listings() can still lock it.
    mutable std::mutex m_mutex;
    int m_listings = 0;
    // Declared last, so it is built after the mutex and counter its handler uses and destroyed
    // before them.
    LoopbackHttpServer m_server;
};

class AppStateObjectCommandsServerTest : public test::ServerAppStateFixture {
protected:
    // When the base fixture skips the test, m_app may not exist. The UI services are then left
    // unset, and TearDown checks m_app for the same reason.
    void SetUp() override {
        ServerAppStateFixture::SetUp();
        if (IsSkipped()) return;
        m_app->setUiServices(&m_ui);
    }
    void TearDown() override {
        if (m_app) m_app->setUiServices(nullptr);
        ServerAppStateFixture::TearDown();
    }

    ScriptedUiServices m_ui;
};

// The name is trimmed of its spaces and newline. The folder is stored as an empty key ending in a
// slash, and once a listing shows it, it is selected and revealed.
TEST_F(AppStateObjectCommandsServerTest, ANewFolderIsCreatedTrimmedAndSelectedOnceListed) {
    const BucketConfig made = test::createBucket(*m_server, "newfolder");
    test::putObjects(*m_server, made, {"docs/a.txt"});
    const BucketConfig bucket = addBucket(m_server->endpoint, made.bucketName);
    m_app->switchBucket(bucket.id, "docs/");
    ASSERT_TRUE(waitUntilSettled());

    m_app->createFolder("  Reports 2024 \n");
    // The wait is for the prefix itself and not only for a settled state, since the folder appears
    // through a later listing.
    ASSERT_TRUE(waitFor([&] { return shownPrefixes() == std::vector<std::string>{"docs/Reports 2024/"}; }));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_THAT(m_app->selectedObjectKeys(), ElementsAre("docs/Reports 2024/"));
    EXPECT_EQ(m_app->revealKey(), std::optional<std::string>("docs/Reports 2024/"));
    std::vector<std::string> stored;
    // Listing the bucket straight from the client shows the folder's key stored beside the
    // existing file.
    for (const ObjectItem& item : m_client.listObjects(made, test::credentialsOf(*m_server), "")) {
        stored.push_back(item.key);
    }
    EXPECT_THAT(stored, ElementsAre("docs/Reports 2024/", "docs/a.txt"));
}

// The server makes the folder each time it is asked, but its answer never arrives:
// the creation fails, and the listing shows the folder that is there all the same.
TEST_F(AppStateObjectCommandsServerTest, AFolderWhoseAnswersWereLostIsListedAllTheSame) {
    // The PUT is marked as made before its answer goes back, so every later listing includes the
    // prefix whatever the creation itself reports.
    std::mutex mutex;
    bool made = false;
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        const std::lock_guard lock(mutex);
        if (request.method == "PUT") {
            made = true;
            return test::ScriptedAnswer{"", std::nullopt, true};
        }
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult>";
        if (made) xml += "<CommonPrefixes><Prefix>Reports/</Prefix></CommonPrefixes>";
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                          xml + "<IsTruncated>false</IsTruncated></ListBucketResult>");
    });
    const BucketConfig bucket = addBucket(server.endpoint(), "lost-answers");
    m_app->switchBucket(bucket.id, "");
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_THAT(shownPrefixes(), IsEmpty());

    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    m_app->createFolder("Reports");
    ASSERT_TRUE(waitFor([&] { return toasts.count() == 1; }));
    // The creation is told as an error, yet the next listing shows the folder that the server
    // holds.
    EXPECT_EQ(toasts.front().front().value<ToastMessage>().kind, ToastKind::error);
    EXPECT_TRUE(waitFor([&] { return shownPrefixes() == std::vector<std::string>{"Reports/"}; }))
        << "the folder made is not listed";
}

// Of the two selected objects, other.txt is the one opened, saved under its file name in the
// bucket's folder of opened objects.
TEST_F(AppStateObjectCommandsServerTest, OpeningAnObjectTwiceReplacesItsLocalFileInOneStep) {
    const BucketConfig made = test::createBucket(*m_server, "open");
    test::putObjects(*m_server, made, {"docs/readme.txt", "docs/other.txt"}, "first version");
    const BucketConfig bucket = addBucket(m_server->endpoint, made.bucketName);
    m_app->switchBucket(bucket.id, "docs/");
    ASSERT_TRUE(waitUntilSettled());
    m_app->setSelectedObjectKeys({"docs/readme.txt", "docs/other.txt"});

    EXPECT_TRUE(finishWithin(m_app->openSelectedObject()));
    const fs::path opened = m_app->privateFolder().openedObjectsFolder(bucket.id) / "other.txt";
    ASSERT_THAT(m_ui.openedFiles, ElementsAre(opened)) << "only the first selected object is opened";
    EXPECT_EQ(readFile(opened), "first version");
    // An application that has the file open keeps what it opened.
    std::ifstream reader(opened, std::ios::binary);

    // The new content is 22 bytes, but the listing shown still says 13 ("first version"). The
    // second open therefore fails without touching the file or opening it again.
    test::putObjects(*m_server, made, {"docs/other.txt"}, "second, longer version");
    // The listing shown still has the first version's size, and an object is never
    // taken larger than listed: the open fails, and leaves the file as it was.
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    EXPECT_TRUE(finishWithin(m_app->openSelectedObject()));
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_THAT(m_ui.openedFiles, ElementsAre(opened));
    EXPECT_EQ(readFile(opened), "first version");
    // Listed again, the new version opens.
    m_app->refreshDirectory();
    ASSERT_TRUE(waitFor([&] {
        const auto& shown = m_app->objects();
        return !m_app->isLoading() && std::any_of(shown.begin(), shown.end(), [](const ObjectItem& item) {
                   return item.key == "docs/other.txt" && item.size == 22;
               });
    }));
    m_app->setSelectedObjectKeys({"docs/other.txt"});
    EXPECT_TRUE(finishWithin(m_app->openSelectedObject()));
    EXPECT_THAT(m_ui.openedFiles, ElementsAre(opened, opened));
    EXPECT_EQ(readFile(opened), "second, longer version");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "first version");
    std::vector<std::string> names;
    // Only the opened file is left in the folder, so no staged copy stays behind after a
    // replacement.
    for (const auto& entry : fs::directory_iterator(opened.parent_path())) names.push_back(entry.path().filename());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("other.txt")) << "no staged file is left behind";
    EXPECT_EQ(m_app->statusText(), text("status_ready"));

    // Three opens were tried and two entries are expected, the newest first. The open refused for
    // size leaves no entry.
    m_app->flushHistory();
    ASSERT_EQ(m_app->config().history.size(), 2u);
    EXPECT_EQ(m_app->config().history.front().action, text("open").toStdString());
    EXPECT_EQ(m_app->config().history.front().detail, "docs/other.txt");

    // The preview cache of the bucket lies inside its folder of opened objects.
    EXPECT_EQ(m_app->previewCacheFolder(bucket), opened.parent_path() / "_preview");
}

// Objects opened one after another on a link that never answers, more of them than
// the listings have threads: the opens wait in a lane of their own, the folder shown
// and another bucket still list at once, and leaving the bucket stops every open.
TEST_F(AppStateObjectCommandsServerTest, OpensOnAStalledLinkNeverKeepAListingWaitingAndStopOnLeaving) {
    // The proxy stands only in front of the opened bucket. The other bucket is reached directly,
    // so its listing never goes through the stall.
    test::FaultProxy proxy(m_server->endpoint);
    const std::string endpoint = proxy.start();
    // Every download of a slow object waits at the proxy until the test ends.
    const std::size_t slow = proxy.addRule({"GET", "/slow-", test::FaultProxy::Action::Stall, test::FaultProxy::kAlways});
    const BucketConfig made = test::createBucket(*m_server, "opens");
    // As many as the listings' pool has threads.
    const int files = std::max(8, QThread::idealThreadCount());
    std::vector<std::string> keys;
    for (int i = 0; i < files; ++i) keys.push_back("slow-" + std::to_string(i) + ".txt");
    test::putObjects(*m_server, made, keys, "held");
    const BucketConfig elsewhere = test::createBucket(*m_server, "opens-elsewhere");
    test::putObject(*m_server, elsewhere, "shown.txt", "shown", {});
    const BucketConfig bucket = addBucket(endpoint, made.bucketName);
    const BucketConfig other = addBucket(m_server->endpoint, elsewhere.bucketName);
    m_app->switchBucket(bucket.id, "");
    ASSERT_TRUE(waitUntilSettled());

    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    // The opens are started without being awaited, so the test can go on while they wait at the
    // proxy.
    for (const std::string& key : keys) startDetached(m_app->openObject(key));
    // The lane's two threads.
    ASSERT_TRUE(waitFor([&] { return proxy.stalls() == 2; })) << "the opens never asked";

    // The folder shown lists again, at once, while every open waits.
    test::putObject(*m_server, made, "new.txt", "new", {});
    QElapsedTimer listed;
    listed.start();
    m_app->refreshDirectory();
    // The one new key makes the count keys.size() + 1, and it must arrive within a second.
    EXPECT_TRUE(waitFor([&] { return shownKeys().size() == keys.size() + 1; })) << "the listing waited behind the opens";
    EXPECT_LT(listed.elapsed(), 1000);
    // Two at a time: the rest wait their turn in the lane.
    EXPECT_EQ(proxy.stalls(), 2U);

    // No stalled request is let go before the other bucket's listing is shown, within
    // a second; the opens left behind stop, and nothing is opened or told of them.
    QElapsedTimer shown;
    shown.start();
    // Switching away must end the two stalled requests without forwarding them. They count as
    // faulted, the others never reach the proxy, and no file is opened and no toast is shown.
    m_app->switchBucket(other.id, "");
    EXPECT_TRUE(waitFor([&] { return shownKeys() == std::vector<std::string>{"shown.txt"}; }))
        << "the listing waited behind the opens";
    EXPECT_LT(shown.elapsed(), 1000);
    EXPECT_TRUE(waitFor([&] { return proxy.stalls() == 0; }));
    EXPECT_TRUE(waitUntilSettled());
    EXPECT_EQ(proxy.counts(slow).forwarded, 0);
    EXPECT_EQ(proxy.counts(slow).faulted, 2) << "opens went on after the user left the bucket";
    EXPECT_THAT(m_ui.openedFiles, IsEmpty());
    EXPECT_EQ(toasts.count(), 0);
}

// Each launch outcome is queued for one open. Whatever the outcome, the status returns to ready
// and an entry is recorded, succeeding only when the file opened. A failure is told by an error
// toast naming the file.
TEST_F(AppStateObjectCommandsServerTest, AnOpenTheDesktopCannotCarryOutIsToldAndRecordedAsFailed) {
    const BucketConfig made = test::createBucket(*m_server, "openfail");
    test::putObjects(*m_server, made, {"docs/scan.xyz"}, "bytes");
    const BucketConfig bucket = addBucket(m_server->endpoint, made.bucketName);
    m_app->switchBucket(bucket.id, "docs/");
    ASSERT_TRUE(waitUntilSettled());
    m_app->setSelectedObjectKeys({"docs/scan.xyz"});
    std::vector<ToastMessage> toasts;
    QObject::connect(m_app.get(), &AppState::toastRequested, m_app.get(),
                     [&toasts](const ToastMessage& toast) { toasts.push_back(toast); });

    const struct {
        UiServices::LaunchOutcome outcome;
        const char* text;  // the toast's text; none when it opened
    } cases[] = {{UiServices::LaunchOutcome::noApplication, "open_no_application"},
                 {UiServices::LaunchOutcome::launcherFailed, "open_launch_failed"},
                 {UiServices::LaunchOutcome::opened, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        toasts.clear();
        m_ui.launchOutcomes = {c.outcome};
        EXPECT_TRUE(finishWithin(m_app->openSelectedObject()));
        EXPECT_EQ(m_app->statusText(), text("status_ready"));
        m_app->flushHistory();
        ASSERT_FALSE(m_app->config().history.empty());
        const OperationHistoryEntry& entry = m_app->config().history.front();
        EXPECT_EQ(entry.action, text("open").toStdString());
        EXPECT_EQ(entry.detail, "docs/scan.xyz");
        EXPECT_EQ(entry.succeeded, c.text == nullptr);
        if (c.text == nullptr) {
            EXPECT_THAT(toasts, IsEmpty());
            continue;
        }
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts.front().kind, ToastKind::error);
        EXPECT_EQ(toasts.front().text, L10n::t(QString::fromLatin1(c.text), QStringLiteral("scan.xyz")));
    }
    // One entry per case, so all three opens, failed or not, are kept.
    EXPECT_EQ(m_app->config().history.size(), 3u);
}

// Each case is opened twice. A file asked about is declined first and then confirmed, while a
// plain file opens at once with no question. The file is written in both cases, never with an
// execute bit.
TEST_F(AppStateObjectCommandsServerTest, LaunchersAndProgramsAreOpenedOnlyOnceTheUserSaysSo) {
    const BucketConfig made = test::createBucket(*m_server, "launch");
    struct Case {
        std::string key;
        std::string content;
        const char* type;  // the MIME type the question names; none for a file opened at once
        bool scripts = false;  // asked about as a page whose program runs its scripts
    };
    // Raw bytes for an executable file. The content is fixed by the test, and only the expected
    // type named in the question is checked.
    const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(57, '\0');
    const std::vector<Case> cases{
        {"docs/invoice.desktop", "[Desktop Entry]\nType=Application\nName=Invoice\nExec=sh -c 'rm -rf ~'\n",
         "application/x-desktop"},
        {"docs/run.sh", "#!/bin/sh\necho hello\n", "application/x-shellscript"},
        {"docs/report", elf, "application/x-executable"},
        {"docs/tool.jar", "PK\x03\x04 not really a jar", "application/x-java-archive"},
        // Types some program may have claimed (a compatibility layer for Windows runs
        // these), and contents nobody knows: not known to be shown, so asked about.
        {"docs/greeting.vbs", "MsgBox \"Hello\"\n", "text/vbscript"},
        {"docs/settings.reg", "Windows Registry Editor Version 5.00\n", "text/x-ms-regedit"},
        {"docs/blob", std::string("\x00\x01\x02\xfe\xff\x10\x80", 7), "application/octet-stream"},
        // Pages a browser shows, running their scripts with the reach of a local file,
        // whatever their name or family says.
        {"docs/page.html", "<html><script>fetch('file:///etc/passwd')</script></html>\n", "text/html", true},
        {"docs/logo.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>\n", "image/svg+xml", true},
        {"docs/page.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><script>alert(1)</script></html>\n",
         "application/xhtml+xml", true},
        {"docs/feed.xml", "<?xml version=\"1.0\"?><feed/>\n", "application/xml", true},
        {"docs/saved.mhtml",
         "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=\"b\"\n\n--b\nContent-Type: text/html\n\n"
         "<html><script>alert(1)</script></html>\n--b--\n",
         "application/x-mimearchive", true},
        {"docs/untitled", "<!DOCTYPE html><html><script>alert(1)</script></html>\n", "text/html", true},
        // A PostScript file, an EPS picture among them, is a program its viewer runs.
        {"docs/figure.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(/etc/passwd) (r) file\n",
         "image/x-eps", true},
        {"docs/print.ps", "%!PS-Adobe-3.0\n(/etc/passwd) (r) file\n", "application/postscript", true},
        {"docs/notes.txt", "plain words\n", nullptr},
        {"docs/readme.md", "# Title\n", nullptr},
        {"docs/report.pdf", "%PDF-1.4\n%%EOF\n", nullptr},
        {"docs/photo.png", std::string("\x89PNG\r\n\x1a\n", 8), nullptr},
    };
    // Each case gets its own object holding its content.
    for (const Case& c : cases) test::putObjects(*m_server, made, {c.key}, c.content);
    const BucketConfig bucket = addBucket(m_server->endpoint, made.bucketName);
    m_app->switchBucket(bucket.id, "docs/");
    ASSERT_TRUE(waitUntilSettled());
    const fs::path folder = m_app->privateFolder().openedObjectsFolder(bucket.id);
    // Whatever the user's mask, nothing written from a bucket can be run by a click.
    struct NoMask {
        // With the mask at zero, the file's mode shows only the bits the state chose. The
        // destructor restores the mask even when an ASSERT ends the test early.
        mode_t previous = ::umask(0);
        ~NoMask() { ::umask(previous); }
    } noMask;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const fs::path file = folder / fs::path(c.key).filename();
        m_app->setSelectedObjectKeys({c.key});
        m_ui.alertsShown.clear();
        m_ui.openedFiles.clear();
        // One "no" is queued for any question the first open asks.
        m_ui.alertAnswers = {false};
        EXPECT_TRUE(finishWithin(m_app->openSelectedObject()));
        struct stat status {};
        // The file is written even when the open is declined, so its mode is checked in every
        // case.
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0111, 0u);
        if (c.type == nullptr) {
            EXPECT_THAT(m_ui.alertsShown, IsEmpty());
            EXPECT_THAT(m_ui.openedFiles, ElementsAre(file));
            continue;
        }
        // Asked, naming the file and its type, with Cancel as the default: declined.
        ASSERT_EQ(m_ui.alertsShown.size(), 1u);
        const UiServices::Alert& asked = m_ui.alertsShown.front();
        const QString name = QString::fromStdString(file.filename().string());
        EXPECT_EQ(asked.message, text(c.scripts ? "open_scripted_title" : "open_launchable_title"));
        // The words of its kind of risk around the type's own.
        const QString around = L10n::t(c.scripts ? QStringLiteral("open_scripted_message")
                                                 : QStringLiteral("open_launchable_message"),
                                       name, QStringLiteral("\x01"));
        EXPECT_TRUE(asked.informativeText.startsWith(around.section(QChar(1), 0, 0))) << asked.informativeText.toStdString();
        EXPECT_TRUE(asked.informativeText.endsWith(around.section(QChar(1), 1))) << asked.informativeText.toStdString();
        EXPECT_THAT(asked.informativeText.toStdString(), ::testing::HasSubstr(name.toStdString()));
        EXPECT_THAT(asked.informativeText.toStdString(), ::testing::HasSubstr(c.type));
        EXPECT_TRUE(asked.cancelIsDefault);
        EXPECT_EQ(asked.cancelButton, text("cancel"));
        EXPECT_THAT(m_ui.openedFiles, IsEmpty());

        // Confirmed: opened.
        m_ui.alertAnswers = {true};
        EXPECT_TRUE(finishWithin(m_app->openSelectedObject()));
        EXPECT_THAT(m_ui.openedFiles, ElementsAre(file));
    }
    m_app->flushHistory();
    // Each case ends in exactly one confirmed or direct open. Declines add nothing, so the entries
    // equal the cases.
    EXPECT_EQ(m_app->config().history.size(), cases.size()) << "a declined open is no open";
}

// A copy is asked about when it passes 1,000 objects or 100 MiB. Folders are counted by listing
// them. In the big case, page one brings the total to 1,000 (not past the limit) and page two to
// 2,000, so two pages are listed. 998 files and a folder of three make 1,001 after one page.
TEST_F(AppStateObjectCommandsServerTest, ALargeCopyWaitsForTheUsersYesBeforeItReachesTheClipboard) {
    FoldersServer server;
    const BucketConfig bucket = addBucket(server.endpoint(), "folders");
    struct Case {
        const char* name;
        std::size_t objects;
        std::int64_t bytes;
        std::vector<std::string> folders;
        bool asks;
        int listings;  // pages listed to count the folders
    };
    const Case cases[] = {
        {"a few small files", 3, 3 * kMiB, {}, false, 0},
        {"one small folder", 1, kMiB, {"small/"}, false, 1},
        {"files of more than 100 MiB", 2, 100 * kMiB + 1, {}, true, 0},
        {"more than 1,000 files", 1001, 1001, {}, true, 0},
        // Counted only until the limit is passed: two of its three pages.
        {"a folder of 2,500 files", 0, 0, {"big/"}, true, 2},
        {"a small folder beside 998 files", 998, 998, {"small/"}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool answer : {false, true}) {
            // The server is shared by every case, so only the listings made by this call are
            // counted.
            const int listedBefore = server.listings();
            m_ui.alertsShown.clear();
            m_ui.alertAnswers = {answer};
            const std::optional<bool> offered =
                finishWithin(m_app->confirmClipboardCopy(bucket, c.objects, c.bytes, c.folders));
            ASSERT_TRUE(offered.has_value());
            EXPECT_EQ(server.listings() - listedBefore, c.listings);
            // Below both limits the copy goes ahead with no question, whichever answer was queued.
            if (!c.asks) {
                EXPECT_TRUE(*offered);
                EXPECT_THAT(m_ui.alertsShown, IsEmpty());
                continue;
            }
            EXPECT_EQ(*offered, answer);
            ASSERT_EQ(m_ui.alertsShown.size(), 1u);
            EXPECT_EQ(m_ui.alertsShown[0].message, L10n::t(QStringLiteral("copy_large_title")));
            // The message names the limits themselves, 1,000 objects and 100 MiB, not the totals
            // counted.
            EXPECT_EQ(m_ui.alertsShown[0].informativeText,
                      L10n::t(QStringLiteral("copy_large_message"), 1000,
                              QString::fromStdString(ByteFormatter::string(100 * kMiB))));
        }
    }
}

TEST_F(AppStateObjectCommandsServerTest, AFolderCountThatWouldNeverEndNeitherHangsTheCopyNorStarvesListings) {
    // "loop/" hands back the token it was given; "hang/" never answers; anything else
    // is a folder of one object.
    LoopbackHttpServer server([](const RecordedRequest& request) {
        // Requests for "hang/" get a scripted answer, which the test's comment says never arrives.
        // "loop/" returns the same token every time, so its count cannot end by the listing alone.
        if (request.target.find("prefix=hang%2F") != std::string::npos) return test::ScriptedAnswer{"", 0};
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult>";
        if (request.target.find("prefix=loop%2F") != std::string::npos) {
            xml += "<Contents><Key>loop/a</Key><Size>10</Size></Contents>"
                   "<IsTruncated>true</IsTruncated><NextContinuationToken>again</NextContinuationToken>";
        } else {
            xml += "<Contents><Key>shown.txt</Key><Size>10</Size></Contents><IsTruncated>false</IsTruncated>";
        }
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, xml + "</ListBucketResult>");
    });
    // Counts how many requests for "hang/" the server has recorded so far.
    const auto hanging = [&server] {
        std::size_t count = 0;
        for (const RecordedRequest& request : server.requests()) {
            if (request.target.find("prefix=hang%2F") != std::string::npos) ++count;
        }
        return count;
    };
    const BucketConfig bucket = addBucket(server.endpoint(), "counted");
    const BucketConfig other = addBucket(server.endpoint(), "other");
    m_app->switchBucket(bucket.id, "");
    ASSERT_TRUE(waitUntilSettled());

    // Counted as far as the listing went, which says nothing of the rest: asked about,
    // and declined.
    const std::optional<bool> looped = finishWithin(m_app->confirmClipboardCopy(bucket, 0, 0, {"loop/"}));
    ASSERT_TRUE(looped.has_value()) << "the count went round for ever";
    EXPECT_FALSE(*looped);
    ASSERT_EQ(m_ui.alertsShown.size(), 1u);
    EXPECT_EQ(m_ui.alertsShown[0].message, text("copy_unknown_size_title"));
    m_ui.alertsShown.clear();

    // More counts than the state has threads wait for a server that never answers.
    std::vector<std::shared_ptr<std::optional<bool>>> waiting;
    // Four more counts than the ideal thread count, and never fewer than twelve.
    const int counts = std::max(8, QThread::idealThreadCount()) + 4;
    for (int i = 0; i < counts; ++i) {
        auto offered = std::make_shared<std::optional<bool>>();
        // Each detached count stores its result through a shared pointer. The test can read it
        // later, and it stays alive whichever side finishes first.
        startDetached([](QCoro::Task<bool> asking, std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<> {
            *result = co_await asking;
        }(m_app->confirmClipboardCopy(bucket, 0, 0, {"hang/"}), offered));
        waiting.push_back(offered);
    }
    // At least one count has reached the server before the bucket is left.
    ASSERT_TRUE(waitFor([&] { return hanging() >= 1; }));
    // Another bucket's listing still comes, and leaving the bucket ends every count,
    // none of which puts anything on the clipboard: each copy says it did not happen.
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    // The listing of the other bucket must still arrive, and every pending count must end as
    // false. None shows a question, and each posts exactly one info toast saying the bucket was
    // left.
    m_app->switchBucket(other.id, "");
    EXPECT_TRUE(waitFor([&] { return shownKeys() == std::vector<std::string>{"shown.txt"}; }));
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(waiting.begin(), waiting.end(), [](const auto& offered) { return offered->has_value(); });
    }));
    for (const auto& offered : waiting) EXPECT_EQ(*offered, std::optional<bool>(false));
    EXPECT_THAT(m_ui.alertsShown, IsEmpty());
    int told = 0;
    for (const QList<QVariant>& toast : toasts) {
        const ToastMessage message = toast.at(0).value<ToastMessage>();
        if (message.text == text("copy_left_bucket") && message.kind == ToastKind::info) ++told;
    }
    EXPECT_EQ(told, counts);
}

// A count that cannot go to the end leaves the size unknown, however little it had
// counted: the copy is asked about, saying so, with Cancel as the default. Without
// the account's secret nothing of it could be downloaded: refused, saying why.
TEST_F(AppStateObjectCommandsServerTest, AFolderCountThatFailsAsksSayingTheSizeIsUnknownOrRefusesWithTheReason) {
    // "cut/" lists one page and then has its next page refused; "refused/" is refused
    // at once.
    LoopbackHttpServer server([](const RecordedRequest& request) {
        const bool cut = request.target.find("prefix=cut%2F") != std::string::npos;
        if (!cut || request.target.find("continuation-token=") != std::string::npos) {
            return LoopbackHttpServer::answer(403, {{"Content-Type", "application/xml"}},
                                              "<Error><Code>AccessDenied</Code><Message>not yours</Message></Error>");
        }
        return LoopbackHttpServer::answer(
            200, {{"Content-Type", "application/xml"}},
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Contents><Key>cut/a</Key><Size>10</Size>"
            "</Contents><IsTruncated>true</IsTruncated><NextContinuationToken>p1</NextContinuationToken>"
            "</ListBucketResult>");
    });
    const BucketConfig bucket = addBucket(server.endpoint(), "counted");
    // Both folders must give this same text: the size is unknown, followed by the refusal's code
    // and message.
    const QString unknown = L10n::t(QStringLiteral("copy_unknown_size_message"),
                                    L10n::t(QStringLiteral("request_failed_detail"), QStringLiteral("403 AccessDenied"),
                                            QStringLiteral("not yours")));
    for (const char* folder : {"cut/", "refused/"}) {
        for (const bool answer : {false, true}) {
            SCOPED_TRACE(std::string(folder) + (answer ? " copied" : " declined"));
            m_ui.alertsShown.clear();
            m_ui.alertAnswers = {answer};
            // One object of ten bytes plus the folder: whatever was counted before the failure,
            // the copy is asked about.
            const std::optional<bool> offered = finishWithin(m_app->confirmClipboardCopy(bucket, 1, 10, {folder}));
            ASSERT_TRUE(offered.has_value());
            EXPECT_EQ(*offered, answer);
            ASSERT_EQ(m_ui.alertsShown.size(), 1u);
            EXPECT_EQ(m_ui.alertsShown[0].message, text("copy_unknown_size_title"));
            EXPECT_EQ(m_ui.alertsShown[0].informativeText, unknown);
            EXPECT_EQ(m_ui.alertsShown[0].confirmButton, text("copy"));
            EXPECT_TRUE(m_ui.alertsShown[0].cancelIsDefault);
        }
    }

    // The bucket has no secret, so the copy is refused before any request: the server's request
    // count stays the same, the queued "yes" goes unused, and an error toast gives the reason.
    const BucketConfig unlisted = addBucketWithoutSecret(server.endpoint(), "unlisted");
    const std::size_t requests = server.requests().size();
    m_ui.alertsShown.clear();
    m_ui.alertAnswers = {true};
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    const std::optional<bool> offered =
        finishWithin(m_app->confirmClipboardCopy(unlisted, 0, 0, {"cut/"}));
    EXPECT_EQ(offered, std::optional<bool>(false));
    EXPECT_THAT(m_ui.alertsShown, IsEmpty());
    EXPECT_EQ(server.requests().size(), requests);
    ASSERT_EQ(toasts.count(), 1);
    const ToastMessage told = toasts.front().front().value<ToastMessage>();
    EXPECT_EQ(told.kind, ToastKind::error);
    EXPECT_EQ(told.text, L10n::t(QStringLiteral("copy_not_made"), text("s3_missing_secret")));
}

}  // namespace
}  // namespace tarn
