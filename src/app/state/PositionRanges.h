#pragma once

#include <cstddef>
#include <vector>

namespace tarn {

// Positions in a listing as sorted, separate runs: a whole folder selected is one
// run, however many entries it holds, and whether a position is among them is a
// bisection. Only what acts on the entries walks them.
class PositionRanges {
public:
    // The positions first to end - 1.
    struct Run {
        std::size_t first = 0;
        std::size_t end = 0;
        std::size_t size() const { return end - first; }
        bool operator==(const Run&) const = default;
    };

    PositionRanges() = default;

    bool empty() const { return m_runs.empty(); }
    // How many positions the runs hold.
    std::size_t count() const { return m_count; }
    const std::vector<Run>& runs() const { return m_runs; }
    bool contains(std::size_t position) const;
    // The first position held; the caller checks empty() first.
    std::size_t front() const { return m_runs.front().first; }

    // Adds the positions first to end - 1, merged with the runs they touch. Adding
    // after the last run, as a walk in order does, costs nothing more.
    void insert(std::size_t first, std::size_t end);
    void insert(std::size_t position) { insert(position, position + 1); }
    // Leaves out every position from `limit` on.
    void truncate(std::size_t limit);

    bool operator==(const PositionRanges& other) const { return m_runs == other.m_runs; }

private:
    std::vector<Run> m_runs;
    std::size_t m_count = 0;
};

}  // namespace tarn
