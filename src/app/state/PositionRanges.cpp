#include "app/state/PositionRanges.h"

#include <algorithm>
#include <iterator>

namespace tarn {

bool PositionRanges::contains(std::size_t position) const {
    // The first run that ends after the position is the only one that can hold it.
    const auto run = std::upper_bound(m_runs.begin(), m_runs.end(), position,
                                      [](std::size_t p, const Run& r) { return p < r.end; });
    return run != m_runs.end() && run->first <= position;
}

void PositionRanges::insert(std::size_t first, std::size_t end) {
    if (first >= end) return;
    if (m_runs.empty() || first > m_runs.back().end) {
        m_runs.push_back({first, end});
        m_count += end - first;
        return;
    }
    if (Run& last = m_runs.back(); first >= last.first) {
        // The next positions of a walk in order: the last run grows.
        if (end > last.end) {
            m_count += end - last.end;
            last.end = end;
        }
        return;
    }
    // The runs that overlap or touch [first, end) become one.
    const auto from = std::lower_bound(m_runs.begin(), m_runs.end(), first,
                                       [](const Run& r, std::size_t p) { return r.end < p; });
    auto to = from;
    Run merged{first, end};
    while (to != m_runs.end() && to->first <= end) {
        merged.first = std::min(merged.first, to->first);
        merged.end = std::max(merged.end, to->end);
        m_count -= to->size();
        ++to;
    }
    m_count += merged.size();
    const auto at = m_runs.erase(from, to);
    m_runs.insert(at, merged);
}

void PositionRanges::truncate(std::size_t limit) {
    while (!m_runs.empty() && m_runs.back().first >= limit) {
        m_count -= m_runs.back().size();
        m_runs.pop_back();
    }
    if (!m_runs.empty() && m_runs.back().end > limit) {
        m_count -= m_runs.back().end - limit;
        m_runs.back().end = limit;
    }
}

}  // namespace tarn
