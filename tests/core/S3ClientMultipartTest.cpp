/*
 * Checks S3Client's multipart calls against loopback servers scripted in each test: creating an
 * upload, sending a part, completing, aborting, and asking whether an upload exists. It covers the
 * exact requests that go out, and how 200s, refusals, endless or silent answers and errors inside
 * result documents are turned into return values or errors. Several tests cover what an abort
 * answered "no such upload" does next: it searches the upload listing. RgwUploadsStandIn and
 * scripted endless listings drive that search, and the tests check its outcome and its page and
 * time bounds. Retries are made free of waits wherever a test expects a failure to be asked again.
 */
#include "LoopbackHttpServer.h"
#include "MultipartTestSupport.h"
#include "RetryPolicies.h"
#include "RgwUploadsStandIn.h"

#include "core/storage/PartStalledError.h"
#include "core/storage/ResponseTooLargeError.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"
#include "core/storage/S3Signer.h"
#include "core/storage/UploadStateUnknownError.h"
#include "core/storage/UploadStillListedError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

using tarn::S3Client;
using tarn::S3Error;
using tarn::test::kMultipartCredentials;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using testing::ElementsAre;
using testing::StartsWith;

namespace {

// Deterministic bytes for comparing against a copy. Adding i / 251 shifts the i * 7 pattern every
// 251 bytes. For example, byte 1 is 7, and byte 251 is (1757 + 1) & 0xFF = 222.
std::vector<std::uint8_t> patternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace

TEST(S3ClientMultipart, CreateReadsTheUploadIdAndLogsLikeEveryRequest) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                          "<InitiateMultipartUploadResult><Bucket>media</Bucket><Key>a b.bin</Key>"
                                          "<UploadId>VXBsb2FkIElE+/=</UploadId></InitiateMultipartUploadResult>");
    });
    S3Client client;
    // Records the client's log lines for the check on the three lines below.
    const tarn::test::LogLines log(client);
    const tarn::BucketConfig bucket = tarn::test::loopbackBucket(server);

    // The upload ID is returned exactly as the document holds it, with '+', '/' and '=' untouched.
    EXPECT_EQ(client.createMultipartUpload("a b.bin", bucket, kMultipartCredentials, "video/mp4"), "VXBsb2FkIElE+/=");
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    // The space in the key goes out as %20 in the path, and "uploads" is sent as a query item
    // without a value.
    EXPECT_EQ(request.target, "/media/a%20b.bin?uploads");
    ASSERT_NE(request.header("Content-Type"), nullptr);
    EXPECT_EQ(*request.header("Content-Type"), "video/mp4");
    // One line for the request, one for the status, and one for the answer's body.
    EXPECT_THAT(log.all(), ElementsAre(StartsWith("→ POST "), StartsWith("← 200 "), StartsWith("  body: ")));

    // With no content type given, the request carries no Content-Type, or an empty one.
    client.createMultipartUpload("b.bin", bucket, kMultipartCredentials, std::nullopt);
    const RecordedRequest untyped = server.requests().at(1);
    EXPECT_TRUE(untyped.header("Content-Type") == nullptr || untyped.header("Content-Type")->empty());
}

TEST(S3ClientMultipart, CreateWithoutAnUploadIdIsAnUnexpectedResponse) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        // The root is right but has no <UploadId>. The test requires an error here, not an empty
        // ID.
        return LoopbackHttpServer::answer(200, {}, "<InitiateMultipartUploadResult/>");
    });
    S3Client client;
    try {
        client.createMultipartUpload("a.bin", tarn::test::loopbackBucket(server), kMultipartCredentials, std::nullopt);
        FAIL() << "an answer without an upload ID was accepted";
    } catch (const S3Error& error) {
        EXPECT_EQ(error.kind(), S3Error::Kind::unexpectedResponse);
    }
}

