/*
 * Carries each storage request through its life: building and signing it, sending it, logging it
 * and judging the answer. signedRequest and signedFor produce an Outgoing that keeps the region,
 * credentials and clock key, so the request can be signed again. Each send variant and
 * sendReturningResponse fill TransportOptions and call transport. transport loops over attempts,
 * runs each through exchange, and turns refusals into typed errors with refusal. Shared state sits
 * in atomics and m_clocks, so the logger, policy and timeout can change while other threads send.
 */
#include "core/storage/S3Client.h"

#include "core/storage/CancelledError.h"
#include "core/storage/ClockSkewError.h"
#include "core/storage/LogMasking.h"
#include "core/storage/RedirectRefusedError.h"
#include "core/storage/S3Error.h"
#include "core/storage/S3RequestBuilder.h"
#include "core/storage/S3Signer.h"
#include "core/storage/TransientErrors.h"
#include "core/storage/TransportError.h"
#include "core/storage/WrongRegionError.h"
#include "core/storage/XmlText.h"
#include "core/text/AsciiCase.h"
#include "core/text/LogText.h"
#include "core/text/Utf8.h"
#include "core/values/HttpDate.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace tarn {

namespace {

// Bodies longer than this are cut in the log, so one large answer cannot flood it.
constexpr std::size_t kLoggedBodyBytes = 4096;

// Stands in for a body that is not valid UTF-8, so the log shows only its length.
std::string binaryPlaceholder(std::size_t size) {
    return "(binary " + std::to_string(size) + " bytes)";
}

// "Name: value" texts in code-point order, joined with "; ".
std::string headerText(const std::vector<HttpHeader>& headers) {
    // Sorting makes the line independent of the order the server sent its headers. For example,
    // "B: 2" and "A: 1" become "A: 1; B: 2".
    std::vector<std::string> texts;
    texts.reserve(headers.size());
    for (const HttpHeader& header : headers) texts.push_back(header.name + ": " + header.value);
    // Byte order of UTF-8 is code-point order.
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) joined += "; ";
        joined += text;
    }
    return joined;
}

// Uses the steady clock, so a change of the wall clock during a request cannot make the logged
// duration negative.
long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// A status that sends the client elsewhere (304 Not Modified sends it nowhere).
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A region as servers name them ("eu-west-1", "auto"); anything else a server writes
// there is not taken for one.
bool isRegionName(std::string_view text) {
    // Caps the length and allows only letters, digits, '-' and '_'. "eu-west-1" passes; "eu west"
    // or an empty text does not, and refusal() then treats the answer as naming no region.
    constexpr std::size_t kLongestRegion = 64;
    return !text.empty() && text.size() <= kLongestRegion &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
           });
}

// A server's word for where to go, fit to be shown: one line, not endless.
std::string shownPlace(std::string_view text) {
    constexpr std::size_t kLongestPlace = 256;
    std::string place;
    for (const char c : text) {
        // Drops control characters, CR and LF among them, and DEL, so a server's text cannot break
        // the log or message into lines.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
        place += c;
    }
    // Repairs the text before cutting it. The ellipsis is added only when Utf8::prefix kept less
    // than the whole.
    place = Utf8::repaired(place);
    const std::string_view kept = Utf8::prefix(place, kLongestPlace);
    return kept.size() < place.size() ? std::string(kept) + "…" : place;
}

}  // namespace

// The policy starts at the defaults, so m_retryPolicy.load() in transport never yields null.
S3Client::S3Client() : m_retryPolicy(std::make_shared<const PartRetryPolicy>()) {}
S3Client::~S3Client() = default;

