#include "core/storage/PagingGuard.h"

#include "core/storage/ListingPagingError.h"

namespace tarn {

namespace {

void keepGreater(std::optional<std::string>& greatest, const std::string& entry) {
    if (!greatest || *greatest < entry) greatest = entry;
}

}  // namespace

PagingGuard::Continuation PagingGuard::Continuation::of(const S3Listing& page) {
    Continuation continuation{page.isTruncated, page.nextContinuationToken,
                              page.isFirstListingVersion || page.nextMarker, std::nullopt};
    // Every entry, not the last of each list: a server's page is not trusted to be in
    // order, only the listing to move on.
    for (const ObjectItem& object : page.objects) keepGreater(continuation.greatestEntry, object.key);
    for (const ObjectPrefix& folder : page.prefixes) keepGreater(continuation.greatestEntry, folder.prefix);
    return continuation;
}

std::optional<std::string> PagingGuard::next(const S3Listing& page) { return next(Continuation::of(page)); }

std::optional<std::string> PagingGuard::next(const Continuation& page) {
    // Judged against what came before the page, then the page counts as listed.
    const bool goesOn = !page.greatestEntry || !m_greatestListed || *m_greatestListed < *page.greatestEntry;
    if (page.greatestEntry && goesOn) m_greatestListed = page.greatestEntry;
    if (!page.isTruncated) return std::nullopt;
    // A server that ignores the token sends a page it was asked for before. An empty
    // page is no sign of it: S3 sends one, with a token, past many deleted versions.
    if (!goesOn) throw ListingPagingError(ListingPagingError::Reason::pageRepeated);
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