TEST(S3ClientMultipart, PartGoesOutSignedWithItsBytesAndTheBytesComeBack) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"ETag", "\"0f343b0931126a20f133d67c2b018a3b\""},
                                                {"x-amz-request-id", "REQ-7"}},
                                          "");
    });
    S3Client client;
    const tarn::test::LogLines log(client);
    // An odd size, 3145745 bytes, so the part is not a round multiple of the progress step.
    const std::vector<std::uint8_t> original = patternBytes(3 * 1024 * 1024 + 17);
    std::vector<std::uint8_t> data = original;
    std::vector<std::int64_t> reports;

    const S3Client::PartResponse response =
        client.uploadPart("dir/movie.mkv", "up+id", 2, data, tarn::test::loopbackBucket(server), kMultipartCredentials,
                          std::chrono::seconds(30), [&](std::int64_t sent) { reports.push_back(sent); });

    // The fields in order are status, request ID, Retry-After, ETag and body, as the refused cases
    // below spell out.
    EXPECT_EQ(response, (S3Client::PartResponse{200, "REQ-7", std::nullopt, "\"0f343b0931126a20f133d67c2b018a3b\"", ""}));
    EXPECT_TRUE(data == original) << "the part's bytes were not given back intact";
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "PUT");
    // '+' in the upload ID goes out as %2B. partNumber comes before uploadId.
    EXPECT_EQ(request.target, "/media/dir/movie.mkv?partNumber=2&uploadId=up%2Bid");
    EXPECT_TRUE(request.body == std::string(original.begin(), original.end()));
    ASSERT_NE(request.header("x-amz-content-sha256"), nullptr);
    // The payload hash covers the exact bytes sent, not a placeholder.
    EXPECT_EQ(*request.header("x-amz-content-sha256"), tarn::S3Signer::sha256Hex(original));
    EXPECT_EQ(request.header("Content-Type"), nullptr);
    // Part uploads leave the log to the multipart engine.
    EXPECT_TRUE(log.all().empty());

    // Progress is thinned to steps of at least 1/50 of the part, ending on the whole part.
    ASSERT_FALSE(reports.empty());
    // Fifty steps of at least 1/50 of the part, plus the final report of the whole part.
    EXPECT_LE(reports.size(), 51u);
    EXPECT_EQ(reports.back(), static_cast<std::int64_t>(original.size()));
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // Only the inner steps are checked. The last step, up to the full size, may be shorter than
    // 1/50. For this part, each inner step must be at least 62915 bytes.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
        EXPECT_GE((reports[i] - reports[i - 1]) * 50, static_cast<std::int64_t>(original.size()));
    }
}

TEST(S3ClientMultipart, RefusedPartIsAnAnswerToClassifyNotAnError) {
    // 4095 bytes of 'e' followed by the two bytes of "é", so the 4096-byte cut falls between them.
    std::string longBody(4095, 'e');
    longBody += "é";  // cut in the middle of its two bytes at 4096
    longBody += std::string(200, 'z');
    struct Case {
        int status;
        std::vector<tarn::HttpHeader> headers;
        std::string body;
        S3Client::PartResponse expected;
    };
    // On 503 the ETag is dropped, and Retry-After and the request ID are kept. The long 500 body
    // is kept to 4095 bytes, plus U+FFFD (EF BF BD) where the cut split "é".
    const Case cases[] = {
        {503,
         {{"Retry-After", "7"}, {"x-amz-request-id", "R503"}, {"ETag", "\"ignored\""}},
         "<Error><Code>SlowDown</Code></Error>",
         {503, "R503", "7", std::nullopt, "<Error><Code>SlowDown</Code></Error>"}},
        {500, {}, longBody, {500, std::nullopt, std::nullopt, std::nullopt, std::string(4095, 'e') + "\xEF\xBF\xBD"}},
        // Stored, but without the ETag the completion needs.
        {200, {{"x-amz-request-id", "R200"}}, "", {200, "R200", std::nullopt, std::nullopt, ""}},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&](const RecordedRequest&) { return LoopbackHttpServer::answer(c.status, c.headers, c.body); });
        S3Client client;
        std::vector<std::uint8_t> data = patternBytes(1000);
        const S3Client::PartResponse response =
            client.uploadPart("a.bin", "u", 1, data, tarn::test::loopbackBucket(server), kMultipartCredentials,
                              std::chrono::seconds(30), {});
        EXPECT_EQ(response, c.expected) << c.status;
        // Even a refused part hands its 1000 bytes back to the caller.
        EXPECT_EQ(data.size(), 1000u);
    }
}

