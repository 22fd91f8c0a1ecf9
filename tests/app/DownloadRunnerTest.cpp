/*
 * Tests of downloading from the S3 test server through the transfer queue, and beside it by
 * dragging out. Each test puts objects on the server, registers the bucket with addBucket
 * (sometimes behind a FaultProxy that cuts, stalls or counts requests), and runs a task with
 * runQueued, retry, dismiss or runDragDownload. It then checks the local tree, the task's state,
 * counters and error text, the signals caught by QSignalSpy, and the history after flushHistory.
 * The helpers above the fixture build repeatable bytes, set file times and read an object's listed
 * date.
 */
#include "TransferRunnerFixture.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/storage/S3Error.h"
#include "core/text/ByteFormatter.h"
#include "integration/FaultProxy.h"
#include "integration/S3TestBuckets.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <string>

using namespace std::chrono_literals;
using tarn::test::FaultProxy;
using tarn::test::readFile;
using tarn::test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace tarn {
namespace {

namespace fs = std::filesystem;

// A fixed seed makes the same bytes on every run, and each byte is the low 8 bits of one draw.
// Distinct seeds give the stored object and the local file that must survive different sequences.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

// Sets both the access and the modification time to the whole seconds of `when`, dropping any
// fraction. A failed ASSERT here returns only from this helper, not from the calling test.
void setModified(const fs::path& file, std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // For utimensat the first entry is the access time and the second the modification time. Flags
    // 0 follow a symlink to its target.
    const timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The listed date of a key, as the browser would hand it over.
std::optional<TimePoint> listedDate(S3Client& client, const test::S3TestServer& server, const BucketConfig& bucket,
                                    const std::string& key) {
    // The key is used as the listing prefix, so longer keys that start with it can come back too.
    // Only an exact match is taken, and nullopt means the key was not listed.
    for (const ObjectItem& item : client.listObjects(bucket, test::credentialsOf(server), key)) {
        if (item.key == key) return item.lastModified;
    }
    return std::nullopt;
}

class DownloadRunnerTest : public test::TransferRunnerFixture {
protected:
    // A bucket on the test server holding `keys`, as the state knows it.
    BucketConfig bucketWith(const std::string& stem, const std::vector<std::string>& keys,
                            const std::string& content = "x") {
        // Every key gets the same content. The config returned is addBucket's, not `made`, so its
        // id is the one the app state knows.
        BucketConfig made = test::createBucket(*m_server, stem);
        test::putObjects(*m_server, made, keys, content);
        return addBucket(m_server->endpoint, made.bucketName);
    }
};

// Three files sit under "pics/", beside a marker "pics/empty/" and "other.txt" outside the prefix.
// With 5 bytes each, the totals are 3 units and 15 bytes, and the marker counts for neither.
TEST_F(DownloadRunnerTest, AFolderDownloadKeepsTheTreeOfItsKeys) {
    const BucketConfig bucket =
        bucketWith("tree", {"pics/a.txt", "pics/2024/b.txt", "pics/2024/deep/c.txt", "pics/empty/", "other.txt"},
                   "12345");
    const fs::path destination = m_local.path() / "chosen" / "pics";

    // The destination "chosen/pics" does not exist yet, so the runner must make the whole path.
    // "other.txt" must not show up in it.
    const TransferTask ended = runQueued(downloadTask(bucket, "pics/", destination, true));
    EXPECT_EQ(ended.state, TransferState::succeeded) << ended.errorText.value_or(QString()).toStdString();
    EXPECT_THAT(entriesIn(m_local.path()),
                ElementsAre("chosen/pics/2024/b.txt", "chosen/pics/2024/deep/c.txt", "chosen/pics/a.txt"));
    EXPECT_EQ(readFile(destination / "2024/deep/c.txt"), "12345");
    // Markers make no folders of their own and count as nothing.
    EXPECT_FALSE(fs::exists(destination / "empty"));
    EXPECT_EQ(ended.unitsTotal, 3);
    EXPECT_EQ(ended.unitsDone, 3);
    EXPECT_EQ(ended.bytesTotal, 15);
    EXPECT_EQ(ended.bytesDone, 15);

    // History is read from the config only after flushHistory. The newest entry records the
    // localized action, the remote key as its detail, and the 15 bytes.
    m_app->flushHistory();
    ASSERT_FALSE(m_app->config().history.empty());
    EXPECT_EQ(m_app->config().history.front().action, L10n::t(QStringLiteral("download")).toStdString());
    EXPECT_EQ(m_app->config().history.front().detail, "pics/");
    EXPECT_EQ(m_app->config().history.front().bytes, 15);
}

// The queue's requests and files run on a thread of its own at the interface thread's
// share of the processors: beside busy threads (a compile), a share a tenth as large
// made each of a small file's wake-ups wait for a processor longer than its work took.
TEST_F(DownloadRunnerTest, TheQueuesWorkKeepsTheInterfaceThreadsShareOfTheProcessors) {
    // The download runs first, so at least one thread named "tarn-transfer" exists when /proc is
    // read.
    const BucketConfig bucket = bucketWith("share", {"a.txt"}, "12345");
    const TransferTask ended = runQueued(downloadTask(bucket, "a.txt", m_local.path() / "a.txt", false, 5));
    ASSERT_EQ(ended.state, TransferState::succeeded) << ended.errorText.value_or(QString()).toStdString();
    // getpriority can return -1 as a real nice value, so errno is cleared first and only errno
    // tells a failure.
    errno = 0;
    // On Linux, PRIO_PROCESS with a thread id gives that one thread's nice value. Here it is the
    // test thread's, which stands for the interface thread.
    const int ownNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ASSERT_EQ(errno, 0);
    int lanes = 0;
    for (const fs::directory_entry& thread : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(thread.path() / "comm"), name);
        if (name != "tarn-transfer") continue;
        ++lanes;
        // Each entry under /proc/self/task is named by its thread id.
        const int tid = std::stoi(thread.path().filename().string());
        EXPECT_EQ(::sched_getscheduler(tid), SCHED_OTHER);
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)), ownNice);
    }
    // Without this check the test would pass with no transfer thread found at all.
    EXPECT_GE(lanes, 1);
}

