/*
 * Exercises the client's retry rules against a LoopbackHttpServer whose handler scripts one answer
 * per request. Most tests count answers in an atomic, so the first request gets a failure and
 * later ones get a success. Each test then runs one client call and checks the server's recorded
 * requests to see how many attempts were made and how they compare. Retry policies from the test
 * helpers (retriesWithoutWaits, maxAttempts, retryAfterCap) keep the waits short, and thrown error
 * types and logged lines show how each run ended.
 */
#include "LoopbackHttpServer.h"
#include "MultipartTestSupport.h"
#include "RetryPolicies.h"
#include "TestFiles.h"

#include "core/storage/CancelledError.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"
#include "core/storage/TransportError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

using tarn::S3Client;
using tarn::S3Error;
using tarn::test::kMultipartCredentials;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using tarn::test::ScriptedAnswer;
using testing::ElementsAre;
using testing::SizeIs;

namespace fs = std::filesystem;

namespace {

// Builds an S3-style XML error whose Code and Message both hold `code`. Content-Type is appended
// after the caller's headers, so a Retry-After passed in is sent first.
ScriptedAnswer errorAnswer(int status, const std::string& code, std::vector<tarn::HttpHeader> headers = {}) {
    headers.push_back({"Content-Type", "application/xml"});
    return LoopbackHttpServer::answer(status, headers,
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code +
                                          "</Code><Message>" + code + "</Message></Error>");
}

// A connection closed without a byte of an answer, as a reset one.
ScriptedAnswer droppedConnection() {
    return {"", std::nullopt, true};
}

// One object and IsTruncated false, so a listing ends after a single page. Without that, the retry
// test's count of exactly two requests would not hold.
const std::string kListing =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>media</Name>"
    "<Contents><Key>a.txt</Key><Size>1</Size></Contents><IsTruncated>false</IsTruncated></ListBucketResult>";
// The body a successful completion answer carries, with an ETag of its own.
const std::string kCompleted =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CompleteMultipartUploadResult><ETag>\"x-1\"</ETag>"
    "</CompleteMultipartUploadResult>";

// One operation of the client and the answer that says it succeeded.
struct Operation {
    // Compared as text with "a completion" in the retry test, so renaming that entry would
    // silently disable the completionOnly filter.
    const char* name;
    ScriptedAnswer success;
    std::function<void(S3Client&, const tarn::BucketConfig&)> run;
};

// With a successful answer, each run sends one request. That is why a single passing failure must
// show as exactly two recorded requests. The single PUT captures the file path by value, so it
// stays valid while the lambda lives.
std::vector<Operation> operations(const fs::path& file) {
    return {
        {"a listing", LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, kListing),
         [](S3Client& client, const tarn::BucketConfig& bucket) {
             // Empty prefix, "/" delimiter and no continuation token: the first page of the
             // bucket's root.
             EXPECT_THAT(client.listPage(bucket, kMultipartCredentials, "", "/", std::nullopt).objects, SizeIs(1));
         }},
        {"a single PUT", LoopbackHttpServer::answer(200, {{"ETag", "\"e\""}}, ""),
         [file](S3Client& client, const tarn::BucketConfig& bucket) {
             // Uploads the whole test file under "docs/report.bin" in one PUT. On its second
             // attempt the body is compared with the file's content.
             client.upload(file, bucket, kMultipartCredentials, "docs/report.bin");
         }},
        {"a completion", LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, kCompleted),
         [](S3Client& client, const tarn::BucketConfig& bucket) {
             // One part, number 1, with ETag "a" for upload id "u-1".
             client.completeMultipartUpload("a.bin", "u-1", {{1, "\"a\""}}, bucket, kMultipartCredentials);
         }},
        {"a batch delete",
         LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, "<DeleteResult></DeleteResult>"),
         [](S3Client& client, const tarn::BucketConfig& bucket) {
             // Two keys in one batch delete, which is answered with an empty DeleteResult.
             client.deleteObjects({"a.txt", "b.txt"}, bucket, kMultipartCredentials);
         }},
    };
}

}  // namespace