TEST(S3ClientMultipart, PartAnswerWithAnEndlessBodyFailsAtOnce) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        // The answer declares 209715200 bytes (200 MiB) but scripts only 1024 of them.
        tarn::test::ScriptedAnswer answer{"HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n" +
                                          std::string(1024, 'x')};
        // With hangAfter at the answer's full length, all scripted bytes go out and nothing
        // follows. Only the declared length can end the wait at once.
        answer.hangAfter = answer.bytes.size();
        return answer;
    });
    S3Client client;
    const std::vector<std::uint8_t> original = patternBytes(1000);
    std::vector<std::uint8_t> data = original;
    EXPECT_THROW(client.uploadPart("a.bin", "u", 1, data, tarn::test::loopbackBucket(server), kMultipartCredentials,
                                   std::chrono::seconds(30), {}),
                 tarn::ResponseTooLargeError);
    EXPECT_TRUE(data == original);
}

TEST(S3ClientMultipart, ServerThatTakesThePartAndNeverAnswersIsAStall) {
    // The server reads the whole part, then stays silent.
    LoopbackHttpServer server([](const RecordedRequest&) { return tarn::test::ScriptedAnswer{"", 0}; });
    S3Client client;
    const std::vector<std::uint8_t> original = patternBytes(64 * 1024);
    std::vector<std::uint8_t> data = original;
    const auto start = std::chrono::steady_clock::now();
    try {
        client.uploadPart("a.bin", "u", 1, data, tarn::test::loopbackBucket(server), kMultipartCredentials,
                          std::chrono::milliseconds(400), {});
        FAIL() << "a silent server was not noticed";
    } catch (const tarn::PartStalledError& error) {
        // The error keeps the limit as 0.4 s, but the message shows it rounded down to 0 s.
        EXPECT_EQ(error.seconds(), 0.4);
        EXPECT_STREQ(error.what(), "No progress for 0 s; connection closed.");
    }
    // Cut on the stall limit, long before the request's own 60-second idle limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(data == original);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(S3ClientMultipart, CompleteSendsThePartsInOrder) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                          "<CompleteMultipartUploadResult><ETag>\"x-3\"</ETag>"
                                          "</CompleteMultipartUploadResult>");
    });
    S3Client client;
    // The parts are given out of order, and one ETag holds '&', '<' and '>'.
    client.completeMultipartUpload("a.bin", "u-1", {{3, "\"c\""}, {1, "\"a\""}, {2, "b&<>"}},
                                   tarn::test::loopbackBucket(server), kMultipartCredentials);
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/media/a.bin?uploadId=u-1");
    ASSERT_NE(request.header("Content-Type"), nullptr);
    EXPECT_EQ(*request.header("Content-Type"), "application/xml");
    // The body lists the parts sorted by number, and the ETags are XML-escaped.
    EXPECT_EQ(request.body,
              "<CompleteMultipartUpload>"
              "<Part><PartNumber>1</PartNumber><ETag>\"a\"</ETag></Part>"
              "<Part><PartNumber>2</PartNumber><ETag>b&amp;&lt;&gt;</ETag></Part>"
              "<Part><PartNumber>3</PartNumber><ETag>\"c\"</ETag></Part>"
              "</CompleteMultipartUpload>");
}

TEST(S3ClientMultipart, CompletionCountsOnlyWithItsResultDocument) {
    // What a 200 carries when the join did not happen, or when what answered was not
    // the server: none of it is an uploaded object.
    const std::string answers[] = {
        "",
        "<?xml version=\"1.0\"?><!DOCTYPE Error><Error><Code>InternalError</Code></Error>",
        "<html><body>Service temporarily unavailable</body></html>",
        "<InitiateMultipartUploadResult><UploadId>u-1</UploadId></InitiateMultipartUploadResult>",
        "<CompleteMultipartUploadResult><ETag>\"x-3\"</ETag>",
    };
    // The answers are: empty, an error document, a proxy's HTML page, the wrong result root, and a
    // result cut short.
    for (const std::string& body : answers) {
        LoopbackHttpServer server([&](const RecordedRequest&) {
            return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, body);
        });
        S3Client client;
        // Errors the policy retries are asked again at once, so the loop does not wait.
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        EXPECT_THROW(client.completeMultipartUpload("a.bin", "u-1", {{1, "\"a\""}}, tarn::test::loopbackBucket(server),
                                                    kMultipartCredentials),
                     S3Error)
            << body;
    }
}

