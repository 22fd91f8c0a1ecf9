/*
 * Reads, makes and writes 16-byte UUIDs. parse() accepts only the 36-character form, with dashes
 * at fixed places and hex digits in either case. toString() writes the same form in upper case, so
 * its output parses back to equal bytes. random() fills the bytes from OpenSSL's generator and
 * then sets the version and variant bits.
 */
#include "core/values/Uuid.h"

#include "core/text/HexDigit.h"

#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace tarn {

namespace {

constexpr std::array<std::size_t, 4> kDashPositions{8, 13, 18, 23};

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t byteIndex = 0;
    // With dashes only at the four positions, a hex pair never straddles a dash and i + 1 stays
    // below 36; the 32 digits fill exactly the 16 bytes.
    for (std::size_t i = 0; i < text.size();) {
        if (i == kDashPositions[0] || i == kDashPositions[1] || i == kDashPositions[2] ||
            i == kDashPositions[3]) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexDigit::value(text[i]);
        const int low = HexDigit::value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byteIndex++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

Uuid Uuid::random() {
    Bytes bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("The system's random number generator failed.");
    }
    // Version 4 goes in the high nibble of byte 6 and the variant bits 10 in byte 8, as for a
    // random UUID.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[m_bytes[i] >> 4]);
        text.push_back(kDigits[m_bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace tarn

std::size_t std::hash<tarn::Uuid>::operator()(const tarn::Uuid& uuid) const noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, uuid.bytes().data(), 8);
    std::memcpy(&low, uuid.bytes().data() + 8, 8);
    // The second half is multiplied by an odd constant before the XOR, so two equal halves do not
    // cancel to 0.
    return std::hash<std::uint64_t>{}(high ^ (low * 0x9E3779B97F4A7C15ULL));
}
