#include "app/state/ChunkedList.h"
#include "app/state/ListingIndex.h"
#include "app/state/ListingPage.h"
#include "app/state/ObjectList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tarn {
namespace {

// Keys that do not run in S3's order: "key-10" comes before "key-9".
std::vector<ObjectItem> items(int from, int to, int step = 1) {
    std::vector<ObjectItem> result;
    for (int i = from; i < to; i += step) result.push_back({"key-" + std::to_string(i), i});
    return result;
}

// Keys in S3's order, as a server lists them.
std::vector<ObjectItem> ordered(int from, int to) {
    std::vector<ObjectItem> result;
    char key[32];
    for (int i = from; i < to; ++i) {
        std::snprintf(key, sizeof key, "obj-%07d", i);
        result.push_back({key, i});
    }
    return result;
}

std::vector<std::string> keysOf(const ObjectList& listing) {
    std::vector<std::string> keys;
    for (const ObjectItem& item : listing) keys.push_back(item.key);
    return keys;
}

// A listing paged as the state pages it: each page sorted out against the listing,
// its new entries appended and its index taken.
struct Paged {
    ObjectList listing;
    ListingIndex index;

    explicit Paged(const std::vector<ObjectItem>& first) : listing(first), index(ListingIndex::of(listing)) {}
    std::size_t add(const std::vector<ObjectItem>& page) {
        const ObjectList::BlockPointer packed = ObjectList::Block::pack(page);
        const ObjectList snapshot = listing;
        ListingIndex::Merged merged = index.merged(snapshot, *packed);
        listing.append(packed->subset(merged.added));
        index = std::move(merged.index);
        return merged.added.size();
    }
};

// Pages that overlap, many of them, keep each key once and in the order it first
// came, with the first copy's fields; every key is found where it is, across all the
// tables the pages left, and the tables stay few.
TEST(ListingIndex, KeepsEveryKeyOnceInTheOrderItFirstCameAndFindsItThere) {
    Paged paged(items(0, 1000));
    EXPECT_FALSE(paged.index.isOrdered());
    std::vector<std::string> expected = keysOf(paged.listing);
    constexpr int pages = 100;
    for (int page = 1; page < pages; ++page) {
        std::vector<ObjectItem> next = items(page * 1000 - 500, page * 1000 + 1000);
        for (ObjectItem& item : next) item.size = -1;  // repeats must not replace the first copy
        EXPECT_EQ(paged.add(next), 1000u) << "page " << page;
        for (const ObjectItem& item : items(page * 1000, page * 1000 + 1000)) expected.push_back(item.key);
        ASSERT_LE(paged.index.lookupCost(), static_cast<std::size_t>(std::log2(page + 1)) + 2) << "page " << page;
    }
    EXPECT_EQ(keysOf(paged.listing), expected);
    EXPECT_EQ(paged.index.size(), paged.listing.size());
    EXPECT_EQ(paged.listing.sizeAt(999), 999) << "the first page's copy";
    EXPECT_EQ(paged.listing.sizeAt(1000), -1);

    for (std::size_t position = 0; position < paged.listing.size(); ++position) {
        ASSERT_EQ(paged.index.find(paged.listing.key(position), paged.listing), position);
    }
    EXPECT_FALSE(paged.index.find("key-100000", paged.listing));
    EXPECT_FALSE(paged.index.find("key-", paged.listing));
    EXPECT_EQ(paged.add(items(0, 100000, 7)), 0u);
    EXPECT_FALSE(paged.index.hasRepeats());
}

// Pages in S3's order go on where the listing ended: new as a whole, and the index
// holds nothing but finds every key by bisection. A page that does not go on in
// order (an object written meanwhile, listed again) turns it into tables that keep
// the first copy of each key, and every key is found from then on.
TEST(ListingIndex, KeysInOrderAreFoundByBisectionUntilAPageBreaksTheOrder) {
    Paged paged(ordered(0, 1000));
    for (int page = 1; page < 50; ++page) {
        ASSERT_EQ(paged.add(ordered(page * 1000, page * 1000 + 1000)), 1000u);
        ASSERT_TRUE(paged.index.isOrdered()) << "page " << page;
    }
    EXPECT_EQ(paged.index.size(), 50000u);
    EXPECT_LE(paged.index.lookupCost(), 17u);
    for (std::size_t position = 0; position < paged.listing.size(); position += 7) {
        ASSERT_EQ(paged.index.find(paged.listing.key(position), paged.listing), position);
    }
    EXPECT_FALSE(paged.index.find("obj-", paged.listing));
    EXPECT_FALSE(paged.index.find("obj-0050000", paged.listing));
    EXPECT_FALSE(paged.index.find("a", paged.listing));
    EXPECT_FALSE(paged.index.find("z", paged.listing));

    std::vector<ObjectItem> overlapping = ordered(49500, 51000);
    for (ObjectItem& item : overlapping) item.size = -1;
    EXPECT_EQ(paged.add(overlapping), 1000u);
    EXPECT_FALSE(paged.index.isOrdered());
    EXPECT_EQ(paged.listing.sizeAt(49999), 49999) << "the first copy";
    EXPECT_EQ(paged.listing.sizeAt(50000), -1);
    // Out of order within the page, with a repeat of its own.
    EXPECT_EQ(paged.add({{"obj-0052001", 1}, {"obj-0052000", 2}, {"obj-0052001", 3}, {"obj-0000001", 4}}), 2u);
    EXPECT_EQ(paged.listing.key(51000), "obj-0052001");
    EXPECT_EQ(paged.listing.key(51001), "obj-0052000");
    for (std::size_t position = 0; position < paged.listing.size(); position += 3) {
        ASSERT_EQ(paged.index.find(paged.listing.key(position), paged.listing), position);
    }
    EXPECT_EQ(paged.index.find("obj-0052000", paged.listing), 51001u);
}

// An index is never changed by what is made from it: the main thread goes on reading
// it while a page is sorted out against it elsewhere.
TEST(ListingIndex, AnIndexStaysAsItWasWhileANewOneIsMadeFromIt) {
    Paged paged(items(0, 3000));
    const ListingIndex before = paged.index;
    const ObjectList listed = paged.listing;
    const ObjectList::BlockPointer page = ObjectList::Block::pack(items(2000, 4500));

    ListingIndex::Merged merged;
    std::thread sorter([&] {
        for (int round = 0; round < 20; ++round) merged = before.merged(listed, *page);
    });
    bool found = true;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 3000; i += 3) found = found && before.find("key-" + std::to_string(i), paged.listing);
    }
    sorter.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(before.size(), 3000u);
    EXPECT_FALSE(before.find("key-3500", paged.listing));
    ASSERT_EQ(merged.added.size(), 1500u);
    EXPECT_EQ(page->key(merged.added.front()), "key-3000");
    EXPECT_EQ(merged.index.size(), 4500u);
    EXPECT_EQ(before.merged(listed, *page).added.size(), 1500u) << "the page is new to it every time";
}

