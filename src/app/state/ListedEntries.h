#pragma once

#include "app/state/ChunkedList.h"
#include "app/state/ObjectList.h"
#include "app/state/PositionRanges.h"
#include "core/storage/StorageModels.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace tarn {

// Entries of one listing that a command was given by their positions: the listing's
// objects and folders as they were then (their blocks and chunks shared with the
// listing, never copied) and the runs of positions chosen. A command that acts on a
// whole folder's selection reads its keys where it sends them, a page at a time and
// off the main thread, rather than having a string made for each entry up front. A
// value, read on any thread; copies share what they read.
class ListedEntries {
public:
    static constexpr std::size_t all = std::numeric_limits<std::size_t>::max();

    ListedEntries() = default;
    // The entries at these positions of the objects and the folders of a listing;
    // positions beyond it are left out.
    ListedEntries(const ObjectList& objects, const PositionRanges& objectRuns,
                  ChunkedList<ObjectPrefix>::Snapshot prefixes, PositionRanges prefixRuns);

    bool empty() const { return m_objectRuns.empty() && m_prefixRuns.empty(); }
    std::size_t objectCount() const { return m_objectRuns.count(); }
    std::size_t folderCount() const { return m_prefixRuns.count(); }

    // The chosen objects or folders from the `skip`-th on, at most `count` of them, in
    // listing order.
    std::vector<ObjectItem> objects(std::size_t skip = 0, std::size_t count = all) const;
    std::vector<ObjectPrefix> folders(std::size_t skip = 0, std::size_t count = all) const;

    // Calls visit(key) for each chosen object, in listing order, without a copy.
    template <class Visit>
    void forEachObjectKey(Visit&& visit) const {
        const ObjectList::View view(m_objects);
        for (const PositionRanges::Run& run : m_objectRuns.runs()) {
            view.forEachIn(run.first, run.end,
                           [&visit](std::size_t, const ObjectList::Block& block, std::size_t index) {
                               visit(block.key(index));
                           });
        }
    }

    // The same entries, in the same order.
    bool operator==(const ListedEntries& other) const;

private:
    ObjectList m_objects;
    PositionRanges m_objectRuns;
    ChunkedList<ObjectPrefix>::Snapshot m_prefixes;
    PositionRanges m_prefixRuns;
};

}  // namespace tarn