S3Client::Outgoing S3Client::signedRequest(std::string method, std::string url, const BucketConfig& bucket,
                                           const S3Credentials& credentials, std::vector<std::uint8_t> body,
                                           const std::optional<std::string>& contentType,
                                           const std::vector<HttpHeader>& headers) const {
    // The clock key is taken from the endpoint, so the signing time is that endpoint's learned
    // server time. transport re-signs later with the same key.
    std::string clock = EndpointClocks::keyOf(bucket.endpoint);
    S3Request request = S3RequestBuilder::request(std::move(method), std::move(url), bucket, credentials,
                                                  std::move(body), contentType, headers, m_clocks.now(clock));
    // Reads the idle limit when the request is built, so a later setIdleTimeout changes only
    // requests built after it.
    request.idleTimeout = m_idleTimeout.load();
    return {std::move(request), bucket.region, credentials, std::move(clock)};
}

S3Client::Outgoing S3Client::signedFor(S3Request request, const Url& endpoint, std::string region,
                                       const S3Credentials& credentials,
                                       const std::optional<std::string>& payloadHash) const {
    std::string clock = EndpointClocks::keyOf(endpoint);
    request.idleTimeout = m_idleTimeout.load();
    // A given hash is for a body sent from elsewhere; without one, the signer hashes the request's
    // own body.
    if (payloadHash) {
        S3Signer::sign(request, region, credentials, m_clocks.now(clock), *payloadHash);
    } else {
        S3Signer::sign(request, region, credentials, m_clocks.now(clock));
    }
    return {std::move(request), std::move(region), credentials, std::move(clock)};
}

void S3Client::setIdleTimeout(std::chrono::seconds limit) { m_idleTimeout.store(limit); }

void S3Client::setRetryPolicy(PartRetryPolicy policy) {
    // Each store is a fresh object, so a transport that loaded the old policy keeps using it until
    // its operation ends.
    m_retryPolicy.store(std::make_shared<const PartRetryPolicy>(std::move(policy)));
}

void S3Client::setUploadSearchBounds(UploadSearchBounds bounds) {
    m_uploadSearchPages.store(bounds.pages);
    m_uploadSearchTime.store(bounds.time);
}

PartRetryPolicy S3Client::retryPolicy() const {
    return *m_retryPolicy.load();
}

TimePoint S3Client::serverTime(const Url& endpoint) const {
    return m_clocks.now(EndpointClocks::keyOf(endpoint));
}

std::string_view S3Client::asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void S3Client::setLogger(Logger logger) {
    // An empty function is stored as null, so isLogging() tells "no logger" from one check of the
    // pointer.
    m_logger.store(logger ? std::make_shared<const Logger>(std::move(logger)) : nullptr);
}

S3Client::Logger S3Client::logger() const {
    const std::shared_ptr<const Logger> current = m_logger.load();
    return current ? *current : Logger();
}

void S3Client::log(std::string_view line) const {
    // The logger is read afresh for every line and kept alive while it runs, so it
    // may be replaced or removed from another thread at any moment.
    if (const std::shared_ptr<const Logger> current = m_logger.load()) (*current)(line);
}

bool S3Client::isLogging() const {
    return m_logger.load() != nullptr;
}

std::vector<std::uint8_t> S3Client::send(Outgoing request, bool logsBody, const Perform& perform,
                                         std::stop_token stop) {
    TransportOptions options;
    options.logsBody = logsBody;
    options.stop = std::move(stop);
    return std::move(transport(std::move(request), perform, options).body);
}

std::vector<std::uint8_t> S3Client::send(Outgoing request, bool logsBody, std::stop_token stop) {
    // The plain exchange caps the answer at kMaxDocumentBytes through plainExchange's default
    // argument.
    const Perform perform = plainExchange(stop);
    return send(std::move(request), logsBody, perform, std::move(stop));
}

void S3Client::send(Outgoing request, bool logsBody, std::stop_token stop,
                    const std::function<void(const HttpResponse& response)>& read) {
    TransportOptions options;
    options.logsBody = logsBody;
    options.stop = stop;
    // accept is called for each success answer and may turn it into a retryable failure (see
    // transport).
    options.accept = read;
    transport(std::move(request), plainExchange(std::move(stop)), options);
}

HttpResponse S3Client::sendReturningResponse(Outgoing request, std::stop_token stop) {
    const Perform perform = plainExchange(stop);
    return sendReturningResponse(std::move(request), perform, std::move(stop));
}

