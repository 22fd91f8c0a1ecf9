/*
 * Header helpers over plain HttpHeader vectors, plus the mutators of S3Request. Header names are
 * compared without regard to ASCII case. findHeader is the one lookup that headerValue,
 * contentLength and S3Request::header build on. After setHeader there is one header of that name;
 * after removeHeader there is none.
 */
#include "core/storage/S3Request.h"

#include "core/text/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tarn {

bool isHttpToken(std::string_view text) {
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

// A header that reaches the wire other than it was written would be refused, or, with
// a line break in it, would smuggle further headers into the request.
void checkSendable(const std::vector<HttpHeader>& headers) {
    for (const HttpHeader& header : headers) {
        if (!isHttpToken(header.name)) {
            throw std::invalid_argument("The header name \"" + header.name + "\" cannot be sent.");
        }
        // The explicit length 3 puts the NUL into the set; a plain literal would end before it.
        if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            throw std::invalid_argument("The value of the header \"" + header.name + "\" holds a line break.");
        }
    }
}

const std::string* findHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
    const auto found =
        std::find_if(headers.begin(), headers.end(), [&](const HttpHeader& h) { return AsciiCase::equalsIgnoringCase(h.name, name); });
    return found == headers.end() ? nullptr : &found->value;
}

std::optional<std::string> headerValue(const std::vector<HttpHeader>& headers, std::string_view name) {
    if (const std::string* value = findHeader(headers, name)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> contentLength(const std::vector<HttpHeader>& headers) {
    const std::string* length = findHeader(headers, "Content-Length");
    if (length == nullptr) return std::nullopt;
    std::int64_t value = -1;
    // from_chars takes no '+' or leading space, and reports an overflow as an error. A "-5" parses
    // but is refused by the sign check, and "12x" is refused because its end is not the string's
    // end.
    const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
    if (error != std::errc() || end != length->data() + length->size() || value < 0) return std::nullopt;
    return value;
}

void S3Request::setHeader(std::string_view name, std::string value) {
    const auto found =
        std::find_if(headers.begin(), headers.end(), [&](const HttpHeader& h) { return AsciiCase::equalsIgnoringCase(h.name, name); });
    if (found == headers.end()) {
        headers.push_back({std::string(name), std::move(value)});
        return;
    }
    // Example: [content-type: a, X: b, Content-Type: c] with setHeader("Content-Type", "d")
    // becomes [Content-Type: d, X: b].
    found->name.assign(name);
    found->value = std::move(value);
    // The search starts after `found`, so the updated first header keeps its place.
    headers.erase(std::remove_if(std::next(found), headers.end(),
                                 [&](const HttpHeader& h) { return AsciiCase::equalsIgnoringCase(h.name, name); }),
                  headers.end());
}

void S3Request::removeHeader(std::string_view name) {
    // Removes every header of that name, in any spelling.
    std::erase_if(headers, [&](const HttpHeader& h) { return AsciiCase::equalsIgnoringCase(h.name, name); });
}

}  // namespace tarn
