#pragma once

#include <stdexcept>

namespace tarn {

// A listing the server cannot be paged through: it says more entries follow but gives
// no way to ask for them, or it answers the way on with what it listed before. Asking
// again would bring the same page for ever, so the listing ends there, incomplete.
class ListingPagingError : public std::runtime_error {
public:
    enum class Reason {
        // A truncated page without a continuation token.
        noContinuationToken,
        // A truncated page in the first listing version's shape (NextMarker, no
        // token): a server without the second version.
        olderListingVersion,
        // A page that goes no further than what the listing brought before (the
        // page before it again, or an earlier one), or a token given before: a
        // server that ignores the continuation token, or pages in a round.
        pageRepeated,
    };

    explicit ListingPagingError(Reason reason);

    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

}  // namespace tarn