// The first answer is a passing failure, the second the success: every request gets
// its second attempt, sent as the first was (a file's body from its first byte).
TEST(S3ClientRetry, PassingFailuresAreTriedAgainForEveryKindOfRequest) {
    // The folder removes itself and the file in it when the test ends.
    tarn::test::TemporaryFolder folder;
    const fs::path file = folder.path() / "report.bin";
    // 300 KiB, so the upload is large enough that a body resent from the wrong offset would show
    // up.
    std::string content(300 * 1024, '\0');
    // The pattern varies from byte to byte (i=0 gives 0, i=1 gives 31, i=9 gives 279 % 251 = 28),
    // so a resend that starts at another offset cannot match `content`.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 251);
    tarn::test::writeFile(file, content);

    struct Failure {
        const char* name;
        ScriptedAnswer answer;
        // Set only for the error document sent with status 200, which is tried only against the
        // completion operation.
        bool completionOnly = false;
    };
    const Failure failures[] = {
        // Honoured as asked: with the default back-off the test would wait a second.
        {"503 SlowDown", errorAnswer(503, "SlowDown", {{"Retry-After", "0"}})},
        {"500 InternalError", errorAnswer(500, "InternalError")},
        {"502 from a gateway",
         LoopbackHttpServer::answer(502, {{"Content-Type", "text/html"}}, "<html>Bad Gateway</html>")},
        {"504 from a gateway", LoopbackHttpServer::answer(504, {}, "")},
        {"a dropped connection", droppedConnection()},
        {"an error document sent with 200",
         LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>InternalError</Code>"
                                    "<Message>We encountered an internal error. Please try again.</Message></Error>"),
         true},
    };
    // Six failures times four operations, minus the three skipped pairs, gives 21 runs. Each run
    // gets a fresh server and client, so no state carries over.
    for (const Failure& failure : failures) {
        for (const Operation& operation : operations(file)) {
            if (failure.completionOnly && std::string(operation.name) != "a completion") continue;
            SCOPED_TRACE(std::string(failure.name) + " to " + operation.name);
            // Atomic because the handler runs on the server's side while the test thread waits in
            // the client call.
            std::atomic<int> answered{0};
            LoopbackHttpServer server([&](const RecordedRequest&) {
                // Only the very first request fails; every later request gets the operation's
                // success.
                return answered++ == 0 ? failure.answer : operation.success;
            });
            S3Client client;
            // The SlowDown case keeps the default policy, so its Retry-After of 0 is what keeps
            // the wait short. Every other failure uses a policy with no waits.
            if (std::string(failure.name) != "503 SlowDown") {
                client.setRetryPolicy(tarn::test::retriesWithoutWaits());
            }
            operation.run(client, tarn::test::loopbackBucket(server));

            const std::vector<RecordedRequest> requests = server.requests();
            // ASSERT ends this run before requests[1] is indexed when fewer than two requests
            // arrived.
            ASSERT_THAT(requests, SizeIs(2));
            EXPECT_EQ(requests[1].method, requests[0].method);
            EXPECT_EQ(requests[1].target, requests[0].target);
            if (requests[1].method == "PUT") {
                // Only PUT carries the file body. EXPECT_TRUE on == keeps two 300 KiB strings out
                // of the failure message.
                EXPECT_TRUE(requests[1].body == content);
            }
            // Signed afresh, at a time not before the first.
            ASSERT_NE(requests[1].header("x-amz-date"), nullptr);
            // x-amz-date has the fixed form YYYYMMDDTHHMMSSZ, so comparing the strings orders them
            // by time.
            EXPECT_GE(*requests[1].header("x-amz-date"), *requests[0].header("x-amz-date"));
        }
    }
}

// Client errors and 501 must end on the first answer: every request gets the same refusal, so a
// retry would show as a second recorded request.
TEST(S3ClientRetry, OtherRefusalsAreFinalAtTheFirstAnswer) {
    for (const auto& [status, code] : std::vector<std::pair<int, std::string>>{
             {400, "InvalidArgument"}, {403, "AccessDenied"}, {404, "NoSuchBucket"}, {409, "OperationAborted"},
             {501, "NotImplemented"}}) {
        SCOPED_TRACE(code);
        LoopbackHttpServer server([&](const RecordedRequest&) { return errorAnswer(status, code); });
        S3Client client;
        // Retries are enabled with no waits, so a single recorded request shows that the client
        // chose not to retry, not that the policy forbade it.
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        try {
            client.listPage(tarn::test::loopbackBucket(server), kMultipartCredentials, "", "/", std::nullopt);
            // ADD_FAILURE rather than FAIL, so the request count below is still checked and the
            // loop goes on to the next status.
            ADD_FAILURE() << "a refusal passed";
        } catch (const S3Error& error) {
            EXPECT_EQ(error.statusCode(), status);
            EXPECT_EQ(error.errorCode(), code);
        }
        // 501 is a server error, but one that says the request is not supported: it
        // will not be by the next attempt either.
        EXPECT_THAT(server.requests(), SizeIs(1));
    }
}

