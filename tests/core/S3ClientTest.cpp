/*
 * Tests of S3Client's logging, error bodies, listing and paging checks, checks on how a server
 * addresses buckets, stopping, and logger changes under load, each against a LoopbackHttpServer
 * that scripts answers from the request it gets. Helpers in the anonymous namespace build bucket
 * configs and listing XML, capture log lines through setLogger, and decode request targets into
 * query maps so that tests can assert what was sent. PathStyleServer wraps a loopback server that
 * takes the bucket from the path until fix() is called, and answerListingsWith overrides its root
 * GET answer for the addressing-check cases.
 */
#include "LoopbackHttpServer.h"
#include "RetryPolicies.h"
#include "TestFiles.h"

#include "core/storage/AddressingUnsettledError.h"
#include "core/storage/CancelledError.h"
#include "core/storage/FaultyListingError.h"
#include "core/storage/ListingOutsidePrefixError.h"
#include "core/storage/ListingPagingError.h"
#include "core/storage/LocalFile.h"
#include "core/storage/PathStyleServerError.h"
#include "core/storage/PathStyleServers.h"
#include "core/storage/ResponseTooLargeError.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"
#include "core/storage/S3RequestBuilder.h"
#include "core/storage/S3Signer.h"
#include "core/storage/TransportError.h"
#include "core/storage/XmlParseError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

using tarn::HttpHeader;
using tarn::S3Client;
using tarn::S3Error;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using tarn::test::ScriptedAnswer;
using testing::ElementsAre;
using testing::MatchesRegex;
using testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// The log lines a client wrote, in order.
class CapturedLog {
public:
    // Replaces the client's logger with one that appends to this object. Lines are guarded by the
    // mutex because the logger may run while lines() reads them.
    explicit CapturedLog(S3Client& client) {
        client.setLogger([this](std::string_view line) {
            const std::lock_guard lock(m_mutex);
            m_lines.emplace_back(line);
        });
    }
    // Returns a copy taken under the lock, so callers can iterate without holding it.
    std::vector<std::string> lines() const {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    // Mutable so that the const lines() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Bucket "media" in us-east-1 at the server's endpoint. The result of parse is dereferenced, so
// the endpoint text must parse.
tarn::BucketConfig bucketAt(const LoopbackHttpServer& server) {
    tarn::BucketConfig bucket;
    bucket.bucketName = "media";
    bucket.endpoint = *tarn::Url::parse(server.endpoint());
    bucket.region = "us-east-1";
    return bucket;
}

// Fixed credentials; the tests check where the resulting signature appears, not its value.
const tarn::S3Credentials credentials{"AKIDEXAMPLE", "secret"};

// The key "`stem`NNNNNN": keys of growing numbers in the order servers list them.
std::string orderedKey(const std::string& stem, int number) {
    // Zero-pads to six digits: orderedKey("p", 42) gives "p000042". The min keeps the pad count
    // from going negative for numbers with more than six digits, which then stop sorting in
    // numeric order.
    std::string digits = std::to_string(number);
    return stem + std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits;
}

// Keys ending in "/" become CommonPrefixes and the others Contents of size 1. A token, even an
// empty one, makes the page truncated with that NextContinuationToken; no token gives IsTruncated
// false.
std::string listPageXml(const std::vector<std::string>& keys, const std::optional<std::string>& nextToken) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>media</Name>";
    for (const std::string& key : keys) {
        if (key.ends_with("/")) {
            xml += "<CommonPrefixes><Prefix>" + key + "</Prefix></CommonPrefixes>";
        } else {
            xml += "<Contents><Key>" + key + "</Key><Size>1</Size></Contents>";
        }
    }
    xml += nextToken ? "<IsTruncated>true</IsTruncated><NextContinuationToken>" + *nextToken +
                           "</NextContinuationToken>"
                     : "<IsTruncated>false</IsTruncated>";
    return xml + "</ListBucketResult>";
}

// "METHOD target" for each recorded request, in arrival order.
std::vector<std::string> requestLines(const LoopbackHttpServer& server) {
    std::vector<std::string> lines;
    for (const RecordedRequest& request : server.requests()) lines.push_back(request.method + " " + request.target);
    return lines;
}

// Decodes the query with the signer's own decoder, so values are compared after percent-decoding.
// A name with no value maps to nullopt, a later duplicate overwrites an earlier one, and a target
// without '?' gives an empty map.
std::map<std::string, std::optional<std::string>> queryOf(const std::string& target) {
    std::map<std::string, std::optional<std::string>> items;
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return items;
    for (const tarn::QueryItem& item : tarn::S3Signer::decodeQuery(target.substr(question + 1))) {
        items[item.name] = item.value;
    }
    return items;
}

// "Name: value" texts sorted and joined as the log writes them.
std::string joinedSorted(std::vector<std::string> texts) {
    // Takes the vector by value, so sorting does not touch the caller's copy.
    std::sort(texts.begin(), texts.end());
    std::string joined;
    // "; " goes between items only; one item is returned alone.
    for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
    return joined;
}

}  // namespace

// A successful listing logs three lines: the request URL, the answer line with its byte count and
// sorted headers, and the body, which is textual here.
TEST(S3Client, SuccessfulListingLogsRequestAnswerAndTextualBody) {
    const std::string xml = listPageXml({"photos/a.jpg", "photos/b/"}, std::nullopt);
    LoopbackHttpServer server([&](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"x-amz-request-id", "R1"}, {"Content-Type", "application/xml"}}, xml);
    });
    S3Client client;
    CapturedLog log(client);
    // "photos/b/" ends in a slash, so it comes back as a prefix and not an object.
    const tarn::S3Listing page = client.listPage(bucketAt(server), credentials, "photos/", "/", std::nullopt);
    ASSERT_EQ(page.objects.size(), 1u);
    EXPECT_EQ(page.objects[0].key, "photos/a.jpg");
    EXPECT_EQ(page.prefixes, std::vector<tarn::ObjectPrefix>{{"photos/b/"}});

    // listURL builds the same URL the client logs, so the first line must match it exactly.
    const std::string url = tarn::S3RequestBuilder::listURL(bucketAt(server), "photos/", "/", std::nullopt);
    const std::string size = std::to_string(xml.size());
    // The elapsed milliseconds vary, so only they are matched by the regex.
    EXPECT_THAT(log.lines(),
                ElementsAre("→ GET " + url,
                            MatchesRegex("← 200 \\[[0-9]+ms\\] " + size + " bytes \\| Content-Length: " + size +
                                         "; Content-Type: application/xml; x-amz-request-id: R1"),
                            "  body: " + xml));
    // The query carries exactly the listing's items, the empty ones included.
    EXPECT_EQ(queryOf(server.requests()[0].target),
              (std::map<std::string, std::optional<std::string>>{
                  {"list-type", "2"}, {"prefix", "photos/"}, {"delimiter", "/"}, {"encoding-type", "url"}}));
}

