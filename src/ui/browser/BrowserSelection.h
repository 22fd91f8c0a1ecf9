#pragma once

#include "app/state/ListingSelection.h"

#include <QItemSelection>

#include <cstdint>
#include <utility>
#include <vector>

namespace tarn {

class BrowserTableModel;

// The table's selection and the state's, each told in the other's terms: the table's
// as runs of rows, the state's as runs of the listing's positions with the other rows
// by key (ListingSelection). Either way a whole folder selected is one run; a walk
// over the rows is all either direction costs, and no key is copied for a listed row.
namespace BrowserSelection {

// Runs of rows, first and last row of each, in order and apart.
using RowRuns = std::vector<std::pair<int, int>>;

// The state's selection of the rows of `selected`, whose positions belong to the
// listing of `generation` (the rows' own).
ListingSelection ofRows(const QItemSelection& selected, const BrowserTableModel& model, std::uint64_t generation);

// The rows the state's selection holds. Its positions count only while
// `positionsHold` (they are of the listing the rows were built from).
RowRuns rowsOf(const ListingSelection& selection, bool positionsHold, const BrowserTableModel& model);

// The rows a table's selection holds, as runs.
RowRuns rowsOf(const QItemSelection& selected);

}  // namespace BrowserSelection

}  // namespace tarn
