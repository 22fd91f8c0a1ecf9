#include "app/state/ObjectList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Every field comes back as it went in, whatever form the server wrote it in: the
// ETags packed as MD5 bytes (plain and multipart) and those kept as written (other
// case, other shapes, a part count written otherwise than a number is), storage
// classes by number and, past what a page can number, as written; no date, no ETag,
// no class; dates to the tick.
TEST(ObjectList, EveryFieldComesBackAsItWentIn) {
    const TimePoint dated = TimePoint(1'709'251'200'123'456'789ns);
    std::vector<ObjectItem> objects{
        {"plain.txt", 12, dated, "STANDARD", "\"d41d8cd98f00b204e9800998ecf8427e\""},
        {"parts.bin", 1, dated, "STANDARD_IA", "\"d41d8cd98f00b204e9800998ecf8427e-12\""},
        {"upper", 2, std::nullopt, std::nullopt, "\"D41D8CD98F00B204E9800998ECF8427E\""},
        {"unquoted", 3, dated, "GLACIER", "d41d8cd98f00b204e9800998ecf8427e"},
        {"unquoted-parts", 3, dated, "GLACIER", "d41d8cd98f00b204e9800998ecf8427e-3"},
        {"unquoted-zero", 3, dated, "GLACIER", "d41d8cd98f00b204e9800998ecf8427e-0"},
        {"short-hex", 3, dated, "GLACIER", "d41d8cd98f00b204e9800998ecf8427"},
        {"lone-quote", 3, dated, "GLACIER", "\""},
        {"half-quoted", 3, dated, "GLACIER", "\"d41d8cd98f00b204e9800998ecf8427e"},
        {"zero-parts", 4, dated, "STANDARD", "\"d41d8cd98f00b204e9800998ecf8427e-0\""},
        {"leading-zero", 5, dated, "STANDARD", "\"d41d8cd98f00b204e9800998ecf8427e-07\""},
        {"huge-parts", 6, dated, "STANDARD", "\"d41d8cd98f00b204e9800998ecf8427e-99999999999\""},
        {"weak", 7, dated, "STANDARD", "W/\"abc\""},
        {"short", 8, dated, "STANDARD", "\"abc\""},
        {"empty-etag", 9, dated, "", ""},
        {"", 0, std::nullopt, std::nullopt, std::nullopt},
        {"目录/文件 名.txt", std::numeric_limits<std::int64_t>::max(), TimePoint(-5s), "STANDARD", std::nullopt},
        {std::string(5000, 'k'), -1, dated, "STANDARD", "\"00000000000000000000000000000000-4294967295\""},
    };
    for (int i = 0; i < 300; ++i) {
        objects.push_back({"class-" + std::to_string(i), i, dated, "CLASS-" + std::to_string(i), std::nullopt});
    }
    const ObjectList list(objects);
    ASSERT_EQ(list.size(), objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(objects[i].key.substr(0, 40));
        ASSERT_EQ(list[i], objects[i]);
        ASSERT_EQ(list.key(i), objects[i].key);
        ASSERT_EQ(list.sizeAt(i), objects[i].size);
        ASSERT_EQ(list.lastModified(i), objects[i].lastModified);
        ASSERT_EQ(list.eTag(i), objects[i].eTag);
    }
    // A page's text is packed: the MD5 ETag of a plain object takes its 16 bytes,
    // quoted (as a HEAD gives it) or not (as a listing does).
    for (const char* eTag : {"d41d8cd98f00b204e9800998ecf8427e", "\"d41d8cd98f00b204e9800998ecf8427e\""}) {
        ObjectItem plain = objects[0];
        plain.eTag = eTag;
        EXPECT_LT(ObjectList::Block::pack(std::vector<ObjectItem>(1000, plain))->bytes(), 1000u * (24 + 9 + 18) + 1024)
            << eTag;
    }
}