TEST(S3Client, RefusedRequestLogsStatusMaskedHeadersAndBody) {
    struct Case {
        int status;
        std::string body;
        std::string loggedBody;
        std::string errorBody;
    };
    // 4095 'a' followed by the two bytes of é, padded with 'z' to 10000 bytes. The log's cut at
    // 4096 would split é, so the log shows 4095 'a', a replacement character and a note naming
    // 10000 bytes, while the error keeps all 10000.
    std::string longText(4095, 'a');
    longText += "é";  // the two bytes of this letter straddle the cut at 4096
    longText += std::string(10000 - longText.size(), 'z');
    // The length is given explicitly because the literal holds a NUL byte, at which a plain
    // C-string constructor would stop.
    const std::string binary("\xff\xfe\x00\x01garbage", 10);
    const std::string xml = "<?xml version=\"1.0\"?><Error><Code>NoSuchBucket</Code><Message>gone</Message></Error>";
    const Case cases[] = {
        {404, xml, xml, xml},
        {403, binary, "(binary 10 bytes)", "(binary 10 bytes)"},
        {500, longText, std::string(4095, 'a') + "\xEF\xBF\xBD…（已截断，共 10000 bytes）", longText},
        {304, "", "", ""},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&](const RecordedRequest&) {
            return LoopbackHttpServer::answer(c.status, {{"Content-Type", "text/plain"}}, c.body);
        });
        S3Client client;
        // One attempt only, so the 500 is not retried and the log holds one exchange.
        client.setRetryPolicy(tarn::test::singleAttempt());
        CapturedLog log(client);
        try {
            client.listObjects(bucketAt(server), credentials, "");
            FAIL() << "status " << c.status << " accepted";
        } catch (const S3Error& error) {
            EXPECT_EQ(error.statusCode(), c.status);
            // EXPECT_TRUE on == keeps the 10000-byte body out of the failure message.
            EXPECT_TRUE(error.body() == c.errorBody) << c.status;
        }

        // The request headers exactly as sent, the signature cut to 48 characters.
        std::vector<std::string> sent;
        const std::vector<RecordedRequest> requests = server.requests();
        // Rebuilds the expected header line from what the server received. Only Authorization is
        // cut, to 48 characters plus "…".
        for (const HttpHeader& header : requests[0].headers) {
            const bool secret = header.name == "Authorization";
            // ASSERT stops the case if the Authorization value is too short for the cut to show.
            ASSERT_TRUE(!secret || header.value.size() > 48);
            sent.push_back(header.name + ": " + (secret ? header.value.substr(0, 48) + "…" : header.value));
        }
        const std::string length = std::to_string(c.body.size());
        // A refused answer's line has no "N bytes |" part, unlike the success in the first test,
        // and is followed by the sent headers and then the body.
        EXPECT_THAT(log.lines(), ElementsAre(testing::StartsWith("→ GET "),
                                             MatchesRegex("← " + std::to_string(c.status) +
                                                          " \\[[0-9]+ms\\] Content-Length: " + length +
                                                          "; Content-Type: text/plain"),
                                             "  request headers: " + joinedSorted(sent), "  body: " + c.loggedBody))
            << c.status;
    }
}

// The error keeps at most 64 KiB. A body of exactly 64 KiB is kept whole with no note. A longer
// one is cut and the note is added. A cut that would split é falls before it, at 65535 bytes, with
// no replacement character. Binary bytes are described as the 65536 kept, plus the note.
TEST(S3Client, RefusedRequestKeepsAtMost64KiBOfItsBody) {
    constexpr std::size_t kKept = 64 * 1024;
    const std::string note = "… (cut: only the first 64 KB of the answer were kept)";
    std::string straddling(kKept - 1, 'a');
    straddling += "é";  // its two bytes straddle the cut
    straddling += std::string(1000, 'z');
    struct Case {
        std::string body;
        std::string kept;
    };
    const Case cases[] = {
        {std::string(kKept, 'h'), std::string(kKept, 'h')},
        {std::string(3 * kKept, 'h'), std::string(kKept, 'h') + note},
        {straddling, std::string(kKept - 1, 'a') + note},
        {std::string(2 * kKept, '\xff'), "(binary 65536 bytes)" + note},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&](const RecordedRequest&) {
            return LoopbackHttpServer::answer(502, {{"Content-Type", "text/html"}}, c.body);
        });
        S3Client client;
        client.setRetryPolicy(tarn::test::singleAttempt());
        try {
            client.listPage(bucketAt(server), credentials, "", "/", std::nullopt);
            ADD_FAILURE() << "502 accepted";
        } catch (const S3Error& error) {
            // EXPECT_TRUE on == keeps up to 192 KiB of body out of the failure message.
            EXPECT_TRUE(error.body() == c.kept) << c.body.size() << " bytes kept as " << error.body().size();
            // The description carries the body, and so the note.
            EXPECT_TRUE(std::string(error.what()).ends_with(c.kept.substr(c.kept.size() - 20)));
        }
    }
    // The same holds for an error document a success status carries.
    const std::string document = "<Error><Code>InternalError</Code><Message>" + std::string(kKept, 'm');
    // The document's opening text plus 64 KiB of 'm' exceeds the limit, so the same cut and note
    // apply to an error document sent with 200.
    EXPECT_EQ(S3Error::fromErrorDocument(200, document)->body(), document.substr(0, kKept) + note);
}

TEST(S3Client, ListingAnswerOverTheDocumentLimitFailsBeforeItArrives) {
    // 200 MiB announced, a little sent, then silence: reading on would wait a minute
    // for the idle limit and then hold the whole page in memory.
    LoopbackHttpServer server([](const RecordedRequest&) {
        // 209715200 bytes is 200 MiB, over the 64 MB limit, so the size in the header alone is
        // enough to refuse the answer.
        ScriptedAnswer answer{"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: 209715200\r\n\r\n"
                              "<ListBucketResult><Contents><Key>a</Key></Contents>"};
        // The server stalls once everything scripted is sent, so only a decision made from the
        // header can finish within 30 s.
        answer.hangAfter = answer.bytes.size();
        return answer;
    });
    S3Client client;
    CapturedLog log(client);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.listObjects(bucketAt(server), credentials, ""), tarn::ResponseTooLargeError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The final log line reports the refusal with its elapsed time.
    EXPECT_THAT(log.lines().back(),
                MatchesRegex("✗ \\[[0-9]+ms\\] The storage answer is larger than 64 MB; it was not read further\\."));
}

TEST(S3Client, LogMasksTheSignatureAServerEchoes) {
    // The signature the server echoes in SignatureProvided. Its first 8 characters must appear in
    // no log line.
    const std::string signature(64, 'f');
    const std::string stringToSign =
        "AWS4-HMAC-SHA256\n20240501T000000Z\n20240501/us-east-1/s3/aws4_request\n" + std::string(64, 'c');
    const std::string canonical = "GET\n/media\nlist-type=2\nhost:127.0.0.1\n\nhost\nUNSIGNED-PAYLOAD";
    const std::string refusal =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>SignatureDoesNotMatch</Code>"
        "<Message>The request signature we calculated does not match the signature you provided.</Message>"
        "<AWSAccessKeyId>AKIDEXAMPLE</AWSAccessKeyId><StringToSign>" + stringToSign + "</StringToSign>"
        "<SignatureProvided>" + signature + "</SignatureProvided>"
        "<StringToSignBytes>41 57 53 34 2d 48 4d 41 43 2d 53 48 41 32 35 36 0a 32 30 32 34</StringToSignBytes>"
        "<CanonicalRequest>" + canonical + "</CanonicalRequest></Error>";
    // In the expected log, StringToSign is kept to its first 48 characters, SignatureProvided is
    // emptied to "…", StringToSignBytes is kept to its first 48 characters, and CanonicalRequest
    // is left as sent.
    const std::string masked =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>SignatureDoesNotMatch</Code>"
        "<Message>The request signature we calculated does not match the signature you provided.</Message>"
        "<AWSAccessKeyId>AKIDEXAMPLE</AWSAccessKeyId><StringToSign>" + stringToSign.substr(0, 48) + "…</StringToSign>"
        "<SignatureProvided>…</SignatureProvided>"
        "<StringToSignBytes>41 57 53 34 2d 48 4d 41 43 2d 53 48 41 32 35 36 …</StringToSignBytes>"
        "<CanonicalRequest>" + canonical + "</CanonicalRequest></Error>";
    // The same answer padded so that the log's cut at 4096 bytes falls inside the signature.
    const std::string padding(4096 - refusal.find(signature) - 10, ' ');
    // The same refusal with the padding in front, so the signature sits across the cut.
    const std::string padded = padding + refusal;

    struct Case {
        std::string body;
        std::string logged;
    };
    const Case cases[] = {
        {refusal, masked},
        {padded, padding + masked.substr(0, masked.find("<SignatureProvided>") + 19) + "……（已截断，共 " +
                      std::to_string(padded.size()) + " bytes）"},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&](const RecordedRequest&) {
            return LoopbackHttpServer::answer(403, {{"Content-Type", "application/xml"}}, c.body);
        });
        S3Client client;
        CapturedLog log(client);
        try {
            client.listPage(bucketAt(server), credentials, "", "/", std::nullopt);
            ADD_FAILURE() << "403 accepted";
        } catch (const S3Error& error) {
            // The error itself is not logged; it keeps what the server said.
            EXPECT_EQ(error.body(), c.body);
            EXPECT_EQ(error.errorCode(), "SignatureDoesNotMatch");
        }
        EXPECT_EQ(log.lines().back(), "  body: " + c.logged);
        // No log line may hold any part of the signature, including the request and header lines.
        for (const std::string& line : log.lines()) EXPECT_EQ(line.find(signature.substr(0, 8)), std::string::npos);
    }
}

