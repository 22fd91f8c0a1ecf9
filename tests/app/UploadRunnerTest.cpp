#include "AppStateTestAccess.h"
#include "UploadFixture.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "app/transfers/UploadPlan.h"
#include "core/LoopbackHttpServer.h"
#include "core/RetryPolicies.h"
#include "core/preview/MIMETypeDetector.h"
#include "core/storage/MultipartPlan.h"
#include "integration/FaultProxy.h"
#include "integration/S3TestBuckets.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tarn::test::FaultProxy;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace tarn {
namespace {

constexpr std::int64_t kPart = MultipartPlan::kMiB * AppConfig::defaultMultipartPartSizeMB;

std::vector<std::string> containing(const std::vector<std::string>& requests, const std::string& text) {
    std::vector<std::string> found;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(found),
                 [&](const std::string& request) { return request.find(text) != std::string::npos; });
    return found;
}

std::vector<int> partNumbers(const std::vector<UploadPart>& parts) {
    std::vector<int> numbers;
    for (const UploadPart& part : parts) numbers.push_back(part.number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Another file saved over the one being uploaded: with its date or a new one, a file
// handed on its own or a file of a handed folder.
struct SavedOver {
    test::SavedDate date;
    bool inFolder;

    std::string name() const {
        return std::string(date == test::SavedDate::kept ? "its date kept" : "a new date") +
               (inFolder ? ", a file of a folder" : ", a file on its own");
    }
};
const SavedOver kSavedOver[] = {{test::SavedDate::kept, false},
                                {test::SavedDate::kept, true},
                                {test::SavedDate::new_, false},
                                {test::SavedDate::new_, true}};

// Whether a task's failure is the one a file that changed while it was read gets.
bool saysTheFileChanged(const TransferTask& task, const fs::path& file) {
    return task.errorText.value_or(QString())
        .contains(L10n::t(QStringLiteral("local_file_changed"), QString::fromStdString(file.string())));
}

// Uploads through a fault proxy in front of the server, which counts and breaks
// requests.
class UploadRunnerTest : public test::UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        if (IsSkipped()) return;
        m_proxy = std::make_unique<FaultProxy>(m_server->endpoint);
        m_proxied = m_proxy->start();
    }
    void TearDown() override {
        if (m_proxy) m_proxy->releaseStalls();
        UploadFixture::TearDown();
        m_proxy.reset();
    }

    BucketConfig showProxiedBucket(const std::string& stem, const std::vector<std::string>& keys = {}) {
        return showNewBucket(stem, keys, "", m_proxied);
    }

    // A file of three parts whose second part fails once the other two are stored.
    // Returns the failed task. The second part is held at the proxy until the task
    // lists the other two, and then its connection is reset: no part of it reaches the
    // server, and however slow the machine, the part fails then and not before (a
    // first failure stops the parts still on their way).
    TransferTask failTheMiddlePart(const fs::path& file) {
        PartRetryPolicy retries;
        retries.maxAttempts = 1;
        // The held part makes no progress until it is let go; it must not give up first.
        retries.stallTimeout = 600.0;
        AppStateTestAccess::setPartRetryPolicy(m_app->transfers(), retries);
        m_proxy->addRule({"PUT", "partNumber=2&", FaultProxy::Action::StallThenReset, 1, 4096});
        const std::size_t before = tasks().size();
        m_app->uploadFiles({file}, UploadConflictMode::replace);
        EXPECT_TRUE(waitFor([&] { return m_proxy->waitForStalls(1, 0ms); }, 60s));
        EXPECT_TRUE(waitFor(
            [&] {
                const std::vector<TransferTask>& queued = m_app->transfers().tasks();
                return queued.size() == 1 && partNumbers(queued[0].uploadedParts) == std::vector<int>{1, 3};
            },
            120s));
        m_proxy->releaseStalls();
        EXPECT_TRUE(waitForFinishedTasks(before + 1));
        return tasks().at(before);
    }

    // Fails the middle part of a new three-part upload, lets `abortIt` drop the
    // unfinished upload, retries, and checks that the file went up afresh as a new
    // upload of three parts. The requests of the retry; the dropped upload's ID in
    // m_abortedUpload.
    std::vector<std::string> retryAfterAbort(const std::string& stem,
                                             const std::function<void(const TransferTask& failed)>& abortIt) {
        showProxiedBucket(stem);
        const fs::path file = localFileOfSize("video.mov", 2 * kPart + 5 * MultipartPlan::kMiB);
        const TransferTask failed = failTheMiddlePart(file);
        EXPECT_TRUE(failed.multipart);
        if (!failed.multipart) return {};
        m_abortedUpload = failed.multipart->uploadId;
        abortIt(failed);

        const std::size_t start = countFromNow();
        m_app->transfers().retry(failed.id);
        EXPECT_TRUE(waitForFinishedTasks(1));
        const TransferTask& retried = tasks()[0];
        EXPECT_EQ(retried.state, TransferState::succeeded) << retried.errorText.value_or(QString()).toStdString();
        EXPECT_TRUE(retried.multipart && retried.multipart->uploadId != m_abortedUpload);
        const std::vector<std::string> requests = requestsSince(start);
        EXPECT_THAT(containing(requests, "POST /video.mov?uploads"), SizeIs(1));
        EXPECT_THAT(containing(requests, "partNumber="), SizeIs(3));
        EXPECT_EQ(serverObject("video.mov"), test::readFile(file));
        return requests;
    }

    // Counts what goes to the server from now on.
    std::size_t countFromNow() const { return m_proxy->forwardedRequests().size(); }
    std::vector<std::string> requestsSince(std::size_t start) const {
        const std::vector<std::string> all = m_proxy->forwardedRequests();
        return {all.begin() + static_cast<std::ptrdiff_t>(start), all.end()};
    }

    std::unique_ptr<FaultProxy> m_proxy;
    std::string m_proxied;
    std::string m_abortedUpload;
};

// Exactly the part size is one request; one byte more goes up in parts, with the
// type of its extension.
// A file that grew between being handed over and being sent goes up as it is then:
// the row of the object it made stands for that object, which opens whole rather than
// cut at the size the file was handed over with.
TEST_F(UploadRunnerTest, TheRowOfAFileThatGrewBeforeItWentUpOpensTheObjectItMade) {
    const BucketConfig bucket = showNewBucket("grown");
    const fs::path file = localFile("notes.txt", "short");
    UploadPlan plan = UploadPlan::make({file}, "docs/", UploadConflictMode::replace, {});
    const std::string grown = "a good deal longer than it was";
    localFile("notes.txt", grown);
    TransferCenter& queue = m_app->transfers();
    queue.enqueuePlannedUploads(queue.reserveUploadPlace(), std::move(plan), "docs/", UploadConflictMode::replace,
                                bucket.id);
    ASSERT_TRUE(waitForFinishedTasks(1));
    const TransferTask uploaded = tasks().back();
    ASSERT_EQ(uploaded.state, TransferState::succeeded) << uploaded.errorText.value_or(QString()).toStdString();
    EXPECT_EQ(serverObject("docs/notes.txt"), grown);

    // The folder shown is the root: no listing of docs/ retires the row.
    const std::vector<ObjectItem> row = m_app->objectsOfRows({uploaded.placeholderKey()});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row.front().size, std::ssize(grown));
    ASSERT_TRUE(test::finishWithin(m_app->openObject(uploaded.placeholderKey())));
    ASSERT_EQ(m_ui.openedFiles.size(), 1u);
    EXPECT_EQ(test::readFile(m_ui.openedFiles.front()), grown);
}

