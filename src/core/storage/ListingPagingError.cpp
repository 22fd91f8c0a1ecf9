/*
 * Gives each paging failure reason a fixed sentence, all opening with the same lead, and stores
 * the reason beside that message.
 */
#include "core/storage/ListingPagingError.h"

#include <string>

namespace tarn {

namespace {

std::string describe(ListingPagingError::Reason reason) {
    const std::string start = "The server does not page listings as expected: ";
    switch (reason) {
    case ListingPagingError::Reason::noContinuationToken:
        return start + "it says more entries follow but gives no continuation token.";
    case ListingPagingError::Reason::olderListingVersion:
        return start + "it answers in the first listing version, which has no continuation token.";
    case ListingPagingError::Reason::pageRepeated:
        return start + "asked for the next page, it sent entries it had already listed.";
    }
    // Reached only for a value outside the three reasons, such as one cast from an integer;
    // without it the function would end without a return.
    return start + "the listing could not be completed.";
}

}  // namespace

ListingPagingError::ListingPagingError(Reason reason) : std::runtime_error(describe(reason)), m_reason(reason) {}

}  // namespace tarn
