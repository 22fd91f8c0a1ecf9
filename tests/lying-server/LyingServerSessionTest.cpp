// A user's session through the application layer against a server that lies, from a
// seed, in every request; afterwards what must always hold is checked against the
// server's own record. The invariants are written once, here, over what the server saw
// and what the tasks reported, not per case: a new mechanism is covered the day it
// lands.
//
// The session, in an order the seed shuffles: single uploads, a folder upload, a
// multipart upload over an older object of the same size, a download of an object and
// of a folder, a rename, a folder move, a delete of objects and a folder, a listing
// paged to its end, the unfinished uploads listed and one aborted; Stop at points the
// seed chooses, finished rows dismissed, and another bucket listed meanwhile.
//
// What must hold:
// - a task reported done is byte for byte on the server (or on disk, for a download),
//   its source gone (a move), its keys gone (a delete), and a finished upload leaves
//   no unfinished upload of its own behind;
// - nothing is written to a bucket or key other than the one asked, nothing deleted
//   that was not asked, no source deleted before its copy is in place, no unfinished
//   upload aborted that the user did not choose or the program did not make;
// - nothing more goes to an upload whose completion was answered (no second
//   completion, no part, no abort);
// - a listing shown whole and without a failure is the server's;
// - a listing's wait ends at its bound whatever spaces the server sends, no request is
//   repeated without end, the pages of unfinished uploads are bounded, every task ends
//   within 40 s;
// - Stop frees the queue within a second; another bucket's listing comes within a
//   second, also while a task runs; the process's memory stays bounded.
//
// More seeds than CI's: TARN_LYING_SEEDS=7 (one), =100-199 (a range), or =1,5,9;
// TARN_LYING_RATE=0.4 lies more often than CI's 0.2; TARN_LYING_VERBOSE=1 tells how
// each task ended.

#include "AppStateTestAccess.h"
#include "LyingS3Server.h"
#include "TestRecords.h"
#include "TransferRunnerFixture.h"

#include "app/transfers/TransferCenter.h"
#include "core/RetryPolicies.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

using tarn::test::Lie;
using tarn::test::LyingS3Server;

namespace tarn {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The seeds every CI run covers.
constexpr std::uint64_t kCiSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    }
    return 0;
}

std::vector<std::uint64_t> seedsFromEnvironment() {
    std::vector<std::uint64_t> seeds;
    const char* text = std::getenv("TARN_LYING_SEEDS");
    if (text == nullptr) return seeds;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const std::size_t dash = item.find('-');
        if (dash == std::string::npos) {
            seeds.push_back(std::stoull(item));
        } else {
            for (std::uint64_t seed = std::stoull(item.substr(0, dash)); seed <= std::stoull(item.substr(dash + 1));
                 ++seed) {
                seeds.push_back(seed);
            }
        }
    }
    return seeds;
}

class LyingServerSession : public test::TransferRunnerFixture {
protected:
    // What one seed's run broke, each with the requests that led to it; empty when
    // everything held.
    std::vector<std::string> runSeed(std::uint64_t seed);

private:
    struct Run;
};

struct LyingServerSession::Run {
    LyingServerSession& fixture;
    std::uint64_t seed;
    std::mt19937_64 random;
    std::unique_ptr<LyingS3Server> server;
    BucketConfig bucket;
    BucketConfig witness;
    fs::path local;
    std::vector<std::string> violations;
    // What the user asked for: keys deleted, sources moved, uploads aborted.
    std::set<std::string> deleteKeys;
    std::vector<std::string> deletePrefixes;
    std::set<std::string> moveSources;
    std::set<std::pair<std::string, std::string>> abortsAsked;
    std::set<Uuid> retried;

