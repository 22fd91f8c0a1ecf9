/*
 * Tests how the client reacts to a server's clock, region and redirect answers, each against a
 * loopback server. SkewedServer acts as a server whose clock is off by a given offset: it refuses
 * with a 403 RequestTimeTooSkewed any request whose x-amz-date differs from its time by more than
 * 15 minutes. httpDate and signedAt convert between TimePoint and the two date formats in the
 * headers. The tests check that the client re-signs once on the time the server told, keeps that
 * offset per endpoint (serverTime), declines implausible times, and reports wrong regions and
 * redirects as errors carrying what the server said. Counts of recorded requests show each
 * outcome.
 */
#include "LoopbackHttpServer.h"
#include "MultipartTestSupport.h"

#include "core/storage/ClockSkewError.h"
#include "core/storage/RedirectRefusedError.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"
#include "core/storage/WrongRegionError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>

using tarn::S3Client;
using tarn::S3Error;
using tarn::test::kMultipartCredentials;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using tarn::test::ScriptedAnswer;
using testing::SizeIs;

namespace {

using namespace std::chrono_literals;

// An empty, complete listing: no Contents and IsTruncated false.
const std::string kListing =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>media</Name>"
    "<IsTruncated>false</IsTruncated></ListBucketResult>";

// Formats a time as an HTTP date in UTC; for example, time 0 becomes "Thu, 01 Jan 1970 00:00:00
// GMT". gmtime_r fills the caller's own tm, so the server's handler threads do not share gmtime's
// static result.
std::string httpDate(tarn::TimePoint time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // The formatted date is 29 characters long, well within 64.
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// Reads the time the request was signed from x-amz-date, such as "20240501T000000Z", using timegm
// so that the fields are taken as UTC. A missing or unparsable header gives the default TimePoint,
// which SkewedServer then finds far out of range and refuses.
tarn::TimePoint signedAt(const RecordedRequest& request) {
    std::tm parts{};
    const std::string* date = request.header("x-amz-date");
    if (date == nullptr || strptime(date->c_str(), "%Y%m%dT%H%M%SZ", &parts) == nullptr) return {};
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

// A server whose clock is `offset` ahead of this computer's and that refuses, as S3
// does, a request signed more than a quarter of an hour from its time. `honest`: its
// refusal tells its time in its Date header; otherwise the Date it writes is as far
// off again, so that a request signed by it is refused once more.
class SkewedServer {
public:
    // offset and honest are copied into the handler, so it depends on nothing else in the object.
    SkewedServer(std::chrono::seconds offset, bool honest)
        : m_server([offset, honest](const RecordedRequest& request) {
              const tarn::TimePoint serverNow = std::chrono::system_clock::now() + offset;
              const auto apart = signedAt(request) - serverNow;
              // The 15-minute window matches the 900000 ms allowance the refusal reports.
              if (apart > 15min || apart < -15min) {
                  // An honest server tells its own time. The other tells a time twice the offset
                  // from this computer's clock. For example, with -20 min the client re-signs at
                  // now-40 min, which is still 20 min from the server's now-20 min, and is refused
                  // again.
                  const tarn::TimePoint told = honest ? serverNow : serverNow + offset;
                  return LoopbackHttpServer::answer(
                      403, {{"Date", httpDate(told)}, {"Content-Type", "application/xml"}},
                      "<Error><Code>RequestTimeTooSkewed</Code><Message>The difference between the request time and "
                      "the current time is too large.</Message><MaxAllowedSkewMilliseconds>900000"
                      "</MaxAllowedSkewMilliseconds></Error>");
              }
              // An accepted request also carries a Date, so every answer tells the server's time.
              return LoopbackHttpServer::answer(200, {{"Date", httpDate(serverNow)}}, kListing);
          }) {}

    LoopbackHttpServer& server() { return m_server; }

private:
    // The loopback server whose handler the constructor installs.
    LoopbackHttpServer m_server;
};

}  // namespace

// At ±20 min the first request, signed on the local clock, is refused, and the second, signed on
// the told Date, passes: two requests. The listing and delete that follow pass at once, making
// four in all.
TEST(S3ClientServerPlace, ASkewedClockListsAfterOneRetryAndIsKeptForTheEndpoint) {
    for (const std::chrono::seconds offset : {20min, -20min}) {
        SCOPED_TRACE(offset.count());
        SkewedServer skewed(offset, true);
        const tarn::BucketConfig bucket = tarn::test::loopbackBucket(skewed.server());
        S3Client client;
        client.listPage(bucket, kMultipartCredentials, "", "/", std::nullopt);
        ASSERT_THAT(skewed.server().requests(), SizeIs(2));
        // Every later request to the endpoint goes out on its clock, also a link.
        client.listPage(bucket, kMultipartCredentials, "docs/", "/", std::nullopt);
        client.deleteObject("a.txt", bucket, kMultipartCredentials);
        EXPECT_THAT(skewed.server().requests(), SizeIs(4));
        // serverTime gives the endpoint's clock as the client keeps it. The tolerance of 1 min
        // covers the whole-second rounding of HTTP dates and the test's run time.
        const auto linkOffset = client.serverTime(bucket.endpoint) - std::chrono::system_clock::now();
        EXPECT_LT(std::chrono::abs(linkOffset - offset), 1min);
    }
}

// A server that tells a wrong time again: the client re-signs once on it, is refused again, and
// reports the offset from its second refusal.
TEST(S3ClientServerPlace, AClockThatIsRefusedOnTheServersTimeTooSaysByHowMuch) {
    SkewedServer skewed(-20min, false);
    S3Client client;
    try {
        client.listPage(tarn::test::loopbackBucket(skewed.server()), kMultipartCredentials, "", "/", std::nullopt);
        FAIL() << "a refused time passed";
    } catch (const tarn::ClockSkewError& error) {
        EXPECT_EQ(error.statusCode(), 403);
        EXPECT_EQ(error.errorCode(), "RequestTimeTooSkewed");
        // The server's clock is behind this computer's: by 40 minutes, as it told the
        // second time.
        EXPECT_LT(std::chrono::abs(error.offset() + 40min), 1min);
    }
    // Signed again once, not for ever.
    EXPECT_THAT(skewed.server().requests(), SizeIs(2));
}

TEST(S3ClientServerPlace, AServerTimeNoClockCanHaveIsNotTakenButCalledImplausible) {
    const std::string refusal =
        "<Error><Code>RequestTimeTooSkewed</Code><Message>The difference between the request time and the current "
        "time is too large.</Message>";
    struct Case {
        const char* name;
        std::vector<tarn::HttpHeader> headers;
        std::string body;
        std::chrono::seconds atLeast;  // how far the time told is from this computer's
    };
    const Case cases[] = {
        // Past the year 2262 a clock counted in nanoseconds wraps round (to 1816).
        {"a Date in the year 9999", {{"Date", "Fri, 31 Dec 9999 23:59:59 GMT"}}, refusal + "</Error>",
         std::chrono::hours(24 * 365 * 7000)},
        {"a ServerTime in the year 9999", {}, refusal + "<ServerTime>9999-12-31T23:59:59Z</ServerTime></Error>",
         std::chrono::hours(24 * 365 * 7000)},
        {"a Date two years ahead", {{"Date", httpDate(std::chrono::system_clock::now() + std::chrono::hours(24 * 731))}},
         refusal + "</Error>", std::chrono::hours(24 * 730)},
        {"a Date before 1677", {{"Date", "Mon, 01 Jan 1600 00:00:00 GMT"}}, refusal + "</Error>",
         std::chrono::hours(24 * 365 * 350)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every request gets the same 403, carrying the case's headers and body.
        LoopbackHttpServer server([&](const RecordedRequest&) {
            std::vector<tarn::HttpHeader> headers = c.headers;
            headers.push_back({"Content-Type", "application/xml"});
            return LoopbackHttpServer::answer(403, headers, c.body);
        });
        const tarn::BucketConfig bucket = tarn::test::loopbackBucket(server);
        S3Client client;
        try {
            client.listPage(bucket, kMultipartCredentials, "", "/", std::nullopt);
            FAIL() << "a refused time passed";
        } catch (const tarn::ClockSkewError& error) {
            // An offset no clock could have is reported as implausible, with its size kept in
            // offset().
            EXPECT_TRUE(error.isImplausible());
            EXPECT_EQ(error.errorCode(), "RequestTimeTooSkewed");
            EXPECT_GE(std::chrono::abs(error.offset()), c.atLeast);
        }
        // Not signed again on it, and not kept: links and later requests go out on
        // this computer's clock.
        EXPECT_THAT(server.requests(), SizeIs(1));
        // The local clock is still used for this endpoint: serverTime stays within a minute of
        // now.
        EXPECT_LT(std::chrono::abs(client.serverTime(bucket.endpoint) - std::chrono::system_clock::now()), 1min);
    }
}

// A bucket in another region is refused with WrongRegionError, naming the bucket's region and the
// region the request was signed for. It is not retried elsewhere.
TEST(S3ClientServerPlace, ABucketInAnotherRegionIsToldWithItsRegion) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        bool head;
    };
    // Three ways a server can name the region: the x-amz-bucket-region header, the Region element
    // of AuthorizationHeaderMalformed, or only the header on a bodiless answer.
    const Case cases[] = {
        {"301 PermanentRedirect",
         LoopbackHttpServer::answer(301, {{"x-amz-bucket-region", "eu-west-1"}, {"Content-Type", "application/xml"}},
                                    "<Error><Code>PermanentRedirect</Code><Message>The bucket you are attempting to "
                                    "access must be addressed using the specified endpoint.</Message><Endpoint>"
                                    "media.s3.eu-west-1.amazonaws.com</Endpoint><Bucket>media</Bucket></Error>"),
         false},
        {"400 AuthorizationHeaderMalformed",
         LoopbackHttpServer::answer(400, {{"Content-Type", "application/xml"}},
                                    "<Error><Code>AuthorizationHeaderMalformed</Code><Message>The authorization header "
                                    "is malformed; the region 'us-east-1' is wrong; expecting 'eu-west-1'</Message>"
                                    "<Region>eu-west-1</Region></Error>"),
         false},
        // A HEAD has no body: the header alone names the region.
        {"301 to a HEAD", LoopbackHttpServer::answer(301, {{"x-amz-bucket-region", "eu-west-1"}}, ""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const RecordedRequest&) { return c.answer; });
        S3Client client;
        const tarn::BucketConfig bucket = tarn::test::loopbackBucket(server);
        try {
            if (c.head) {
                // storageClass is the call this case uses to send the HEAD.
                client.storageClass("a.txt", bucket, kMultipartCredentials);
            } else {
                client.listPage(bucket, kMultipartCredentials, "", "/", std::nullopt);
            }
            FAIL() << "a bucket of another region was listed";
        } catch (const tarn::WrongRegionError& error) {
            EXPECT_EQ(error.bucketRegion(), "eu-west-1");
            // The region the bucket config gave and the request was signed with.
            EXPECT_EQ(error.signedRegion(), "us-east-1");
        }
        // One request: the client does not re-sign for the named region on its own.
        EXPECT_THAT(server.requests(), SizeIs(1));
    }
}

TEST(S3ClientServerPlace, RedirectsAreRefusedAndSayWhereTheServerAskedToBeReached) {
    // The redirect target. Its request list stays empty, which shows that no redirect was
    // followed.
    LoopbackHttpServer elsewhere([](const RecordedRequest&) { return LoopbackHttpServer::answer(200, {}, kListing); });
    // A full URL with the listing path and query, so a client following the Location would reach
    // `elsewhere`.
    const std::string location = elsewhere.endpoint() + "/media/?list-type=2";
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string shown;
    };
    const Case cases[] = {
        {"307 with a Location",
         LoopbackHttpServer::answer(307, {{"Location", location}, {"Content-Type", "application/xml"}},
                                    "<Error><Code>TemporaryRedirect</Code><Message>Please re-send this request to the "
                                    "specified temporary endpoint.</Message><Endpoint>media.s3-eu-west-1.amazonaws.com"
                                    "</Endpoint></Error>"),
         location},
        {"307 naming its endpoint only",
         LoopbackHttpServer::answer(307, {{"Content-Type", "application/xml"}},
                                    "<Error><Code>TemporaryRedirect</Code><Endpoint>media.s3-eu-west-1.amazonaws.com"
                                    "</Endpoint></Error>"),
         "media.s3-eu-west-1.amazonaws.com"},
        // Where a server points is shown as one line of plain text, and not at length.
        {"302 with a strange Location",
         LoopbackHttpServer::answer(302, {{"Location", "http://a/\x1b[31m" + std::string(400, 'x')}}, ""),
         "http://a/[31m" + std::string(243, 'x') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const RecordedRequest&) { return c.answer; });
        S3Client client;
        try {
            client.listPage(tarn::test::loopbackBucket(server), kMultipartCredentials, "", "/", std::nullopt);
            FAIL() << "a redirect was taken for a listing";
        } catch (const tarn::RedirectRefusedError& error) {
            EXPECT_EQ(error.location(), c.shown);
        }
        // One request each: the redirect is reported, not resent.
        EXPECT_THAT(server.requests(), SizeIs(1));
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}