TEST(S3Client, BucketListLogsASummaryInsteadOfTheBody) {
    // 20 buckets are all named in the summary; at 21 the list stops after 20 and ends " …]".
    for (const int count : {20, 21}) {
        std::string xml = "<ListAllMyBucketsResult><Buckets>";
        std::string summary = "listBuckets(127.0.0.1) → " + std::to_string(count) + " 个桶 [";
        for (int i = 0; i < count; ++i) {
            const std::string name = "b" + std::to_string(100 + i);
            // The first bucket carries the maker's totals; the others have none.
            xml += "<Bucket><Name>" + name + "</Name>" +
                   (i == 0 ? "<StandardBytes>60</StandardBytes><ArchiveBytes>40</ArchiveBytes><Files>2</Files>" : "") +
                   "</Bucket>";
            // The first bucket's 60 standard and 40 archive bytes make "100B", with its 2 files;
            // the others show "0B/0f".
            if (i < 20) summary += (i > 0 ? ", " : "") + name + (i == 0 ? "(100B/2f)" : "(0B/0f)");
        }
        xml += "</Buckets></ListAllMyBucketsResult>";
        summary += count > 20 ? " …]" : "]";

        LoopbackHttpServer server([&](const RecordedRequest&) {
            return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, xml);
        });
        S3Client client;
        CapturedLog log(client);
        // listBuckets takes an endpoint and a region rather than a bucket config.
        const auto buckets = client.listBuckets(*tarn::Url::parse(server.endpoint()), "us-east-1", credentials);
        ASSERT_EQ(buckets.size(), static_cast<std::size_t>(count));
        // The sizes are summed in the returned info as in the summary: 100 bytes and 2 files.
        EXPECT_EQ(buckets[0], (tarn::S3BucketInfo{"b100", 100, 2}));
        EXPECT_EQ(buckets[1], (tarn::S3BucketInfo{"b101", 0, 0}));
        EXPECT_THAT(log.lines(), ElementsAre("→ GET " + server.endpoint(),
                                             MatchesRegex("← 200 \\[[0-9]+ms\\] [0-9]+ bytes \\| .*"), summary));
        // The bucket list is asked at the endpoint's root.
        EXPECT_EQ(server.requests()[0].target, "/");
    }
}

TEST(S3Client, UnusableAnswersAndMissingServersFail) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"Content-Type", "text/html"}}, "<html><body>portal");
    });
    S3Client client;
    CapturedLog log(client);
    // An HTML page with status 200 is not taken as a bucket list: it is refused as
    // unexpectedResponse.
    try {
        client.listBuckets(*tarn::Url::parse(server.endpoint()), "us-east-1", credentials);
        ADD_FAILURE() << "a portal's page taken for a bucket list";
    } catch (const S3Error& error) {
        EXPECT_EQ(error.kind(), S3Error::Kind::unexpectedResponse);
    }
    // The request and the answer, but no body (never for bucket lists) and no summary.
    EXPECT_EQ(log.lines().size(), 2u);

    tarn::BucketConfig gone = bucketAt(server);
    // Port 1 on loopback is used as an address where nothing answers, so the connection fails.
    gone.endpoint = *tarn::Url::parse("http://127.0.0.1:1");
    EXPECT_THROW(client.listPage(gone, credentials, "", "/", std::nullopt), tarn::TransportError);
    EXPECT_THAT(log.lines().back(), MatchesRegex("✗ \\[[0-9]+ms\\] Couldn't connect to server.*"));

    // Endpoints that name no host, or no server this client speaks to: nothing is sent.
    const std::size_t linesBefore = log.lines().size();
    // No scheme and host, or a scheme other than http: refused as invalidURL before anything is
    // logged or sent.
    for (const std::string endpoint : {"storage.example.com", "ftp://127.0.0.1:1/", "file:///tmp/buckets"}) {
        try {
            client.listBuckets(*tarn::Url::parse(endpoint), "us-east-1", credentials);
            ADD_FAILURE() << endpoint;
        } catch (const S3Error& error) {
            EXPECT_EQ(error.kind(), S3Error::Kind::invalidURL) << endpoint;
            EXPECT_STREQ(error.what(), "Invalid endpoint URL.");
        }
    }
    // Unchanged since linesBefore: no log line for any of the three.
    EXPECT_EQ(log.lines().size(), linesBefore);
}

TEST(S3Client, BucketListKeepsAUrlsUserAndPasswordOutOfRequestAndLog) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                          "<ListAllMyBucketsResult><Buckets/></ListAllMyBucketsResult>");
    });
    S3Client client;
    CapturedLog log(client);
    const std::string endpoint = server.endpoint();
    const std::string withUser = "http://alice:pa55word@" + endpoint.substr(7) + "/base?x=1#part";
    EXPECT_TRUE(client.listBuckets(*tarn::Url::parse(withUser), "us-east-1", credentials).empty());
    // The path and query stay; the user, password and fragment go nowhere.
    EXPECT_EQ(log.lines().front(), "→ GET " + endpoint + "/base?x=1");
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("alice"), std::string::npos) << line;
        EXPECT_EQ(line.find("pa55word"), std::string::npos) << line;
    }
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/base?x=1");
    for (const HttpHeader& header : server.requests()[0].headers) {
        // The user and password do not turn into a Basic Authorization header either.
        EXPECT_EQ(header.value.find("Basic"), std::string::npos) << header.name;
    }
}