HttpResponse S3Client::sendReturningResponse(Outgoing request, const Perform& perform, std::stop_token stop) {
    TransportOptions options;
    // Nothing is counted because the body is thrown away. shrink_to_fit frees its memory too, not
    // just its length.
    options.countsBytes = false;
    options.stop = std::move(stop);
    HttpResponse response = transport(std::move(request), perform, options);
    response.body.clear();
    response.body.shrink_to_fit();
    return response;
}

S3Client::Perform S3Client::plainExchange(std::stop_token stop, std::optional<std::size_t> maxBodyBytes) {
    // stop is moved into the lambda and copied into each exchange's options, so every attempt sees
    // the same stop request.
    return [stop = std::move(stop), maxBodyBytes](const S3Request& request) {
        ExchangeOptions options;
        options.stopToken = stop;
        options.maxBodyBytes = maxBodyBytes;
        return HttpExchange::perform(request, options);
    };
}

HttpResponse S3Client::transport(Outgoing request, const Perform& perform, const TransportOptions& options) {
    // The policy is loaded once, so all attempts of one request share it. max(1, …) makes a policy
    // of 0 or fewer attempts still send once.
    const std::shared_ptr<const PartRetryPolicy> policy = m_retryPolicy.load();
    const int attempts = std::max(1, policy->maxAttempts);
    // Re-signing on the server's clock is allowed once per request, so a server that keeps
    // refusing the time cannot loop forever.
    bool onServerClock = false;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        bool retryable = false;
        std::optional<double> retryAfter;
        try {
            const HttpResponse response = exchange(request.request, perform, options.countsBytes, options.logsBody);
            if (isSuccess(response.statusCode)) {
                try {
                    if (options.accept) options.accept(response);
                    return response;
                } catch (const S3Error& error) {
                    failure = std::current_exception();
                    // An error document in a success answer is retried for idempotent requests, or
                    // for any request when it is SlowDown.
                    retryable = PartRetryPolicy::isRetryable(error) &&
                                (options.retry == Retry::idempotent || error.errorCode() == "SlowDown");
                }
            } else {
                // A refusal of the request's time is not the request's fault: signed
                // again on the server's clock it is sent once more, whatever the
                // attempts left.
                const int status = response.statusCode;
                S3Error refused =
                    S3Error::requestFailed(status, S3Error::bodyText(response.bodyText(), response.bodyCut));
                if (!onServerClock && status == 403 && refused.errorCode() == "RequestTimeTooSkewed" &&
                    resignOnServerClock(request, response, refused)) {
                    onServerClock = true;
                    // Undoing the increment means the re-signed try does not use up one of the
                    // policy's attempts.
                    --attempt;
                    continue;
                }
                failure = refusal(std::move(refused), response, request);
                // A request that is not idempotent is repeated only on 429 or 503, where the
                // server did nothing.
                retryable = options.retry == Retry::idempotent ? PartRetryPolicy::isRetryableRefusal(status)
                                                                : status == 429 || status == 503;
                // A Retry-After given as an HTTP date is measured against the system clock now.
                retryAfter = PartRetryPolicy::parseRetryAfter(headerValue(response.headers, "Retry-After"),
                                                              std::chrono::system_clock::now());
            }
        } catch (const TransportError& lost) {
            failure = std::current_exception();
            // A lost connection is repeated only for idempotent requests, and only when mayRepeat,
            // if set, allows it.
            retryable = options.retry == Retry::idempotent && TransientErrors::isLostConnection(lost) &&
                        (!options.mayRepeat || options.mayRepeat());
        }
        // A failure is final when it is not retryable or the attempts are used up. With 3
        // attempts, a retryable failure on the third is thrown.
        if (!retryable || attempt >= attempts) std::rethrow_exception(failure);

        const double wait = policy->delay(attempt, retryAfter);
        if (isLogging()) {
            std::string reason = "-";
            // The exception is rethrown only to read its what() text; anything not derived from
            // std::exception is logged as "-".
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                reason = error.what();
            }
            log("↻ 第 " + std::to_string(attempt) + "/" + std::to_string(attempts) + " 次失败，" +
                LogText::twoDecimals(wait) + "s 后重试：" + reason);
        }
        // A stop request during the wait ends the operation with CancelledError instead of the
        // last failure.
        if (!PartRetryPolicy::waitUnlessStopped(wait, options.stop)) throw CancelledError();
        // Signed again: a signature is valid for a quarter of an hour from its time.
        S3Signer::sign(request.request, request.region, request.credentials, m_clocks.now(request.clock),
                       headerValue(request.request.headers, "x-amz-content-sha256").value_or(""));
    }
}