TEST_F(DownloadRunnerTest, HostileKeysNeverWriteOutsideTheChosenFolder) {
    // At 4 + 300 bytes, this key's last piece alone is longer than the 255-byte name limit of
    // common Linux file systems.
    const std::string longName = "dir/" + std::string(300, 'n');
    const struct Case {
        std::string key;        // stored on the server
        std::string remoteKey;  // what is downloaded
        bool isFolder;
        std::string destinationName;  // below the chosen folder, joined as text
        std::string plant;            // a link planted in the destination before the run
        std::vector<std::string> written;  // what the chosen folder holds afterwards
        std::string named;                 // the key the failure names; "" for a success
    } cases[] = {
        {"dir/../../x", "dir/", true, "dir", "", {}, "dir/../../x"},
        {"dir/..", "dir/", true, "dir", "", {}, "dir/.."},
        {longName, "dir/", true, "dir", "", {}, longName},
        {"dir/sub/x.txt", "dir/", true, "dir", "sub", {"dir/sub -> OUTSIDE"}, "dir/sub/x.txt"},
        {"dir/y.txt", "dir/", true, "dir", "y.txt", {"dir/y.txt -> OUTSIDE/kept.txt"}, "dir/y.txt"},
        // A folder whose own name is "..", and an object whose name is.
        {"a/../z.txt", "a/../", true, "..", "", {}, "a/../"},
        {"dir/..", "dir/..", false, "..", "", {}, "dir/.."},
        // Empty and "." pieces are dropped, and the file stays inside.
        {"dir//abs", "dir/", true, "dir", "", {"dir/abs"}, ""},
        {"dir/./a", "dir/", true, "dir", "", {"dir/a"}, ""},
    };
    // In each case a bad key must either fail naming that key with nothing done, or be written
    // inside "chosen" with empty and "." pieces dropped. Nothing may ever land in "outside" or
    // beside "chosen".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const BucketConfig bucket = bucketWith("hostile", {c.key});
        // A fresh temporary folder per case keeps links and files planted by one case out of the
        // next.
        const test::TemporaryFolder local;
        const fs::path chosen = local.path() / "chosen";
        const fs::path outside = local.path() / "outside";
        fs::create_directories(chosen / "dir");
        fs::create_directories(outside);
        writeFile(outside / "kept.txt", "kept");
        if (!c.plant.empty()) {
            // A plant of "sub" links "chosen/dir/sub" to the whole outside folder. Any other plant
            // links that name to "outside/kept.txt", so following either link would write outside
            // "chosen".
            fs::create_symlink(c.plant == "sub" ? outside : outside / "kept.txt", chosen / "dir" / c.plant);
        }
        // With the name "..", this path resolves to the temporary folder itself. A runner that
        // followed it would write beside "chosen", which the count below catches.
        const fs::path destination(chosen.native() + "/" + c.destinationName);

        const TransferTask ended = runQueued(downloadTask(bucket, c.remoteKey, destination, c.isFolder, 1));
        std::vector<std::string> written;
        for (std::string entry : entriesIn(chosen)) {
            // The expected lists show links with their targets. The temporary outside path is
            // swapped for "OUTSIDE" so the expectations need not hold a changing path.
            if (const auto at = entry.find(outside.string()); at != std::string::npos) {
                entry.replace(at, outside.string().size(), "OUTSIDE");
            }
            written.push_back(entry);
        }
        EXPECT_EQ(written, c.written);
        EXPECT_THAT(entriesIn(outside), ElementsAre("kept.txt"));
        EXPECT_EQ(readFile(outside / "kept.txt"), "kept");
        EXPECT_THAT(entriesIn(local.path()), ::testing::Contains("outside/kept.txt"));
        // The temporary folder should hold exactly what "chosen" holds plus "outside/kept.txt".
        // Any extra entry was written next to "chosen". As the expectations show, empty folders
        // are not counted.
        EXPECT_EQ(entriesIn(local.path()).size(), written.size() + 1) << "something was written beside the folder";
        if (!c.named.empty()) {
            EXPECT_EQ(ended.state, TransferState::failed);
            // The failure text names the offending key inside curly quotes, and unitsDone 0 shows
            // it was refused before any file finished.
            EXPECT_THAT(ended.errorText.value_or(QString()).toStdString(), HasSubstr("“" + c.named + "”"));
            EXPECT_EQ(ended.unitsDone, 0);
        } else {
            EXPECT_EQ(ended.state, TransferState::succeeded) << ended.errorText.value_or(QString()).toStdString();
        }
    }
}