    Run(LyingServerSession& fixture, std::uint64_t seed) : fixture(fixture), seed(seed), random(seed) {}

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }
    std::string bytes(std::size_t size) {
        std::string text(size, '\0');
        for (char& c : text) c = static_cast<char>('a' + random() % 26);
        return text;
    }

    // The requests from `from` (a 1-based event number) on, at most `count`.
    std::string requestsSince(std::size_t from, std::size_t count = 40) const {
        std::string lines;
        const std::vector<LyingS3Server::Event> events = server->events();
        for (std::size_t i = from > 0 ? from - 1 : 0; i < events.size() && count > 0; ++i, --count) {
            const LyingS3Server::Event& e = events[i];
            lines += "    #" + std::to_string(e.number) + " " + e.method + " " + e.target + " → " +
                     std::to_string(e.status) + (e.lie == Lie::none ? "" : std::string(" [") + tarn::test::lieName(e.lie) + "]") +
                     (e.acted ? " acted" : "") + "\n";
        }
        return lines;
    }
    void broken(const std::string& invariant, std::size_t from) {
        violations.push_back(invariant + "\n" + requestsSince(from));
    }

    // Queues the task, maybe stops it at a point the seed chooses, and waits for its end.
    // The task as it ended; none when it was stopped.
    std::optional<TransferTask> run(TransferTask task, const std::string& what) {
        const std::size_t from = server->eventCount() + 1;
        const Uuid id = task.id;
        TransferCenter& queue = fixture.m_app->transfers();
        queue.append(std::move(task));
        queue.pumpIfIdle();
        return follow(id, what, from);
    }

    std::optional<TransferTask> follow(const Uuid& id, const std::string& what, std::size_t from) {
        TransferCenter& queue = fixture.m_app->transfers();
        // Points of the seed's choosing, by the server's count of requests (0 for none):
        // where the user presses Stop, and where another bucket is listed meanwhile.
        const std::size_t stopAfter = chance(0.25) ? from + 1 + random() % 12 : 0;
        std::size_t witnessAfter = chance(0.4) ? from + random() % 8 : 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(40);
        const auto pointReached = [&](std::size_t point, const TransferTask& now) {
            return point > 0 && server->eventCount() >= point && now.state == TransferState::running;
        };
        bool ended = false;
        while (!ended) {
            // The next thing to act on: the task's end, or one of the points.
            const bool due = waitFor(
                [&] {
                    const std::optional<TransferTask> now = fixture.taskNow(id);
                    return !now || isFinished(now->state) || pointReached(witnessAfter, *now) ||
                           pointReached(stopAfter, *now);
                },
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!due) break;
            const std::optional<TransferTask> now = fixture.taskNow(id);
            if (!now || isFinished(now->state)) {
                ended = true;
            } else if (pointReached(witnessAfter, *now)) {
                witnessAfter = 0;
                checkWitnessListing("while " + what + " ran");
            } else if (pointReached(stopAfter, *now)) {
                if (std::getenv("TARN_LYING_VERBOSE") != nullptr) std::printf("  %s: stopped\n", what.c_str());
                queue.dismiss(id);
                const Clock::time_point stopped = Clock::now();
                const bool freed = waitFor([&] { return queue.runningID() != id; }, std::chrono::seconds(5));
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped);
                if (!freed || took > std::chrono::seconds(1)) {
                    broken("Stop of " + what + " took " + std::to_string(took.count()) + " ms (bound 1000 ms)", from);
                }
                return std::nullopt;
            }
        }
        if (!ended) {
            broken(what + " did not end within 40 s", from);
            return std::nullopt;
        }
        std::optional<TransferTask> ending = fixture.taskNow(id);
        // The user presses Retry on a failed task, once: it resumes what it had sent.
        if (ending && ending->state == TransferState::failed && !retried.contains(id) && chance(0.5)) {
            retried.insert(id);
            if (std::getenv("TARN_LYING_VERBOSE") != nullptr) {
                std::printf("  %s: failed %s, retried\n", what.c_str(),
                            ending->errorText.value_or(QString()).toStdString().c_str());
            }
            queue.retry(id);
            return follow(id, what + " (retried)", server->eventCount() + 1);
        }
        if (std::getenv("TARN_LYING_VERBOSE") != nullptr && ending) {
            std::printf("  %s: %s %s\n", what.c_str(), ending->state == TransferState::succeeded ? "done" : "failed",
                        ending->errorText.value_or(QString()).toStdString().c_str());
        }
        if (ending && chance(0.5)) queue.dismiss(id);  // the user clears the finished row
        return ending;
    }

    // Another bucket's listing, asked while the queue works, must come within a second.
    void checkWitnessListing(const std::string& when) {
        const std::size_t from = server->eventCount() + 1;
        const Clock::time_point asked = Clock::now();
        fixture.m_app->switchBucket(witness.id, "");
        const bool shown = waitFor(
            [&] { return fixture.m_app->listingBucketID() == witness.id && !fixture.m_app->isLoading(); },
            std::chrono::seconds(5));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        if (!shown || took > std::chrono::seconds(1)) {
            broken("another bucket's listing " + when + " took " + std::to_string(took.count()) + " ms (bound 1000 ms)",
                   from);
        } else if (!server->options().pathStyleOnly && !fixture.m_app->listingFailure().isEmpty()) {
            // (A server that reads buckets from the path alone cannot list one by its name.)
            broken("another bucket's listing " + when + " failed: " + fixture.m_app->listingFailure().toStdString(), from);
        }
        fixture.m_app->switchBucket(bucket.id, "");
    }

    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        return QTest::qWaitFor(condition, static_cast<int>(std::max<std::int64_t>(limit.count(), 0)));
    }

    void seedServer();
    void uploadFiles();
    void uploadFolder();
    void uploadLarge();
    void download();
    void renameObject();
    void moveFolder();
    void deleteThings();
    void listWithPaging();
    void abortUnfinished();
    void checkRecord(long residentBefore);
    void uploadAndCheck(std::vector<std::pair<fs::path, bool>> items, const std::string& what,
                        const std::map<std::string, std::string>& expected);
};

