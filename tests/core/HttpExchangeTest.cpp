/*
 * Drives HttpExchange::perform against a LoopbackHttpServer that answers with scripted raw bytes
 * and records what it received. The tests check what goes on the wire and what comes back: final
 * headers only, bodies handed to a sink or taken from a source, and bodies cut at a limit. They
 * also cover how an exchange ends early: idle, stall and keep-alive limits, a stop request,
 * refused or malformed URLs, and exceptions thrown by callbacks. Connection reuse within a thread
 * and exchanges running on many threads are checked last.
 */
#include "LoopbackHttpServer.h"

#include "core/storage/CancelledError.h"
#include "core/storage/HttpExchange.h"
#include "core/storage/ResponseTooLargeError.h"
#include "core/storage/S3Error.h"
#include "core/storage/TransientErrors.h"
#include "core/storage/TransportError.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using tarn::CancelledError;
using tarn::ExchangeOptions;
using tarn::HttpHeader;
using tarn::HttpResponse;
using tarn::S3Request;
using tarn::TransferProgress;
using tarn::TransportError;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using tarn::test::ScriptedAnswer;

namespace {

// Copies the characters of a string into the byte vector that S3Request::body holds.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A 200 answer with no extra headers and the given body, empty by default.
ScriptedAnswer ok(const std::string& body = "") {
    return LoopbackHttpServer::answer(200, {}, body);
}

// Header texts sorted, so that lists compare regardless of order.
std::vector<std::string> sortedTexts(const std::vector<HttpHeader>& headers) {
    std::vector<std::string> texts;
    for (const HttpHeader& header : headers) texts.push_back(header.name + ": " + header.value);
    std::sort(texts.begin(), texts.end());
    return texts;
}

S3Request requestTo(const LoopbackHttpServer& server, const std::string& method, const std::string& target) {
    S3Request request;
    request.method = method;
    request.url = server.endpoint() + target;
    request.headers = {{"Host", server.endpoint().substr(7)}};
    return request;
}

// A port on loopback where nothing listens.
int closedPort() {
    // Binding to port 0 with no port set lets the kernel choose a free loopback port; getsockname
    // reads back which one, and closing the socket leaves nothing listening there.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // sin_port is in network byte order, so it is converted before it is returned.
    return ntohs(address.sin_port);
}

}  // namespace

// The server answers every request with 200, so each case checks only what was sent, never how the
// answer was handled.
TEST(HttpExchange, SendsExactlyTheRequestsHeadersAndBody) {
    LoopbackHttpServer server([](const RecordedRequest&) { return ok(); });
    struct Case {
        std::string method;
        std::vector<HttpHeader> extraHeaders;
        std::string body;
        bool sendsLength;
    };
    // 3 MiB of body, large enough for libcurl's own 100-continue behaviour to come into play.
    const std::string large(3 * 1024 * 1024, 'x');
    const Case cases[] = {
        {"GET", {{"x-amz-date", "20240501T000000Z"}, {"Authorization", "AWS4-HMAC-SHA256 sig"}}, "", false},
        // An empty PUT (a folder marker) must carry its zero length, never go chunked.
        {"PUT", {{"x-amz-content-sha256", "e3b0"}}, "", true},
        // Large enough that libcurl would otherwise ask "Expect: 100-continue".
        {"PUT", {{"Content-Type", "application/octet-stream"}}, large, true},
        // An empty content type is sent as given, with its empty value.
        {"POST", {{"Content-Type", ""}}, "", true},
        {"POST", {{"Content-Type", "application/xml"}, {"Content-MD5", "abc=="}}, "<Delete/>", true},
        {"DELETE", {}, "", false},
    };
    for (const Case& c : cases) {
        // A percent-encoded path with a query, which must reach the server exactly as written, not
        // decoded or rewritten.
        S3Request request = requestTo(server, c.method, "/media/a%20b.txt?uploads");
        request.headers.insert(request.headers.end(), c.extraHeaders.begin(), c.extraHeaders.end());
        request.body = bytes(c.body);
        const HttpResponse response = tarn::HttpExchange::perform(request);
        EXPECT_EQ(response.statusCode, 200);

        // Each perform is a single request, so the last one recorded belongs to this case.
        const RecordedRequest received = server.requests().back();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.target, "/media/a%20b.txt?uploads");
        // The expected headers are exactly those of the request, plus Content-Length when a body
        // length is due; any other header added on the way would make the lists differ.
        std::vector<HttpHeader> expected = request.headers;
        if (c.sendsLength) expected.push_back({"Content-Length", std::to_string(c.body.size())});
        // Sorting both sides compares the header sets without caring in which order they were
        // written.
        EXPECT_EQ(sortedTexts(received.headers), sortedTexts(expected)) << c.method << " " << c.body.size();
        EXPECT_TRUE(received.body == c.body) << c.method;
    }

    // A header value with a CR LF inside would start a line of its own on the wire; perform must
    // refuse it with invalid_argument before anything is sent, which the unchanged request count
    // shows.
    S3Request smuggling = requestTo(server, "GET", "/media/k");
    smuggling.headers.push_back({"x-amz-meta-a", "1\r\nAuthorization: forged"});
    const std::size_t sent = server.requests().size();
    EXPECT_THROW(tarn::HttpExchange::perform(smuggling), std::invalid_argument);
    EXPECT_EQ(server.requests().size(), sent);
}