// The server stores the file each time, but its answer never arrives: the upload
// fails, and the listing and the usage show the object that is there all the same.
TEST_F(UploadRunnerTest, AnUploadWhoseAnswersWereLostStillHasItsObjectListedAndCounted) {
    std::mutex mutex;
    std::map<std::string, std::string> stored{{"kept.txt", "old"}};
    test::LoopbackHttpServer standIn([&](const test::RecordedRequest& request) {
        const std::lock_guard lock(mutex);
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (request.method == "PUT") {
            stored[path.substr(path.rfind('/') + 1)] = request.body;
            return test::ScriptedAnswer{"", std::nullopt, true};
        }
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult>";
        for (const auto& [key, body] : stored) {
            xml += "<Contents><Key>" + key + "</Key><Size>" + std::to_string(body.size()) + "</Size></Contents>";
        }
        return test::LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                                xml + "<IsTruncated>false</IsTruncated></ListBucketResult>");
    });
    const BucketConfig bucket = addBucket(standIn.endpoint(), "lost-answers");
    m_app->switchBucket(bucket.id, "");
    ASSERT_TRUE(waitFor([&] { return !m_app->isLoading() && m_app->bucketUsage() == BucketUsage{1, 3}; }));

    const std::string content = "stored all the same";
    m_app->uploadFiles({localFile("notes.txt", content)}, UploadConflictMode::replace);
    ASSERT_TRUE(waitForFinishedTasks(1));
    ASSERT_EQ(tasks().at(0).state, TransferState::failed);
    EXPECT_TRUE(waitFor([&] { return shownKeys() == std::vector<std::string>{"kept.txt", "notes.txt"}; }))
        << "the stored object is not listed";
    EXPECT_TRUE(waitFor([&] {
        return !m_app->isLoading() && m_app->bucketUsage() == BucketUsage{2, 3 + std::ssize(content)};
    })) << "the usage does not count the stored object";
}

// A server that encrypts with a managed key (its ETags are no MD5 of the parts) and
// whose answer to the completion is lost; asked again, it no longer knows the upload.
// The object there is looked at: of the file's size and written since the upload
// began, it is the upload's; another object, and the file goes up afresh, which the
// task says. The task succeeds either way and never speaks of NoSuchUpload.
TEST_F(UploadRunnerTest, ALostCompletionOnAServerOfOtherETagsEndsMadeOrSentAfresh) {
    for (const bool objectIsAnothers : {false, true}) {
        SCOPED_TRACE(objectIsAnothers ? "another object at the key" : "the upload's object");
        struct Stored {
            std::int64_t size = 0;
            int parts = 0;
        };
        std::mutex mutex;
        int uploads = 0;
        // Uploads by ID: the bytes of their parts so far; completed ones are gone.
        std::map<std::string, std::map<int, std::int64_t>> open;
        std::optional<Stored> object;
        if (objectIsAnothers) object = Stored{5, 1};
        bool lostOne = false;
        std::vector<std::string> lines;
        test::LoopbackHttpServer standIn([&](const test::RecordedRequest& request) {
            const std::lock_guard lock(mutex);
            lines.push_back(request.method + " " + request.target);
            const std::string& target = request.target;
            const std::size_t idAt = target.find("uploadId=");
            const std::string id = idAt == std::string::npos ? "" : target.substr(idAt + 9, target.find('&', idAt) - idAt - 9);
            const auto xml = [](const std::string& body) {
                return test::LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, body);
            };
            const auto noSuchUpload = [] {
                return test::LoopbackHttpServer::answer(
                    404, {{"Content-Type", "application/xml"}},
                    "<Error><Code>NoSuchUpload</Code><Message>The specified upload does not exist.</Message></Error>");
            };
            if (request.method == "POST" && target.ends_with("?uploads")) {
                const std::string made = "u-" + std::to_string(++uploads);
                open[made];
                return test::LoopbackHttpServer::answer(
                    200,
                    {{"Content-Type", "application/xml"},
                     {"Date", test::LoopbackHttpServer::httpDate(std::chrono::system_clock::now())}},
                    "<InitiateMultipartUploadResult><UploadId>" + made + "</UploadId></InitiateMultipartUploadResult>");
            }
            if (request.method == "PUT" && !id.empty()) {
                if (!open.contains(id)) return noSuchUpload();
                const int part = std::stoi(target.substr(target.find("partNumber=") + 11));
                open[id][part] = std::ssize(request.body);
                return test::LoopbackHttpServer::answer(
                    200, {{"ETag", "\"" + std::string(32, static_cast<char>('a' + part)) + "\""}}, "");
            }
            if (request.method == "POST" && !id.empty()) {
                if (!open.contains(id)) return noSuchUpload();
                Stored made;
                for (const auto& [part, bytes] : open[id]) {
                    made.size += bytes;
                    ++made.parts;
                }
                open.erase(id);
                // The first completion made the object; its answer never arrives.
                if (!lostOne) {
                    lostOne = true;
                    if (!objectIsAnothers) object = made;
                    return test::ScriptedAnswer{"", std::nullopt, true};
                }
                object = made;
                return xml("<CompleteMultipartUploadResult><ETag>\"9b2cf535f27731c974343645a3985328-" +
                           std::to_string(made.parts) + "\"</ETag></CompleteMultipartUploadResult>");
            }
            if (request.method == "GET" && !id.empty()) {
                if (!open.contains(id)) return noSuchUpload();
                return xml("<ListPartsResult><UploadId>" + id + "</UploadId></ListPartsResult>");
            }
            if (request.method == "HEAD") {
                if (!object) return test::LoopbackHttpServer::answer(404, {}, "");
                const std::string now = test::LoopbackHttpServer::httpDate(std::chrono::system_clock::now());
                return test::LoopbackHttpServer::headAnswer(
                    200, {{"ETag", "\"9b2cf535f27731c974343645a3985328-" + std::to_string(object->parts) + "\""},
                          {"Content-Length", std::to_string(object->size)},
                          {"Last-Modified", now},
                          {"Date", now}});
            }
            std::string listing = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult>";
            if (object) listing += "<Contents><Key>video.mov</Key><Size>" + std::to_string(object->size) + "</Size></Contents>";
            return xml(listing + "<IsTruncated>false</IsTruncated></ListBucketResult>");
        });
        const BucketConfig bucket = addBucket(standIn.endpoint(), objectIsAnothers ? "kms-another" : "kms");
        m_app->switchBucket(bucket.id, "");
        ASSERT_TRUE(waitFor([&] { return !m_app->isLoading(); }));
        const std::size_t before = tasks().size();

        const fs::path file = localFileOfSize("video.mov", kPart + 5 * MultipartPlan::kMiB);
        m_app->uploadFiles({file}, UploadConflictMode::replace);
        ASSERT_TRUE(waitForFinishedTasks(before + 1));
        const TransferTask& task = tasks()[before];
        EXPECT_EQ(task.state, TransferState::succeeded) << task.errorText.value_or(QString()).toStdString();
        EXPECT_FALSE(task.errorText);
        EXPECT_EQ(task.subtitle.endsWith(L10n::t(QStringLiteral("upload_sent_afresh"))), objectIsAnothers)
            << task.subtitle.toStdString();
        const std::lock_guard lock(mutex);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->size, kPart + 5 * MultipartPlan::kMiB);
        EXPECT_EQ(uploads, objectIsAnothers ? 2 : 1) << "sent afresh, or not, as the object says";
        EXPECT_THAT(containing(lines, "HEAD /"), SizeIs(1));
    }
}