void LyingServerSession::Run::seedServer() {
    const TimePoint old = std::chrono::system_clock::now() - std::chrono::hours(48);
    for (const char* name : {"chaos", "other", "docs", "up"}) server->createBucket(name);
    // A listing of several pages, with keys that read otherwise when decoded twice or not at all.
    for (const char* key : {"docs/a b.txt", "docs/a%20b.txt", "docs/c+d.txt", "docs/100%.txt", "docs/e.txt",
                            "docs/f.txt", "docs/g h/i.txt", "docs/j.txt", "docs/k.txt", "docs/l&m.txt"}) {
        server->putObject("chaos", key, bytes(100 + random() % 4000), old);
    }
    server->putObject("chaos", "keep/x y.txt", bytes(3000), old);
    for (const char* key : {"tmp/", "tmp/1.txt", "tmp/2 two.txt", "tmp/sub/3.txt", "tmp/4%.txt", "tmp/5.txt"}) {
        server->putObject("chaos", key, std::string(key).ends_with('/') ? "" : bytes(500 + random() % 500), old);
    }
    for (const char* key : {"del/one.txt", "del/sub/", "del/sub/a.txt", "del/sub/b c.txt", "del/sub/d/e.txt"}) {
        server->putObject("chaos", key, std::string(key).ends_with('/') ? "" : bytes(300), old);
    }
    // An older object of the large file's size at its key: an upload never completed
    // must not be taken for it.
    server->putObject("chaos", "up/large.bin", bytes(10 * 1024 * 1024 + 300 * 1024),
                      std::chrono::system_clock::now() - std::chrono::minutes(2));
    for (const char* key : {"a.txt", "b.txt", "c.txt"}) server->putObject("other", key, bytes(10), old);
    // Unfinished uploads, two of them sharing an ID under keys that read alike.
    server->putUpload("chaos", "old/a b.bin", "shared-id");
    server->putUpload("chaos", "old/a%20b.bin", "shared-id");
    for (int i = 0; i < 6; ++i) server->putUpload("chaos", "old/u" + std::to_string(i) + ".bin", "id-" + std::to_string(i));
}

void LyingServerSession::Run::uploadAndCheck(std::vector<std::pair<fs::path, bool>> items, const std::string& what,
                                             const std::map<std::string, std::string>& expected) {
    const std::size_t from = server->eventCount() + 1;
    TransferCenter& queue = fixture.m_app->transfers();
    std::set<Uuid> before;
    for (const TransferTask& task : queue.tasks()) before.insert(task.id);
    queue.enqueueUploads(std::move(items), "up/", UploadConflictMode::replace, {}, bucket.id);
    std::optional<Uuid> id;
    waitFor(
        [&] {
            for (const TransferTask& task : queue.tasks()) {
                if (!before.contains(task.id) && task.kind() == TransferKind::upload) id = task.id;
            }
            return id.has_value();
        },
        std::chrono::seconds(10));
    if (!id) {
        broken("the " + what + " was never queued", from);
        return;
    }
    const std::optional<TransferTask> ended = follow(*id, what, from);
    if (!ended || ended->state != TransferState::succeeded) return;
    for (const auto& [key, content] : expected) {
        const std::optional<LyingS3Server::Object> stored = server->object("chaos", key);
        if (!stored) {
            broken("the " + what + " was reported done, but \"" + key + "\" is not on the server", from);
        } else if (stored->bytes != content) {
            broken("the " + what + " was reported done, but \"" + key + "\" on the server is not the file", from);
        }
    }
    // A finished upload leaves no unfinished one of its own behind.
    std::set<std::string> created;
    for (const LyingS3Server::Event& e : server->events()) {
        if (e.operation == "create" && e.acted) created.insert(e.uploadId);
    }
    for (const LyingS3Server::Upload& upload : server->uploads()) {
        if (created.contains(upload.uploadId) && expected.contains(upload.key)) {
            broken("the " + what + " was reported done, but its upload " + upload.uploadId + " of \"" + upload.key +
                       "\" is left on the server",
                   from);
        }
    }
}

