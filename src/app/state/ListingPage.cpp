/*
 * Prepares fetched listing pages off the main thread. A first page is packed whole, with fresh
 * indexes for its objects and folders. A further page is merged against a ListingBasis and keeps
 * only the entries whose keys the basis lacked. It also records the basis's generation and sizes
 * so the page can be matched to that listing. The continuation is read from the raw page before
 * its entries are moved out.
 */
#include "app/state/ListingPage.h"

#include <utility>

namespace tarn {

namespace {

// Sorts out the page's objects and folders against the listing they continue.
ListingPage sortedOut(const ObjectList::BlockPointer& objects, std::vector<ObjectPrefix> prefixes,
                      const ListingBasis& basis) {
    ListingPage ready;
    // The merge yields the combined index and the page positions holding new keys. For example,
    // 1000 objects with 3 already held give 997 positions, so the block is repacked through
    // subset().
    ListingIndex::Merged mergedObjects = basis.objectIndex.merged(basis.objects, *objects);
    // Pages that go on where the listing ended, as they normally do, are kept as packed.
    ready.objects = mergedObjects.added.size() == objects->size() ? objects : objects->subset(mergedObjects.added);
    ready.objectIndex = std::move(mergedObjects.index);
    ListingIndex::Merged mergedPrefixes =
        basis.prefixIndex.merged(basis.prefixes, EntriesView<ObjectPrefix>(prefixes));
    ready.prefixes.reserve(mergedPrefixes.added.size());
    for (const std::size_t position : mergedPrefixes.added) ready.prefixes.push_back(std::move(prefixes[position]));
    ready.prefixIndex = std::move(mergedPrefixes.index);
    ready.generation = basis.generation;
    ready.objectsBefore = basis.objects.size();
    ready.prefixesBefore = basis.prefixes.size();
    return ready;
}

}  // namespace

ListingPage ListingPage::first(S3Listing listing) {
    ListingPage page;
    // Before the entries are taken away.
    page.continuation = PagingGuard::Continuation::of(listing);
    page.objects = ObjectList::Block::pack(listing.objects);
    page.objectIndex = ListingIndex::of(*page.objects);
    // The prefix index is built from the vector before the vector is moved into the page.
    page.prefixIndex = ListingIndex::of(EntriesView<ObjectPrefix>(listing.prefixes));
    page.prefixes = std::move(listing.prefixes);
    return page;
}

ListingPage ListingPage::further(S3Listing page, const ListingBasis& basis) {
    PagingGuard::Continuation continuation = PagingGuard::Continuation::of(page);
    ListingPage ready = sortedOut(ObjectList::Block::pack(page.objects), std::move(page.prefixes), basis);
    ready.continuation = std::move(continuation);
    return ready;
}

ListingPage ListingPage::further(ListingPage page, const ListingBasis& basis) {
    // The packed block is reused as it is unless some of its objects are now already in the grown
    // basis.
    ListingPage ready = sortedOut(page.objects, std::move(page.prefixes), basis);
    ready.continuation = std::move(page.continuation);
    return ready;
}

}  // namespace tarn