// The raw answer holds an interim 100 Continue before the final 206, so the test shows that the
// interim header is dropped.
TEST(HttpExchange, KeepsOnlyTheFinalAnswersHeadersInOrder) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return ScriptedAnswer{"HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
                              "HTTP/1.1 206 Partial Content\r\nETag: \"abc\"\r\nx-amz-meta-a: 1\r\n"
                              "X-Amz-Meta-A:   2  \r\nContent-Length: 3\r\n\r\nxyz",
                              std::nullopt};
    });
    const HttpResponse response = tarn::HttpExchange::perform(requestTo(server, "GET", "/b/k"));
    EXPECT_EQ(response.statusCode, 206);
    // Both spellings of the metadata header are kept as separate entries in the order received,
    // with the blanks around "2" trimmed from the value.
    const std::vector<HttpHeader> expected = {
        {"ETag", "\"abc\""}, {"x-amz-meta-a", "1"}, {"X-Amz-Meta-A", "2"}, {"Content-Length", "3"}};
    EXPECT_EQ(response.headers, expected);
    EXPECT_EQ(response.bodyText(), "xyz");
    EXPECT_FALSE(response.stoppedEarly);
    // The lookup by "etag" finds the header sent as "ETag", so header() matches names without
    // regard to case.
    ASSERT_NE(response.header("etag"), nullptr);
    EXPECT_EQ(*response.header("etag"), "\"abc\"");
}

// An object just over 1 MiB, so a whole body passes through the sink rather than the response.
TEST(HttpExchange, BodySinkTakesSuccessfulBodiesAndMayStopEarly) {
    const std::string object(1024 * 1024 + 17, 'o');
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        if (request.target == "/missing") return LoopbackHttpServer::answer(404, {}, "<Error/>");
        return LoopbackHttpServer::answer(200, {{"Content-Type", "image/png"}}, object);
    });

    std::string sunk;
    int headStatus = 0;
    ExchangeOptions options;
    // The sink sees the head of the response (its status and headers) with each chunk; returning
    // true asks for more.
    options.onBody = [&](const HttpResponse& head, std::span<const std::uint8_t> chunk) {
        headStatus = head.statusCode;
        EXPECT_NE(head.header("Content-Type"), nullptr);
        sunk.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
    };
    const HttpResponse whole = tarn::HttpExchange::perform(requestTo(server, "GET", "/object"), options);
    EXPECT_EQ(whole.statusCode, 200);
    // With a sink set, the bytes of a successful answer go only to the sink, and response.body
    // stays empty.
    EXPECT_TRUE(whole.body.empty());
    EXPECT_EQ(headStatus, 200);
    EXPECT_TRUE(sunk == object);

    // The body of a refused request stays in the response, where it can be reported.
    sunk.clear();
    // A 404 body is not given to the sink but kept in the response, so sunk stays empty.
    const HttpResponse refused = tarn::HttpExchange::perform(requestTo(server, "GET", "/missing"), options);
    EXPECT_EQ(refused.statusCode, 404);
    EXPECT_EQ(refused.bodyText(), "<Error/>");
    EXPECT_TRUE(sunk.empty());

    // Returning false from the sink ends the transfer after the first chunk; the status is still
    // the one received, and stoppedEarly marks that the body was not read to its end.
    options.onBody = [&](const HttpResponse&, std::span<const std::uint8_t> chunk) {
        sunk.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return false;
    };
    const HttpResponse head = tarn::HttpExchange::perform(requestTo(server, "GET", "/object"), options);
    EXPECT_TRUE(head.stoppedEarly);
    EXPECT_EQ(head.statusCode, 200);
    EXPECT_LT(sunk.size(), object.size());
    // The thread's handles are fine for the next exchange.
    EXPECT_EQ(tarn::HttpExchange::perform(requestTo(server, "GET", "/missing")).statusCode, 404);
}