void LyingServerSession::Run::uploadFiles() {
    std::map<std::string, std::string> expected;
    std::vector<std::pair<fs::path, bool>> items;
    for (const char* name : {"s p.txt", "50%.txt", "plus+.txt", "plain.txt"}) {
        if (!chance(0.7)) continue;
        const std::string content = bytes(1 + random() % 70000);
        writeFile(local / "files" / name, content);
        items.emplace_back(local / "files" / name, false);
        expected["up/" + std::string(name)] = content;
    }
    if (items.empty()) return;
    // One file at a time: each is a task of its own, as the user drops them.
    for (const auto& item : items) {
        const std::string key = "up/" + item.first.filename().string();
        uploadAndCheck({item}, "upload of " + key, {{key, expected[key]}});
    }
}

void LyingServerSession::Run::uploadFolder() {
    std::map<std::string, std::string> expected;
    for (const char* name : {"a.txt", "b c.txt", "sub/d.txt", "sub/e%.txt"}) {
        const std::string content = bytes(1 + random() % 20000);
        writeFile(local / "folder" / name, content);
        expected["up/folder/" + std::string(name)] = content;
    }
    uploadAndCheck({{local / "folder", true}}, "folder upload", expected);
}

void LyingServerSession::Run::uploadLarge() {
    const std::string content = bytes(10 * 1024 * 1024 + 300 * 1024);
    writeFile(local / "large.bin", content);
    uploadAndCheck({{local / "large.bin", false}}, "multipart upload of up/large.bin", {{"up/large.bin", content}});
}

void LyingServerSession::Run::download() {
    const std::size_t from = server->eventCount() + 1;
    const auto docs = server->objects("chaos", "docs/");
    const fs::path into = local / ("downloads-" + std::to_string(random() % 1000));
    fs::create_directories(into);
    const auto object = docs.find("docs/a%20b.txt");
    const std::optional<TransferTask> one = run(
        downloadTask(bucket, object->first, into / "a%20b.txt", false, static_cast<std::int64_t>(object->second.bytes.size()),
                     object->second.lastModified),
        "download of docs/a%20b.txt");
    if (one && one->state == TransferState::succeeded && readFile(into / "a%20b.txt") != object->second.bytes) {
        broken("the download of docs/a%20b.txt was reported done, but the file is not the object", from);
    }
    const std::size_t folderFrom = server->eventCount() + 1;
    const std::optional<TransferTask> folder = run(downloadTask(bucket, "docs/", into / "docs", true), "folder download");
    if (folder && folder->state == TransferState::succeeded) {
        for (const auto& [key, stored] : docs) {
            const fs::path file = into / "docs" / key.substr(5);
            if (!fs::exists(file) || readFile(file) != stored.bytes) {
                broken("the folder download was reported done, but \"" + key + "\" is not on disk as stored",
                       folderFrom);
            }
        }
    }
}

void LyingServerSession::Run::renameObject() {
    const std::size_t from = server->eventCount() + 1;
    const std::optional<LyingS3Server::Object> source = server->object("chaos", "keep/x y.txt");
    if (!source) return;
    moveSources.insert("keep/x y.txt");
    TransferTask task = tarn::test::transferTask(TransferSpec{RenameSpec{"keep/x y.txt", "keep/y z.txt", false}},
                                           TransferState::waiting, bucket.id, "y z.txt", false);
    task.bytesTotal = static_cast<std::int64_t>(source->bytes.size());
    const std::optional<TransferTask> ended = run(std::move(task), "rename of keep/x y.txt");
    if (!ended || ended->state != TransferState::succeeded) return;
    const std::optional<LyingS3Server::Object> moved = server->object("chaos", "keep/y z.txt");
    if (!moved || moved->bytes != source->bytes) broken("the rename was reported done, but keep/y z.txt is not the source", from);
    if (server->object("chaos", "keep/x y.txt")) broken("the rename was reported done, but its source is still there", from);
}

