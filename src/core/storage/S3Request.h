#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

// The value of the first header of that name, compared without regard to case.
const std::string* findHeader(const std::vector<HttpHeader>& headers, std::string_view name);
// The same value as a copy; absent when there is no such header.
std::optional<std::string> headerValue(const std::vector<HttpHeader>& headers, std::string_view name);
// The byte count "Content-Length" announces: decimal digits alone, within 64 bits;
// absent when there is none or it reads otherwise.
std::optional<std::int64_t> contentLength(const std::vector<HttpHeader>& headers);
// Whether the text is an HTTP token, the form of header names: not empty, and only
// letters, digits and !#$%&'*+-.^_`|~.
bool isHttpToken(std::string_view text);
// Throws std::invalid_argument for the first header that cannot reach the wire as it
// stands: a name that is not an HTTP token, a value with a line break or a NUL byte.
void checkSendable(const std::vector<HttpHeader>& headers);

// One item of a URL's query in decoded form. An item without a value is written
// as the bare name ("delete"), one with an empty value as the name and "=".
struct QueryItem {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const QueryItem&) const = default;
};

// A storage request exactly as it goes on the wire: the transport sends the method,
// the URL, these headers and this body unchanged, so the headers that are signed are
// the headers that are sent.
struct S3Request {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;  // in the order they are sent
    std::vector<std::uint8_t> body;   // empty: the request carries no body
    // A transfer that moves no byte for this long fails; a slow but moving upload of a
    // large body never does. White space in an answer's document, before its first
    // element (before the XML declaration or after it) or inside it, moves nothing,
    // and nor does the declaration (see keepAliveLimit).
    std::chrono::seconds idleTimeout{60};
    // How long from its start a server may keep the answer's connection alive with
    // white space before its document's first element: S3 does so for a copy or a
    // multipart completion while the work goes on (kLongWorkKeepAlive). Zero, for any
    // other request: such white space is no sign of life, and an answer of spaces
    // without end, wherever they stand, fails at the idle limit.
    std::chrono::seconds keepAliveLimit{0};
    // Whether the request may reach the server twice: false for one that would act
    // twice (a move, a copy, a POST: see S3RequestBuilder::request). libcurl sends a
    // request again by itself when the kept connection it went out on turns out to
    // have died; such a request goes out on a fresh connection, which is never resent.
    bool idempotent = true;

    // The keep-alive limit of copies and multipart completions: time for a copy of
    // the largest single object (5 GB) or the joining of 10,000 parts inside the
    // server, which S3 says can take minutes.
    static constexpr std::chrono::seconds kLongWorkKeepAlive{30 * 60};

    const std::string* header(std::string_view name) const { return findHeader(headers, name); }
    // Replaces the value of the first header of that name (the name keeps its place
    // and takes the new spelling) and drops any further ones; appends it otherwise.
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);

    bool operator==(const S3Request&) const = default;
};

}  // namespace tarn