HttpResponse S3Client::exchange(const S3Request& request, const Perform& perform, bool countsBytes, bool logsBody) {
    const auto start = std::chrono::steady_clock::now();
    if (isLogging()) {
        log("→ " + (request.method.empty() ? std::string("?") : request.method) + " " +
            (request.url.empty() ? std::string("?") : request.url));
    }

    HttpResponse response;
    try {
        response = perform(request);
    } catch (const S3Error&) {
        throw;
    } catch (const std::exception& error) {
        if (isLogging()) log("✗ [" + std::to_string(millisecondsSince(start)) + "ms] " + error.what());
        throw;
    }
    const std::string milliseconds = std::to_string(millisecondsSince(start));

    // A status outside 100–999 is no HTTP answer and is refused before it is logged as one.
    if (response.statusCode < 100 || response.statusCode > 999) {
        log("✗ unexpected response [" + milliseconds + "ms]");
        throw S3Error::unexpectedResponse();
    }

    const std::string status = std::to_string(response.statusCode);
    if (isSuccess(response.statusCode)) {
        if (isLogging()) {
            const std::string count = countsBytes ? std::to_string(response.body.size()) + " bytes | " : "";
            log("← " + status + " [" + milliseconds + "ms] " + count + headerText(response.headers));
        }
        // logBody checks the logger itself and logs only textual bodies.
        if (logsBody) logBody(response.body, response.header("Content-Type"));
        return response;
    }

    if (isLogging()) {
        log("← " + status + " [" + milliseconds + "ms] " + headerText(response.headers));
        // Request headers are logged only for refused answers, with the authorization value
        // masked.
        logFailedRequest(request);
        log("  body: " + truncatedBody(response.body));
    }
    return response;
}

std::exception_ptr S3Client::refusal(S3Error error, const HttpResponse& response, const Outgoing& request) const {
    const int status = response.statusCode;
    const std::optional<std::string> code = error.errorCode();
    // The region a refusal names: AWS sends it as a header (also to a HEAD, which has
    // no body), and in the error document of a request signed for another region.
    std::optional<std::string> region = headerValue(response.headers, "x-amz-bucket-region");
    // The error document's Region is read only for AuthorizationHeaderMalformed, where the header
    // may be missing.
    if (!region && code == "AuthorizationHeaderMalformed") region = XmlText::errorField(response.bodyText(), "Region");
    // The region must be well-formed and differ from the one signed for. A 301 naming "us-east-1"
    // for a request signed for "eu-west-1" becomes WrongRegionError; a 301 naming the same region
    // is a RedirectRefusedError.
    const bool namesRegion = region && isRegionName(*region) && *region != request.region;
    if (namesRegion && (isRedirect(status) || code == "AuthorizationHeaderMalformed")) {
        return std::make_exception_ptr(WrongRegionError(std::move(error), *region, request.region));
    }
    if (isRedirect(status)) {
        std::optional<std::string> place = headerValue(response.headers, "Location");
        // The error document's Endpoint stands in when there is no Location header. With neither,
        // the place shown is empty.
        if (!place) place = XmlText::errorField(response.bodyText(), "Endpoint");
        return std::make_exception_ptr(RedirectRefusedError(std::move(error), shownPlace(place.value_or(""))));
    }
    if (status == 403 && code == "RequestTimeTooSkewed") {
        // ClockSkewError needs a known offset; before the endpoint's clock has been learned, the
        // plain refusal is thrown.
        if (const std::optional<std::chrono::seconds> offset = m_clocks.offset(request.clock)) {
            return std::make_exception_ptr(ClockSkewError(std::move(error), *offset));
        }
    }
    return std::make_exception_ptr(std::move(error));
}

