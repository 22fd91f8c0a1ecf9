/*
 * Tests two pieces: PositionRanges, which holds a set of positions as sorted half-open runs merged
 * when they overlap or touch, and ListedEntries, which reads back only the chosen positions of an
 * object listing and a folder list. Each run case is checked against a membership scan of the
 * expected runs. The ListedEntries test builds a listing from four ten-item blocks and picks
 * ranges that cross a block boundary and run past the end. It then clears and grows the sources
 * before reading, so every expectation rests on the entries keeping what the sources held when
 * they were made.
 */
#include "app/state/ListedEntries.h"
#include "app/state/PositionRanges.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;

namespace tarn {

// Lets gtest print a run as [first, end) in failure messages; it sits in namespace tarn so
// argument-dependent lookup finds it.
void PrintTo(const PositionRanges::Run& run, std::ostream* out) { *out << "[" << run.first << ", " << run.end << ")"; }

namespace {

using PositionRun = PositionRanges::Run;

// Runs merge with what they overlap or touch, in whatever order they come; the count
// follows; a position is held exactly when a run holds it.
TEST(PositionRanges, RunsMergeWithWhatTheyTouchInAnyOrder) {
    const struct {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> inserted;
        std::vector<PositionRun> runs;
    } cases[] = {
        {"one position after another", {{0, 1}, {1, 2}, {2, 3}, {5, 6}}, {{0, 3}, {5, 6}}},
        {"backwards", {{9, 10}, {8, 9}, {3, 4}, {7, 8}}, {{3, 4}, {7, 10}}},
        {"one that bridges two", {{0, 2}, {5, 7}, {2, 5}}, {{0, 7}}},
        {"one over several", {{1, 2}, {4, 5}, {7, 8}, {0, 10}}, {{0, 10}}},
        {"inside one", {{0, 10}, {3, 4}}, {{0, 10}}},
        {"between two, touching neither", {{0, 2}, {8, 9}, {4, 6}}, {{0, 2}, {4, 6}, {8, 9}}},
        {"empty ones", {{3, 3}, {5, 4}}, {}},
        {"a million in one", {{0, 1'000'000}}, {{0, 1'000'000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PositionRanges ranges;
        for (const auto& [first, end] : c.inserted) ranges.insert(first, end);
        EXPECT_EQ(ranges.runs(), c.runs);
        std::size_t count = 0;
        for (const PositionRun& run : c.runs) count += run.size();
        EXPECT_EQ(ranges.count(), count);
        const std::size_t last = c.runs.empty() ? 0 : c.runs.back().end;
        // Positions are checked up to the last run's end, capped at 20 so the million case stays
        // cheap; the end itself is included to see that the first position past the last run is
        // not held.
        for (std::size_t position = 0; position <= std::min<std::size_t>(last, 20); ++position) {
            bool held = false;
            for (const PositionRun& run : c.runs) held = held || (run.first <= position && position < run.end);
            EXPECT_EQ(ranges.contains(position), held) << position;
        }
    }
    PositionRanges cut;
    cut.insert(0, 3);
    cut.insert(5, 9);
    cut.insert(12, 20);
    // Keeps positions below 7: {0,3} stays, {5,9} becomes {5,7}, {12,20} goes, so the count is 3 +
    // 2 = 5.
    cut.truncate(7);
    EXPECT_THAT(cut.runs(), ElementsAre(PositionRun{0, 3}, PositionRun{5, 7}));
    EXPECT_EQ(cut.count(), 5u);
}

std::vector<ObjectItem> page(int first, int count) {
    std::vector<ObjectItem> objects;
    // The 100000 offset gives every key six digits, so keys sort as the numbers do; each size
    // equals its index.
    for (int i = first; i < first + count; ++i) objects.push_back({"k" + std::to_string(100000 + i), i});
    return objects;
}

std::vector<std::string> keysOf(const std::vector<ObjectItem>& objects) {
    std::vector<std::string> keys;
    for (const ObjectItem& object : objects) keys.push_back(object.key);
    return keys;
}

// Entries chosen by position read as the listing held them, a page at a time across
// its blocks, and stay as they were while the listing grows or goes.
TEST(ListedEntries, ReadTheChosenEntriesAPageAtATimeAsTheListingHeldThem) {
    ObjectList objects;
    for (int block = 0; block < 4; ++block) {
        const std::vector<ObjectItem> items = page(block * 10, 10);
        objects.append(ObjectList::Block::pack(items));
    }
    ChunkedList<ObjectPrefix> prefixes(std::vector<ObjectPrefix>{{"a/"}, {"b/"}, {"c/"}});
    PositionRanges chosen;
    chosen.insert(8, 12);   // across the first two blocks
    // Only 40 positions exist, so this holds 35..39: with 8..11 that makes 9 objects.
    chosen.insert(35, 60);  // into the last block and beyond the listing
    PositionRanges folders;
    // Against three prefixes this picks b/ and c/; the d/ pushed later is not seen.
    folders.insert(1, 5);

    ListedEntries entries(objects, chosen, prefixes.snapshot(), folders);
    objects.clear();
    prefixes.push_back({"d/"});
    EXPECT_EQ(entries.objectCount(), 9u);
    EXPECT_EQ(entries.folderCount(), 2u);
    EXPECT_THAT(keysOf(entries.objects(0, 3)), ElementsAre("k100008", "k100009", "k100010"));
    // Offset and count are taken over the chosen entries, so the third one read here, k100035,
    // comes from the second run.
    EXPECT_THAT(keysOf(entries.objects(3, 3)), ElementsAre("k100011", "k100035", "k100036"));
    EXPECT_THAT(keysOf(entries.objects(7)), ElementsAre("k100038", "k100039"));
    EXPECT_TRUE(entries.objects(9).empty());
    // The second chosen entry is position 9, whose size is 9.
    EXPECT_EQ(entries.objects(1, 1).front().size, 9);
    EXPECT_THAT(entries.folders(), ElementsAre(ObjectPrefix{"b/"}, ObjectPrefix{"c/"}));
    std::vector<std::string> visited;
    entries.forEachObjectKey([&visited](std::string_view key) { visited.emplace_back(key); });
    EXPECT_EQ(visited, keysOf(entries.objects()));
    EXPECT_FALSE(ListedEntries().objectCount() || ListedEntries().folderCount());
}

}  // namespace
}  // namespace tarn
