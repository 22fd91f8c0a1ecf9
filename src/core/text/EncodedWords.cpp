#include "core/text/EncodedWords.h"

#include "core/text/AsciiCase.h"
#include "core/text/HexDigit.h"
#include "core/text/Utf8.h"

#include <optional>

namespace tarn::EncodedWords {

namespace {

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> fromBase64(std::string_view text) {
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '=') --end;
    for (std::size_t i = 0; i < end; ++i) {
        const int value = base64Value(text[i]);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

std::optional<std::string> fromQ(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            bytes += ' ';
        } else if (text[i] == '=') {
            if (i + 2 >= text.size() || HexDigit::value(text[i + 1]) < 0 || HexDigit::value(text[i + 2]) < 0) {
                return std::nullopt;
            }
            bytes += static_cast<char>(HexDigit::value(text[i + 1]) * 16 + HexDigit::value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string latin1AsUtf8(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// One encoded word at the start of `text`: "=?charset?encoding?encoded text?=".
// Its length and its text, or none when `text` does not start with one that decodes.
std::optional<std::pair<std::size_t, std::string>> wordAt(std::string_view text) {
    if (!text.starts_with("=?")) return std::nullopt;
    const std::size_t charsetEnd = text.find('?', 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    const std::size_t textEnd = text.find("?=", charsetEnd + 3);
    if (textEnd == std::string_view::npos) return std::nullopt;
    // RFC 2231 lets a language follow the character set after "*".
    std::string_view charset = text.substr(2, charsetEnd - 2);
    charset = charset.substr(0, charset.find('*'));
    const char encoding = text[charsetEnd + 1];
    const std::string_view encoded = text.substr(charsetEnd + 3, textEnd - charsetEnd - 3);
    if (encoded.find(' ') != std::string_view::npos) return std::nullopt;

    std::optional<std::string> bytes;
    if (encoding == 'B' || encoding == 'b') {
        bytes = fromBase64(encoded);
    } else if (encoding == 'Q' || encoding == 'q') {
        bytes = fromQ(encoded);
    }
    if (!bytes) return std::nullopt;
    if (AsciiCase::equalsIgnoringCase(charset, "ISO-8859-1")) {
        bytes = latin1AsUtf8(*bytes);
    } else if (!AsciiCase::equalsIgnoringCase(charset, "UTF-8") && !AsciiCase::equalsIgnoringCase(charset, "US-ASCII")) {
        return std::nullopt;
    }
    return std::pair{textEnd + 2, std::move(*bytes)};
}

bool isLinearSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string decoded(std::string_view value) {
    if (value.find("=?") == std::string_view::npos) return std::string(value);
    std::string text;
    bool afterWord = false;
    std::size_t i = 0;
    while (i < value.size()) {
        if (const auto word = wordAt(value.substr(i))) {
            text += word->second;
            i += word->first;
            afterWord = true;
            continue;
        }
        if (afterWord && isLinearSpace(value[i])) {
            // Space between two words belongs to neither; before other text it stays.
            std::size_t next = i;
            while (next < value.size() && isLinearSpace(value[next])) ++next;
            if (wordAt(value.substr(next))) {
                i = next;
                continue;
            }
        }
        text += value[i];
        afterWord = false;
        ++i;
    }
    if (!Utf8::isValid(text)) return std::string(value);
    return text;
}

}  // namespace tarn::EncodedWords