// kept is the number of body bytes that S3Error keeps from a refused answer.
TEST(HttpExchange, KeepsOnlyTheStartOfARefusedRequestsBody) {
    const std::size_t kept = tarn::S3Error::kMaxBodyBytes;
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        if (request.target == "/whole") return LoopbackHttpServer::answer(502, {}, std::string(kept, 'w'));
        // A gateway's page that never ends: a length far beyond what comes, then silence.
        ScriptedAnswer answer{"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 1073741824\r\n\r\n" +
                              std::string(1024 * 1024, 'e')};
        // hangAfter equal to the whole size: every byte is written, then the server neither sends
        // more nor closes.
        answer.hangAfter = answer.bytes.size();
        return answer;
    });
    S3Request endless = requestTo(server, "GET", "/endless");
    // A 5 s idle limit bounds the test in case the exchange waits for the announced length.
    endless.idleTimeout = std::chrono::seconds(5);
    const HttpResponse cut = tarn::HttpExchange::perform(endless);
    EXPECT_EQ(cut.statusCode, 502);
    // The exchange returns with the first kept bytes and bodyCut set, instead of waiting for the
    // rest of the announced gibibyte.
    EXPECT_EQ(cut.body.size(), kept);
    EXPECT_TRUE(cut.bodyCut);

    // A body of exactly kept bytes is whole, so bodyCut is set only when more than that arrived.
    const HttpResponse whole = tarn::HttpExchange::perform(requestTo(server, "GET", "/whole"));
    EXPECT_EQ(whole.body.size(), kept);
    EXPECT_FALSE(whole.bodyCut);
}

TEST(HttpExchange, SuccessBodyPastItsLimitFailsWhileItArrives) {
    // 256 KiB, which the error message reports as "256 KB".
    constexpr std::size_t kLimit = 256 * 1024;
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        // A body of exactly the limit is accepted in full: only going past the limit fails.
        if (request.target == "/fits") return ok(std::string(kLimit, 'x'));
        // Both go silent once their bytes are out: only a client that stops reading
        // at the limit gets past them.
        ScriptedAnswer answer;
        if (request.target == "/announced") {
            // The announced length (200 MiB) is far over the limit, while only 1 KiB follows it.
            answer.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n" + std::string(1024, 'x');
        } else {
            // No length and Connection: close, so the body's end is not known, and 1 MiB goes past
            // the limit only while it arrives.
            answer.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(1024 * 1024, 'x');
        }
        answer.hangAfter = answer.bytes.size();
        return answer;
    });
    ExchangeOptions options;
    options.maxBodyBytes = kLimit;
    EXPECT_EQ(tarn::HttpExchange::perform(requestTo(server, "GET", "/fits"), options).body.size(), kLimit);
    for (const std::string target : {"/announced", "/unannounced"}) {
        S3Request request = requestTo(server, "GET", target);
        request.idleTimeout = std::chrono::seconds(5);
        try {
            tarn::HttpExchange::perform(request, options);
            ADD_FAILURE() << target << " accepted";
        } catch (const tarn::ResponseTooLargeError& error) {
            EXPECT_EQ(error.limit(), kLimit);
            EXPECT_STREQ(error.what(), "The storage answer is larger than 256 KB; it was not read further.");
        }
    }
}

