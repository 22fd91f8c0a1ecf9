#include "LoopbackHttpServer.h"
#include "MultipartTestSupport.h"
#include "RetryPolicies.h"

#include "core/storage/MultipartCompletion.h"
#include "core/storage/S3Client.h"
#include "core/storage/TransportError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using tarn::MultipartCompletion;
using tarn::S3Client;
using tarn::test::kMultipartCredentials;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using tarn::test::ScriptedAnswer;
using Outcome = tarn::MultipartCompletion::Outcome;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kFileSize = 12 * 1024 * 1024;
// The ETag S3 gives the object these two parts make, and one it gives the same object
// encrypted with a managed key.
constexpr const char* kMadeOfTheParts = "\"0732917abc3288784e318ac0aab1757a-2\"";
constexpr const char* kEncrypted = "\"8e1d4c2f2b6a4f0e9d3c7b5a1e2f3a4b-2\"";

// An upload begun `ago` on a server whose clock runs `skew` ahead of this one.
MultipartCompletion::Upload upload(std::chrono::seconds skew, std::chrono::seconds ago) {
    const tarn::UploadStart begun{std::chrono::steady_clock::now() - ago,
                                  std::chrono::system_clock::now() + skew - ago};
    return {"a.bin", "u-1", {{1, "\"3303e12af474ca11d85ed2966a932992\""}, {2, "\"3ea4e15b91a17dc76052c56cfcdf67a2\""}},
            kFileSize, begun};
}

ScriptedAnswer noSuchUpload() {
    return LoopbackHttpServer::answer(404, {{"Content-Type", "application/xml"}},
                                      "<Error><Code>NoSuchUpload</Code><Message>The specified upload does not "
                                      "exist.</Message><UploadId>u-1</UploadId></Error>");
}

bool isListParts(const RecordedRequest& request) {
    return request.method == "GET" && request.target.find("uploadId=") != std::string::npos;
}

// The object's head as the server tells it, on a clock `skew` ahead of this one.
struct StoredObject {
    std::string eTag;
    std::int64_t size = kFileSize;
    std::chrono::seconds age{0};  // written this long before the server's now
};

ScriptedAnswer headOf(const StoredObject& object, std::chrono::seconds skew) {
    const tarn::TimePoint serverNow = std::chrono::system_clock::now() + skew;
    return LoopbackHttpServer::headAnswer(200, {{"ETag", object.eTag},
                                                {"Content-Length", std::to_string(object.size)},
                                                {"Last-Modified", LoopbackHttpServer::httpDate(serverNow - object.age)},
                                                {"Date", LoopbackHttpServer::httpDate(serverNow)}});
}

}  // namespace