TEST_F(UploadRunnerTest, OnlyAFileLargerThanThePartSizeGoesUpInParts) {
    showProxiedBucket("run-boundary");
    const fs::path exact = localFileOfSize("exact.bin", kPart);
    const fs::path larger = localFileOfSize("movie.mp4", kPart + 1);
    const std::size_t start = countFromNow();

    m_app->uploadFiles({exact, larger}, UploadConflictMode::replace);
    ASSERT_TRUE(waitForFinishedTasks(2));
    const std::vector<std::string> requests = requestsSince(start);
    EXPECT_THAT(containing(requests, "exact.bin"), ElementsAre("PUT /exact.bin"));
    EXPECT_THAT(containing(requests, "?uploads"), ElementsAre("POST /movie.mp4?uploads"));
    EXPECT_THAT(containing(requests, "partNumber="), SizeIs(2));

    const TransferTask& task = tasks()[1];
    EXPECT_EQ(task.state, TransferState::succeeded);
    ASSERT_TRUE(task.multipart);
    EXPECT_EQ(task.multipart->partSize, kPart);
    EXPECT_THAT(partNumbers(task.uploadedParts), ElementsAre(1, 2));
    EXPECT_EQ(task.bytesDone, kPart + 1);

    S3Client client;
    const S3Credentials credentials = test::credentialsOf(*m_server);
    const ObjectDetails movie = client.details(ObjectItem{"movie.mp4", kPart + 1}, m_serverBucket, credentials);
    EXPECT_EQ(movie.contentType, MIMETypeDetector::contentType("movie.mp4"));
    EXPECT_NE(movie.contentType, "application/octet-stream");
    const std::vector<ObjectItem> stored = client.listObjects(m_serverBucket, credentials, "");
    ASSERT_THAT(stored, SizeIs(2));
    EXPECT_EQ(stored[0].size, kPart);
    EXPECT_EQ(stored[1].size, kPart + 1);
}

// A large file of a folder goes in parts too (one request would be refused above
// 5 GiB); its session is the file's own and is gone once the file is stored.
TEST_F(UploadRunnerTest, ALargeFileOfAFolderGoesUpInPartsWithASessionOfItsOwn) {
    showProxiedBucket("run-folder-large");
    localFileOfSize("pack/large.bin", kPart + 1);
    localFile("pack/small.txt", "small");
    const std::size_t start = countFromNow();

    m_app->uploadFiles({m_local.path() / "pack"}, UploadConflictMode::replace);
    ASSERT_TRUE(waitForFinishedTasks(1));
    const std::vector<std::string> requests = requestsSince(start);
    EXPECT_THAT(containing(requests, "?uploads"), ElementsAre("POST /pack/large.bin?uploads"));
    EXPECT_THAT(containing(requests, "PUT /pack/small.txt"), SizeIs(1));
    EXPECT_EQ(tasks()[0].state, TransferState::succeeded);
    EXPECT_FALSE(tasks()[0].multipart);
    EXPECT_THAT(tasks()[0].uploadedParts, IsEmpty());
    EXPECT_THAT(serverKeys(), ElementsAre("pack/large.bin", "pack/small.txt"));
}

TEST_F(UploadRunnerTest, ARetryAfterAFailedPartSendsOnlyTheMissingPart) {
    showProxiedBucket("run-resume");
    const fs::path file = localFileOfSize("video.mov", 2 * kPart + 5 * MultipartPlan::kMiB);
    const TransferTask failed = failTheMiddlePart(file);
    ASSERT_EQ(failed.state, TransferState::failed);
    ASSERT_TRUE(failed.multipart);
    EXPECT_THAT(partNumbers(failed.uploadedParts), ElementsAre(1, 3));
    EXPECT_EQ(failed.errorText->contains(QStringLiteral("2")), true);
    // The failed row shows what stays sent, the stored first and last parts, not 0.
    EXPECT_EQ(failed.bytesDone, kPart + 5 * MultipartPlan::kMiB);
    const std::string uploadId = failed.multipart->uploadId;

    const std::size_t start = countFromNow();
    m_app->transfers().retry(failed.id);
    ASSERT_TRUE(waitForFinishedTasks(1));
    EXPECT_EQ(tasks()[0].state, TransferState::succeeded) << tasks()[0].errorText->toStdString();
    const std::vector<std::string> requests = requestsSince(start);
    EXPECT_THAT(containing(requests, "?uploads"), IsEmpty());
    const std::vector<std::string> parts = containing(requests, "partNumber=");
    ASSERT_THAT(parts, SizeIs(1));
    EXPECT_NE(parts[0].find("partNumber=2&uploadId=" + uploadId), std::string::npos) << parts[0];
    EXPECT_EQ(serverObject("video.mov"), test::readFile(file));
}

TEST_F(UploadRunnerTest, AFileChangedSinceTheFailureStartsOverAndTheOldUploadIsDropped) {
    showProxiedBucket("run-changed");
    const fs::path file = localFileOfSize("video.mov", 2 * kPart + 5 * MultipartPlan::kMiB);
    const TransferTask failed = failTheMiddlePart(file);
    ASSERT_TRUE(failed.multipart);
    const std::string oldUpload = failed.multipart->uploadId;
    fs::last_write_time(file, fs::last_write_time(file) + 10s);

    const std::size_t start = countFromNow();
    m_app->transfers().retry(failed.id);
    ASSERT_TRUE(waitForFinishedTasks(1));
    EXPECT_EQ(tasks()[0].state, TransferState::succeeded);
    ASSERT_TRUE(tasks()[0].multipart);
    EXPECT_NE(tasks()[0].multipart->uploadId, oldUpload);
    // The abort is sent beside the new upload, not awaited.
    ASSERT_TRUE(waitFor([&] { return !containing(requestsSince(start), "DELETE").empty(); }));
    const std::vector<std::string> requests = requestsSince(start);
    EXPECT_THAT(containing(requests, "DELETE"), ElementsAre("DELETE /video.mov?uploadId=" + oldUpload));
    EXPECT_THAT(containing(requests, "?uploads"), SizeIs(1));
    EXPECT_THAT(containing(requests, "partNumber="), SizeIs(3));
}