// With maxAttempts of 3 and a server that always answers 503, three requests are sent. There are
// two waits, one between each pair of attempts, and none after the last before the error is
// thrown.
TEST(S3ClientRetry, AFailureThatLastsIsToldAfterTheLastAttempt) {
    LoopbackHttpServer server([](const RecordedRequest&) { return errorAnswer(503, "SlowDown"); });
    S3Client client;
    tarn::PartRetryPolicy policy = tarn::test::retriesWithoutWaits();
    policy.maxAttempts = 3;
    client.setRetryPolicy(policy);
    // Captures the client's log lines so the retry notices can be checked afterwards.
    tarn::test::LogLines log(client);
    try {
        client.listPage(tarn::test::loopbackBucket(server), kMultipartCredentials, "", "/", std::nullopt);
        // FAIL returns from the test at once, since the request count below means nothing if the
        // call passed.
        FAIL() << "a lasting refusal passed";
    } catch (const S3Error& error) {
        EXPECT_EQ(error.statusCode(), 503);
        EXPECT_EQ(error.errorCode(), "SlowDown");
    }
    // Exactly maxAttempts requests: none more after the final failure.
    EXPECT_THAT(server.requests(), SizeIs(3));
    // Each wait is written down, with what it waits after.
    EXPECT_THAT(log.startingWith("↻"), ElementsAre(testing::HasSubstr("1/3"), testing::HasSubstr("2/3")));
}