// Blocks appended one after the other read as one list: by position, in a pass from
// any position, through the iterators, and through a copy that goes on showing what
// it held while the list grows.
TEST(ObjectList, BlocksReadAsOneListAndACopyKeepsWhatItHeld) {
    ObjectList list;
    std::vector<std::string> keys;
    for (int block = 0; block < 40; ++block) {
        std::vector<ObjectItem> page;
        // Pages of uneven sizes, an empty one among them.
        for (int i = 0; i < (block * 37) % 101; ++i) {
            keys.push_back("b" + std::to_string(block) + "-" + std::to_string(i));
            page.push_back({keys.back(), static_cast<std::int64_t>(keys.size())});
        }
        list.append(ObjectList::Block::pack(page));
        if (block == 20) {
            const ObjectList copy = list;
            list.append(ObjectList::Block::pack(std::vector<ObjectItem>{{"later", 0}}));
            keys.push_back("later");
            EXPECT_EQ(copy.size() + 1, list.size());
            EXPECT_EQ(copy.key(copy.size() - 1), keys[copy.size() - 1]);
        }
    }
    ASSERT_EQ(list.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(list.key(i), keys[i]);
    std::vector<std::string> iterated;
    for (const ObjectItem& item : list) iterated.push_back(item.key);
    EXPECT_EQ(iterated, keys);
    for (const std::size_t first : {std::size_t{0}, std::size_t{1}, keys.size() / 2, keys.size() - 1, keys.size()}) {
        std::vector<std::string> passed;
        list.view().forEachKey(first, [&](std::size_t position, std::string_view key) {
            EXPECT_EQ(position, first + passed.size());
            passed.emplace_back(key);
        });
        EXPECT_EQ(passed, std::vector<std::string>(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end()));
    }
    const std::vector<std::size_t> picked{5, 0, 3};
    const ObjectList::BlockPointer first = ObjectList::Block::pack(std::vector<ObjectItem>{
        {"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}, {"f", 5}});
    const ObjectList::BlockPointer subset = first->subset(picked);
    ASSERT_EQ(subset->size(), 3u);
    EXPECT_EQ(subset->item(0), (ObjectItem{"f", 5}));
    EXPECT_EQ(subset->key(2), "d");
}

// A folder's pages are packed on a thread of their own and kept while what they were
// read into is let go, page after page. They must not grow that thread's heap, which
// grows under the lock of the process's memory map that the interface thread takes
// to grow its own; and they read back whole, a block larger than a region too.
TEST(ObjectList, PagesKeptFromAThreadLeaveItsHeapAsItWas) {
    constexpr int pages = 300;
    constexpr int perPage = 500;
    std::vector<ObjectList::BlockPointer> kept;
    std::size_t heapBefore = 0;
    std::size_t heapAfter = 0;
    std::thread packer([&] {
        heapBefore = mallinfo2().arena;
        for (int page = 0; page < pages; ++page) {
            std::vector<ObjectItem> read;
            for (int i = 0; i < perPage; ++i) {
                read.push_back({"photos/2026/holiday/page-" + std::to_string(page) + "/picture-" + std::to_string(i) +
                                    ".jpeg",
                                i, std::nullopt, std::string("STANDARD"), std::string(32, 'a')});
            }
            kept.push_back(ObjectList::Block::pack(read));
        }
        heapAfter = mallinfo2().arena;
    });
    packer.join();
    ObjectList list;
    for (ObjectList::BlockPointer& block : kept) list.append(std::move(block));
    ASSERT_EQ(list.size(), std::size_t{pages} * perPage);
    EXPECT_LT(list.bytes(), std::size_t{pages} * perPage * 100);
    // What the pages hold is several times this; what the heap keeps for the pages
    // being read is less.
    EXPECT_LT(heapAfter, heapBefore + (std::size_t{3} << 20)) << "the heap grew by " << heapAfter - heapBefore;
    EXPECT_EQ(list.key(perPage * 123 + 45), "photos/2026/holiday/page-123/picture-45.jpeg");
    EXPECT_EQ(list[list.size() - 1],
              (ObjectItem{"photos/2026/holiday/page-299/picture-499.jpeg", 499, std::nullopt, "STANDARD",
                          std::string(32, 'a')}));

    std::vector<ObjectItem> many;
    for (int i = 0; i < 60000; ++i) many.push_back({"k" + std::to_string(i), i});
    const ObjectList whole(many);
    ASSERT_EQ(whole.size(), many.size());
    EXPECT_EQ(whole[0], many[0]);
    EXPECT_EQ(whole[59999], many[59999]);
    EXPECT_EQ(whole.key(31337), "k31337");
}

}  // namespace
}  // namespace tarn