// A file saved over the one being uploaded (another of the same size written beside
// it and renamed over it, as editors and sync tools save; with the old one's date as
// rsync keeps it, and with a new one) while its first parts are out and before the
// rest are read. The upload never stores a mix of the two: here it fails, saying the
// file changed, and its Retry sends the file as it is now, whole. The same for the
// large file of a folder, which has a session of its own.
TEST_F(UploadRunnerTest, AFileSavedOverItBetweenPartsIsNeverStoredAsAMix) {
    // Five parts: the first four go at once, the fifth is read once one of them is stored.
    constexpr std::int64_t size = 4 * kPart + MultipartPlan::kMiB;
    // The parts held at the proxy make no progress until they are let go; they must
    // not give up first, however long the others take to be read on a busy machine.
    PartRetryPolicy retries;
    retries.maxAttempts = 1;
    retries.stallTimeout = 600.0;
    AppStateTestAccess::setPartRetryPolicy(m_app->transfers(), retries);
    int round = 0;
    for (const SavedOver& saved : kSavedOver) {
        SCOPED_TRACE(saved.name());
        ++round;
        showProxiedBucket("swap-parts-" + std::to_string(round));
        const fs::path folder = m_local.path() / ("parts-" + std::to_string(round));
        const fs::path file = localFileOfSize(folder.filename() / "video.mov", size);
        if (saved.inFolder) localFile(folder.filename() / "notes.txt", "notes");
        const std::string key = saved.inFolder ? folder.filename().string() + "/video.mov" : "video.mov";
        const std::string old = test::readFile(file);
        const std::string other(old.size(), 'z');

        // The parts out first are held at the proxy once their bodies have gone
        // out whole: they were read from the old file, all of it.
        for (int part = 1; part <= MultipartPlan::kMaxConcurrency; ++part) {
            m_proxy->addRule({"PUT", "partNumber=" + std::to_string(part) + "&", FaultProxy::Action::Stall, 1,
                              static_cast<std::size_t>(kPart)});
        }
        const std::size_t before = tasks().size();
        m_app->uploadFiles({saved.inFolder ? folder : file}, UploadConflictMode::replace);
        ASSERT_TRUE(waitFor([&] { return m_proxy->waitForStalls(MultipartPlan::kMaxConcurrency, 0ms); }, 120s));
        test::saveOver(file, other, saved.date);
        m_proxy->releaseStalls();
        ASSERT_TRUE(waitForFinishedTasks(before + 1));
        const TransferTask failed = tasks()[before];
        EXPECT_EQ(failed.state, TransferState::failed);
        EXPECT_TRUE(saysTheFileChanged(failed, file)) << failed.errorText.value_or(QString()).toStdString();
        const std::vector<std::string> keys = serverKeys();
        const bool stored = std::find(keys.begin(), keys.end(), key) != keys.end();
        if (stored) {
            const std::string object = serverObject(key);
            EXPECT_TRUE(object == old || object == other) << "the object is a mix of the two files";
        }

        m_app->transfers().retry(failed.id);
        ASSERT_TRUE(waitForFinishedTasks(before + 1));
        const TransferTask& retried = tasks()[before];
        EXPECT_EQ(retried.state, TransferState::succeeded) << retried.errorText.value_or(QString()).toStdString();
        EXPECT_TRUE(serverObject(key) == other) << "the file as it is now did not go up whole";
        EXPECT_EQ(retried.bytesDone, size + (saved.inFolder ? 5 : 0));
    }
}

// A multipart upload failed, and the file was saved over since (another of the same
// size renamed over it, with the old one's date and with a new one). Its Retry does
// not go on with the old upload, whose parts are of the old file: the file as it is
// now goes up whole, afresh, and the old upload is dropped.
TEST_F(UploadRunnerTest, ARetryOfAFileSavedOverSinceStartsAfresh) {
    using test::SavedDate;
    for (const SavedDate date : {SavedDate::kept, SavedDate::new_}) {
        SCOPED_TRACE(date == SavedDate::kept ? "its date kept" : "a new date");
        showProxiedBucket(date == SavedDate::kept ? "swap-retry-kept" : "swap-retry-new");
        const fs::path file = localFileOfSize(date == SavedDate::kept ? "kept/video.mov" : "new/video.mov",
                                              2 * kPart + 5 * MultipartPlan::kMiB);
        const std::size_t before = tasks().size();
        const TransferTask failed = failTheMiddlePart(file);
        ASSERT_EQ(tasks().size(), before + 1);
        ASSERT_TRUE(failed.multipart);
        const std::string oldUpload = failed.multipart->uploadId;
        const std::string other(static_cast<std::size_t>(fs::file_size(file)), 'z');
        test::saveOver(file, other, date);

        const std::size_t start = countFromNow();
        m_app->transfers().retry(failed.id);
        ASSERT_TRUE(waitForFinishedTasks(before + 1));
        const TransferTask& retried = tasks()[before];
        EXPECT_EQ(retried.state, TransferState::succeeded) << retried.errorText.value_or(QString()).toStdString();
        EXPECT_TRUE(serverObject("video.mov") == other) << "the object is not the file as it is now";
        ASSERT_TRUE(retried.multipart);
        EXPECT_NE(retried.multipart->uploadId, oldUpload);
        EXPECT_THAT(containing(requestsSince(start), "partNumber="), SizeIs(3));
        ASSERT_TRUE(waitFor([&] { return !containing(requestsSince(start), "DELETE").empty(); }));
        EXPECT_THAT(containing(requestsSince(start), "DELETE"), ElementsAre("DELETE /video.mov?uploadId=" + oldUpload));
        m_app->transfers().clearFinished();
    }
}

// A Retry resumes a failed multipart upload, and the file grows while the Retry asks
// the server whether its upload is still there. The task never tells a size other than
// the stored object's: what was measured before the parts were read is not what was
// stored. (The grown file is not the one the upload began with: the Retry says so.)
TEST_F(UploadRunnerTest, AnUploadTellsTheSizeOfWhatItStored) {
    showProxiedBucket("run-told-size");
    const fs::path file = localFileOfSize("video.mov", 2 * kPart + 5 * MultipartPlan::kMiB);
    const std::string old = test::readFile(file);
    const TransferTask failed = failTheMiddlePart(file);
    ASSERT_TRUE(failed.multipart);
    const std::size_t asked = m_proxy->addRule({"GET", "uploadId=", FaultProxy::Action::Stall, 1, 0});
    const std::size_t entries = history().size();

    m_app->transfers().retry(failed.id);
    ASSERT_TRUE(waitFor([&] { return m_proxy->waitForStalls(1, 0ms); }, 60s));
    {
        std::ofstream grow(file, std::ios::binary | std::ios::app);
        grow << "appended while the upload was being resumed";
    }
    m_proxy->releaseStalls();
    ASSERT_TRUE(waitForFinishedTasks(1));
    EXPECT_EQ(m_proxy->counts(asked).faulted, 1);
    const TransferTask& task = tasks()[0];
    if (task.state == TransferState::succeeded) {
        const std::string object = serverObject("video.mov");
        EXPECT_EQ(task.bytesTotal, std::ssize(object));
        EXPECT_EQ(task.bytesDone, std::ssize(object));
        const std::vector<OperationHistoryEntry> now = history();
        ASSERT_THAT(now, SizeIs(entries + 1));
        EXPECT_EQ(now.back().bytes, std::ssize(object));
        EXPECT_TRUE(object == old || object == test::readFile(file)) << "the object is no version of the file";
    } else {
        EXPECT_EQ(task.state, TransferState::failed);
        EXPECT_TRUE(saysTheFileChanged(task, file)) << task.errorText.value_or(QString()).toStdString();
    }
}