TEST(S3ClientMultipart, CompletionKeptAliveWithWhiteSpaceCountsAsDone) {
    const std::string result =
        "<CompleteMultipartUploadResult><Bucket>media</Bucket><Key>a.bin</Key><ETag>\"x-2\"</ETag>"
        "</CompleteMultipartUploadResult>";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // S3 sends the white space at once with its 200 and the document when the join is
    // done; other servers send the declaration first.
    for (const std::string& body : {"   \n\n" + declaration + "\n" + result, declaration + "\n   \n\n" + result}) {
        LoopbackHttpServer server([&](const RecordedRequest&) {
            return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, body);
        });
        EXPECT_NO_THROW(S3Client().completeMultipartUpload("a.bin", "u-1", {{1, "\"a\""}, {2, "\"b\""}},
                                                           tarn::test::loopbackBucket(server), kMultipartCredentials))
            << body;
    }
    // An error after the white space is the failure it names.
    LoopbackHttpServer failing([&](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                          "  \n\n" + declaration + "<Error><Code>InternalError</Code></Error>");
    });
    try {
        S3Client().completeMultipartUpload("a.bin", "u-1", {{1, "\"a\""}}, tarn::test::loopbackBucket(failing),
                                           kMultipartCredentials);
        FAIL() << "a failed completion was reported as success";
    } catch (const S3Error& error) {
        EXPECT_EQ(error.statusCode(), 200);
        EXPECT_EQ(error.errorCode(), "InternalError");
    }
}

TEST(S3ClientMultipart, CompletionThatFailsAfterTheServerSent200IsAnError) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Error><Code>InternalError</Code>"
                                          "<Message>We encountered an internal error. Please try again.</Message>"
                                          "<RequestId>656c76696e6727732072657175657374</RequestId></Error>");
    });
    S3Client client;
    // Retries happen without pauses, so the four attempts below take no time.
    client.setRetryPolicy(tarn::test::retriesWithoutWaits());
    try {
        client.completeMultipartUpload("a.bin", "u-1", {{1, "\"a\""}}, tarn::test::loopbackBucket(server),
                                       kMultipartCredentials);
        FAIL() << "a failed completion was reported as success";
    } catch (const S3Error& error) {
        EXPECT_EQ(error.kind(), S3Error::Kind::requestFailed);
        EXPECT_EQ(error.statusCode(), 200);
        EXPECT_EQ(error.errorCode(), "InternalError");
        EXPECT_EQ(error.errorMessage(), "We encountered an internal error. Please try again.");
    }
    // A passing failure, asked again as often as the policy allows.
    EXPECT_EQ(server.requests().size(), 4u);
}

// A completion that meets an upload the server no longer knows (an earlier attempt,
// whose answer was lost, may have completed it) throws what the server said and asks
// nothing more: what became of the upload is for MultipartCompletion to find out.
TEST(S3ClientMultipart, ACompletionOfAnUploadTheServerNoLongerKnowsThrowsWhatItSaid) {
    // Every request is answered 404 NoSuchUpload. With retries on, a retry would show up as a
    // second POST.
    LoopbackHttpServer server([&](const RecordedRequest&) {
        return LoopbackHttpServer::answer(404, {{"Content-Type", "application/xml"}},
                                          "<Error><Code>NoSuchUpload</Code><Message>The specified upload does "
                                          "not exist.</Message><UploadId>u-1</UploadId></Error>");
    });
    S3Client client;
    client.setRetryPolicy(tarn::test::retriesWithoutWaits());
    try {
        client.completeMultipartUpload("a.bin", "u-1", {{1, "\"3303e12af474ca11d85ed2966a932992\""}},
                                       tarn::test::loopbackBucket(server), kMultipartCredentials);
        ADD_FAILURE() << "a lost upload passed for completed";
    } catch (const S3Error& error) {
        EXPECT_TRUE(error.isNoSuchUpload());
    }
    std::vector<std::string> lines;
    for (const RecordedRequest& request : server.requests()) lines.push_back(request.method + " " + request.target);
    // Exactly one POST: this answer is neither retried nor followed by a listing.
    EXPECT_THAT(lines, ElementsAre("POST /media/a.bin?uploadId=u-1"));
}

