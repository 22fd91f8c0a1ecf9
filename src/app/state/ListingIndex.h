#pragma once

#include "app/state/ListedKeys.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarn {

// Finds the entries of a listing by key without a scan of the listing, and sorts a
// further page into the keys the listing holds already and those it does not.
//
// S3 lists keys in ascending order, page after page. While a listing's keys do run
// strictly upwards, the index holds nothing at all: a key is found by bisection, and
// a further page whose keys all come after the listing's last one is new as a
// whole, without a single lookup. A folder of a million keys costs no memory here.
//
// A server that lists out of order (or repeats a key) turns the index into tables of
// positions (open addressing, each slot a key's hash and its position), from then on
// for that listing. A further page is then sorted out, and the index that includes
// it made, where the page was fetched, off the main thread; no table ever grows: the
// tables of later pages are merged into larger ones as they pile up (each table more
// than twice the size of the next, so a lookup asks at most about log2 of the number
// of pages of them), and that merging is part of making the new index too.
//
// An index is a value that is never changed, only replaced; a copy costs a few
// pointers and may go to another thread. It holds positions, not keys: a lookup reads
// keys in the listing it is given, which must be the listing the index was made of
// (or that listing grown at its end).
class ListingIndex {
public:
    struct Merged;

    // Of an empty listing.
    ListingIndex() = default;

    // The index of a listing as a first page leaves it: every entry kept, a key that
    // repeats found at its first position.
    static ListingIndex of(ListedKeys entries);

    // A further page sorted out against `listed`, the listing this index was made of
    // (its size() entries, typically a snapshot of it): the positions in the page of
    // the entries whose keys neither the listing nor an earlier entry of the page
    // holds, in page order, and the index of the listing with them appended.
    Merged merged(ListedKeys listed, ListedKeys page) const;

    // The position of the first entry with `key` in `listed`.
    std::optional<std::size_t> find(std::string_view key, ListedKeys listed) const;

    // How many entries it was made of: the size of its listing.
    std::size_t size() const { return m_size; }
    // Whether a key repeats in the listing (only a first page, kept whole, can hold
    // repeats).
    bool hasRepeats() const { return m_repeats; }
    // Whether the keys run strictly upwards, and are found by bisection.
    bool isOrdered() const { return m_tables.empty() && !m_repeats; }
    // About how many keys a lookup reads.
    std::size_t lookupCost() const;
    // The index of an empty listing again: lets go of its tables, keeps its own array.
    void clear() {
        m_tables.clear();
        m_size = 0;
        m_repeats = false;
    }

private:
    class Table;
    // The tables of a listing whose keys ran upwards (none repeats).
    static ListingIndex hashedOrdered(ListedKeys listed);

    std::vector<std::shared_ptr<const Table>> m_tables;
    std::size_t m_size = 0;
    bool m_repeats = false;
};

struct ListingIndex::Merged {
    std::vector<std::size_t> added;
    ListingIndex index;
};

}  // namespace tarn