// The answer to the completion is lost, and the server no longer knows the upload:
// the object there is the upload's when its ETag is the parts', or, where the server
// gives another ETag (a managed key), when it has the file's size and was written
// since the upload began, on the server's clock whatever this one says. Otherwise
// the file goes up afresh. The server's "NoSuchUpload" never reaches the caller.
TEST(MultipartCompletion, ALostAnswerEndsInTheObjectConfirmedOrTheFileSentAfresh) {
    const struct Case {
        const char* name;
        std::optional<StoredObject> object;
        std::chrono::seconds skew;
        Outcome outcome;
    } cases[] = {
        {"made of these parts", StoredObject{kMadeOfTheParts}, 0s, Outcome::madeOfTheseParts},
        {"encrypted, of the file's size, written since", StoredObject{kEncrypted}, 0s, Outcome::sameSizeSinceBegun},
        {"the same on a server an hour behind", StoredObject{kEncrypted}, -3600s, Outcome::sameSizeSinceBegun},
        {"the same on a server an hour ahead", StoredObject{kEncrypted}, 3600s, Outcome::sameSizeSinceBegun},
        {"a single request's ETag", StoredObject{"\"5d41402abc4b2a76b9719d911017c592\""}, 0s, Outcome::sameSizeSinceBegun},
        {"another size", StoredObject{kEncrypted, kFileSize - 1}, 0s, Outcome::gone},
        {"older than the upload", StoredObject{kEncrypted, kFileSize, 3600s}, 0s, Outcome::gone},
        {"made of three parts", StoredObject{"\"8e1d4c2f2b6a4f0e9d3c7b5a1e2f3a4b-3\""}, 0s, Outcome::gone},
        {"no object", std::nullopt, 0s, Outcome::gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        int completions = 0;
        LoopbackHttpServer server([&](const RecordedRequest& request) -> ScriptedAnswer {
            if (request.method == "POST") {
                const std::lock_guard lock(mutex);
                // The first completes the upload, and its answer never arrives.
                if (completions++ == 0) return {"", std::nullopt, true};
                return noSuchUpload();
            }
            if (isListParts(request)) return noSuchUpload();
            if (!c.object) return LoopbackHttpServer::answer(404, {}, "");
            return headOf(*c.object, c.skew);
        });
        S3Client client;
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        tarn::test::LogLines log(client);
        // The upload began a moment ago.
        const Outcome outcome = MultipartCompletion::complete(client, tarn::test::loopbackBucket(server),
                                                              kMultipartCredentials, upload(c.skew, 2s));
        EXPECT_EQ(outcome, c.outcome);
        // Said in the log, which way it went.
        EXPECT_THAT(log.startingWith("completeMultipartUpload(a.bin) → 上传已不在"), testing::SizeIs(1));
        int heads = 0;
        for (const RecordedRequest& request : server.requests()) heads += request.method == "HEAD" ? 1 : 0;
        EXPECT_EQ(heads, 1);
    }
}

// A server that joins the parts for longer than the request may wait: the client gives
// up on the answer, finds the upload still there, and completes it again; the server,
// done with the first, answers the second with its result, or no longer knows the
// upload. Either way the upload ends as made.
TEST(MultipartCompletion, ACompletionAnsweredAfterTheRequestsBoundEndsAsMade) {
    for (const bool secondKnowsIt : {true, false}) {
        SCOPED_TRACE(secondKnowsIt ? "the second completion answered" : "the second meets NoSuchUpload");
        std::mutex mutex;
        std::condition_variable changed;
        int completions = 0;
        bool asked = false;  // the client looked for the upload
        bool made = false;
        LoopbackHttpServer server([&](const RecordedRequest& request) -> ScriptedAnswer {
            std::unique_lock lock(mutex);
            if (request.method == "POST") {
                if (completions++ == 0) {
                    // Joins until the client has given up on this answer and asked
                    // again, then answers: too late.
                    changed.wait_for(lock, 20s, [&] { return completions > 1; });
                    made = true;
                    changed.notify_all();
                    return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                                      "<CompleteMultipartUploadResult><ETag>" + std::string(kEncrypted) +
                                                          "</ETag></CompleteMultipartUploadResult>");
                }
                changed.notify_all();
                changed.wait_for(lock, 20s, [&] { return made; });
                if (!secondKnowsIt) return noSuchUpload();
                return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                                  "<CompleteMultipartUploadResult><ETag>" + std::string(kEncrypted) +
                                                      "</ETag></CompleteMultipartUploadResult>");
            }
            if (isListParts(request)) {
                asked = true;
                if (made) return noSuchUpload();
                return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                                  "<ListPartsResult><UploadId>u-1</UploadId></ListPartsResult>");
            }
            return headOf({kEncrypted}, 0s);
        });
        S3Client client;
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        client.setIdleTimeout(1s);
        const Outcome outcome = MultipartCompletion::complete(client, tarn::test::loopbackBucket(server),
                                                              kMultipartCredentials, upload(0s, 2s));
        EXPECT_EQ(outcome, secondKnowsIt ? Outcome::completed : Outcome::sameSizeSinceBegun);
        const std::lock_guard lock(mutex);
        EXPECT_TRUE(asked) << "completed again without looking for the upload";
        EXPECT_EQ(completions, 2);
    }
}

// Where the upload stays and no completion is ever answered, the completion goes a
// few times and then fails with what it met.
TEST(MultipartCompletion, UnansweredCompletionsOfAnUploadStillThereEndInTheirOwnError) {
    std::mutex mutex;
    int completions = 0;
    LoopbackHttpServer server([&](const RecordedRequest& request) -> ScriptedAnswer {
        if (request.method == "POST") {
            const std::lock_guard lock(mutex);
            ++completions;
            return {"", 0, false};
        }
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                          "<ListPartsResult><UploadId>u-1</UploadId></ListPartsResult>");
    });
    S3Client client;
    client.setRetryPolicy(tarn::test::retriesWithoutWaits());
    client.setIdleTimeout(1s);
    EXPECT_THROW(MultipartCompletion::complete(client, tarn::test::loopbackBucket(server), kMultipartCredentials,
                                               upload(0s, 0s)),
                 tarn::TransportError);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(completions, MultipartCompletion::kAttempts);
}