TEST(S3ClientMultipart, AbortDeletesTheUpload) {
    LoopbackHttpServer server([](const RecordedRequest&) { return LoopbackHttpServer::answer(204, {}, ""); });
    S3Client client;
    client.abortMultipartUpload("a b.bin", "u/1", tarn::test::loopbackBucket(server), kMultipartCredentials);
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "DELETE");
    // The key's space becomes %20 in the path, and '/' in the upload ID becomes %2F in the query.
    EXPECT_EQ(request.target, "/media/a%20b.bin?uploadId=u%2F1");
    EXPECT_TRUE(request.body.empty());
}

// A key with a space comes back from a listing as the server knows it, so that its
// abort drops it; so does one that XML cannot carry as it is.
TEST(S3ClientMultipart, UnfinishedUploadsListedByAServerThatEncodesKeysUnsaidAreAbortedByTheirKeys) {
    using Upload = tarn::test::RgwUploadsStandIn::Upload;
    // The second key starts with byte 0x01, so it lists before "unfinished big.iso". That is why
    // the indexes below are crossed.
    const std::vector<Upload> uploads{{"unfinished big.iso", "u1"}, {std::string("\x01control.bin"), "u2"}};
    tarn::test::RgwUploadsStandIn server(uploads);
    S3Client client;
    const tarn::BucketConfig bucket = tarn::test::loopbackBucket(server.server());
    const tarn::MultipartUploadListing listing =
        client.listMultipartUploads(bucket, kMultipartCredentials, std::nullopt, std::nullopt);
    ASSERT_EQ(listing.uploads.size(), 2u);
    EXPECT_EQ(listing.uploads[0].key, uploads[1].key);
    EXPECT_EQ(listing.uploads[1].key, uploads[0].key);
    for (const tarn::MultipartUpload& upload : listing.uploads) {
        client.abortMultipartUpload(upload.key, upload.uploadId, bucket, kMultipartCredentials);
    }
    EXPECT_TRUE(server.uploads().empty());
}

// An abort answered "no such upload" is done only once the listing no longer holds
// the upload, on whichever page it would be.
TEST(S3ClientMultipart, AnAbortAnsweredNoSuchUploadIsDoneOnlyWhenTheUploadIsNoLongerListed) {
    // The page size is 1, so each listing page holds a single upload. Two uploads share the key
    // "b.bin".
    tarn::test::RgwUploadsStandIn server({{"a.bin", "u1"}, {"b.bin", "u2"}, {"b.bin", "u3"}, {"c.bin", "u4"}}, 1);
    server.refuseAborts();
    S3Client client;
    const tarn::BucketConfig bucket = tarn::test::loopbackBucket(server.server());
    try {
        // The key is written with "%20" on purpose, and the error still names it exactly as given.
        client.abortMultipartUpload("b%20.bin", "u3", bucket, kMultipartCredentials);
        ADD_FAILURE() << "an abort that did nothing passed for done";
    } catch (const tarn::UploadStillListedError& error) {
        EXPECT_EQ(error.key(), "b%20.bin");
        EXPECT_EQ(error.uploadId(), "u3");
    }
    // All four uploads remain, because refused aborts drop nothing.
    EXPECT_EQ(server.uploads().size(), 4u);
    try {
        client.abortMultipartUpload("gone.bin", "u9", bucket, kMultipartCredentials);
        ADD_FAILURE() << "an upload the server does not know was aborted";
    } catch (const S3Error& error) {
        EXPECT_TRUE(error.isNoSuchUpload());
    }
    // Each listing went through every page, one upload a page.
    const std::vector<RecordedRequest> requests = server.server().requests();
    // 3 + 4 GETs: pages up to the one holding "b.bin" u3 (a.bin u1, b.bin u2, b.bin u3) for the
    // first abort, then all four pages for "gone.bin", which no page holds.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const RecordedRequest& request) { return request.method == "GET"; }),
              3 + 4);
}

