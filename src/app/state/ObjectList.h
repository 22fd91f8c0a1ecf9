#pragma once

#include "core/storage/StorageModels.h"
#include "core/values/IsoDate.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The objects of a folder's listing, packed: each page's objects in one block of
// their own, made where the page was fetched (off the main thread), never changed
// afterwards, and shared rather than copied. A block keeps an object in a small
// fixed record (size, date, where its text lies) and the text of its key, its ETag
// (an MD5's 16 bytes rather than 34 characters) and its storage class (a number)
// side by side; an ObjectItem with its own strings would take three times as much,
// and a folder can hold millions of objects.
//
// Showing a page costs the main thread the same at the millionth object as at the
// first: its block is appended, nothing is copied. A copy of a list shares its
// blocks (a snapshot to read on another thread while the list grows); a View reads
// one without holding it.
//
// What a position holds is read field by field (key(), sizeAt(), lastModified()) or
// as a whole ObjectItem (operator[], and the iterators, which yield values).
class ObjectList {
public:
    class Block;
    class View;
    class Iterator;
    using BlockPointer = std::shared_ptr<const Block>;
    using value_type = ObjectItem;
    using const_iterator = Iterator;
    using iterator = Iterator;

    ObjectList() = default;
    // The objects as one block.
    explicit ObjectList(std::span<const ObjectItem> objects);

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    View view() const;
    ObjectItem operator[](std::size_t position) const;
    std::string_view key(std::size_t position) const;
    std::int64_t sizeAt(std::size_t position) const;
    std::optional<TimePoint> lastModified(std::size_t position) const;
    std::optional<std::string> eTag(std::size_t position) const;
    Iterator begin() const;
    Iterator end() const;

    // Calls visit(block, the position of its first object) for each block, in order.
    template <class Visit>
    void forEachBlock(Visit&& visit) const {
        for (const Placed& placed : m_blocks) visit(placed.block, placed.start);
    }

    // Appends a block's objects; an empty block adds nothing.
    void append(BlockPointer block);
    void clear();
    // The memory the blocks hold, in bytes.
    std::size_t bytes() const;

private:
    friend class View;
    struct Placed {
        BlockPointer block;
        std::size_t start = 0;  // the position of its first object
    };

    std::vector<Placed> m_blocks;
    std::size_t m_size = 0;
};

// One page's objects, packed.
//
// A folder's pages stay for as long as its listing, a thousand of them for a million
// objects, while what each page was read into is let go. Had each page's block its
// place in the heap of the thread that packs it, that heap would grow a page's size
// at a time, under the lock of the process's memory map, which the interface thread
// takes to grow its own heap: it would wait, now and then, for a thread that had
// been put aside. Blocks are packed instead one after another into regions of a few
// megabytes each, taken from the system whole and given back when their last block
// goes.
class ObjectList::Block {
public:
    static BlockPointer pack(std::span<const ObjectItem> objects);
    // The objects at `positions` of this block, in that order.
    BlockPointer subset(std::span<const std::size_t> positions) const;

    std::size_t size() const { return m_size; }
    std::string_view key(std::size_t index) const {
        const Record& record = m_records[index];
        return {m_text + record.text, record.keyLength};
    }
    std::int64_t sizeAt(std::size_t index) const { return m_records[index].size; }
    std::optional<TimePoint> lastModified(std::size_t index) const;
    std::optional<std::string> eTag(std::size_t index) const;
    std::optional<std::string> storageClass(std::size_t index) const;
    ObjectItem item(std::size_t index) const;
    std::size_t bytes() const;

private:
    struct Record {
        std::uint32_t text = 0;  // where the key starts; its ETag and storage class follow it
        std::uint32_t keyLength = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;  // ticks of TimePoint; noDate for none
    };
    static constexpr std::int64_t noDate = std::numeric_limits<std::int64_t>::min();

    Block() = default;
    // Where the ETag of a record begins in the text.
    const char* afterKey(std::size_t index) const;

    // The records, then the text, lie in memory kept apart for packed pages, which
    // this holds.
    std::shared_ptr<const void> m_storage;
    const Record* m_records = nullptr;
    std::size_t m_size = 0;
    const char* m_text = nullptr;
    std::size_t m_textBytes = 0;
    // The page's storage classes ("STANDARD", ...), by the number a record keeps.
    std::vector<std::string> m_storageClasses;
};

// A list's blocks, read without being held: it must not outlive the list, nor see
// it change, as a span.
class ObjectList::View {
public:
    View() = default;
    View(const ObjectList& list)  // NOLINT: converts as a span does
        : m_blocks(list.m_blocks.data()), m_blockCount(list.m_blocks.size()), m_size(list.m_size) {}

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::string_view key(std::size_t position) const {
        const Located located = locate(position);
        return located.block->key(located.index);
    }
    std::int64_t sizeAt(std::size_t position) const;
    std::optional<TimePoint> lastModified(std::size_t position) const;
    std::optional<std::string> eTag(std::size_t position) const;
    ObjectItem operator[](std::size_t position) const;
    // Calls visit(position, key) for each object from `first` on, in order: a pass
    // over the keys without looking each position up.
    template <class Visit>
    void forEachKey(std::size_t first, Visit&& visit) const {
        forEachIn(first, m_size, [&visit](std::size_t position, const Block& block, std::size_t index) {
            visit(position, block.key(index));
        });
    }
    // Calls visit(position, block, index in the block) for each object from `first`
    // to `end` - 1: what a run of positions holds, read block by block.
    template <class Visit>
    void forEachIn(std::size_t first, std::size_t end, Visit&& visit) const {
        end = end < m_size ? end : m_size;
        if (first >= end) return;
        const Located start = locate(first);
        std::size_t position = first;
        for (std::size_t placed = start.placed; placed < m_blockCount && position < end; ++placed) {
            const Block& block = *m_blocks[placed].block;
            for (std::size_t index = placed == start.placed ? start.index : 0; index < block.size() && position < end;
                 ++index) {
                visit(position++, block, index);
            }
        }
    }

private:
    friend class ObjectList;
    friend class Iterator;
    struct Located {
        const Block* block;
        std::size_t index;   // in the block
        std::size_t placed;  // the block's place in the list
    };
    Located locate(std::size_t position) const;

    const Placed* m_blocks = nullptr;
    std::size_t m_blockCount = 0;
    std::size_t m_size = 0;
};

// Reads a list in order, block by block; yields whole objects.
class ObjectList::Iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ObjectItem;
    using difference_type = std::ptrdiff_t;
    using reference = ObjectItem;
    using pointer = void;

    Iterator() = default;
    Iterator(const ObjectList* list, std::size_t position);

    ObjectItem operator*() const;
    Iterator& operator++();
    Iterator operator++(int) {
        Iterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_position == b.m_position; }

private:
    const ObjectList* m_list = nullptr;
    std::size_t m_position = 0;
    std::size_t m_block = 0;
    std::size_t m_index = 0;
};

}  // namespace tarn