// The same saved over a file that goes up in one request, on its own or in a folder,
// while its request is held before its body: the file that was opened goes up whole,
// the old one, and the size told is its size.
TEST_F(UploadRunnerTest, AFileSavedOverItWhileItGoesUpInOneRequestIsStoredWhole) {
    int round = 0;
    for (const SavedOver& saved : kSavedOver) {
        SCOPED_TRACE(saved.name());
        ++round;
        showProxiedBucket("swap-single-" + std::to_string(round));
        const fs::path folder = m_local.path() / ("single-" + std::to_string(round));
        const fs::path file = localFileOfSize(folder.filename() / "notes.bin", 3 * MultipartPlan::kMiB);
        const std::string key = saved.inFolder ? folder.filename().string() + "/notes.bin" : "notes.bin";
        const std::string old = test::readFile(file);
        m_proxy->addRule({"PUT", "notes.bin", FaultProxy::Action::Stall, 1, 0});
        const std::size_t before = tasks().size();
        m_app->uploadFiles({saved.inFolder ? folder : file}, UploadConflictMode::replace);
        ASSERT_TRUE(waitFor([&] { return m_proxy->waitForStalls(1, 0ms); }, 60s));
        test::saveOver(file, std::string(old.size() + 7, 'z'), saved.date);
        m_proxy->releaseStalls();
        ASSERT_TRUE(waitForFinishedTasks(before + 1));
        const TransferTask& task = tasks()[before];
        EXPECT_EQ(task.state, TransferState::succeeded) << task.errorText.value_or(QString()).toStdString();
        EXPECT_TRUE(serverObject(key) == old);
        EXPECT_EQ(task.bytesDone, std::ssize(old));
    }
}

TEST_F(UploadRunnerTest, ASavedSessionWhoseFileIsGoneFailsAtOnceWithoutAHistoryEntry) {
    L10n::setLanguageCode(QStringLiteral("en"));
    showProxiedBucket("run-gone-session");
    const fs::path file = localFileOfSize("video.mov", 2 * kPart + 5 * MultipartPlan::kMiB);
    const TransferTask failed = failTheMiddlePart(file);
    const std::size_t entries = history().size();
    fs::remove(file);

    m_app->transfers().retry(failed.id);
    ASSERT_TRUE(waitForFinishedTasks(1));
    L10n::setLanguageCode(QStringLiteral("zh"));
    EXPECT_EQ(tasks()[0].state, TransferState::failed);
    EXPECT_EQ(tasks()[0].errorText, QStringLiteral("Unable to read file"));
    EXPECT_THAT(history(), SizeIs(entries));
}

TEST_F(UploadRunnerTest, AMissingSourceFailsWithTheFilesName) {
    showProxiedBucket("run-missing");
    m_app->transfers().enqueueUploads({{m_local.path() / "gone.txt", false}}, "", UploadConflictMode::replace, {},
                                      m_app->selectedBucketID());
    ASSERT_TRUE(waitForFinishedTasks(1));
    const TransferTask& task = tasks()[0];
    EXPECT_EQ(task.state, TransferState::failed);
    ASSERT_TRUE(task.errorText);
    EXPECT_TRUE(task.errorText->contains(QStringLiteral("gone.txt"))) << task.errorText->toStdString();
    const std::vector<OperationHistoryEntry> entries = history();
    ASSERT_THAT(entries, SizeIs(1));
    EXPECT_EQ(entries[0].detail, "gone.txt");
    EXPECT_FALSE(entries[0].succeeded);
}

// One history entry per file: the key of a stored file, the local name of a failed one.
TEST_F(UploadRunnerTest, AFolderWithOneFailedFileRecordsEveryFileAndNamesTheFailure) {
    showProxiedBucket("run-history");
    localFile("trip/a.txt", "aaaa");
    localFile("trip/b.txt", "bb");
    localFile("trip/c.txt", "cccccc");
    m_proxy->addRule({"PUT", "/trip/b.txt", FaultProxy::Action::InternalError, FaultProxy::kAlways});

    m_app->uploadFiles({m_local.path() / "trip"}, UploadConflictMode::replace);
    ASSERT_TRUE(waitForFinishedTasks(1));
    const TransferTask& task = tasks()[0];
    EXPECT_EQ(task.state, TransferState::failed);
    EXPECT_EQ(task.unitsDone, 3);
    EXPECT_EQ(task.failedUnits, 1);
    EXPECT_EQ(task.bytesDone, 10);
    ASSERT_TRUE(task.errorText);
    // The count and the first failed file, then its reason.
    EXPECT_TRUE(task.errorText->startsWith(L10n::t(QStringLiteral("upload_failed_reason_one"), 1, "b.txt", "")))
        << task.errorText->toStdString();

    std::vector<std::pair<std::string, bool>> recorded;
    for (const OperationHistoryEntry& entry : history()) {
        EXPECT_EQ(entry.action, L10n::t(QStringLiteral("upload")).toStdString());
        recorded.emplace_back(entry.detail, entry.succeeded);
        EXPECT_EQ(entry.succeeded, entry.bytes.has_value() && entry.duration.has_value());
    }
    std::sort(recorded.begin(), recorded.end());
    EXPECT_THAT(recorded, ElementsAre(std::pair<std::string, bool>{"b.txt", false},
                                      std::pair<std::string, bool>{"trip/a.txt", true},
                                      std::pair<std::string, bool>{"trip/c.txt", true}));
    EXPECT_THAT(serverKeys(), ElementsAre("trip/a.txt", "trip/c.txt"));
}

// A sub-folder that cannot be opened fails the upload under its own name, with a
// text that says it is a folder. Root opens every folder, so this only runs for
// other users (the scanner's test covers root).
TEST_F(UploadRunnerTest, ASubFolderThatCannotBeOpenedFailsNamingTheFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens every folder";
    showProxiedBucket("run-locked-folder");
    localFile("trip/a.txt", "aaaa");
    localFile("trip/locked/b.txt", "bb");
    fs::permissions(m_local.path() / "trip" / "locked", fs::perms::none);
    m_app->uploadFiles({m_local.path() / "trip"}, UploadConflictMode::replace);
    const bool finished = waitForFinishedTasks(1);
    fs::permissions(m_local.path() / "trip" / "locked", fs::perms::owner_all);
    ASSERT_TRUE(finished);
    const TransferTask& task = tasks()[0];
    EXPECT_EQ(task.state, TransferState::failed);
    EXPECT_EQ(task.failedUnits, 1);
    EXPECT_EQ(task.errorText, L10n::t(QStringLiteral("upload_failed_reason"), 1, "locked",
                                      L10n::t(QStringLiteral("folder_unreadable"))));
    EXPECT_THAT(serverKeys(), ElementsAre("trip/a.txt"));
}