// A server whose listing of unfinished uploads pages without end, each page naming a
// place further on: an abort answered "no such upload" looks through it within its
// bound of pages, or of time, and then tells that the upload's state is unknown.
TEST(S3ClientMultipart, AnAbortLooksThroughAnEndlessListingOnlyWithinItsBounds) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        S3Client::UploadSearchBounds bounds;
        std::optional<int> pages;  // asked for, when the bound of pages ends the look
    };
    // The first case allows 7 pages under a generous time limit, so the page bound ends the
    // search. The second allows effectively unlimited pages, so the 200 ms limit ends it.
    const Case cases[] = {{"pages", {7, 10min}, 7}, {"time", {1'000'000'000, 200ms}, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Atomic because the handler counts pages while the test reads the count.
        std::atomic<int> pages = 0;
        LoopbackHttpServer server([&](const RecordedRequest& request) {
            const std::vector<tarn::HttpHeader> xml{{"Content-Type", "application/xml"}};
            if (request.method == "DELETE") {
                return LoopbackHttpServer::answer(404, xml, "<Error><Code>NoSuchUpload</Code></Error>");
            }
            char key[32];
            // Zero-padded to nine digits ("k000000001", "k000000002", ...), so each page's next
            // marker lies further on in key order.
            std::snprintf(key, sizeof key, "k%09d", ++pages);
            const std::string id = std::string("u") + key;
            return LoopbackHttpServer::answer(
                200, xml,
                std::string("<ListMultipartUploadsResult><IsTruncated>true</IsTruncated><NextKeyMarker>") + key +
                    "</NextKeyMarker><NextUploadIdMarker>" + id + "</NextUploadIdMarker><Upload><Key>" + key +
                    "</Key><UploadId>" + id + "</UploadId></Upload></ListMultipartUploadsResult>");
        });
        // Recording is off because an endless listing would otherwise pile up recorded requests.
        server.setRecording(false);
        S3Client client;
        client.setUploadSearchBounds(c.bounds);
        try {
            client.abortMultipartUpload("a.bin", "u-a", tarn::test::loopbackBucket(server), kMultipartCredentials);
            ADD_FAILURE() << "an abort that could not be checked passed for done";
        } catch (const tarn::UploadStateUnknownError& error) {
            EXPECT_EQ(error.key(), "a.bin");
            EXPECT_EQ(error.uploadId(), "u-a");
        }
        // Only the page bound gives an exact count. With the time bound, the count depends on
        // speed.
        if (c.pages) {
            EXPECT_EQ(pages, *c.pages);
        }
    }
}

// Asked about an upload by its ID, Ceph RGW answers a parts listing 404 NoSuchKey
// where AWS says NoSuchUpload; a key or a bucket missing otherwise is another failure.
TEST(S3ClientMultipart, AnUploadThatAPartsListingDoesNotFindIsGone) {
    struct Case {
        const char* name;
        int status;
        std::string code;
        std::optional<bool> exists;  // none: the question fails
    };
    // Both servers' 404 answers mean the upload is gone. A missing bucket, a refusal, or NoSuchKey
    // with a status other than 404 must make the question fail instead.
    const Case cases[] = {
        {"listed", 200, "", true},
        {"AWS's answer", 404, "NoSuchUpload", false},
        {"Ceph RGW's answer", 404, "NoSuchKey", false},
        {"no bucket", 404, "NoSuchBucket", std::nullopt},
        {"refused", 403, "AccessDenied", std::nullopt},
        {"no key, but not 404", 400, "NoSuchKey", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const RecordedRequest&) {
            if (c.status == 200) {
                return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                                  "<ListPartsResult><UploadId>u1</UploadId></ListPartsResult>");
            }
            return LoopbackHttpServer::answer(c.status, {{"Content-Type", "application/xml"}},
                                              "<Error><Code>" + c.code + "</Code><Message>m</Message></Error>");
        });
        S3Client client;
        // Failing cases may be retried, and here they are retried without pauses.
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        const auto ask = [&] {
            return client.multipartUploadExists("a.bin", "u1", tarn::test::loopbackBucket(server),
                                                kMultipartCredentials);
        };
        // An empty exists field means the call must throw rather than return false.
        if (c.exists) {
            EXPECT_EQ(ask(), *c.exists);
        } else {
            EXPECT_THROW(ask(), S3Error);
        }
    }
}