// Uploads 2 MiB and downloads 512 KiB, collecting every progress report.
TEST(HttpExchange, ReportsProgressInBothDirections) {
    const std::string object(512 * 1024, 'd');
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        return ok(request.method == "GET" ? object : "");
    });
    std::vector<TransferProgress> reports;
    ExchangeOptions options;
    options.onProgress = [&](const TransferProgress& progress) { reports.push_back(progress); };

    S3Request upload = requestTo(server, "PUT", "/b/part");
    upload.body.assign(2 * 1024 * 1024, 'u');
    tarn::HttpExchange::perform(upload, options);
    ASSERT_FALSE(reports.empty());
    // The last upload report has sent equal to sendTotal, equal to the body size, and sent never
    // goes down between reports.
    EXPECT_EQ(reports.back().sent, 2 * 1024 * 1024);
    EXPECT_EQ(reports.back().sendTotal, 2 * 1024 * 1024);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end(),
                               [](const auto& a, const auto& b) { return a.sent < b.sent; }));

    reports.clear();
    tarn::HttpExchange::perform(requestTo(server, "GET", "/b/object"), options);
    ASSERT_FALSE(reports.empty());
    // On the download the totals are those of the received body, 512 KiB.
    EXPECT_EQ(reports.back().received, static_cast<std::int64_t>(object.size()));
    EXPECT_EQ(reports.back().receiveTotal, static_cast<std::int64_t>(object.size()));
}

TEST(HttpExchange, IdleLimitEndsATransferThatStandsStill) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        ScriptedAnswer answer = LoopbackHttpServer::answer(200, {}, std::string(1000, 'b'));
        // The answer is the head plus 1000 body bytes; taking off 990 leaves the head and ten body
        // bytes before the silence.
        answer.hangAfter = answer.bytes.size() - 990;  // the head and ten bytes, then silence
        return answer;
    });
    S3Request request = requestTo(server, "GET", "/b/object");
    // An idle limit of 1 s, which the message reports as "1 s".
    request.idleTimeout = std::chrono::seconds(1);
    try {
        tarn::HttpExchange::perform(request);
        FAIL() << "no time-out";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::idleTimeout);
        // An idle limit comes out as libcurl's time-out code, with its own kind.
        EXPECT_EQ(error.curlCode(), CURLE_OPERATION_TIMEDOUT);
        EXPECT_STREQ(error.what(), "No data moved for 1 s; the exchange was abandoned.");
    }
}