TEST_F(UploadRunnerTest, DismissingAnUploadMidFileLeavesNoTraceAndDropsItsParts) {
    if (!m_notifications.isServing()) GTEST_SKIP() << "no session bus; run scripts/test";
    showProxiedBucket("run-dismiss");
    m_proxy->addRule({"PUT", "partNumber=", FaultProxy::Action::Stall, FaultProxy::kAlways, 4096});
    PartRetryPolicy patient;
    patient.stallTimeout = 60;
    AppStateTestAccess::setPartRetryPolicy(m_app->transfers(), patient);

    m_app->uploadFiles({localFileOfSize("big.bin", kPart + 1)}, UploadConflictMode::replace);
    // The upload needs the event loop to get there.
    ASSERT_TRUE(waitFor([&] { return m_proxy->waitForStalls(1, 0ms); }));
    const std::vector<TransferTask>& queued = m_app->transfers().tasks();
    ASSERT_THAT(queued, SizeIs(1));
    ASSERT_TRUE(queued[0].multipart);
    m_app->transfers().dismiss(queued[0].id);
    EXPECT_THAT(m_app->transfers().tasks(), IsEmpty());
    ASSERT_TRUE(waitFor([&] { return !m_app->transfers().runningID(); }));

    S3Client client;
    const S3Credentials credentials = test::credentialsOf(*m_server);
    EXPECT_TRUE(waitFor([&] {
        return client.listMultipartUploads(m_serverBucket, credentials, std::nullopt, std::nullopt).uploads.empty();
    })) << "the unfinished upload was left on the server";
    QTest::qWait(300);
    EXPECT_THAT(history(), IsEmpty());
    EXPECT_THAT(m_notifications.received, IsEmpty());
    EXPECT_THAT(serverKeys(), IsEmpty());
}

// One notification per round of uploads, when the last of them ends.
TEST_F(UploadRunnerTest, ARoundOfUploadsEndsWithOneNotificationOfItsOutcome) {
    if (!m_notifications.isServing()) GTEST_SKIP() << "no session bus; run scripts/test";
    showProxiedBucket("run-round");
    const auto expectRound = [&](const char* body) {
        ASSERT_TRUE(waitFor([&] { return !m_notifications.received.isEmpty(); }));
        QTest::qWait(200);
        ASSERT_EQ(m_notifications.received.size(), 1);
        EXPECT_EQ(m_notifications.received[0].summary, L10n::t(QStringLiteral("upload")));
        EXPECT_EQ(m_notifications.received[0].body, L10n::t(QString::fromLatin1(body)));
        m_notifications.received.clear();
    };
    const fs::path good = localFile("good.txt", "g");
    const fs::path gone = m_local.path() / "gone.txt";

    m_app->transfers().enqueueUploads({{good, false}, {gone, false}}, "", UploadConflictMode::replace, {},
                                      m_app->selectedBucketID());
    ASSERT_TRUE(waitForFinishedTasks(2));
    expectRound("upload_partial_failed");

    m_app->transfers().enqueueUploads({{good, false}}, "", UploadConflictMode::replace, {}, m_app->selectedBucketID());
    ASSERT_TRUE(waitForFinishedTasks(3));
    expectRound("upload_all_success");

    m_app->transfers().enqueueUploads({{gone, false}}, "", UploadConflictMode::replace, {}, m_app->selectedBucketID());
    ASSERT_TRUE(waitForFinishedTasks(4));
    expectRound("upload_all_failed");
}


// The last upload of a round may end without running to its end: its bucket gone, its
// account without a secret, or dismissed while it runs. The round ends all the same,
// counting its bucket again. An upload that could not start for want of a secret is a
// failure of the round; one whose bucket the user removed, or that the user dismissed,
// is not counted.
TEST_F(UploadRunnerTest, ARoundEndsHoweverItsLastUploadEnds) {
    if (!m_notifications.isServing()) GTEST_SKIP() << "no session bus; run scripts/test";
    const BucketConfig shown = showProxiedBucket("run-round-end");
    StorageProfile keyless;
    keyless.id = Uuid::random();
    keyless.name = "No secret";
    keyless.endpoint = *Url::parse(m_proxied);
    keyless.region = m_server->region;
    keyless.accessKeyID = "AK-WITHOUT-SECRET";
    keyless.bucketNames = {m_serverBucket.bucketName};
    AppConfig config = m_app->config();
    config.profiles.push_back(keyless);
    m_app->setConfig(std::move(config));
    const Uuid keylessBucket = m_app->buckets(keyless).front().id;

    enum class Ending { bucketGone, noSecret, dismissedWhileRunning };
    const struct {
        Ending ending;
        const char* name;
        const char* told;
    } cases[] = {{Ending::bucketGone, "its bucket is gone", "upload_all_success"},
                 {Ending::noSecret, "its account has no secret", "upload_partial_failed"},
                 {Ending::dismissedWhileRunning, "it is dismissed while it runs", "upload_all_success"}};
    std::int64_t objects = 0;
    for (const auto& [ending, name, told] : cases) {
        SCOPED_TRACE(name);
        const std::string stem = std::to_string(static_cast<int>(ending));
        const fs::path first = localFile("first" + stem + ".txt", "1");
        const fs::path last = localFile("last" + stem + ".txt", "2");
        const std::size_t before = tasks().size();
        m_app->transfers().enqueueUploads({{first, false}}, "", UploadConflictMode::replace, {}, shown.id);
        if (ending == Ending::dismissedWhileRunning) {
            // Once released it reaches no server: when the count is taken does not
            // decide what there is to count.
            m_proxy->addRule({"PUT", "last" + stem, FaultProxy::Action::StallThenReset, 1});
            m_app->transfers().enqueueUploads({{last, false}}, "", UploadConflictMode::replace, {}, shown.id);
            ASSERT_TRUE(waitFor([&] { return m_proxy->waitForStalls(1, 0ms); }));
            ASSERT_THAT(tasks(), SizeIs(before + 2));
            m_app->transfers().dismiss(tasks().back().id);
            m_proxy->releaseStalls();
        } else {
            const Uuid bucket = ending == Ending::noSecret ? keylessBucket : Uuid::random();
            m_app->transfers().enqueueUploads({{last, false}}, "", UploadConflictMode::replace, {}, bucket);
            ASSERT_TRUE(waitForFinishedTasks(before + 2));
        }
        ++objects;

        ASSERT_TRUE(waitFor([&] { return !m_notifications.received.isEmpty(); })) << "the round never ended";
        ASSERT_TRUE(waitFor([&] { return !m_app->transfers().runningID(); }));
        ASSERT_EQ(m_notifications.received.size(), 1);
        EXPECT_EQ(m_notifications.received[0].body, L10n::t(QString::fromLatin1(told)));
        m_notifications.received.clear();
        // The bucket is counted again as the round ends, as the server has it.
        EXPECT_TRUE(waitFor([&] {
            const std::optional<BucketUsage>& usage = m_app->bucketUsage();
            return usage && usage->objectCount == static_cast<std::int64_t>(serverKeys().size()) &&
                   usage->objectCount >= objects;
        })) << "the round's bucket was not counted again";
        objects = static_cast<std::int64_t>(serverKeys().size());
    }
}

