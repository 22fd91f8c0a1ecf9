#include "ui/browser/BrowserSelection.h"

#include "ui/browser/BrowserRowBuilder.h"
#include "ui/browser/BrowserTableModel.h"

#include <algorithm>
#include <unordered_set>

namespace tarn::BrowserSelection {

namespace {

// Whether positions that mostly come in order are in a set of runs: the runs are
// gone through once, alongside, rather than looked up for each position.
class RunCursor {
public:
    explicit RunCursor(const PositionRanges& ranges)
        : m_runs(ranges.runs())
    {
    }

    bool holds(std::size_t position)
    {
        if (position < m_last) {
            m_at = 0;  // out of order: from the start again
        }
        m_last = position;
        while (m_at < m_runs.size() && m_runs[m_at].end <= position) {
            ++m_at;
        }
        return m_at < m_runs.size() && m_runs[m_at].first <= position;
    }

private:
    const std::vector<PositionRanges::Run>& m_runs;
    std::size_t m_at = 0;
    std::size_t m_last = 0;
};

// Adds the run of rows first to last, merged with the last run when they meet.
void addRun(RowRuns& runs, int first, int last)
{
    if (!runs.empty() && first <= runs.back().second + 1) {
        runs.back().second = std::max(runs.back().second, last);
        return;
    }
    runs.emplace_back(first, last);
}

}  // namespace

ListingSelection ofRows(const QItemSelection& selected, const BrowserTableModel& model, std::uint64_t generation)
{
    ListingSelection selection;
    selection.generation = generation;
    const std::deque<BrowserRow>& rows = model.rows();
    const int count = static_cast<int>(rows.size());
    // Rows of consecutive positions (a whole folder's objects, most often) make one
    // run, added once it ends.
    struct Pending {
        PositionRanges& into;
        std::size_t first = 0;
        std::size_t end = 0;
        void add(std::size_t position)
        {
            if (position != end || first == end) {
                flush();
                first = position;
            }
            end = position + 1;
        }
        void flush() { into.insert(first, end); }
    };
    Pending objects{selection.objects};
    Pending prefixes{selection.prefixes};
    for (const auto& [first, last] : rowsOf(selected)) {
        const int end = std::min(last + 1, count);
        auto row = rows.begin() + first;
        for (int at = first; at < end; ++at, ++row) {
            switch (row->kind) {
            case BrowserRow::Kind::object:
                objects.add(row->position);
                break;
            case BrowserRow::Kind::folder:
                prefixes.add(row->position);
                break;
            case BrowserRow::Kind::parent:
            case BrowserRow::Kind::uploading:
                selection.keys.insert(model.key(at));
                break;
            }
        }
    }
    objects.flush();
    prefixes.flush();
    return selection;
}

RowRuns rowsOf(const ListingSelection& selection, bool positionsHold, const BrowserTableModel& model)
{
    RowRuns runs;
    const KeySet& keys = selection.keys;
    const bool byPosition = positionsHold && (!selection.objects.empty() || !selection.prefixes.empty());
    if (!byPosition && keys.empty()) {
        return runs;
    }
    // The keys' hashes find their rows without a string made per row; a matching hash
    // is then confirmed on the key itself.
    std::unordered_set<std::size_t> hashes;
    hashes.reserve(keys.size());
    for (const std::string& key : keys) {
        hashes.insert(BrowserRowBuilder::hashOf(key));
    }
    const BrowserRowInputs listing = model.listing();
    RunCursor objects(selection.objects);
    RunCursor prefixes(selection.prefixes);
    int at = 0;
    for (const BrowserRow& row : model.rows()) {
        bool selected = false;
        if (byPosition) {
            selected = (row.kind == BrowserRow::Kind::object && objects.holds(row.position)) ||
                       (row.kind == BrowserRow::Kind::folder && prefixes.holds(row.position));
        }
        if (!selected && !hashes.empty() && hashes.contains(row.keyHash)) {
            selected = keys.contains(BrowserRowBuilder::key(row, listing));
        }
        if (selected) {
            addRun(runs, at, at);
        }
        ++at;
    }
    return runs;
}

RowRuns rowsOf(const QItemSelection& selected)
{
    RowRuns ranges;
    ranges.reserve(static_cast<std::size_t>(selected.size()));
    for (const QItemSelectionRange& range : selected) {
        if (range.isValid()) {
            ranges.emplace_back(range.top(), range.bottom());
        }
    }
    std::sort(ranges.begin(), ranges.end());
    RowRuns runs;
    for (const auto& [first, last] : ranges) {
        addRun(runs, first, last);
    }
    return runs;
}

}  // namespace tarn::BrowserSelection