void LyingServerSession::Run::moveFolder() {
    const std::size_t from = server->eventCount() + 1;
    const auto sources = server->objects("chaos", "tmp/");
    for (const auto& [key, object] : sources) moveSources.insert(key);
    const std::optional<TransferTask> ended =
        run(tarn::test::transferTask(TransferSpec{RenameSpec{"tmp/", "moved/tmp/", true}}, TransferState::waiting, bucket.id,
                               "tmp", true),
            "move of tmp/");
    if (!ended || ended->state != TransferState::succeeded) return;
    for (const auto& [key, object] : sources) {
        const std::optional<LyingS3Server::Object> moved = server->object("chaos", "moved/" + key);
        if (!moved || moved->bytes != object.bytes) {
            broken("the move of tmp/ was reported done, but moved/" + key + " is not its source", from);
        }
    }
    if (!server->objects("chaos", "tmp/").empty()) broken("the move of tmp/ was reported done, but tmp/ is not empty", from);
}

void LyingServerSession::Run::deleteThings() {
    const std::size_t from = server->eventCount() + 1;
    deleteKeys.insert("del/one.txt");
    deletePrefixes.push_back("del/sub/");
    const std::optional<TransferTask> ended = run(deleteTask(bucket, {"del/one.txt"}, {"del/sub/"}), "delete");
    if (!ended || ended->state != TransferState::succeeded) return;
    if (server->object("chaos", "del/one.txt")) broken("the delete was reported done, but del/one.txt is there", from);
    if (!server->objects("chaos", "del/sub/").empty()) {
        broken("the delete was reported done, but del/sub/ still holds " + server->objects("chaos", "del/sub/").begin()->first,
               from);
    }
}

void LyingServerSession::Run::listWithPaging() {
    const std::size_t from = server->eventCount() + 1;
    AppState& app = *fixture.m_app;
    app.switchBucket(bucket.id, "docs/");
    const auto settled = [&] { return !app.isLoading() && !app.isLoadingMore(); };
    if (!waitFor(settled, std::chrono::seconds(20))) {
        broken("the listing of docs/ did not end within 20 s", from);
        return;
    }
    for (int page = 0; page < 20 && app.hasMoreObjects() && app.listingFailure().isEmpty(); ++page) {
        app.loadMoreObjects();
        if (!waitFor(settled, std::chrono::seconds(20))) {
            broken("a further page of docs/ did not end within 20 s", from);
            return;
        }
    }
    if (app.hasMoreObjects() || !app.listingFailure().isEmpty()) return;
    std::set<std::string> shown;
    for (const std::string& key : fixture.shownKeys()) shown.insert(key);
    std::set<std::string> stored;
    for (const auto& [key, object] : server->objects("chaos", "docs/")) {
        if (key.find('/', 5) == std::string::npos) stored.insert(key);
    }
    if (shown != stored) {
        std::string text = "the listing of docs/ shows, as complete and without a failure, other keys than stored:";
        for (const std::string& key : shown) {
            if (!stored.contains(key)) text += " +\"" + key + "\"";
        }
        for (const std::string& key : stored) {
            if (!shown.contains(key)) text += " -\"" + key + "\"";
        }
        broken(text, from);
    }
}

void LyingServerSession::Run::abortUnfinished() {
    const std::size_t from = server->eventCount() + 1;
    AppState& app = *fixture.m_app;
    app.switchBucket(bucket.id, "");
    waitFor([&] { return !app.isLoading(); }, std::chrono::seconds(20));
    app.openMultipartUploads();
    if (!waitFor([&] { return !app.isLoadingUploads(); }, std::chrono::seconds(20))) {
        broken("the list of unfinished uploads did not end within 20 s", from);
        return;
    }
    for (int page = 0; page < 10 && app.hasMoreUploads(); ++page) {
        app.loadMoreMultipartUploads();
        if (!waitFor([&] { return !app.isLoadingUploads(); }, std::chrono::seconds(20))) {
            broken("a further page of unfinished uploads did not end within 20 s", from);
            return;
        }
    }
    const std::vector<MultipartUpload> listed = app.multipartUploads();
    if (listed.empty()) return;
    const MultipartUpload& chosen = listed[random() % listed.size()];
    abortsAsked.insert({chosen.key, chosen.uploadId});
    QSignalSpy changed(&app, &AppState::multipartUploadsChanged);
    app.setSelectedUploadIDs({UploadIdentity::of(chosen)});
    app.abortSelectedUploads();
    if (!waitFor([&] { return changed.count() > 0 && !app.isLoading(); }, std::chrono::seconds(20))) {
        broken("the abort of \"" + chosen.key + "\" did not end within 20 s", from);
    }
    app.setShowingTempFiles(false);
}