// S3 keeps the connection of a long copy or completion alive with white space before
// its document. Anywhere else such white space is no sign of life: an answer of spaces
// without end ends at the idle limit, as silence does. Whatever stands before the
// document's first element (a byte-order mark, the XML declaration, a comment) is no
// more than the spaces are, and spaces after the first element has begun are not either.
TEST(HttpExchange, WhiteSpaceBeforeADocumentKeepsAnExchangeAliveOnlyWhereExpectedAndForAsLong) {
    const std::string document = "<CopyObjectResult><ETag>\"e\"</ETag></CopyObjectResult>";
    // Three prologs, chosen by the number after "prolog=" in the query: none, an XML declaration,
    // and a byte-order mark with declaration, comment and document type.
    const std::vector<std::string> prologs{
        "",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- working -> still --><!DOCTYPE r [<!ENTITY e \">\">]>",
    };
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        const std::size_t at = request.target.find("prolog=");
        const std::string& prolog = prologs.at(at == std::string::npos ? 0 : std::stoul(request.target.substr(at + 7)));
        ScriptedAnswer answer{"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n"};
        // 50 ms between pieces: forty pieces of white space take two seconds, twice the one-second
        // idle limit used below.
        answer.pause = std::chrono::milliseconds(50);
        // The prolog, then two seconds of spaces and line breaks, then the document; or
        // spaces for ever, before the document or inside it.
        answer.slowPieces.push_back(request.target.starts_with("/inside") ? prolog + "<ListBucketResult>" : prolog);
        for (int piece = 0; piece < 40; ++piece) answer.slowPieces.emplace_back(" \n");
        // /slow ends with the document and closes the connection; the other targets send white
        // space for ever.
        if (request.target.starts_with("/slow")) {
            answer.slowPieces.push_back(document);
            answer.closeAfterWriting = true;
        } else {
            answer.endless = true;
        }
        return answer;
    });
    // A watchdog: an exchange that does not end by itself fails the test, not hangs it.
    const auto bounded = [](const S3Request& request) {
        std::stop_source stop;
        // The watchdog waits up to 30 s on its own stop token, which the jthread's destructor
        // requests when bounded returns or throws. Only if the time runs out does it stop the
        // exchange, which then fails with CancelledError.
        std::jthread watchdog([&stop](std::stop_token done) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate is always false, so the wait ends only on a stop request or when its
            // time runs out.
            wake.wait_for(lock, done, std::chrono::seconds(30), [] { return false; });
            if (!done.stop_requested()) stop.request_stop();
        });
        ExchangeOptions options;
        options.stopToken = stop.get_token();
        // Read as a document, as the storage client reads its answers.
        options.maxBodyBytes = 1024 * 1024;
        return tarn::HttpExchange::perform(request, options);
    };
    // Gives the kind of a TransportError, or nothing when the exchange succeeded or was stopped by
    // the watchdog; a stop is also recorded as a failure.
    const auto idleFailureOf = [&](const S3Request& request) -> std::optional<TransportError::Kind> {
        try {
            bounded(request);
        } catch (const TransportError& error) {
            return error.kind();
        } catch (const CancelledError&) {
            ADD_FAILURE() << request.url << ": still running after 30 s";
        }
        return std::nullopt;
    };

    for (std::size_t prolog = 0; prolog < prologs.size(); ++prolog) {
        SCOPED_TRACE("prolog " + std::to_string(prolog));
        const std::string query = "?prolog=" + std::to_string(prolog);
        // A listing: the white space does not hold off the idle limit.
        for (const std::string target : {"/slow", "/endless", "/inside"}) {
            // A listing (list-type=2) has no keep-alive limit, so two seconds of white space
            // exceed its 1 s idle limit even on /slow.
            S3Request listing = requestTo(server, "GET", target + query + "&list-type=2");
            listing.idleTimeout = std::chrono::seconds(1);
            EXPECT_EQ(idleFailureOf(listing), TransportError::Kind::idleTimeout) << target;
        }
        // A copy: two seconds of it are the server at work.
        S3Request copy = requestTo(server, "GET", "/slow" + query);
        copy.idleTimeout = std::chrono::seconds(1);
        copy.keepAliveLimit = std::chrono::seconds(60);
        const HttpResponse made = bounded(copy);
        EXPECT_EQ(made.statusCode, 200);
        EXPECT_TRUE(made.bodyText().ends_with(document));
        // But not for longer than its limit.
        S3Request endless = requestTo(server, "GET", "/endless" + query);
        endless.idleTimeout = std::chrono::seconds(1);
        endless.keepAliveLimit = std::chrono::seconds(1);
        EXPECT_EQ(idleFailureOf(endless), TransportError::Kind::idleTimeout);
    }
}

TEST(HttpExchange, StallLimitKeepsCountingWhileTheAnswerIsAwaited) {
    // The server takes every byte of the part and never answers.
    LoopbackHttpServer server([](const RecordedRequest&) { return ScriptedAnswer{"", 0}; });
    S3Request request = requestTo(server, "PUT", "/b/k?partNumber=1&uploadId=u");
    request.body.assign(256 * 1024, 'p');
    ExchangeOptions options;
    // A 500 ms stall limit, reported back as 0.5 seconds.
    options.stallTimeout = std::chrono::milliseconds(500);
    try {
        tarn::HttpExchange::perform(request, options);
        FAIL() << "no stall";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::stalled);
        EXPECT_DOUBLE_EQ(error.limit().count(), 0.5);
    }
    // The server recorded one request with the full body, so the stall was counted after the part
    // went out, while the answer was awaited.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body.size(), request.body.size());
}