// Paging follows NextContinuationToken, and stops with ListingPagingError whenever a truncated
// page gives no usable way on.
TEST(S3Client, ListingsFollowContinuationTokensToTheEnd) {
    // Tokens with characters that must survive the query encoding.
    LoopbackHttpServer server([](const RecordedRequest& request) {
        const auto query = queryOf(request.target);
        // at() on the optional value, so a token present without a value also counts as absent.
        const auto token = query.contains("continuation-token") ? query.at("continuation-token") : std::nullopt;
        std::string page;
        if (query.at("prefix") == "loop/") {
            // The first request gets "t-a" and every later one gets "t-b", so the token repeats
            // from the third request on.
            page = listPageXml({"loop/a"}, token ? "t-b" : "t-a");  // t-a, t-b, t-b, ...
        } else if (query.at("prefix") == "stub/") {
            page = listPageXml({"stub/a"}, std::nullopt);
            // Replaces the 5 characters of "false" with "true": truncated, but without a token.
            page.replace(page.find("false"), 5, "true");  // truncated, yet no token to go on with
        } else if (query.at("prefix") == "marker/") {
            page = listPageXml({"marker/a"}, std::nullopt);  // only the marker of the first listing version
            // 32 is the length of "<IsTruncated>false</IsTruncated>".
            page.replace(page.find("<IsTruncated>false</IsTruncated>"), 32,
                         "<IsTruncated>true</IsTruncated><NextMarker>marker/a</NextMarker>");
        } else if (query.at("prefix") == "flat-marker/") {
            // The first listing version without a delimiter: a marker, but no next one.
            page = listPageXml({"flat-marker/a"}, std::nullopt);
            page.replace(page.find("<IsTruncated>false</IsTruncated>"), 32,
                         "<Marker></Marker><IsTruncated>true</IsTruncated>");
        } else if (query.at("prefix") == "empty/") {
            // An empty token: truncated, but with nothing to go on with.
            page = listPageXml({"empty/a"}, "");
        } else if (query.at("prefix") == "fresh/") {
            // The token ignored, and a new one made up each time.
            static std::atomic<int> made = 0;
            page = listPageXml({"fresh/a", "fresh/b/"}, "f" + std::to_string(++made));
        } else if (!token) {
            // A space, plus, slash and equals sign, each of which the query encoding must carry
            // back unchanged.
            page = listPageXml({"k/1", "k/2", "k/d1/"}, "t 1+/=");
        } else if (*token == "t 1+/=") {
            page = listPageXml({"k/3", "k/d2/"}, "t2");
        } else {
            page = listPageXml({"k/4"}, std::nullopt);
        }
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, page);
    });
    S3Client client;
    const tarn::BucketConfig bucket = bucketAt(server);

    std::vector<std::string> keys;
    // listObjects follows both tokens: three requests, with no delimiter (checked below).
    for (const tarn::ObjectItem& item : client.listObjects(bucket, credentials, "k/")) keys.push_back(item.key);
    EXPECT_THAT(keys, ElementsAre("k/1", "k/2", "k/3", "k/4"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(queryOf(requests[0].target).contains("continuation-token"));
    EXPECT_FALSE(queryOf(requests[0].target).contains("delimiter"));
    EXPECT_EQ(queryOf(requests[1].target).at("continuation-token"), "t 1+/=");
    EXPECT_EQ(queryOf(requests[2].target).at("continuation-token"), "t2");

    // list gathers objects and prefixes across all pages, and returns a result that is neither
    // truncated nor carrying a token.
    const tarn::S3Listing all = client.list(bucket, credentials, "k/", "/");
    EXPECT_EQ(all.objects.size(), 4u);
    EXPECT_EQ(all.prefixes, (std::vector<tarn::ObjectPrefix>{{"k/d1/"}, {"k/d2/"}}));
    EXPECT_FALSE(all.isTruncated);
    EXPECT_FALSE(all.nextContinuationToken);
    // Request 3 is the first page asked by list, which does send the delimiter.
    EXPECT_EQ(queryOf(server.requests()[3].target).at("delimiter"), "/");

    // A truncated page that gives no way on would leave the rest of the folder out of
    // a delete, move or total: the listing ends there, as one that cannot be paged,
    // not as complete. So does one whose server ignores the token: the page it sends
    // again, or a token it gave before, shows it on the second request.
    using Reason = tarn::ListingPagingError::Reason;
    const std::pair<std::string, Reason> unpageable[] = {
        {"stub/", Reason::noContinuationToken},
        {"marker/", Reason::olderListingVersion},
        {"flat-marker/", Reason::olderListingVersion},
        {"empty/", Reason::noContinuationToken},
        {"loop/", Reason::pageRepeated},
        {"fresh/", Reason::pageRepeated},
    };
    // Each case runs through both listObjects and list.
    for (const auto& [prefix, reason] : unpageable) {
        for (const bool flat : {true, false}) {
            const std::size_t before = server.requests().size();
            try {
                if (flat) {
                    client.listObjects(bucket, credentials, prefix);
                } else {
                    client.list(bucket, credentials, prefix, "/");
                }
                ADD_FAILURE() << prefix << " taken as complete";
            } catch (const tarn::ListingPagingError& error) {
                EXPECT_EQ(error.reason(), reason) << prefix;
            }
            // A repeat is seen only on the second page, so pageRepeated costs two requests; the
            // other reasons end after the first.
            const std::size_t pagesAsked = reason == Reason::pageRepeated ? 2 : 1;
            EXPECT_EQ(server.requests().size(), before + pagesAsked) << prefix;
        }
    }
}

// Any key or prefix outside the asked prefix fails the call with ListingOutsidePrefixError, naming
// the first outsider.
TEST(S3Client, AListingThatIgnoresItsPrefixIsRefusedWhateverTheCall) {
    // A server (a gateway, a proxy, a back end that ignores letter case) that answers
    // every listing with the whole bucket, on the second page for "late/".
    LoopbackHttpServer server([](const RecordedRequest& request) {
        const auto query = queryOf(request.target);
        const bool later = query.contains("continuation-token");
        std::string page;
        // For "late/" only the first page is sound; its continuation goes to the whole-bucket
        // branch at the end.
        if (query.at("prefix") == "late/" && !later) {
            page = listPageXml({"late/a"}, "t2");
        } else if (query.at("prefix") == "Tmp/") {
            // Differs from the prefix only in letter case, so prefix matching must be exact.
            page = listPageXml({"Tmp/a", "tmp/b"}, std::nullopt);
        } else if (query.at("prefix") == "dirs/") {
            // A common prefix counts as a key: "other/" is outside "dirs/".
            page = listPageXml({"dirs/a", "other/"}, std::nullopt);
        } else {
            page = listPageXml({"tmp/x", "important/contract.txt"}, std::nullopt);
        }
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, page);
    });
    S3Client client;
    const tarn::BucketConfig bucket = bucketAt(server);

    struct Case {
        std::string prefix;
        std::string outside;
    };
    for (const Case& c : {Case{"tmp/", "important/contract.txt"}, Case{"late/", "tmp/x"}, Case{"Tmp/", "tmp/b"},
                          Case{"dirs/", "other/"}}) {
        const std::vector<std::function<void()>> calls{
            [&] { client.listObjects(bucket, credentials, c.prefix); },
            [&] { client.list(bucket, credentials, c.prefix, "/"); },
            [&] {
                // The first page of "late/" is sound; its second is fetched as a page too.
                std::optional<std::string> token;
                // Asks the bad second page of "late/" directly.
                if (c.prefix == "late/") token = "t2";
                client.listPage(bucket, credentials, c.prefix, "/", token);
            },
        };
        for (const std::function<void()>& call : calls) {
            try {
                call();
                ADD_FAILURE() << c.prefix << ": the answer was taken";
            } catch (const tarn::ListingOutsidePrefixError& error) {
                EXPECT_EQ(error.prefix(), c.prefix);
                EXPECT_EQ(error.key(), c.outside);
            }
        }
    }
    // At the bucket's root every key is inside.
    EXPECT_EQ(client.listObjects(bucket, credentials, "").size(), 2u);
}

