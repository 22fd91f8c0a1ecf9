/*
 * Turns the element texts of storage answers into values without ever failing: text that does not
 * read becomes 0, false or absent. Numbers go through from_chars after a leading "+" is dropped.
 * Dates try the ISO form with fractions first and then the HTTP form. Listing keys are
 * URL-decoded, with "+" handled before each character goes to PercentEscapes::decodedAt. Error
 * fields are cut from a body by a plain search for the open and close tags, then their entities
 * are replaced one kind at a time.
 */
#include "core/storage/XmlText.h"

#include "core/text/AsciiCase.h"
#include "core/text/PercentEscapes.h"
#include "core/values/HttpDate.h"

#include <charconv>

namespace tarn::XmlText {

namespace {

bool isTrimmable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never scanned again: in
    // "&amp;amp;" the "&amp;" pass yields "&amp;" once, not "&".
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isTrimmable(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmable(text.back())) text.remove_suffix(1);
    return text;
}

std::int64_t integer(std::string_view text) {
    // from_chars takes a "-" but not a "+", and must not see "+-5".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // A lone "+" or "+-5" gives 0 here, before from_chars could read the sign itself.
        if (text.empty() || text.front() == '-') return 0;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both an overflow (result_out_of_range) and a tail that is not a digit, as in "12a", give 0
    // rather than a partial number.
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

std::optional<TimePoint> date(std::string_view text) {
    if (std::optional<TimePoint> iso = IsoDate::parse(text, IsoDate::Fractions::accept)) return iso;
    const std::optional<Seconds> http = HttpDate::parse(text);
    // An HTTP date outside what a TimePoint holds is absent rather than wrapped.
    return http ? IsoDate::timePoint(*http) : std::nullopt;
}

bool boolean(std::string_view text) { return AsciiCase::equalsIgnoringCase(text, "true"); }

bool isUrlEncoding(std::string_view encodingType) {
    return AsciiCase::equalsIgnoringCase(trimmed(encodingType), "url");
}

std::string urlDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '+') {
            decoded += ' ';
            ++i;
        } else {
            // decodedAt moves i on by one character, or by three for an escape.
            decoded += PercentEscapes::decodedAt(text, i);
        }
    }
    return decoded;
}

std::optional<std::string> errorField(std::string_view body, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const std::size_t openPos = body.find(open);
    if (openPos == std::string_view::npos) return std::nullopt;
    const std::size_t start = openPos + open.size();
    const std::size_t closePos = body.find(close, start);
    if (closePos == std::string_view::npos) return std::nullopt;

    std::string value(trimmed(body.substr(start, closePos - start)));
    // Whitespace alone counts as empty.
    if (value.empty()) return std::nullopt;
    // "&amp;" last, so that an escaped entity ("&amp;lt;") stays the text "&lt;".
    replaceAll(value, "&lt;", "<");
    replaceAll(value, "&gt;", ">");
    replaceAll(value, "&quot;", "\"");
    replaceAll(value, "&#39;", "'");
    replaceAll(value, "&apos;", "'");
    replaceAll(value, "&amp;", "&");
    return value;
}

}  // namespace tarn::XmlText
