/*
 * Shapes debug-log text: truncated() keeps at most `limit` bytes, repairs the cut with
 * Utf8::repaired and appends cutMarker() with the full size, while twoDecimals() formats through
 * std::to_chars, which ignores the locale.
 */
#include "core/text/LogText.h"

#include "core/text/Utf8.h"

#include <charconv>

namespace tarn::LogText {

std::string truncated(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return Utf8::repaired(text.substr(0, limit)) + cutMarker(text.size());
}

std::string cutMarker(std::size_t total) {
    return "…（已截断，共 " + std::to_string(total) + " bytes）";
}

std::string twoDecimals(double value) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, written.ptr);
}

}  // namespace tarn::LogText