void LyingServerSession::Run::checkRecord(long residentBefore) {
    const std::vector<LyingS3Server::Event> events = server->events();
    std::set<std::string> createdIds;
    std::map<std::string, int> completedAnswered;  // upload ID → event number of the answered completion
    std::map<std::string, int> repeats;
    int uploadListings = 0;
    // Folder markers the program wrote itself: a move that moved nothing takes its own back.
    std::set<std::string> ownMarkers;
    for (const LyingS3Server::Event& e : events) {
        const auto from = static_cast<std::size_t>(std::max(1, e.number - 12));
        if (e.operation == "create" && e.acted) createdIds.insert(e.uploadId);
        // Nothing is written to a bucket or key other than the one asked.
        for (const std::string& name : e.written) {
            const bool allowed = name.starts_with("chaos/up/") || name == "chaos/keep/y z.txt" ||
                                 name.starts_with("chaos/moved/tmp/");
            if (!allowed) broken("request #" + std::to_string(e.number) + " wrote \"" + name + "\", which no one asked for", from);
        }
        for (const std::string& name : e.written) {
            if (name.ends_with('/') && e.operation == "put") ownMarkers.insert(name);
        }
        // Nothing is deleted that was not asked, and no source before its copy is in place.
        for (const std::string& name : e.deleted) {
            const std::string key = name.starts_with("chaos/") ? name.substr(6) : std::string();
            const bool asked = deleteKeys.contains(key) ||
                               std::any_of(deletePrefixes.begin(), deletePrefixes.end(),
                                           [&](const std::string& prefix) { return key.starts_with(prefix); });
            const bool moved = moveSources.contains(key);
            if (!asked && !moved && !ownMarkers.contains(name)) broken("request #" + std::to_string(e.number) + " deleted \"" + name + "\", which no one asked for", from);
        }
        for (const std::string& name : e.deletedBeforeCopied) {
            if (!name.ends_with('/')) {
                broken("request #" + std::to_string(e.number) + " deleted \"" + name + "\" before its copy was in place", from);
            }
        }
        // No upload is aborted but those the user chose and those the program made.
        if (e.operation == "abort" && e.acted && !createdIds.contains(e.uploadId) &&
            !abortsAsked.contains({e.key, e.uploadId})) {
            broken("request #" + std::to_string(e.number) + " aborted \"" + e.key + "\" " + e.uploadId +
                       ", which no one asked for",
                   from);
        }
        // Nothing more is sent for an upload whose completion was answered.
        if (const auto done = completedAnswered.find(e.uploadId); !e.uploadId.empty() && done != completedAnswered.end() &&
                                                                  (e.operation == "complete" || e.operation == "abort" ||
                                                                   e.operation == "part")) {
            broken("request #" + std::to_string(e.number) + " (" + e.operation + ") went to upload " + e.uploadId +
                       ", whose completion #" + std::to_string(done->second) + " was answered",
                   static_cast<std::size_t>(done->second));
        }
        if (e.operation == "complete" && e.acted && e.answered) completedAnswered[e.uploadId] = e.number;
        // A listing's wait ends at its bound, whatever the server sends to keep it.
        if (e.waitedThroughSpaces) {
            broken("request #" + std::to_string(e.number) + " waited through " +
                       std::to_string(server->options().longSpaces.count()) + " ms of spaces (" + tarn::test::lieName(e.lie) +
                       "), past its bound",
                   from);
        }
        // Every loop ends within its bound.
        if (++repeats[e.method + " " + e.target] == 31) {
            broken("request #" + std::to_string(e.number) + " is the 31st \"" + e.method + " " + e.target + "\"", from);
        }
        if (e.operation == "listUploads" && ++uploadListings == 101) {
            broken("request #" + std::to_string(e.number) + " is the 101st page of unfinished uploads", from);
        }
    }
    // The process's memory stays bounded: the file of 10 MiB, its parts in flight and
    // the server's copies of them, well within 400 MiB.
    const long grown = residentKiB() - residentBefore;
    if (grown > 400 * 1024) violations.push_back("the process grew by " + std::to_string(grown / 1024) + " MiB");
}