// Starting an upload twice leaves one behind: only an answer that says the server
// did not start one is asked again.
TEST(S3ClientRetry, AnUploadIsStartedAgainOnlyWhenTheServerWasTooBusyToStartIt) {
    // The success answer, carrying upload id "u-2", which a retried create must return.
    const ScriptedAnswer created = LoopbackHttpServer::answer(
        200, {{"Content-Type", "application/xml"}},
        "<InitiateMultipartUploadResult><UploadId>u-2</UploadId></InitiateMultipartUploadResult>");
    struct Case {
        const char* name;
        ScriptedAnswer first;
        bool retried;
    };
    // Only 503 SlowDown and 429 are retried. A 500 or a dropped connection may have started an
    // upload on the server, so the error is thrown after one request.
    const Case cases[] = {
        {"503 SlowDown", errorAnswer(503, "SlowDown"), true},
        {"429", errorAnswer(429, "TooManyRequests"), true},
        {"500 InternalError", errorAnswer(500, "InternalError"), false},
        {"a dropped connection", droppedConnection(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> answered{0};
        // The case's failure goes to the first request; every later request gets the created
        // upload.
        LoopbackHttpServer server([&](const RecordedRequest&) { return answered++ == 0 ? c.first : created; });
        S3Client client;
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        const auto create = [&] {
            return client.createMultipartUpload("a.bin", tarn::test::loopbackBucket(server), kMultipartCredentials,
                                                std::nullopt);
        };
        // A retried case returns the second answer's id after two requests; the others throw after
        // one.
        if (c.retried) {
            EXPECT_EQ(create(), "u-2");
            EXPECT_THAT(server.requests(), SizeIs(2));
        } else {
            EXPECT_ANY_THROW(create());
            EXPECT_THAT(server.requests(), SizeIs(1));
        }
    }
}

TEST(S3ClientRetry, AStopDuringTheWaitEndsTheRequestAtOnce) {
    // The mutex and condition variable let the test thread wait until the server has seen the
    // first request before it asks the client to stop.
    std::mutex mutex;
    std::condition_variable arrived;
    // Guarded by `mutex`, since the handler's thread writes it and the test thread reads it.
    int requests = 0;
    // Asks for two minutes; the policy's bound makes it 30 s, still far beyond the
    // wait below.
    LoopbackHttpServer server([&](const RecordedRequest&) {
        {
            const std::lock_guard lock(mutex);
            ++requests;
        }
        // Notified after the lock is released, so the woken test thread can take it at once.
        arrived.notify_all();
        return errorAnswer(503, "SlowDown", {{"Retry-After", "120"}});
    });
    S3Client client;
    std::stop_source stop;
    // Run asynchronously so that this thread is free to request the stop while listPage is inside
    // its wait.
    std::future<void> listing = std::async(std::launch::async, [&] {
        client.listPage(tarn::test::loopbackBucket(server), kMultipartCredentials, "", "/", std::nullopt,
                        stop.get_token());
    });
    {
        std::unique_lock lock(mutex);
        // The predicate covers a notify that came before the wait began, and spurious wakeups. The
        // 20 s bound turns a server that never sees the request into a failure rather than a hang.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return requests == 1; }));
    }
    // Requested once the server has the request, so the stop falls while the client handles the
    // 503 and its 30 s wait.
    stop.request_stop();
    // A 10 s bound, well under the 30 s wait, so a ready future shows that the wait was cut short.
    ASSERT_EQ(listing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // get() rethrows the exception thrown inside the async task.
    EXPECT_THROW(listing.get(), tarn::CancelledError);
    // One request: the stop prevented any second attempt.
    EXPECT_THAT(server.requests(), SizeIs(1));
}

// A Retry-After date far past any clock must be bounded by retryAfterCap, not rejected and not
// overflowed. The log shows the wait actually used.
TEST(S3ClientRetry, AWaitAskedForUntilADateBeyondAnyClockWaitsTheLongestAllowed) {
    std::atomic<int> requests = 0;
    LoopbackHttpServer server([&](const RecordedRequest&) {
        // The first request gets the 503 with the far date; the second and any later one get the
        // listing.
        if (requests++ > 0) return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, kListing);
        return errorAnswer(503, "SlowDown", {{"Retry-After", "Fri, 31 Dec 9999 23:59:59 GMT"}});
    });
    S3Client client;
    tarn::PartRetryPolicy policy = tarn::test::retriesWithoutWaits();
    // Caps a server-requested wait at 0.2, which the log prints as "0.20s".
    policy.retryAfterCap = 0.2;
    client.setRetryPolicy(policy);
    std::mutex mutex;
    std::vector<std::string> lines;
    // `lines` is guarded because the logger and the count at the end both touch it.
    client.setLogger([&](std::string_view line) {
        const std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    client.listPage(tarn::test::loopbackBucket(server), kMultipartCredentials, "", "/", std::nullopt);
    EXPECT_EQ(requests, 2);
    const std::lock_guard lock(mutex);
    // The retry line must name exactly the capped wait, and appear once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("0.20s 后重试") != std::string::npos; }),
              1)
        << "the wait was not the longest allowed";
}

// A download is tried again while nothing of it has reached the file; once bytes are
// on their way, a lost connection ends it.
TEST(S3ClientRetry, ADownloadIsTriedAgainOnlyBeforeItsBodyBegins) {
    // 100 bytes, matching the Content-Length the scripted header announces.
    const std::string body(100, 'b');
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    // Two runs: the body is cut after it began, or the request is refused before any body is sent.
    for (const bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "cut in the body" : "refused before it");
        std::atomic<int> answered{0};
        LoopbackHttpServer server([&](const RecordedRequest&) -> ScriptedAnswer {
            // Every request after the first gets the full 100-byte body.
            if (answered++ > 0) return LoopbackHttpServer::answer(200, {}, body);
            // Sends the status line, headers and 40 of the 100 body bytes, then closes the
            // connection the same way droppedConnection does.
            if (begun) return {head + body.substr(0, 40), std::nullopt, true};
            return errorAnswer(503, "SlowDown");
        });
        tarn::test::TemporaryFolder folder;
        S3Client client;
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        const auto download = [&] {
            client.downloadToFile(tarn::ObjectItem{"docs/report.pdf", 100},
                                  tarn::DownloadTarget::inFolder(folder.path(), "report.pdf"),
                                  tarn::test::loopbackBucket(server), kMultipartCredentials);
        };
        if (begun) {
            // Once body bytes arrived, the loss is thrown as a TransportError after one request,
            // and no file is left under the target name.
            EXPECT_THROW(download(), tarn::TransportError);
            EXPECT_THAT(server.requests(), SizeIs(1));
            EXPECT_FALSE(fs::exists(folder.path() / "report.pdf"));
        } else {
            // Before any body bytes, the 503 is retried and the file holds the second answer's
            // body in full.
            download();
            EXPECT_THAT(server.requests(), SizeIs(2));
            EXPECT_EQ(tarn::test::readFile(folder.path() / "report.pdf"), body);
        }
    }
}