TEST(S3Client, AFolderThatIsNotBelowTheFolderListedIsRefusedWhateverTheCall) {
    // Asked for "f/", the server names "f/" itself as a sub-folder (or, at the root,
    // an empty one, or one longer than any key): a folder move or download that went
    // into it would list the same folder again, for ever.
    const std::string tooLong = "deep/" + std::string(1020, 'd') + "/";
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        const auto query = queryOf(request.target);
        const std::string prefix = query.at("prefix").value_or("");
        const std::string folder = prefix == "deep/" ? tooLong : prefix;
        // Each page holds a proper key and sub-folder, plus `folder`. For "f/" and "" that is the
        // prefix itself; for "deep/" it is the overlong name.
        const std::string page = "<ListBucketResult><Contents><Key>" + prefix + "a.txt</Key><Size>1</Size></Contents>"
                                 "<CommonPrefixes><Prefix>" + prefix + "sub/</Prefix></CommonPrefixes>"
                                 "<CommonPrefixes><Prefix>" + folder + "</Prefix></CommonPrefixes>"
                                 "<IsTruncated>false</IsTruncated></ListBucketResult>";
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, page);
    });
    S3Client client;
    const tarn::BucketConfig bucket = bucketAt(server);
    for (const auto& [prefix, folder] : {std::pair<std::string, std::string>{"f/", "f/"}, {"", ""}, {"deep/", tooLong}}) {
        const std::vector<std::function<void()>> calls{
            [&] { client.list(bucket, credentials, prefix, "/"); },
            [&] { client.listPage(bucket, credentials, prefix, "/", std::nullopt); },
        };
        for (const std::function<void()>& call : calls) {
            try {
                call();
                ADD_FAILURE() << "\"" << prefix << "\": the answer was taken";
            } catch (const tarn::FaultyListingError& error) {
                EXPECT_EQ(error.fault(), tarn::FaultyListingError::Fault::folderNotBelow);
                EXPECT_EQ(error.prefix(), prefix);
                // The error names the folder that is not below the prefix.
                EXPECT_EQ(error.name(), folder);
            }
        }
    }
}

TEST(S3Client, PagesArriveOneByOneAndTokensThatComeRoundEndTheListing) {
    // Page n names the token of page next(n): a few pages on the way in, then a round
    // of `round` tokens for ever; without a round, new tokens for ever.
    struct Case {
        int lead;
        int round;  // 0: no round
    };
    // lead and round as the comment above describes. Case{3,1} gives tokens 1, 2, 3, 3, ...;
    // Case{0,2} gives 1, 0, 1, 0, ...; Case{1,333} passes 334 distinct pages first.
    for (const Case c : {Case{0, 1}, Case{3, 1}, Case{0, 2}, Case{5, 3}, Case{7, 50}, Case{1, 333}}) {
        SCOPED_TRACE(testing::Message() << c.lead << " + " << c.round);
        // next(page) counts up until lead+round, then returns to lead. With lead 5 and round 3,
        // page 7 gives 5.
        const auto next = [c](int page) { return page + 1 < c.lead + c.round ? page + 1 : c.lead; };
        // Each page's key goes on past the one before, as keys come in order: only the
        // tokens show the round.
        std::atomic<int> asked = 0;
        LoopbackHttpServer server([&](const RecordedRequest& request) {
            const auto token = queryOf(request.target)["continuation-token"];
            // No token means page 0.
            const int page = token ? std::stoi(*token) : 0;
            return LoopbackHttpServer::answer(200, {}, listPageXml({orderedKey("p", asked++)},
                                                                   std::to_string(next(page))));
        });
        S3Client client;
        std::vector<std::string> seen;
        // The handler records each page's first key, in the order pages are handed on.
        const S3Client::PageHandler onPage = [&seen](tarn::S3Listing& page) {
            seen.push_back(page.objects.at(0).key);
        };
        try {
            client.forEachPage(bucketAt(server), credentials, "", std::nullopt, onPage);
            ADD_FAILURE() << "a listing whose tokens come round ended as complete";
        } catch (const tarn::ListingPagingError& error) {
            EXPECT_EQ(error.reason(), tarn::ListingPagingError::Reason::pageRepeated);
        }
        // Each page once and in order until the tokens repeat, which is seen within
        // a few rounds.
        ASSERT_GE(seen.size(), static_cast<std::size_t>(c.lead + c.round));
        for (int page = 0; page < c.lead + c.round; ++page) {
            EXPECT_EQ(seen[static_cast<std::size_t>(page)], orderedKey("p", page));
        }
        // For Case{5,3} that is at most 2*5+3+2 = 15 pages, and for Case{1,333} at most 1001.
        // Detection must come within a few rounds, not after unbounded paging.
        EXPECT_LE(seen.size(), static_cast<std::size_t>(2 * std::max(c.lead, c.round) + c.round + 2));
    }

    // New pages and tokens for ever: the listing goes on until it is stopped.
    LoopbackHttpServer endless([](const RecordedRequest& request) {
        const auto token = queryOf(request.target)["continuation-token"];
        const int page = token ? std::stoi(*token) : 0;
        // Page n always points to n+1, so no token or page ever repeats.
        return LoopbackHttpServer::answer(200, {}, listPageXml({orderedKey("k", page)}, std::to_string(page + 1)));
    });
    S3Client client;
    std::stop_source stop;
    int pages = 0;
    const S3Client::PageHandler onPage = [&](tarn::S3Listing&) {
        // Stops from inside the handler on the 2000th page. The expected count shows that no
        // further page is handed on once the stop is requested.
        if (++pages == 2000) stop.request_stop();
    };
    EXPECT_THROW(client.forEachPage(bucketAt(endless), credentials, "", std::nullopt, onPage, stop.get_token()),
                 tarn::CancelledError);
    EXPECT_EQ(pages, 2000);
}

TEST(S3Client, PagesGoingRoundUnderFreshTokensEndAfterOneRepeatedPage) {
    // Pages A, B, A, B... each under a token never given before: no page is the one
    // just before it, and no token comes round. (The fortieth ends the listing, so
    // that a loop that does not see the round fails rather than runs for ever.)
    std::atomic<int> asked = 0;
    LoopbackHttpServer server([&](const RecordedRequest&) {
        const int page = asked++;
        const std::vector<std::string> keys =
            page % 2 == 0 ? std::vector<std::string>{"r/a", "r/b/"} : std::vector<std::string>{"r/c"};
        const std::optional<std::string> next =
            page < 40 ? std::optional<std::string>("fresh-" + std::to_string(page)) : std::nullopt;
        return LoopbackHttpServer::answer(200, {}, listPageXml(keys, next));
    });
    S3Client client;
    const tarn::BucketConfig bucket = bucketAt(server);
    std::size_t handed = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> loops{
        {"list", [&] { client.list(bucket, credentials, "r/", "/"); }},
        {"listObjects", [&] { client.listObjects(bucket, credentials, "r/"); }},
        {"forEachPage",
         [&] { client.forEachPage(bucket, credentials, "r/", std::nullopt, [&](tarn::S3Listing&) { ++handed; }); }},
    };
    for (const auto& [name, loop] : loops) {
        // Reset so that each loop starts again at page A with a count of 0.
        asked = 0;
        try {
            loop();
            ADD_FAILURE() << name << ": the round was taken as a complete listing";
        } catch (const tarn::ListingPagingError& error) {
            EXPECT_EQ(error.reason(), tarn::ListingPagingError::Reason::pageRepeated) << name;
        }
        // A, B, then A again: the third answer is the repeat.
        EXPECT_EQ(asked, 3) << name;
    }
    // The repeated page too is handed on before the listing ends.
    EXPECT_EQ(handed, 3u);
}