namespace {

// A server whose clocks lie. It keeps, under the upload's key, an object of the file's
// size that it wrote `objectAge` before the upload began (negative: after), on its own
// clock, which runs `skew` ahead of this computer's; the completion's answer is lost
// and the upload is then gone. What it writes as the "Date" of the creation's answer
// and of the object's head is the case's.
enum class DateSent { serverClock, none, epoch, dayAhead, tenMinutesBehindObject };

class LyingClockServer {
public:
    LyingClockServer(std::chrono::seconds skew, DateSent createDate, DateSent headDate, std::chrono::seconds objectAge)
        : m_server([=, this](const RecordedRequest& request) -> ScriptedAnswer {
              const tarn::TimePoint serverNow = std::chrono::system_clock::now() + skew;
              const std::lock_guard lock(m_mutex);
              if (request.method == "POST" && request.target.find("uploads") != std::string::npos &&
                  request.target.find("uploadId=") == std::string::npos) {
                  m_begun = serverNow;
                  return LoopbackHttpServer::answer(200, dated(createDate, serverNow, serverNow),
                                                    "<InitiateMultipartUploadResult><Bucket>media</Bucket><Key>a.bin"
                                                    "</Key><UploadId>u-1</UploadId></InitiateMultipartUploadResult>");
              }
              if (request.method == "POST") {
                  if (m_completions++ == 0) return {"", std::nullopt, true};
                  return noSuchUpload();
              }
              if (isListParts(request)) return noSuchUpload();
              const tarn::TimePoint written = m_begun - objectAge;
              std::vector<tarn::HttpHeader> headers{{"ETag", kEncrypted},
                                                    {"Content-Length", std::to_string(kFileSize)},
                                                    {"Last-Modified", LoopbackHttpServer::httpDate(written)}};
              for (tarn::HttpHeader& header : dated(headDate, serverNow, written)) headers.push_back(std::move(header));
              return LoopbackHttpServer::headAnswer(200, headers);
          }) {}

    tarn::BucketConfig bucket() const { return tarn::test::loopbackBucket(m_server); }

private:
    static std::vector<tarn::HttpHeader> dated(DateSent date, tarn::TimePoint serverNow, tarn::TimePoint written) {
        switch (date) {
        case DateSent::serverClock: return {{"Date", LoopbackHttpServer::httpDate(serverNow)}};
        case DateSent::none: return {};
        case DateSent::epoch: return {{"Date", "Thu, 01 Jan 1970 00:00:07 GMT"}};
        case DateSent::dayAhead: return {{"Date", LoopbackHttpServer::httpDate(serverNow + 24h)}};
        case DateSent::tenMinutesBehindObject: return {{"Date", LoopbackHttpServer::httpDate(written - 10min)}};
        }
        return {};
    }

    std::mutex m_mutex;
    tarn::TimePoint m_begun = std::chrono::system_clock::now();
    int m_completions = 0;
    LoopbackHttpServer m_server;
};

}  // namespace

// The object at the key is judged against the server's clock as it was when the
// upload began (the creation's answer), never against a date the object's own head
// gives, which a proxy or another node may write from another clock, or a server
// without one from 1970. A begin the server did not date plausibly leaves the object
// in doubt, and the file goes up afresh.
TEST(MultipartCompletion, ALostCompletionIsJudgedByTheServersClockWhenTheUploadBegan) {
    const struct Case {
        const char* name;
        std::chrono::seconds skew;
        DateSent createDate;
        DateSent headDate;
        std::chrono::seconds objectAge;
        Outcome outcome;
    } cases[] = {
        {"an older object, its head dated 10 min before it", 0s, DateSent::serverClock,
         DateSent::tenMinutesBehindObject, 300s, Outcome::gone},
        {"an older object, its head dated 1970", 0s, DateSent::serverClock, DateSent::epoch, 300s, Outcome::gone},
        {"an older object on a server 10 min ahead, its head undated", 600s, DateSent::serverClock, DateSent::none,
         300s, Outcome::gone},
        {"an object dated a year ahead", 0s, DateSent::serverClock, DateSent::serverClock, -365 * 24h,
         Outcome::gone},
        {"the upload's begin dated 1970", 0s, DateSent::epoch, DateSent::serverClock, 0s, Outcome::gone},
        {"the upload's begin undated", 0s, DateSent::none, DateSent::serverClock, 0s, Outcome::gone},
        {"the upload's begin dated a day from the clock it was signed on", 0s, DateSent::dayAhead,
         DateSent::serverClock, 0s, Outcome::gone},
        {"the upload's object, its head dated 1970", 0s, DateSent::serverClock, DateSent::epoch, 0s,
         Outcome::sameSizeSinceBegun},
        {"the upload's object, its head undated", 0s, DateSent::serverClock, DateSent::none, -1s,
         Outcome::sameSizeSinceBegun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LyingClockServer server(c.skew, c.createDate, c.headDate, c.objectAge);
        S3Client client;
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        tarn::test::LogLines log(client);
        MultipartCompletion::Upload begun = upload(0s, 0s);
        const S3Client::BegunUpload made =
            client.beginMultipartUpload("a.bin", server.bucket(), kMultipartCredentials, std::nullopt);
        begun.uploadId = made.uploadId;
        begun.begunAt = made.start;
        EXPECT_EQ(MultipartCompletion::complete(client, server.bucket(), kMultipartCredentials, begun), c.outcome);
        EXPECT_THAT(log.startingWith("completeMultipartUpload(a.bin) → 上传已不在"), testing::SizeIs(1));
    }
}