bool S3Client::resignOnServerClock(Outgoing& request, const HttpResponse& response, const S3Error& refused) {
    // The arrival time is taken first, so the time spent parsing does not count toward the offset.
    const TimePoint arrived = std::chrono::system_clock::now();
    // The answer's own date; else the time the error document gives (S3 writes it
    // as an ISO date there). Read whatever its year, so that it can be judged.
    std::optional<Seconds> serverTime;
    if (const std::optional<std::string> date = headerValue(response.headers, "Date")) {
        serverTime = HttpDate::parse(*date);
    }
    if (!serverTime) {
        if (const std::optional<std::string> text = XmlText::errorField(response.bodyText(), "ServerTime")) {
            serverTime = IsoDate::parseSeconds(*text, IsoDate::Fractions::accept);
        }
    }
    // With no time to learn from, transport treats the answer as an ordinary refusal.
    if (!serverTime) return false;
    const std::optional<std::chrono::seconds> offset = m_clocks.learn(request.clock, *serverTime, arrived);
    if (!offset) {
        // This is the difference the server claimed, kept for the message; a server one hour ahead
        // gives 3600 s.
        const std::chrono::seconds told = *serverTime - std::chrono::round<std::chrono::seconds>(arrived);
        if (isLogging()) log("⏲ 服务器给出的时间与本机相差 " + std::to_string(told.count()) + "s，不可信，未采用");
        throw ClockSkewError::implausible(refused, told);
    }
    if (isLogging()) {
        log("⏲ 服务器时钟与本机相差 " + std::to_string(offset->count()) + "s，按服务器时间重新签名");
    }
    // Re-signs with the learned clock and the payload hash already in the headers, or "" when the
    // header is missing.
    S3Signer::sign(request.request, request.region, request.credentials, m_clocks.now(request.clock),
                   headerValue(request.request.headers, "x-amz-content-sha256").value_or(""));
    return true;
}

void S3Client::logBody(std::span<const std::uint8_t> body, const std::string* contentType) const {
    if (!isLogging()) return;
    // The Content-Type is lowercased, so "Application/XML" counts as textual. Bodies of other
    // types, or with no type, are not logged.
    const std::string type = contentType == nullptr ? std::string() : AsciiCase::lowercased(*contentType);
    const bool textual = type.find("xml") != std::string::npos || type.find("json") != std::string::npos ||
                         type.starts_with("text/");
    if (textual) log("  body: " + truncatedBody(body));
}

void S3Client::logFailedRequest(const S3Request& request) const {
    if (!isLogging()) return;
    // Works on a copy, so the masked value never reaches the request that may still be sent again.
    std::vector<HttpHeader> headers = request.headers;
    for (HttpHeader& header : headers) {
        if (AsciiCase::equalsIgnoringCase(header.name, "authorization")) {
            header.value = LogMasking::maskedValue(header.value);
        }
    }
    log("  request headers: " + headerText(headers));
}

std::string S3Client::truncatedBody(std::span<const std::uint8_t> body) {
    const std::string_view text = asText(body);
    // A body within the limit is masked whole when valid UTF-8, else shown only by size. A longer
    // one is repaired after the cut because the 4096th byte may split a character, and the marker
    // records the full size.
    if (text.size() <= kLoggedBodyBytes) {
        return Utf8::isValid(text) ? LogMasking::maskedBody(text) : binaryPlaceholder(text.size());
    }
    // Masked before it is cut, so that a value cut short at the end is masked too.
    return Utf8::repaired(LogMasking::maskedBody(text.substr(0, kLoggedBodyBytes))) + LogText::cutMarker(text.size());
}

}  // namespace tarn