TEST_F(DownloadRunnerTest, ADownloadThatFailsHalfWayLeavesTheOldFileByteForByte) {
    const BucketConfig made = test::createBucket(*m_server, "halfway");
    // The object is 512 KiB (524,288 bytes), and the rule's last field is half of it, 262,144
    // bytes, so the answer is cut mid-body.
    const std::string content = randomBytes(512 * 1024, 3);
    test::putObjects(*m_server, made, {"big.bin"}, content);
    FaultProxy proxy(m_server->endpoint);
    const BucketConfig bucket = addBucket(proxy.start(), made.bucketName);
    const std::size_t cut =
        proxy.addRule({"GET", "big.bin", FaultProxy::Action::CutAnswer, 1, content.size() / 2});
    const fs::path chosen = m_local.path() / "chosen";
    fs::create_directories(chosen);
    // The old local file is 1000 different bytes, which must come through the failure unchanged.
    const std::string previous = randomBytes(1000, 4);
    writeFile(chosen / "big.bin", previous);
    // The spy is made before the run, so the one bubble raised by the failure is caught.
    QSignalSpy bubbles(m_app.get(), &AppState::bubbleRequested);

    TransferTask ended = runQueued(downloadTask(bucket, "big.bin", chosen / "big.bin", false,
                                                static_cast<std::int64_t>(content.size())));
    // A faulted count of 1 proves the cut really happened, so the failure below comes from it.
    EXPECT_EQ(proxy.counts(cut).faulted, 1);
    EXPECT_EQ(ended.state, TransferState::failed);
    EXPECT_EQ(readFile(chosen / "big.bin"), previous);
    // A listing holding only "big.bin" shows no temporary or partial file was left next to it.
    EXPECT_THAT(entriesIn(chosen), ElementsAre("big.bin")) << "no partial file is left behind";
    ASSERT_EQ(bubbles.count(), 1);
    EXPECT_EQ(bubbles.front().front().toString(), L10n::t(QStringLiteral("download_failed")));

    // The next attempt replaces it.
    m_app->transfers().retry(ended.id);
    // Retry is asynchronous. The loop waits until the same task id reaches a finished state, then
    // rereads the task.
    ASSERT_TRUE(waitFor([&] { return isFinished(taskNow(ended.id)->state); }));
    ended = *taskNow(ended.id);
    EXPECT_EQ(ended.state, TransferState::succeeded);
    EXPECT_EQ(readFile(chosen / "big.bin"), content);
    EXPECT_EQ(ended.bytesDone, static_cast<std::int64_t>(content.size()));
}