TEST(HttpExchange, StopRequestEndsTheExchangeAtOnce) {
    LoopbackHttpServer server([](const RecordedRequest&) { return ScriptedAnswer{"", 0}; });
    // The stop is requested from another thread 100 ms after perform starts.
    std::stop_source stop;
    ExchangeOptions options;
    options.stopToken = stop.get_token();
    const auto start = std::chrono::steady_clock::now();
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    EXPECT_THROW(tarn::HttpExchange::perform(requestTo(server, "GET", "/b/slow"), options), CancelledError);
    // The server would keep quiet for a minute; the stop must not wait for that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // Stopped before it starts: nothing goes out.
    const std::size_t sent = server.requests().size();
    // The token is already stopped, so perform throws at once and the server records no new
    // request.
    EXPECT_THROW(tarn::HttpExchange::perform(requestTo(server, "GET", "/b/never"), options), CancelledError);
    EXPECT_EQ(server.requests().size(), sent);
}

TEST(HttpExchange, RefusedConnectionIsATransportErrorWithTheSocketError) {
    S3Request request;
    // A URL on a port where nothing listens, so the connection is refused.
    request.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    try {
        tarn::HttpExchange::perform(request);
        FAIL() << "connected";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::failed);
        EXPECT_EQ(error.curlCode(), CURLE_COULDNT_CONNECT);
        // The socket error comes through as osErrno, with libcurl's own text in the message.
        EXPECT_EQ(error.osErrno(), ECONNREFUSED);
        EXPECT_NE(std::string(error.what()).find("Couldn't connect to server"), std::string::npos) << error.what();
    }

    // Only http and https leave the program.
    request.url = "file:///etc/passwd";
    // A file URL is rejected with a TransportError; only http and https are fetched.
    EXPECT_THROW(tarn::HttpExchange::perform(request), TransportError);
}

TEST(HttpExchange, ErrnoComesOnlyFromTheExchangeThatFailed) {
    S3Request refused;
    // A refused connection, sent first in each round so that its socket error could be left over
    // for the next exchange.
    refused.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    struct Case {
        std::string url;
        int curlCode;
    };
    // An unsupported scheme and a malformed URL: both fail before any socket is opened.
    const Case cases[] = {
        {"ftp://127.0.0.1/file", CURLE_UNSUPPORTED_PROTOCOL},
        {"http://[::1/", CURLE_URL_MALFORMAT},
    };
    for (const Case& c : cases) {
        // A refused connection first, on the same thread, so its errno is the one
        // an exchange without a socket error of its own could pick up.
        EXPECT_THROW(tarn::HttpExchange::perform(refused), TransportError);
        S3Request request;
        request.url = c.url;
        try {
            tarn::HttpExchange::perform(request);
            ADD_FAILURE() << c.url << " was sent";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.curlCode(), c.curlCode) << c.url;
            // osErrno is 0, and the message holds no errno, though the refused connection just
            // before left one set.
            EXPECT_EQ(error.osErrno(), 0) << c.url;
            EXPECT_EQ(std::string(error.what()).find("errno"), std::string::npos) << error.what();
            // A lasting fault: sending it again cannot help.
            EXPECT_FALSE(tarn::TransientErrors::isTransient(error)) << c.url;
        }
    }
}

TEST(HttpExchange, ReusesConnectionsAndServesManyThreads) {
    // Each answer's body is the request's own target, so a body from another exchange shows as a
    // mismatch.
    LoopbackHttpServer server([](const RecordedRequest& request) { return ok(request.target); });
    for (int i = 0; i < 3; ++i) tarn::HttpExchange::perform(requestTo(server, "GET", "/b/again"));
    // Three exchanges in a row on one thread share a single connection.
    EXPECT_EQ(server.connectionCount(), 1);

    std::atomic<int> mismatches = 0;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 20; ++i) {
                    const std::string target = "/b/" + std::to_string(t) + "-" + std::to_string(i);
                    // Eight threads run 20 exchanges each at once, and every thread gets back its
                    // own target.
                    if (tarn::HttpExchange::perform(requestTo(server, "GET", target)).bodyText() != target) ++mismatches;
                }
            });
        }
    }
    EXPECT_EQ(mismatches, 0);
    // At most one connection per thread, plus the one opened by the first three exchanges.
    EXPECT_LE(server.connectionCount(), 1 + 8);
}