// A name that is not valid UTF-8 is keyed with "%XX" for its bad bytes; a name that
// holds those characters literally maps to the same key. The file the walk meets
// first keeps it, the other is not sent and its failure names both; names that map
// alone keep the keys they have always had.
TEST_F(UploadRunnerTest, TwoFilesOfAFolderNeverBecomeOneObject) {
    L10n::setLanguageCode(QStringLiteral("en"));
    showProxiedBucket("run-clash");
    const std::string escaped = "latin1-%E9t%E9.txt";
    localFile(fs::path("mixed") / "latin1-\xE9t\xE9.txt", "legacy name");
    localFile(fs::path("mixed") / escaped, "literal name");
    localFile(fs::path("mixed") / "alone-\xFF.txt", "alone");
    localFile(fs::path("mixed") / "plain.txt", "plain");

    m_app->uploadFiles({m_local.path() / "mixed"}, UploadConflictMode::replace);
    ASSERT_TRUE(waitForFinishedTasks(1));
    L10n::setLanguageCode(QStringLiteral("zh"));
    const TransferTask& task = tasks()[0];
    EXPECT_EQ(task.state, TransferState::failed);
    EXPECT_EQ(task.failedUnits, 1);
    EXPECT_EQ(task.unitsDone, 4);
    EXPECT_THAT(serverKeys(), ElementsAre("mixed/alone-%FF.txt", "mixed/latin1-%E9t%E9.txt", "mixed/plain.txt"));
    const std::string kept = serverObject("mixed/" + escaped);
    ASSERT_TRUE(kept == "legacy name" || kept == "literal name") << kept;
    ASSERT_TRUE(task.errorText);
    const QString text = *task.errorText;
    // Both local files by their names, the legacy one as the file manager shows it.
    EXPECT_TRUE(text.contains(QStringLiteral("mixed/") + QString::fromStdString(escaped))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("mixed/latin1-") + QChar(0xFFFD))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(mixed/latin1-%E9t%E9.txt)"))) << text.toStdString();

    // The history marks the file that was not sent as failed.
    int failures = 0;
    for (const OperationHistoryEntry& entry : history()) failures += entry.succeeded ? 0 : 1;
    EXPECT_EQ(failures, 1);
}

// A failed multipart upload whose leftover was aborted, in the unfinished-uploads
// sheet or by another program: the retry starts the file afresh rather than send its
// parts to an upload the server no longer has.
TEST_F(UploadRunnerTest, ARetryAfterItsUploadWasAbortedInTheSheetStartsAfresh) {
    const std::vector<std::string> requests = retryAfterAbort("run-aborted-sheet", [&](const TransferTask& failed) {
        m_app->openMultipartUploads();
        ASSERT_TRUE(waitFor([&] { return !m_app->isLoadingUploads(); }));
        ASSERT_THAT(m_app->multipartUploads(), SizeIs(1));
        EXPECT_EQ(m_app->multipartUploads()[0].uploadId, failed.multipart->uploadId);
        m_app->abort(m_app->multipartUploads());
        ASSERT_TRUE(waitFor([&] { return m_app->multipartUploads().empty() && !m_app->isLoading(); }));
        // The task forgets the session at once.
        const std::optional<std::size_t> row = m_app->transfers().index(failed.id);
        ASSERT_TRUE(row);
        EXPECT_FALSE(m_app->transfers().tasks()[*row].multipart);
        EXPECT_THAT(m_app->transfers().tasks()[*row].uploadedParts, IsEmpty());
    });
    EXPECT_THAT(containing(requests, m_abortedUpload), IsEmpty());
}

// Elsewhere the retry asks before it sends a part, and finds the upload gone; it
// aborts it all the same before it starts afresh (a server may say so of an upload it
// keeps), and the server's "no such upload" is what it expected.
TEST_F(UploadRunnerTest, ARetryWhoseUploadIsGoneStartsAfresh) {
    S3Client client;
    const std::vector<std::string> requests = retryAfterAbort("run-aborted-elsewhere", [&](const TransferTask& failed) {
        client.abortMultipartUpload("video.mov", failed.multipart->uploadId, m_serverBucket,
                                    test::credentialsOf(*m_server));
    });
    EXPECT_THAT(containing(requests, m_abortedUpload),
                ElementsAre("GET /video.mov?max-parts=1&uploadId=" + m_abortedUpload,
                            "DELETE /video.mov?uploadId=" + m_abortedUpload));
    EXPECT_TRUE(client.listMultipartUploads(m_serverBucket, test::credentialsOf(*m_server), std::nullopt, std::nullopt)
                    .uploads.empty());
}

// A server that answers the parts listing of an upload it still keeps with NoSuchKey
// (as Ceph RGW does for a key it reads otherwise): the retry starts the file afresh,
// and aborts that upload before it begins the new one, so that nothing is left behind.
TEST_F(UploadRunnerTest, ARetryWhoseUploadIsAnsweredNoSuchKeyLeavesNoUploadBehind) {
    showProxiedBucket("run-nosuchkey");
    const fs::path file = localFileOfSize("video.mov", 2 * kPart + 5 * MultipartPlan::kMiB);
    const TransferTask failed = failTheMiddlePart(file);
    ASSERT_TRUE(failed.multipart);
    const std::string oldUpload = failed.multipart->uploadId;
    m_proxy->addRule({"GET", "max-parts=1&uploadId=" + oldUpload, FaultProxy::Action::NoSuchKey, FaultProxy::kAlways});

    const std::size_t start = countFromNow();
    m_app->transfers().retry(failed.id);
    ASSERT_TRUE(waitForFinishedTasks(1));
    const TransferTask& retried = tasks()[0];
    EXPECT_EQ(retried.state, TransferState::succeeded) << retried.errorText.value_or(QString()).toStdString();
    ASSERT_TRUE(retried.multipart);
    EXPECT_NE(retried.multipart->uploadId, oldUpload);
    EXPECT_EQ(serverObject("video.mov"), test::readFile(file));

    const std::vector<std::string> requests = requestsSince(start);
    const std::vector<std::string> aborts = containing(requests, "DELETE");
    EXPECT_THAT(aborts, ElementsAre("DELETE /video.mov?uploadId=" + oldUpload));
    const auto created = std::find(requests.begin(), requests.end(), "POST /video.mov?uploads");
    ASSERT_NE(created, requests.end());
    EXPECT_LT(std::find(requests.begin(), requests.end(), "DELETE /video.mov?uploadId=" + oldUpload), created)
        << "the old upload was aborted after the new one began";
    S3Client client;
    EXPECT_THAT(client.listMultipartUploads(m_serverBucket, test::credentialsOf(*m_server), std::nullopt, std::nullopt)
                    .uploads,
                IsEmpty())
        << "an upload was left behind";
}

