#include "core/text/EncodedWords.h"

#include "core/text/AsciiCase.h"
#include "core/text/HexDigit.h"
#include "core/text/Utf8.h"

#include <algorithm>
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

// The bytes of a word's encoded text in `value` from `at` on, and the position just
// past the "?=" that ends it; none when a character comes first that the encoding
// cannot hold there. A "=?" cannot stand inside either encoding's text (Q takes "="
// only before two hex digits, B only as padding before the end), so the reading
// never goes past the next "=?" of the value, whatever the length of the word.
struct Encoded {
    std::string bytes;
    std::size_t end = 0;
};

// "?=" at `at`: the end of an encoded text.
bool endsAt(std::string_view value, std::size_t at) {
    return at + 1 < value.size() && value[at] == '?' && value[at + 1] == '=';
}

std::optional<Encoded> fromBase64(std::string_view value, std::size_t at) {
    Encoded encoded;
    unsigned bits = 0;
    int count = 0;
    bool padding = false;
    for (; at < value.size(); ++at) {
        if (endsAt(value, at)) {
            encoded.end = at + 2;
            return encoded;
        }
        const char c = value[at];
        if (c == '=') {
            padding = true;
            continue;
        }
        const int digit = base64Value(c);
        if (digit < 0 || padding) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            encoded.bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return std::nullopt;
}

std::optional<Encoded> fromQ(std::string_view value, std::size_t at) {
    Encoded encoded;
    for (; at < value.size(); ++at) {
        if (endsAt(value, at)) {
            encoded.end = at + 2;
            return encoded;
        }
        const char c = value[at];
        if (c == ' ') return std::nullopt;
        if (c == '_') {
            encoded.bytes += ' ';
        } else if (c == '=') {
            if (at + 2 >= value.size() || HexDigit::value(value[at + 1]) < 0 || HexDigit::value(value[at + 2]) < 0) {
                return std::nullopt;
            }
            encoded.bytes += static_cast<char>(HexDigit::value(value[at + 1]) * 16 + HexDigit::value(value[at + 2]));
            at += 2;
        } else {
            encoded.bytes += c;
        }
    }
    return std::nullopt;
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

// The encoded word "=?charset?encoding?encoded text?=" that starts at `at` in
// `value`: its text in UTF-8, and the position just past it; none when no word that
// decodes starts there. What it reads ends before the next "=?" of the value (see
// Encoded), so that trying every "=?" of a value reads each character a bounded
// number of times: a stranger's value costs its length, not its length squared.
std::optional<Encoded> wordAt(std::string_view value, std::size_t at) {
    if (value.substr(at, 2) != "=?") return std::nullopt;
    const std::size_t charsetEnd = value.find('?', at + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= value.size() || value[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    // RFC 2231 lets a language follow the character set after "*".
    std::string_view charset = value.substr(at + 2, charsetEnd - at - 2);
    charset = charset.substr(0, charset.find('*'));
    const bool latin1 = AsciiCase::equalsIgnoringCase(charset, "ISO-8859-1");
    if (!latin1 && !AsciiCase::equalsIgnoringCase(charset, "UTF-8") &&
        !AsciiCase::equalsIgnoringCase(charset, "US-ASCII")) {
        return std::nullopt;
    }
    std::optional<Encoded> word;
    switch (value[charsetEnd + 1]) {
    case 'B':
    case 'b':
        word = fromBase64(value, charsetEnd + 3);
        break;
    case 'Q':
    case 'q':
        word = fromQ(value, charsetEnd + 3);
        break;
    default:
        return std::nullopt;
    }
    if (word && latin1) word->bytes = latin1AsUtf8(word->bytes);
    return word;
}

bool isLinearSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string decoded(std::string_view value) {
    std::size_t candidate = value.find("=?");
    if (candidate == std::string_view::npos) return std::string(value);
    std::string text;
    text.reserve(value.size());
    std::size_t copied = 0;  // the value before it is in `text`
    bool afterWord = false;  // `copied` is the end of a word
    while (candidate != std::string_view::npos) {
        std::optional<Encoded> word = wordAt(value, candidate);
        if (!word) {
            candidate = value.find("=?", candidate + 1);
            continue;
        }
        const std::string_view between = value.substr(copied, candidate - copied);
        // Space between two words belongs to neither; before other text it stays.
        if (!afterWord || !std::all_of(between.begin(), between.end(), isLinearSpace)) text += between;
        text += word->bytes;
        copied = word->end;
        afterWord = true;
        candidate = value.find("=?", copied);
    }
    text += value.substr(copied);
    if (!Utf8::isValid(text)) return std::string(value);
    return text;
}

}  // namespace tarn::EncodedWords