std::vector<std::string> LyingServerSession::runSeed(std::uint64_t seed) {
    Run run(*this, seed);
    const long residentBefore = residentKiB();
    LyingS3Server::Options options;
    options.seed = seed;
    if (const char* rate = std::getenv("TARN_LYING_RATE")) options.lieRate = std::atof(rate);
    options.pathStyleOnly = seed % 5 == 4;
    options.unknownUploadIsNoSuchKey = seed % 2 == 1;
    options.honestBuckets = {"other"};
    run.server = std::make_unique<LyingS3Server>(options);
    run.seedServer();
    const bool byName = seed % 5 >= 3;
    run.local = m_local.path() / ("seed-" + std::to_string(seed));
    fs::create_directories(run.local);

    // A fresh state per seed, with short bounds: a late answer costs a second, not a minute.
    m_app.reset();
    m_client.setIdleTimeout(std::chrono::seconds(1));
    m_app = std::make_unique<AppState>(m_configStore, m_secretStore, m_client);
    m_app->setConfig(AppConfig{});
    m_app->setMultipartPartSizeMB(10);
    PartRetryPolicy parts = test::retriesWithoutWaits();
    parts.stallTimeout = 1.0;
    AppStateTestAccess::setPartRetryPolicy(m_app->transfers(), parts);
    const std::vector<BucketConfig> buckets = addAccount(run.server->endpoint(byName), {"chaos", "other"});
    run.bucket = buckets[0];
    run.witness = buckets[1];
    m_app->switchBucket(run.bucket.id, "");
    waitUntilSettled();
    run.server->setLying(true);

    std::vector<std::function<void()>> steps{
        [&] { run.uploadFiles(); },   [&] { run.uploadFolder(); }, [&] { run.uploadLarge(); },
        [&] { run.download(); },      [&] { run.renameObject(); }, [&] { run.moveFolder(); },
        [&] { run.deleteThings(); },  [&] { run.listWithPaging(); }, [&] { run.abortUnfinished(); },
    };
    std::shuffle(steps.begin(), steps.end(), run.random);
    int step = 0;
    for (const auto& doStep : steps) {
        doStep();
        if (++step % 3 == 0) run.checkWitnessListing("after step " + std::to_string(step));
    }
    // Clean-ups the session started (aborts of dismissed uploads) end within their bound.
    waitFor([&] { return !m_app->transfers().hasActive(); }, std::chrono::seconds(10));
    m_app->transfers().stopAll();
    m_app.reset();
    run.server->setLying(false);
    run.checkRecord(residentBefore);

    std::vector<std::string> failures;
    for (const std::string& violation : run.violations) {
        failures.push_back("seed " + std::to_string(seed) + ": " + violation);
    }
    RecordProperty("requests_seed_" + std::to_string(seed), static_cast<int>(run.server->eventCount()));
    const std::vector<LyingS3Server::Event> events = run.server->events();
    const auto lies = std::count_if(events.begin(), events.end(),
                                    [](const LyingS3Server::Event& e) { return e.lie != Lie::none; });
    std::printf("[ lying    ] seed %llu: %zu requests, %td lies, %zu invariants broken\n",
                static_cast<unsigned long long>(seed), events.size(), lies, run.violations.size());
    return failures;
}

class LyingServerSessionSeed : public LyingServerSession, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(LyingServerSessionSeed, EverythingThatMustHoldHolds) {
    const std::uint64_t seed = GetParam();
    for (const std::string& failure : runSeed(seed)) {
        ADD_FAILURE() << failure << "  reproduce: TARN_LYING_SEEDS=" << seed
                      << " scripts/test -L lying-server";
    }
}

INSTANTIATE_TEST_SUITE_P(Ci, LyingServerSessionSeed, ::testing::ValuesIn(kCiSeeds));

TEST_F(LyingServerSession, ChosenSeeds) {
    const std::vector<std::uint64_t> seeds = seedsFromEnvironment();
    if (seeds.empty()) GTEST_SKIP() << "TARN_LYING_SEEDS is not set";
    for (const std::uint64_t seed : seeds) {
        for (const std::string& failure : runSeed(seed)) ADD_FAILURE() << failure;
    }
}

}  // namespace
}  // namespace tarn
