#pragma once

#include "core/storage/StorageModels.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

// Follows the pages of one listing and tells when the server cannot be paged on, so
// that no listing loop asks for pages for ever: a truncated page without a
// continuation token (a server of the first listing version, or one that simply names
// none), a page that does not go past what the listing has already brought, or a
// token the server gave before. Servers list keys and folders in ascending order of
// their bytes (UTF-8), each page after the one before, so a page whose greatest entry
// is not beyond the greatest listed so far repeats the listing: the one before it, or
// any earlier one (pages A, B, A, B under fresh tokens). Memory stays the same however
// many pages pass: the greatest entry, and tokens as Brent's cycle finding keeps them.
class PagingGuard {
public:
    // What a page says of the pages after it.
    struct Continuation {
        bool isTruncated = false;
        std::optional<std::string> nextContinuationToken;
        // The page is in the first listing version's shape (S3Listing).
        bool isFirstListingVersion = false;
        // The page's greatest key or folder, byte by byte; none for an empty page.
        std::optional<std::string> greatestEntry;

        static Continuation of(const S3Listing& page);
    };

    // The continuation token to ask for the page after `page`, or none when `page`
    // is the last. Throws ListingPagingError when the listing cannot go on.
    std::optional<std::string> next(const S3Listing& page);
    std::optional<std::string> next(const Continuation& page);

private:
    // Whether `token` was given before: the token just before and one token kept at
    // each power-of-two step catch a token that repeats at once, and any longer round
    // of tokens within twice its length.
    bool seenBefore(const std::string& token);

    std::optional<std::string> m_greatestListed;
    std::string m_previousToken;
    std::string m_keptToken;
    std::uint64_t m_sinceKept = 0;
    std::uint64_t m_span = 1;
};

}  // namespace tarn
