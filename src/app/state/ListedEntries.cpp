#include "app/state/ListedEntries.h"

#include <algorithm>
#include <utility>

namespace tarn {

namespace {

// Calls take(position) for the chosen positions from the `skip`-th on, at most
// `count` of them.
template <class Take>
void forEachChosen(const PositionRanges& runs, std::size_t skip, std::size_t count, Take&& take) {
    for (const PositionRanges::Run& run : runs.runs()) {
        if (count == 0) return;
        if (skip >= run.size()) {
            skip -= run.size();
            continue;
        }
        const std::size_t first = run.first + skip;
        const std::size_t end = first + std::min(count, run.end - first);
        take(first, end);
        count -= end - first;
        skip = 0;
    }
}

}  // namespace

ListedEntries::ListedEntries(const ObjectList& objects, const PositionRanges& objectRuns,
                             ChunkedList<ObjectPrefix>::Snapshot prefixes, PositionRanges prefixRuns)
    : m_prefixes(std::move(prefixes))
    , m_prefixRuns(std::move(prefixRuns)) {
    m_prefixRuns.truncate(m_prefixes.size());
    // Only the blocks that hold a chosen object are kept: a command on a few rows of a
    // large folder (a delete the queue keeps for its retry) does not keep the folder.
    const std::vector<PositionRanges::Run>& runs = objectRuns.runs();
    auto run = runs.begin();
    objects.forEachBlock([&](const ObjectList::BlockPointer& block, std::size_t start) {
        const std::size_t end = start + block->size();
        const std::size_t rebase = m_objects.size();
        bool holds = false;
        for (; run != runs.end() && run->first < end; ++run) {
            m_objectRuns.insert(rebase + std::max(run->first, start) - start, rebase + std::min(run->end, end) - start);
            holds = true;
            if (run->end > end) break;  // goes on in the next block
        }
        if (holds) m_objects.append(block);
    });
}

std::vector<ObjectItem> ListedEntries::objects(std::size_t skip, std::size_t count) const {
    std::vector<ObjectItem> result;
    result.reserve(std::min(count, m_objectRuns.count()));
    const ObjectList::View view(m_objects);
    forEachChosen(m_objectRuns, skip, count, [&](std::size_t first, std::size_t end) {
        view.forEachIn(first, end, [&result](std::size_t, const ObjectList::Block& block, std::size_t index) {
            result.push_back(block.item(index));
        });
    });
    return result;
}

std::vector<ObjectPrefix> ListedEntries::folders(std::size_t skip, std::size_t count) const {
    std::vector<ObjectPrefix> result;
    result.reserve(std::min(count, m_prefixRuns.count()));
    forEachChosen(m_prefixRuns, skip, count, [&](std::size_t first, std::size_t end) {
        for (std::size_t position = first; position < end; ++position) result.push_back(m_prefixes[position]);
    });
    return result;
}

bool ListedEntries::operator==(const ListedEntries& other) const {
    return objectCount() == other.objectCount() && folderCount() == other.folderCount() &&
           objects() == other.objects() && folders() == other.folders();
}

}  // namespace tarn
