/*
 * Computes the ETag a server gives an object completed from parts, and normalises ETags so they
 * can be compared. `of` sorts the parts by number, decodes each normalised ETag's 32 hex digits
 * into 16 bytes, takes the MD5 of all of them together and appends "-" and the part count.
 */
#include "core/storage/MultipartETag.h"

#include "core/crypto/Crypto.h"
#include "core/text/AsciiCase.h"

#include <algorithm>
#include <cstdint>

namespace tarn::MultipartETag {

namespace {

// Only digits and lower-case letters are accepted because callers pass normalised text; -1 rejects
// anything else.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> of(std::vector<UploadPart> parts) {
    if (parts.empty()) return std::nullopt;
    std::sort(parts.begin(), parts.end(), [](const UploadPart& a, const UploadPart& b) { return a.number < b.number; });
    std::vector<std::uint8_t> digests;
    digests.reserve(parts.size() * 16);
    for (const UploadPart& part : parts) {
        const std::string hex = normalised(part.etag);
        // An ETag that is not exactly 32 characters makes the whole result none.
        if (hex.size() != 32) return std::nullopt;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = hexValue(hex[i]);
            const int low = hexValue(hex[i + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            digests.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
    }
    return Crypto::hexLower(Crypto::md5(std::span<const std::uint8_t>(digests))) + "-" + std::to_string(parts.size());
}

std::string normalised(std::string_view etag) {
    // Quotes are removed only when both ends have one; a lone quote stays.
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
    return AsciiCase::lowercased(etag);
}

}  // namespace tarn::MultipartETag