TEST(S3Client, PagesOfTheSameSizeAreNoRepeatsOnceTheHandlerHasTakenTheirEntries) {
    // Three pages of two keys each, all of the same length, as a folder of many like
    // names is paged.
    LoopbackHttpServer server([](const RecordedRequest& request) {
        const auto token = queryOf(request.target)["continuation-token"];
        const int page = token ? std::stoi(*token) : 0;
        // Pages 0, 1 and 2, pointing to tokens "1", "2" and none.
        const std::optional<std::string> next = page < 2 ? std::optional(std::to_string(page + 1)) : std::nullopt;
        return LoopbackHttpServer::answer(
            200, {}, listPageXml({"obj-" + std::to_string(2 * page), "obj-" + std::to_string(2 * page + 1)}, next));
    });
    S3Client client;
    std::vector<std::string> taken;
    client.forEachPage(bucketAt(server), credentials, "", std::nullopt, [&taken](tarn::S3Listing& page) {
        // Moves each key out of the page, so the handler leaves the page's entries altered before
        // the client goes on.
        for (tarn::ObjectItem& item : page.objects) taken.push_back(std::move(item.key));
    });
    EXPECT_THAT(taken, ElementsAre("obj-0", "obj-1", "obj-2", "obj-3", "obj-4", "obj-5"));
    // listObjects() gathers pages the same way.
    EXPECT_EQ(client.listObjects(bucketAt(server), credentials, "").size(), 6u);
}

// A server that reads the bucket from the path only (MinIO without MINIO_DOMAIN,
// Garage, SeaweedFS, Ceph RGW as installed), reached by a host name: a request to
// "media.localhost" for "/" is one for the server itself, which lists its buckets, and
// "/docs/report.txt" names the bucket "docs". Until `fixed`, when it reads the host
// name too.
class PathStyleServer {
public:
    PathStyleServer()
        : m_server([this](const RecordedRequest& request) {
              // The path without its query, so a listing's query does not stop a root GET from
              // matching.
              const std::string path = request.target.substr(0, request.target.find('?'));
              if (request.method == "GET" && path == "/") {
                  // Locked because answerListingsWith may swap the answer while the server's
                  // thread reads it.
                  const std::lock_guard lock(m_mutex);
                  if (m_checkAnswer) return *m_checkAnswer;
              }
              if (m_fixed && request.method == "GET" && path == "/") {
                  return LoopbackHttpServer::answer(200, {}, listPageXml({"a.txt"}, std::nullopt));
              }
              if (request.method == "GET" && path == "/") {
                  return LoopbackHttpServer::answer(
                      200, {{"Content-Type", "application/xml"}},
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListAllMyBucketsResult><Owner><ID>minio</ID></Owner>"
                      "<Buckets><Bucket><Name>docs</Name><CreationDate>2024-05-01T08:30:00.000Z</CreationDate>"
                      "</Bucket><Bucket><Name>media</Name><CreationDate>2024-05-01T08:30:00.000Z</CreationDate>"
                      "</Bucket></Buckets></ListAllMyBucketsResult>");
              }
              return LoopbackHttpServer::answer(200, {{"ETag", "\"e\""}}, "");
          }) {}

    // By host name, so that buckets are addressed by it.
    tarn::BucketConfig bucket() const {
        tarn::BucketConfig bucket = bucketAt(m_server);
        // Reached through "localhost" and the server's port rather than an IP address, so the
        // client addresses the bucket by host name ("media.localhost").
        bucket.endpoint = *tarn::Url::parse("http://localhost:" + m_server.endpoint().substr(m_server.endpoint().rfind(':') + 1));
        return bucket;
    }
    std::size_t requestCount() const { return m_server.requests().size(); }
    const LoopbackHttpServer& server() const { return m_server; }
    // Read by the handler without the mutex; m_fixed is atomic for that reason.
    void fix() { m_fixed = true; }
    // What every listing is answered with, in place of the server's own answer (none:
    // its own again).
    void answerListingsWith(std::optional<ScriptedAnswer> answer) {
        const std::lock_guard lock(m_mutex);
        m_checkAnswer = std::move(answer);
    }

private:
    std::atomic<bool> m_fixed = false;
    std::mutex m_mutex;
    std::optional<ScriptedAnswer> m_checkAnswer;
    // Declared last, so it is built after the members its handler reads and destroyed before them.
    LoopbackHttpServer m_server;
};

TEST(S3Client, APathStyleServerReachedByAHostNameIsToldAndTakesNothingElse) {
    PathStyleServer server;
    const tarn::BucketConfig bucket = server.bucket();
    const std::string port = bucket.endpoint.absoluteString().substr(bucket.endpoint.absoluteString().rfind(':') + 1);
    S3Client client;
    try {
        client.listPage(bucket, credentials, "docs/", "/", std::nullopt);
        FAIL() << "the server's bucket list was taken for the bucket's listing";
    } catch (const tarn::PathStyleServerError& error) {
        // The error names the server by host and port, without the bucket.
        EXPECT_EQ(error.server(), "localhost:" + port);
    }
    ASSERT_EQ(server.requestCount(), 1u);
    const std::vector<RecordedRequest> first = server.server().requests();
    const std::string* host = first[0].header("Host");
    ASSERT_NE(host, nullptr);
    // The request went to the bucket's host name, and the server answered from the path alone.
    EXPECT_EQ(*host, "media.localhost:" + port);

    // Nothing that would act on another bucket, or create one, is sent.
    const tarn::test::TemporaryFolder local;
    const fs::path file = local.path() / "report.txt";
    tarn::test::writeFile(file, "report");
    const std::function<void()> others[] = {
        [&] { client.upload(tarn::LocalFile{file}, bucket, credentials, std::string("docs/report.txt")); },
        [&] { client.putDirectoryMarker("docs/new/", bucket, credentials); },
        [&] { client.deleteObject("docs/a.txt", bucket, credentials); },
        [&] { client.deleteObjects({"docs/a.txt"}, bucket, credentials); },
        [&] { client.moveObject("docs/a.txt", "docs/b.txt", bucket, credentials); },
        [&] { client.createMultipartUpload("docs/big.iso", bucket, credentials, std::nullopt); },
        [&] { client.downloadToFile("docs/a.txt", local.path() / "a.txt", bucket, credentials); },
        [&] { client.details(tarn::ObjectItem{"docs/a.txt"}, bucket, credentials); },
    };
    // Each call that would write, read or create something in another bucket throws without
    // sending: the count stays at 1.
    for (const auto& request : others) EXPECT_THROW(request(), tarn::PathStyleServerError);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_THROW(client.listMultipartUploads(bucket, credentials, std::nullopt, std::nullopt),
                 tarn::PathStyleServerError);
    // The refused download leaves no file behind.
    EXPECT_FALSE(fs::exists(local.path() / "a.txt"));

    // Set up to answer by host name, the server is used again once a listing shows it.
    server.fix();
    // A listing that now shows the bucket's own objects makes the client trust the server again,
    // and the delete goes out.
    EXPECT_EQ(client.listPage(bucket, credentials, "", "/", std::nullopt).objects.size(), 1u);
    const std::size_t before = server.requestCount();
    client.deleteObject("docs/a.txt", bucket, credentials);
    EXPECT_EQ(server.requestCount(), before + 1);
}

