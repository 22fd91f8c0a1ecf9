#include "core/storage/PagingGuard.h"

#include "core/storage/ListingPagingError.h"

namespace tarn {

PagingGuard::Fingerprint PagingGuard::Fingerprint::of(const S3Listing& page) {
    Fingerprint print;
    print.objects = page.objects.size();
    print.prefixes = page.prefixes.size();
    if (!page.objects.empty()) {
        print.firstKey = page.objects.front().key;
        print.lastKey = page.objects.back().key;
    }
    if (!page.prefixes.empty()) {
        print.firstPrefix = page.prefixes.front().prefix;
        print.lastPrefix = page.prefixes.back().prefix;
    }
    return print;
}

PagingGuard::Continuation PagingGuard::Continuation::of(const S3Listing& page) {
    return {page.isTruncated, page.nextContinuationToken, page.isFirstListingVersion || page.nextMarker};
}

std::optional<std::string> PagingGuard::next(const S3Listing& page) {
    Fingerprint print = Fingerprint::of(page);
    const bool repeated = m_previous && !print.isEmpty() && print == *m_previous;
    m_previous = std::move(print);
    return next(Continuation::of(page), repeated);
}

std::optional<std::string> PagingGuard::next(const Continuation& page, bool bringsNothingNew) {
    if (!page.isTruncated) return std::nullopt;
    // A server that ignores the token sends a page it was asked for before. An empty
    // page is no sign of it: S3 sends one, with a token, past many deleted versions.
    if (bringsNothingNew) throw ListingPagingError(ListingPagingError::Reason::pageRepeated);
    if (!page.nextContinuationToken || page.nextContinuationToken->empty()) {
        throw ListingPagingError(page.isFirstListingVersion ? ListingPagingError::Reason::olderListingVersion
                                                            : ListingPagingError::Reason::noContinuationToken);
    }
    if (seenBefore(*page.nextContinuationToken)) throw ListingPagingError(ListingPagingError::Reason::pageRepeated);
    return page.nextContinuationToken;
}

bool PagingGuard::seenBefore(const std::string& token) {
    if (token == m_previousToken || token == m_keptToken) return true;
    m_previousToken = token;
    if (++m_sinceKept == m_span) {
        m_keptToken = token;
        m_sinceKept = 0;
        m_span *= 2;
    }
    return false;
}

}  // namespace tarn
