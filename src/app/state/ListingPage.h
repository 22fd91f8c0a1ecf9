#pragma once

#include "app/state/ChunkedList.h"
#include "app/state/ListingIndex.h"
#include "app/state/ObjectList.h"
#include "core/storage/PagingGuard.h"
#include "core/storage/StorageModels.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

// The listing a further page continues, as it was when the page was asked for: what
// the page is sorted out against off the main thread. Cheap to make (the entries are
// shared, not copied) and safe to read on another thread.
struct ListingBasis {
    std::uint64_t generation = 0;
    ObjectList objects;
    ChunkedList<ObjectPrefix>::Snapshot prefixes;
    ListingIndex objectIndex;
    ListingIndex prefixIndex;

    // Lets go of what it shares with the listing (blocks, chunks, index tables), of which
    // it may hold the last hold; its own arrays stay, emptied. Made on the main thread
    // with the basis, they are freed there: a block the C library's heap for that
    // thread handed out, freed on another thread, is freed under that heap's lock, for
    // which the main thread then waits while it allocates.
    void letGoOfShared() {
        objects.clear();
        prefixes.clear();
        objectIndex.clear();
        prefixIndex.clear();
    }
};

// A listing page made ready where it was fetched, off the main thread: its objects
// packed, and the indexes of the listing with them, so that showing it costs the main
// thread the same however much the listing holds already.
struct ListingPage {
    // A first page: the whole page. A further page: only the entries whose keys the
    // listing it continues did not hold, in page order.
    ObjectList::BlockPointer objects;
    std::vector<ObjectPrefix> prefixes;
    // What the server said of the pages after it.
    PagingGuard::Continuation continuation;
    ListingIndex objectIndex;
    ListingIndex prefixIndex;
    // A further page: the listing it was sorted out against.
    std::uint64_t generation = 0;
    std::size_t objectsBefore = 0;
    std::size_t prefixesBefore = 0;

    // A first page, kept whole.
    static ListingPage first(S3Listing listing);
    // A further page, sorted out against the listing it continues.
    static ListingPage further(S3Listing page, const ListingBasis& basis);
    // A further page made ready against a listing that has grown since: sorted out
    // again, against what it continues now.
    static ListingPage further(ListingPage page, const ListingBasis& basis);
};

}  // namespace tarn