TEST_F(DownloadRunnerTest, AFastDownloadChangesItsTaskAFewTimesASecondAndEndsAtItsSize) {
    // Each piece received used to reach the task, waking the main thread and every view
    // of the queue thousands of times a second.
    const BucketConfig made = test::createBucket(*m_server, "fast");
    // 32 MiB arrives in many pieces, so progress reported per piece would far exceed the bound
    // checked below.
    const std::string content = randomBytes(32 * 1024 * 1024, 5);
    test::putObjects(*m_server, made, {"big.bin"}, content);
    const BucketConfig bucket = addBucket(m_server->endpoint, made.bucketName);
    const fs::path chosen = m_local.path() / "chosen";
    fs::create_directories(chosen);
    // The spy counts every taskUpdated emission for the whole run.
    QSignalSpy updates(&m_app->transfers(), &TransferCenter::taskUpdated);

    QElapsedTimer clock;
    clock.start();
    const TransferTask ended = runQueued(downloadTask(bucket, "big.bin", chosen / "big.bin", false,
                                                      static_cast<std::int64_t>(content.size())));
    const qint64 elapsed = clock.elapsed();
    ASSERT_EQ(ended.state, TransferState::succeeded);
    EXPECT_EQ(ended.bytesDone, static_cast<std::int64_t>(content.size()));
    // A finished task shows speed 0, not the last measured rate.
    EXPECT_EQ(ended.speed, 0);
    // One change per interval while the bytes flow, and a few for starting and ending.
    EXPECT_LE(updates.count(), elapsed / TransferCenter::progressInterval.count() + 12) << elapsed << " ms";

    // Nothing late moves the finished task.
    QTest::qWait(static_cast<int>(3 * TransferCenter::progressInterval.count()));
    EXPECT_EQ(taskNow(ended.id)->bytesDone, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(taskNow(ended.id)->speed, 0);
}

TEST_F(DownloadRunnerTest, AFolderWhereAFileShouldGoFailsNamingIt) {
    const BucketConfig bucket = bucketWith("inway", {"report.pdf", "docs/a.txt", "docs/b.txt"});
    const fs::path chosen = m_local.path() / "chosen";
    // A folder stands where the file "report.pdf" would go, with a file of the user's inside it
    // that must survive.
    fs::create_directories(chosen / "report.pdf");
    writeFile(chosen / "report.pdf" / "mine.txt", "mine");
    // Only the second file of "docs/" is blocked, so the folder task gets one file done before
    // failing.
    fs::create_directories(chosen / "docs" / "b.txt");

    const TransferTask object = runQueued(downloadTask(bucket, "report.pdf", chosen / "report.pdf", false, 1));
    EXPECT_EQ(object.state, TransferState::failed);
    // The error names the full local path of the folder in the way.
    EXPECT_EQ(*object.errorText, L10n::t(QStringLiteral("refused_download_folder_in_way"),
                                         QString::fromStdString((chosen / "report.pdf").string())));
    EXPECT_EQ(readFile(chosen / "report.pdf" / "mine.txt"), "mine");

    const TransferTask folder = runQueued(downloadTask(bucket, "docs/", chosen / "docs", true));
    EXPECT_EQ(folder.state, TransferState::failed);
    EXPECT_THAT(folder.errorText->toStdString(), HasSubstr((chosen / "docs" / "b.txt").string()));
    // One unit done is "docs/a.txt", written before the runner reached "b.txt".
    EXPECT_EQ(folder.unitsDone, 1);
    EXPECT_THAT(entriesIn(chosen), ElementsAre("docs/a.txt", "report.pdf/mine.txt"));
}

TEST_F(DownloadRunnerTest, AFileOfTheSameSizeIsKeptOnlyWhenNotOlderThanTheObject) {
    const BucketConfig made = test::createBucket(*m_server, "samesize");
    // Every local file is "old!", the same 4 bytes as the object's "new!", so size alone cannot
    // tell them apart.
    test::putObjects(*m_server, made, {"single.txt", "docs/older.txt", "docs/newer.txt"}, "new!");
    FaultProxy proxy(m_server->endpoint);
    const BucketConfig bucket = addBucket(proxy.start(), made.bucketName);
    // Folder listings carry "docs%2F", not ".txt", in their target, so this rule counts only
    // object GETs that pass the proxy.
    const std::size_t gets = proxy.addRule({"GET", ".txt", FaultProxy::Action::Forward, FaultProxy::kAlways});
    const fs::path chosen = m_local.path() / "chosen";
    fs::create_directories(chosen / "docs");
    // A year in the past and an hour in the future stay clearly on either side of the server's
    // date, even with setModified dropping fractions of a second.
    const auto past = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
    const auto future = std::chrono::system_clock::now() + std::chrono::hours(1);
    for (const char* name : {"single.txt", "docs/older.txt", "docs/newer.txt"}) writeFile(chosen / name, "old!");
    setModified(chosen / "single.txt", past);
    setModified(chosen / "docs/older.txt", past);
    setModified(chosen / "docs/newer.txt", future);

    // listedDate asks the server directly, not through the proxy, so its listing adds nothing to
    // the proxy's counts.
    const std::optional<TimePoint> date = listedDate(m_client, *m_server, made, "single.txt");
    ASSERT_TRUE(date);
    // With the listed date given, a local file older than the object is fetched again despite
    // matching sizes.
    const TransferTask object = runQueued(downloadTask(bucket, "single.txt", chosen / "single.txt", false, 4, date));
    EXPECT_EQ(object.state, TransferState::succeeded);
    EXPECT_EQ(readFile(chosen / "single.txt"), "new!");

    const TransferTask folder = runQueued(downloadTask(bucket, "docs/", chosen / "docs", true));
    EXPECT_EQ(folder.state, TransferState::succeeded);
    EXPECT_EQ(readFile(chosen / "docs/older.txt"), "new!");
    EXPECT_EQ(readFile(chosen / "docs/newer.txt"), "old!");
    // The kept "newer.txt" still counts as done, so both units and both files' 4 bytes, 8 in all,
    // are reported.
    EXPECT_EQ(folder.unitsDone, 2);
    EXPECT_EQ(folder.bytesDone, 8);
    // The kept file cost no request for its content.
    EXPECT_EQ(proxy.counts(gets).forwarded, 2);

    // Without a listed date nothing tells the file is the object's: it is fetched.
    writeFile(chosen / "single.txt", "old!");
    setModified(chosen / "single.txt", future);
    EXPECT_EQ(runQueued(downloadTask(bucket, "single.txt", chosen / "single.txt", false, 4)).state,
              TransferState::succeeded);
    EXPECT_EQ(readFile(chosen / "single.txt"), "new!");
}

// The object grew after its download was queued: the download stops past the size it
// was queued with and keeps nothing. Retried once its folder is listed again, or once
// the folder is no longer shown (the server is asked), it fetches the object as it is.
TEST_F(DownloadRunnerTest, ARetryFetchesTheObjectAsItIsNowAfterTheOneQueuedChanged) {
    // The grown object is 26 bytes, against the 5 bytes of "first" the download is queued with.
    const std::string grown = "the second, longer version";
    int n = 0;
    for (const bool folderShown : {true, false}) {
        SCOPED_TRACE(folderShown ? "its folder listed again" : "its folder no longer shown");
        const BucketConfig made = test::createBucket(*m_server, "grown-" + std::to_string(n));
        test::putObject(*m_server, made, "docs/report.txt", "first", {});
        const BucketConfig bucket = addBucket(m_server->endpoint, made.bucketName);
        // The listing is awaited so that objects()[0] carries the old size 5 and its date, which
        // the object then outgrows on the server.
        m_app->switchBucket(bucket.id, "docs/");
        ASSERT_TRUE(waitUntilSettled());
        ASSERT_EQ(m_app->objects().size(), 1u);
        const ObjectItem listed = m_app->objects()[0];
        test::putObject(*m_server, made, "docs/report.txt", grown, {});

        const fs::path target = m_local.path() / ("report-" + std::to_string(n++) + ".txt");
        const TransferTask failed =
            runQueued(downloadTask(bucket, listed.key, target, false, listed.size, listed.lastModified));
        ASSERT_EQ(failed.state, TransferState::failed);
        // The overrun text names the key and the 5-byte size the task was queued with.
        EXPECT_EQ(failed.errorText, L10n::t(QStringLiteral("download_overrun"), QStringLiteral("docs/report.txt"),
                                            QString::fromStdString(ByteFormatter::string(5))));
        if (folderShown) {
            m_app->refresh();
        } else {
            m_app->switchBucket(bucket.id, "");
        }
        ASSERT_TRUE(waitUntilSettled());

        m_app->transfers().retry(failed.id);
        // taskNow is checked for null before its state is read.
        ASSERT_TRUE(waitFor([&] { return taskNow(failed.id) && isFinished(taskNow(failed.id)->state); }));
        const TransferTask retried = *taskNow(failed.id);
        EXPECT_EQ(retried.state, TransferState::succeeded) << retried.errorText.value_or(QString()).toStdString();
        // The retried task's total is the object's current 26 bytes, not the queued 5.
        EXPECT_EQ(retried.bytesTotal, std::ssize(grown));
        EXPECT_EQ(readFile(target), grown);
    }
}

TEST_F(DownloadRunnerTest, DismissingTheRunningDownloadStopsItQuietlyAndTheQueueGoesOn) {
    const BucketConfig made = test::createBucket(*m_server, "dismiss");
    test::putObjects(*m_server, made, {"held/a.txt", "held/b.txt", "next.txt"});
    FaultProxy proxy(m_server->endpoint);
    const BucketConfig bucket = addBucket(proxy.start(), made.bucketName);
    // Every GET of "held/a.txt" is held open by the proxy until releaseStalls.
    proxy.addRule({"GET", "held/a.txt", FaultProxy::Action::Stall});
    const fs::path chosen = m_local.path() / "chosen";
    QSignalSpy bubbles(m_app.get(), &AppState::bubbleRequested);
    TransferCenter& queue = m_app->transfers();

    const TransferTask held = downloadTask(bucket, "held/", chosen / "held", true);
    const TransferTask next = downloadTask(bucket, "next.txt", chosen / "next.txt", false, 1);
    queue.append(held);
    // pumpIfIdle starts the queue; the stall then keeps the held folder running.
    queue.pumpIfIdle();
    // The queue needs the event loop to get there.
    ASSERT_TRUE(waitFor([&] { return proxy.waitForStalls(1, 0ms); }, 10s));
    // The next task is appended while the held one is still busy.
    queue.append(next);
    queue.pumpIfIdle();

    // Dismissing the running task removes it from the list at once, before its stalled request
    // ends.
    queue.dismiss(held.id);
    EXPECT_FALSE(taskNow(held.id));
    // The stalls are still held while waiting, so "next.txt" can only finish if the dismissed
    // download stopped on its own.
    ASSERT_TRUE(waitFor([&] { return taskNow(next.id) && isFinished(taskNow(next.id)->state); }, 10s))
        << "the held download did not stop";
    proxy.releaseStalls();
    EXPECT_EQ(taskNow(next.id)->state, TransferState::succeeded);
    EXPECT_THAT(entriesIn(chosen), ElementsAre("next.txt")) << "nothing of the dismissed folder was written";
    // No bubble appears: a dismissal is not reported as a failure.
    EXPECT_EQ(bubbles.count(), 0);
    m_app->flushHistory();
    // Only the download that ran to its end is recorded in history.
    ASSERT_EQ(m_app->config().history.size(), 1u);
    EXPECT_EQ(m_app->config().history.front().detail, "next.txt");
}

TEST_F(DownloadRunnerTest, ADragOutDownloadRunsBesideTheQueueForAnObjectAndAFolder) {
    const BucketConfig bucket = bucketWith("dragout", {"pics/a.jpg", "pics/sub/b.jpg"}, "jpeg");
    const fs::path drop = m_local.path() / "Desktop";
    fs::create_directories(drop);
    TransferCenter& queue = m_app->transfers();
    const S3Credentials credentials = test::credentialsOf(*m_server);
    QSignalSpy rows(&queue, &TransferCenter::tasksRearranged);

    // The drag returns a coroutine. Its task is added and started during the call itself, before
    // anything awaits it.
    QCoro::Task<> object =
        queue.runDragDownload("pics/a.jpg", drop / "a.jpg", false, "a.jpg", 4, bucket, credentials);
    // Added at once, already running, and never waiting in the queue.
    ASSERT_EQ(rows.count(), 1);
    const TransferTask started = queue.tasks().back();
    EXPECT_EQ(started.state, TransferState::running);
    EXPECT_TRUE(started.startedAt.has_value());
    // The subtitle is the name of the drop folder. With no bucket id and no queue runningID, the
    // task runs outside the queue.
    EXPECT_EQ(started.subtitle, QStringLiteral("Desktop"));
    EXPECT_FALSE(started.bucketID.has_value());
    EXPECT_FALSE(queue.runningID().has_value());
    EXPECT_EQ(test::finishWithin(std::move(object)), true);
    EXPECT_EQ(readFile(drop / "a.jpg"), "jpeg");
    EXPECT_EQ(taskNow(started.id)->state, TransferState::succeeded);
    EXPECT_EQ(taskNow(started.id)->unitsDone, 1);

    // The folder drag passes size 0. Its total of 8 bytes comes from the two 4-byte "jpeg" objects
    // found under "pics/".
    QCoro::Task<> folder = queue.runDragDownload("pics/", drop / "pics", true, "pics", 0, bucket, credentials);
    EXPECT_EQ(test::finishWithin(std::move(folder)), true);
    EXPECT_THAT(entriesIn(drop), ElementsAre("a.jpg", "pics/a.jpg", "pics/sub/b.jpg"));
    const TransferTask folderTask = queue.tasks().back();
    EXPECT_EQ(folderTask.state, TransferState::succeeded);
    EXPECT_EQ(folderTask.unitsDone, 2);
    EXPECT_EQ(folderTask.bytesTotal, 8);

    m_app->flushHistory();
    ASSERT_GE(m_app->config().history.size(), 2u);
    // The history's first entry is the later folder drag, and the earlier object drag follows it.
    EXPECT_EQ(m_app->config().history[0].detail, "pics/");
    EXPECT_EQ(m_app->config().history[1].detail, "pics/a.jpg");

    // A failure reaches the drop target and stays on the task.
    QCoro::Task<> missing = queue.runDragDownload("nothing.jpg", drop / "nothing.jpg", false, "nothing.jpg", 0, bucket,
                                                  credentials);
    // A drag reports failure by throwing out of its coroutine. The task also keeps the 404 in its
    // text, and no file is created.
    EXPECT_THROW(test::finishWithin(std::move(missing)), S3Error);
    EXPECT_EQ(queue.tasks().back().state, TransferState::failed);
    EXPECT_THAT(queue.tasks().back().errorText->toStdString(), HasSubstr("404"));
    EXPECT_FALSE(fs::exists(drop / "nothing.jpg"));
}

}  // namespace
}  // namespace tarn
