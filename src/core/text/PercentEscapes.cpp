/*
 * Decodes "%XX" escapes: decoded() calls decodedAt() until `pos` reaches the end, and each call
 * consumes either one character or three.
 */
#include "core/text/PercentEscapes.h"

#include "core/text/HexDigit.h"

namespace tarn::PercentEscapes {

char decodedAt(std::string_view text, std::size_t& pos) {
    // Both digits must lie inside the text: a "%4" at the end is copied as two plain characters.
    if (text[pos] == '%' && pos + 2 < text.size() && HexDigit::value(text[pos + 1]) >= 0 &&
        HexDigit::value(text[pos + 2]) >= 0) {
        const char c = static_cast<char>(HexDigit::value(text[pos + 1]) * 16 + HexDigit::value(text[pos + 2]));
        pos += 3;
        return c;
    }
    return text[pos++];
}

std::string decoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) decoded += decodedAt(text, pos);
    return decoded;
}

}  // namespace tarn::PercentEscapes
