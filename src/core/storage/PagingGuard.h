#pragma once

#include "core/storage/StorageModels.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

// Follows the pages of one listing and tells when the server cannot be paged on, so
// that no listing loop asks for the same page for ever: a truncated page without a
// continuation token (a server of the first listing version, or one that simply
// names none), a page that repeats the one before it, or a token the server gave
// before. Memory stays the same however many pages pass: the page before is kept as
// a fingerprint, and tokens as Brent's cycle finding keeps them.
class PagingGuard {
public:
    // What a page says of the pages after it.
    struct Continuation {
        bool isTruncated = false;
        std::optional<std::string> nextContinuationToken;
        // The page is in the first listing version's shape (S3Listing).
        bool isFirstListingVersion = false;

        static Continuation of(const S3Listing& page);
    };

    // The continuation token to ask for the page after `page`, or none when `page`
    // is the last. Throws ListingPagingError when the listing cannot go on.
    std::optional<std::string> next(const S3Listing& page);
    // The same for a page whose entries were sorted out against the listing
    // elsewhere: `bringsNothingNew` tells that it held entries, all listed already.
    std::optional<std::string> next(const Continuation& page, bool bringsNothingNew);

private:
    // What tells two pages apart cheaply: their size and their first and last
    // entries.
    struct Fingerprint {
        std::size_t objects = 0;
        std::size_t prefixes = 0;
        std::string firstKey;
        std::string lastKey;
        std::string firstPrefix;
        std::string lastPrefix;

        static Fingerprint of(const S3Listing& page);
        bool isEmpty() const { return objects == 0 && prefixes == 0; }
        bool operator==(const Fingerprint&) const = default;
    };

    // Whether `token` was given before: the token just before and one token kept at
    // each power-of-two step catch a token that repeats at once, and any longer round
    // of tokens within twice its length.
    bool seenBefore(const std::string& token);

    std::optional<Fingerprint> m_previous;
    std::string m_previousToken;
    std::string m_keptToken;
    std::uint64_t m_sinceKept = 0;
    std::uint64_t m_span = 1;
};

}  // namespace tarn