// The first write to a server reached by a host name, before anything has listed it:
// the server that reads the bucket from the path would store it in another bucket.
TEST(S3Client, TheFirstWriteToAServerReachedByAHostNameAsksHowItFindsTheBucket) {
    const tarn::test::TemporaryFolder local;
    const fs::path file = local.path() / "report.txt";
    tarn::test::writeFile(file, "report");
    struct Write {
        const char* name;
        std::function<void(S3Client&, const tarn::BucketConfig&)> run;
    };
    const Write writes[] = {
        {"an upload",
         [&](S3Client& c, const tarn::BucketConfig& b) {
             c.upload(tarn::LocalFile{file}, b, credentials, std::string("docs/report.txt"));
         }},
        {"a new folder", [](S3Client& c, const tarn::BucketConfig& b) { c.createFolder("new", "docs/", b, credentials); }},
        {"a delete", [](S3Client& c, const tarn::BucketConfig& b) { c.deleteObject("docs/a.txt", b, credentials); }},
        {"a batch delete",
         [](S3Client& c, const tarn::BucketConfig& b) { c.deleteObjects({"docs/a.txt"}, b, credentials); }},
        {"a copy",
         [](S3Client& c, const tarn::BucketConfig& b) {
             c.updateMetadata("docs/a.txt", {}, std::string("text/plain"), b, credentials);
         }},
        {"a multipart upload",
         [](S3Client& c, const tarn::BucketConfig& b) {
             c.createMultipartUpload("docs/big.iso", b, credentials, std::nullopt);
         }},
        {"a part of one under way",
         [](S3Client& c, const tarn::BucketConfig& b) {
             // A 16-byte part, number 1, for upload "u-1" with a 30 s bound.
             const std::vector<std::uint8_t> part(16, 'p');
             c.uploadPart("docs/big.iso", "u-1", 1, part, b, credentials, std::chrono::seconds(30), {});
         }},
        {"its abort",
         [](S3Client& c, const tarn::BucketConfig& b) { c.abortMultipartUpload("docs/big.iso", "u-1", b, credentials); }},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        PathStyleServer server;
        S3Client client;
        EXPECT_THROW(write.run(client, server.bucket()), tarn::PathStyleServerError);
        // One listing of one key asked, and nothing written (a copy reads what it
        // keeps first).
        std::size_t asked = 0;
        // Only GET and HEAD may reach the server: the check, plus the read a copy makes first.
        for (const RecordedRequest& request : server.server().requests()) {
            EXPECT_TRUE(request.method == "GET" || request.method == "HEAD") << request.method << " " << request.target;
            if (request.target.find("list-type=2") != std::string::npos) {
                ++asked;
                // max-keys=1 keeps the check to a single key.
                EXPECT_EQ(queryOf(request.target).at("max-keys"), "1");
            }
        }
        EXPECT_EQ(asked, 1u);
    }

    // A server that reads the host name is asked once, and written to.
    PathStyleServer fixed;
    fixed.fix();
    S3Client client;
    client.deleteObject("docs/a.txt", fixed.bucket(), credentials);
    client.deleteObject("docs/b.txt", fixed.bucket(), credentials);
    // Only the first delete is preceded by the check; the second goes straight out.
    EXPECT_THAT(requestLines(fixed.server()), ElementsAre(StartsWith("GET /?list-type=2&prefix=&max-keys=1"),
                                                          "DELETE /docs/a.txt", "DELETE /docs/b.txt"));

    // A key that may write but not list: the refused listing tells nothing, and the
    // writes go ahead as they would have, without asking again.
    LoopbackHttpServer writeOnly([](const RecordedRequest& request) {
        // Every GET, including the check, is refused with an AccessDenied that names no bucket,
        // which settles the question as in the next test. Writes are answered 204.
        if (request.method == "GET") {
            return LoopbackHttpServer::answer(403, {{"Content-Type", "application/xml"}},
                                              "<Error><Code>AccessDenied</Code><Message>no</Message></Error>");
        }
        return LoopbackHttpServer::answer(204, {}, "");
    });
    tarn::BucketConfig byName = bucketAt(writeOnly);
    // Reached by host name, like PathStyleServer::bucket.
    byName.endpoint = *tarn::Url::parse("http://localhost:" + writeOnly.endpoint().substr(writeOnly.endpoint().rfind(':') + 1));
    S3Client writer;
    // One attempt, so the refused check is not retried.
    writer.setRetryPolicy(tarn::test::singleAttempt());
    writer.deleteObject("a.txt", byName, credentials);
    writer.deleteObject("b.txt", byName, credentials);
    EXPECT_THAT(requestLines(writeOnly), ElementsAre(StartsWith("GET /?list-type=2&prefix=&max-keys=1"),
                                                     "DELETE /a.txt", "DELETE /b.txt"));
}

// Only an answer that shows how the server finds a bucket settles the question: the
// bucket's own listing, its list of buckets, or a refusal of the key that names this
// bucket or none. A server too busy to answer, or one that answers anything else, has
// shown nothing: the write fails, says why, and the next one asks again.
TEST(S3Client, AnAddressingCheckThatShowsNothingWritesNothingAndIsAskedAgain) {
    const auto xml = [](int status, const std::string& body) {
        return LoopbackHttpServer::answer(status, {{"Content-Type", "application/xml"}}, body);
    };
    const struct Case {
        const char* name;
        ScriptedAnswer answer;
        bool settles;
    } cases[] = {
        {"too busy", xml(503, "<Error><Code>SlowDown</Code><Message>Reduce your request rate.</Message></Error>"), false},
        {"a server error", xml(500, "<Error><Code>InternalError</Code><Message>oops</Message></Error>"), false},
        {"a gateway's page",
         LoopbackHttpServer::answer(502, {{"Content-Type", "text/html"}}, "<html>Bad Gateway</html>"), false},
        {"an error document with a success", xml(200, "<Error><Code>InternalError</Code><Message>x</Message></Error>"),
         false},
        {"no document", xml(200, "not xml at all"), false},
        {"another refusal", xml(400, "<Error><Code>InvalidRequest</Code><Message>no</Message></Error>"), false},
        {"a refusal naming another bucket",
         xml(403, "<Error><Code>AccessDenied</Code><Message>no</Message><BucketName>docs</BucketName></Error>"), false},
        {"a refusal naming this bucket",
         xml(403, "<Error><Code>AccessDenied</Code><Message>no</Message><BucketName>media</BucketName></Error>"), true},
        {"a refusal naming none", xml(403, "<Error><Code>AccessDenied</Code><Message>no</Message></Error>"), true},
    };
    const tarn::test::TemporaryFolder local;
    const fs::path file = local.path() / "report.txt";
    tarn::test::writeFile(file, "report");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathStyleServer server;
        // The case's answer replaces the server's answer to every root GET, including the
        // addressing check.
        server.answerListingsWith(c.answer);
        S3Client client;
        // Retries without waits: even a retried busy answer still shows nothing.
        client.setRetryPolicy(tarn::test::retriesWithoutWaits());
        const tarn::BucketConfig bucket = server.bucket();
        // Any method other than GET counts as a write here.
        const auto writes = [&](const RecordedRequest& request) { return request.method != "GET"; };
        if (!c.settles) {
            EXPECT_THROW(client.upload(tarn::LocalFile{file}, bucket, credentials, std::string("docs/report.txt")),
                         tarn::AddressingUnsettledError);
            EXPECT_THROW(client.deleteObject("docs/a.txt", bucket, credentials), tarn::AddressingUnsettledError);
            try {
                client.createMultipartUpload("docs/big.iso", bucket, credentials, std::nullopt);
                ADD_FAILURE() << "written without knowing where";
            } catch (const tarn::AddressingUnsettledError& error) {
                // The server is named the same way PathStyleServers::serverOf names it for the
                // bucket.
                EXPECT_EQ(error.server(), tarn::PathStyleServers::serverOf(bucket));
                EXPECT_THAT(error.what(), StartsWith("Nothing was written: the server localhost:"));
                // The answer that left the question open is kept as the cause.
                EXPECT_TRUE(error.cause());
            }
            const std::vector<RecordedRequest> sent = server.server().requests();
            EXPECT_EQ(std::count_if(sent.begin(), sent.end(), writes), 0);

            // Answered at last, the next write asks again and learns what the server is.
            server.answerListingsWith(std::nullopt);
            EXPECT_THROW(client.deleteObject("docs/a.txt", bucket, credentials), tarn::PathStyleServerError);
            const std::vector<RecordedRequest> after = server.server().requests();
            EXPECT_EQ(std::count_if(after.begin(), after.end(), writes), 0);
            // More requests than before, yet no write: the check was sent again.
            EXPECT_GT(after.size(), sent.size());
            // Set up to read the host name, it is written to once a listing shows it.
            server.fix();
            client.listPage(bucket, credentials, "", "/", std::nullopt);
            client.deleteObject("docs/a.txt", bucket, credentials);
            EXPECT_EQ(requestLines(server.server()).back(), "DELETE /docs/a.txt");
        } else {
            // A settling refusal costs one check; both deletes follow it.
            client.deleteObject("docs/a.txt", bucket, credentials);
            client.deleteObject("docs/b.txt", bucket, credentials);
            EXPECT_THAT(requestLines(server.server()),
                        ElementsAre(StartsWith("GET /?list-type=2&prefix=&max-keys=1"), "DELETE /docs/a.txt",
                                    "DELETE /docs/b.txt"));
        }
    }
}