TEST(HttpExchange, ErrorsOfCallbacksPassThrough) {
    LoopbackHttpServer server([](const RecordedRequest&) { return ok("body"); });
    ExchangeOptions options;
    // onProgress throws from inside the transfer.
    options.onProgress = [](const TransferProgress&) { throw std::runtime_error("progress failed"); };
    // The exception reaches the caller with its own type and message; the inner catch checks the
    // message and rethrows it for EXPECT_THROW.
    EXPECT_THROW(
        {
            try {
                tarn::HttpExchange::perform(requestTo(server, "GET", "/b/k"), options);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "progress failed");
                throw;
            }
        },
        std::runtime_error);
}

TEST(HttpExchange, BodySourceIsReadWhileTheRequestGoesOut) {
    LoopbackHttpServer server([](const RecordedRequest&) { return ok(); });
    // Bytes of i * 7 % 251, so a chunk read from the wrong offset shows in the comparison.
    std::string body(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);

    struct Case {
        const char* name;
        // A read whose end passes failAt throws: with 2 MiB, the exchange fails after some of the
        // body is already out.
        std::size_t failAt;  // the read from this offset on throws; npos: none does
    };
    for (const Case& c : {Case{"whole", std::string::npos}, Case{"failing", 2 * 1024 * 1024}}) {
        std::vector<std::int64_t> offsets;
        ExchangeOptions options;
        options.body = tarn::BodySource{
            static_cast<std::int64_t>(body.size()), [&](std::int64_t offset, std::span<std::uint8_t> buffer) {
                if (static_cast<std::size_t>(offset) + buffer.size() > c.failAt) {
                    throw std::runtime_error("the disk failed");
                }
                offsets.push_back(offset);
                std::memcpy(buffer.data(), body.data() + offset, buffer.size());
                return buffer.size();
            }};
        TransferProgress last;
        options.onProgress = [&](const TransferProgress& progress) { last = progress; };
        const std::size_t before = server.requests().size();

        S3Request request = requestTo(server, "PUT", "/b/streamed");
        if (c.failAt == std::string::npos) {
            EXPECT_EQ(tarn::HttpExchange::perform(request, options).statusCode, 200);
            const RecordedRequest received = server.requests().back();
            ASSERT_NE(received.header("Content-Length"), nullptr);
            // Content-Length is taken from the size the body source declares.
            EXPECT_EQ(*received.header("Content-Length"), std::to_string(body.size()));
            EXPECT_TRUE(received.body == body);
            EXPECT_EQ(last.sent, static_cast<std::int64_t>(body.size()));
            EXPECT_EQ(last.sendTotal, static_cast<std::int64_t>(body.size()));
        } else {
            // The error ends the exchange; the server never sees a whole request.
            EXPECT_THROW(tarn::HttpExchange::perform(request, options), std::runtime_error) << c.name;
            // The reader's exception ends the exchange, and the server records no complete
            // request.
            EXPECT_EQ(server.requests().size(), before) << c.name;
        }
        // In both cases the reads come in rising order of offset.
        EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end())) << c.name;
    }

    // A request cannot carry a body of its own and a body source.
    S3Request both = requestTo(server, "PUT", "/b/both");
    both.body = bytes("x");
    ExchangeOptions options;
    // A request's own body together with a body source is refused with invalid_argument.
    options.body = tarn::BodySource{1, [](std::int64_t, std::span<std::uint8_t> buffer) { return buffer.size(); }};
    EXPECT_THROW(tarn::HttpExchange::perform(both, options), std::invalid_argument);
}