// Dismissing a finished upload that went in parts sends nothing: the upload it made is
// completed, and there is nothing to abort.
TEST_F(UploadRunnerTest, DismissingAFinishedUploadInPartsSendsNothing) {
    showProxiedBucket("run-dismiss-done");
    // No listing retires the row before it is dismissed.
    m_proxy->addRule({"GET", "list-type=2", FaultProxy::Action::InternalError, FaultProxy::kAlways});
    const fs::path file = localFileOfSize("big.bin", kPart + 1);
    m_app->uploadFiles({file}, UploadConflictMode::replace);
    ASSERT_TRUE(waitForFinishedTasks(1));
    ASSERT_EQ(tasks()[0].state, TransferState::succeeded) << tasks()[0].errorText.value_or(QString()).toStdString();
    const std::vector<TransferTask>& queued = m_app->transfers().tasks();
    ASSERT_THAT(queued, SizeIs(1));
    ASSERT_TRUE(queued[0].multipart) << "the upload did not go in parts";

    const std::size_t start = countFromNow();
    m_app->transfers().dismiss(queued[0].id);
    EXPECT_THAT(m_app->transfers().tasks(), IsEmpty());
    // Whatever the dismissal started has run once the workers are done.
    ASSERT_TRUE(AppStateTestAccess::workers(*m_app).waitForDone(20'000));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_THAT(requestsSince(start), IsEmpty());
    EXPECT_EQ(serverObject("big.bin"), test::readFile(file));
}

// The server completed the upload, but the answer to the completion never arrived.
// The upload is looked for, is gone, and the object there, made of the upload's parts,
// is the upload's end: no part goes again. When even that look fails, the task fails
// with what the completion met (never the server's NoSuchUpload), and the user's Retry
// finds the object and sends nothing again.
TEST_F(UploadRunnerTest, ACompletionWhoseAnswerIsLostSendsNoPartAgain) {
    // One attempt each: what goes to the server is what the run asked.
    m_client.setRetryPolicy(test::singleAttempt());
    for (const bool lookFails : {false, true}) {
        SCOPED_TRACE(lookFails ? "the look at the upload fails too" : "the upload is looked for");
        showProxiedBucket(lookFails ? "run-lost-look" : "run-lost");
        const fs::path file = localFileOfSize("video.mov", 2 * kPart + 5 * MultipartPlan::kMiB);
        const std::size_t before = tasks().size();
        const std::size_t start = countFromNow();
        // The server's answer is cut before its body: the completion is made, the
        // client hears nothing of it.
        m_proxy->addRule({"POST", "uploadId=", FaultProxy::Action::CutAnswer, FaultProxy::kAlways, 0});
        if (lookFails) m_proxy->addRule({"GET", "uploadId=", FaultProxy::Action::InternalError, 1});
        m_app->uploadFiles({file}, UploadConflictMode::replace);
        ASSERT_TRUE(waitForFinishedTasks(before + 1));
        const TransferTask& first = tasks()[before];
        const std::vector<std::string> run = requestsSince(start);
        EXPECT_THAT(containing(run, "?uploads"), SizeIs(1));
        EXPECT_THAT(containing(run, "partNumber="), SizeIs(3));
        EXPECT_THAT(containing(run, "POST /video.mov?uploadId="), SizeIs(1));
        if (!lookFails) {
            EXPECT_EQ(first.state, TransferState::succeeded) << first.errorText.value_or(QString()).toStdString();
            EXPECT_THAT(containing(run, "HEAD /video.mov"), SizeIs(1));
            EXPECT_EQ(serverObject("video.mov"), test::readFile(file));
            continue;
        }
        ASSERT_EQ(first.state, TransferState::failed);
        EXPECT_FALSE(first.errorText.value_or(QString()).contains(QStringLiteral("NoSuchUpload")));
        EXPECT_THAT(partNumbers(first.uploadedParts), ElementsAre(1, 2, 3));

        const std::size_t retried = countFromNow();
        m_app->transfers().retry(first.id);
        ASSERT_TRUE(waitForFinishedTasks(before + 1));
        EXPECT_EQ(tasks()[before].state, TransferState::succeeded)
            << tasks()[before].errorText.value_or(QString()).toStdString();
        const std::vector<std::string> again = requestsSince(retried);
        EXPECT_THAT(containing(again, "partNumber="), IsEmpty());
        EXPECT_THAT(containing(again, "?uploads"), IsEmpty());
        EXPECT_THAT(containing(again, "POST /video.mov?uploadId="), IsEmpty());
        EXPECT_THAT(containing(again, "HEAD /video.mov"), SizeIs(1));
        EXPECT_EQ(serverObject("video.mov"), test::readFile(file));
    }
}

// A source gone before its turn: a folder is called a folder, a file is named by its
// path, both in the interface language; the system's words go to the debug log only.
TEST_F(UploadRunnerTest, AGoneSourceReadsInTheUsersWordsWithItsDetailInTheLog) {
    const test::ScopedLogHome logHome;
    showProxiedBucket("run-gone-words");
    AppConfig withLog = m_app->config();
    withLog.debugLogging = true;
    m_app->setConfig(withLog);
    const fs::path folder = m_local.path() / "trip";
    const fs::path file = m_local.path() / "gone.txt";

    m_app->transfers().enqueueUploads({{folder, true}, {file, false}}, "", UploadConflictMode::replace, {},
                                      m_app->selectedBucketID());
    ASSERT_TRUE(waitForFinishedTasks(2));
    EXPECT_EQ(tasks()[0].state, TransferState::failed);
    EXPECT_EQ(tasks()[0].errorText,
              L10n::t(QStringLiteral("local_folder_not_found"), QString::fromStdString(folder.string())));
    EXPECT_EQ(tasks()[1].state, TransferState::failed);
    EXPECT_EQ(tasks()[1].errorText, L10n::t(QStringLiteral("local_not_found"), QString::fromStdString(file.string())));
    const std::string log = logHome.text();
    EXPECT_THAT(log, ::testing::HasSubstr("] upload 失败 — "));
    EXPECT_THAT(log, ::testing::HasSubstr("No such file or directory [" + file.string() + "]"));
}

TEST_F(UploadRunnerTest, AFolderSwappedForALinkDuringTheUploadSendsNothingFromOutsideTheChosenFolder) {
    localFile("up/sub/a.txt", "chosen a");
    localFile("up/sub/b.txt", "chosen b");
    localFile("private/a.txt", "PRIVATE a");
    localFile("private/b.txt", "PRIVATE b");
    const fs::path sub = m_local.path() / "up" / "sub";
    std::atomic<bool> swapped = false;
    test::LoopbackHttpServer server([&](const test::RecordedRequest& request) {
        if (request.target.find("list-type=2") != std::string::npos) {
            return test::LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                                    "<ListBucketResult><IsTruncated>false</IsTruncated>"
                                                    "</ListBucketResult>");
        }
        if (request.method == "PUT" && !swapped.exchange(true)) {
            // While the first file goes up, whoever can write into the folder swaps a
            // folder of it for a link to one the user did not choose.
            fs::rename(sub, m_local.path() / "sub-before");
            fs::create_directory_symlink(m_local.path() / "private", sub);
        }
        return test::LoopbackHttpServer::answer(200, {{"ETag", "\"e\""}}, "");
    });
    const BucketConfig bucket = addBucket(server.endpoint(), "swapped");
    m_app->switchBucket(bucket.id, "");
    ASSERT_TRUE(waitUntilSettled());

    m_app->uploadFiles({m_local.path() / "up"}, UploadConflictMode::replace);
    ASSERT_TRUE(waitForFinishedTasks(1));
    ASSERT_TRUE(swapped);
    std::vector<std::string> sent;
    for (const test::RecordedRequest& request : server.requests()) {
        if (request.method == "PUT") sent.push_back(request.body);
    }
    ASSERT_THAT(sent, SizeIs(1));
    EXPECT_THAT(sent.front(), ::testing::StartsWith("chosen "));
    const TransferTask& task = tasks()[0];
    EXPECT_EQ(task.state, TransferState::failed);
    EXPECT_EQ(task.unitsDone, 2);
    EXPECT_EQ(task.failedUnits, 1);
}

}  // namespace
}  // namespace tarn