TEST(S3Client, MultipartUploadListingSendsOnlyTheMarkersGiven) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return LoopbackHttpServer::answer(
            200, {},
            "<ListMultipartUploadsResult><Upload><Key>big.iso</Key><UploadId>u1</UploadId></Upload>"
            "<IsTruncated>true</IsTruncated><NextKeyMarker>big.iso</NextKeyMarker>"
            "<NextUploadIdMarker>u1</NextUploadIdMarker></ListMultipartUploadsResult>");
    });
    S3Client client;
    // key-marker "a b" and an empty upload-id marker.
    const tarn::MultipartUploadListing listing =
        client.listMultipartUploads(bucketAt(server), credentials, std::string("a b"), std::string());
    ASSERT_EQ(listing.uploads.size(), 1u);
    EXPECT_EQ(listing.nextUploadIdMarker, "u1");
    const std::string target = server.requests()[0].target;
    // The space is percent-encoded as %20. The empty upload-id marker is not sent at all.
    EXPECT_EQ(target.substr(target.find('?')), "?uploads&max-uploads=1000&key-marker=a%20b");
}

// A server that answers with the XML declaration and then a space now and then, for
// ever: no reader of its documents takes that for a sign of life, and each ends at
// its request's bound, saying so.
TEST(S3Client, AnAnswerOfSpacesAfterTheXmlDeclarationEndsAtTheRequestsBound) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        // After the declaration, the answer continues as one space every 200 ms, without end.
        ScriptedAnswer answer{"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n\r\n"
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"};
        answer.slowPieces = {" "};
        answer.pause = std::chrono::milliseconds(200);
        answer.endless = true;
        return answer;
    });
    // Recording is turned off for this endless answer.
    server.setRecording(false);
    const tarn::test::TemporaryFolder local;
    const fs::path file = local.path() / "report.txt";
    tarn::test::writeFile(file, "report");
    const tarn::BucketConfig bucket = bucketAt(server);
    using Reader = std::function<void(S3Client&, std::stop_token)>;
    const std::pair<const char*, Reader> readers[] = {
        {"a listing",
         [&](S3Client& c, std::stop_token s) { c.listPage(bucket, credentials, "", "/", std::nullopt, s); }},
        {"the bucket list",
         [&](S3Client& c, std::stop_token s) { c.listBuckets(bucket.endpoint, bucket.region, credentials, s); }},
        {"the unfinished uploads",
         [&](S3Client& c, std::stop_token s) {
             c.listMultipartUploads(bucket, credentials, std::nullopt, std::nullopt, s);
         }},
        {"a batch delete",
         [&](S3Client& c, std::stop_token s) { c.deleteObjects({"a.txt", "b.txt"}, bucket, credentials, s); }},
        {"an upload",
         [&](S3Client& c, std::stop_token s) { c.upload(tarn::LocalFile{file}, bucket, credentials, {}, {}, s); }},
        {"a multipart upload's start",
         [&](S3Client& c, std::stop_token s) {
             c.createMultipartUpload("big.iso", bucket, credentials, std::nullopt, s);
         }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        S3Client client;
        client.setRetryPolicy(tarn::test::singleAttempt());
        // The idle bound of 1 s must fire even though a space arrives every 200 ms.
        client.setIdleTimeout(std::chrono::seconds(1));
        std::stop_source watchdog;
        // A watchdog: if 20 s pass, it stops the read through `watchdog`, which ends up in the
        // std::exception branch as a failure rather than a hang. At scope end the jthread's stop
        // wakes it, and the stop_requested check keeps it from stopping anything then.
        const std::jthread bound([&watchdog](std::stop_token done) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate never holds, so the wait ends only when the time is up or a stop is
            // requested.
            if (!wake.wait_for(lock, done, std::chrono::seconds(20), [] { return false; }) &&
                !done.stop_requested()) {
                watchdog.request_stop();
            }
        });
        try {
            // Any completed read, even an empty one, means the spaces were taken for an answer.
            read(client, watchdog.get_token());
            ADD_FAILURE() << "the spaces were taken for an answer";
        } catch (const tarn::TransportError& error) {
            EXPECT_EQ(error.kind(), tarn::TransportError::Kind::idleTimeout);
            // The message names the 1 s idle bound set above.
            EXPECT_STREQ(error.what(), "No data moved for 1 s; the exchange was abandoned.");
        } catch (const std::exception& error) {
            ADD_FAILURE() << "ended otherwise: " << error.what();
        }
    }
}

TEST(S3Client, StopRequestEndsAListingThatWaitsForAnAnswer) {
    // This answer never reaches the client, so the listing waits until the stop.
    LoopbackHttpServer server([](const RecordedRequest&) { return ScriptedAnswer{"", 0}; });
    S3Client client;
    CapturedLog log(client);
    std::stop_source stop;
    std::jthread stopper([&] {
        // Stops after 100 ms, while the listing is waiting for its answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    EXPECT_THROW(client.listObjects(bucketAt(server), credentials, "", stop.get_token()), tarn::CancelledError);
    // The cancellation is logged as the exchange's final line.
    EXPECT_THAT(log.lines().back(), MatchesRegex("✗ \\[[0-9]+ms\\] The operation was cancelled\\."));
}

// Four workers run 25 listings each while another thread keeps swapping the logger. Every line
// that reaches the sink must be whole and start like one of the three lines of a listing.
TEST(S3Client, LoggerMayChangeWhileExchangesRun) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, listPageXml({"a"}, std::nullopt));
    });
    S3Client client;
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::atomic<int> written = 0;
    const auto sink = [&](std::string_view line) {
        ++written;
        // Counts any line that begins with none of the three known starts.
        if (!line.starts_with("→ GET ") && !line.starts_with("← 200 [") && !line.starts_with("  body: <?xml")) ++torn;
    };
    // The workers start with the sink in place and the swaps begin once it has written:
    // on a loaded machine the toggler could otherwise hold an empty logger for the
    // whole run, and the test is about swaps under load, not about that race.
    client.setLogger(sink);
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < 25; ++i) client.listPage(bucketAt(server), credentials, "", "/", std::nullopt);
            });
        }
        std::jthread toggler([&] {
            while (written == 0 && !done) std::this_thread::yield();
            for (int i = 1; !done; ++i) {
                // i starts at 1, so the first swap removes the logger and later swaps alternate.
                client.setLogger(i % 2 == 0 ? S3Client::Logger(sink) : S3Client::Logger());
                std::this_thread::yield();
            }
        });
        for (std::jthread& worker : workers) worker.join();
        // Set after all workers have joined; the toggler then leaves its loop and is joined at the
        // end of the block.
        done = true;
    }
    EXPECT_EQ(torn, 0);
    EXPECT_GT(written, 0);
    // An empty logger must leave logger() empty.
    client.setLogger({});
    EXPECT_FALSE(client.logger());
}