// A page is sorted out against a basis made on the main thread; the thread that
// sorted it lets go of the basis's holds (the last on a table may be among them)
// and leaves the basis's own arrays to the thread that made them.
TEST(ListingIndex, ABasisLetsGoOfWhatItSharesAndKeepsItsOwnArrays) {
    Paged paged(items(0, 3000));
    paged.add(items(2000, 4000));
    ChunkedList<ObjectPrefix> prefixes;
    prefixes.push_back({"folder/"});
    ListingBasis basis{7, paged.listing, prefixes.snapshot(), paged.index, paged.index};
    std::vector<ObjectList::BlockPointer> blocks;
    paged.listing.forEachBlock([&](const ObjectList::BlockPointer& block, std::size_t) { blocks.push_back(block); });
    ASSERT_EQ(blocks.size(), 2u);
    const long held = blocks.front().use_count();

    basis.letGoOfShared();
    EXPECT_EQ(blocks.front().use_count(), held - 1);
    EXPECT_EQ(blocks.back().use_count(), held - 1);
    EXPECT_TRUE(basis.objects.empty());
    EXPECT_TRUE(basis.prefixes.empty());
    EXPECT_EQ(basis.objectIndex.size(), 0u);
    EXPECT_EQ(basis.prefixIndex.size(), 0u);
    EXPECT_GT(basis.objects.bytes(), 0u) << "the array of its blocks stays, to be freed where it was made";
    EXPECT_EQ(paged.index.find("key-3500", paged.listing), 3500u) << "the listing's own index is untouched";
}

// A first page is kept whole: a key it repeats is found at its first place, and a
// later page's copy of it is not new. A page that repeats a key of its own keeps the
// first copy.
TEST(ListingIndex, AFirstPageIsKeptWholeAndAPageKeepsTheFirstOfItsOwnRepeats) {
    const std::vector<ObjectItem> first{{"a", 1}, {"b", 2}, {"a", 3}};
    const ObjectList listing(first);
    const ListingIndex index = ListingIndex::of(listing);
    EXPECT_TRUE(index.hasRepeats());
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(index.find("a", listing), 0u);
    EXPECT_EQ(index.find("b", listing), 1u);

    const ObjectList::BlockPointer page = ObjectList::Block::pack(std::vector<ObjectItem>{{"c", 4}, {"a", 5}, {"c", 6}, {"d", 7}});
    const auto merged = index.merged(listing, *page);
    EXPECT_EQ(merged.added, (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(merged.index.size(), 5u);

    // Folders likewise, from an empty listing.
    const ChunkedList<ObjectPrefix> none;
    const std::vector<ObjectPrefix> folders{{"a/"}, {"b/"}, {"a/"}};
    EXPECT_EQ(ListingIndex().merged(none.snapshot(), EntriesView<ObjectPrefix>(folders)).added,
              (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(ListingIndex().merged(none.snapshot(), EntriesView<ObjectPrefix>()).index.size(), 0u);
}

}  // namespace
}  // namespace tarn
