#pragma once

#include "app/state/KeySet.h"
#include "app/state/PositionRanges.h"

#include <cstdint>

namespace tarn {

// The rows selected in the browser, as the state holds them. The listed folders and
// objects are told by their positions in the listing shown, in runs: a whole folder of
// a million objects selected is one run, not a million keys. Any other row ("..", the
// row of a transfer task: "upload:" and its ID), and a row a command or a reload chose
// by its key, is told by its key. The positions hold for the listing they were taken
// from (`generation`, AppState::listingGeneration()) and for no other: a new listing
// brings a new selection.
struct ListingSelection {
    std::uint64_t generation = 0;
    PositionRanges objects;   // in AppState::objects()
    PositionRanges prefixes;  // in AppState::prefixes()
    KeySet keys;

    bool empty() const { return objects.empty() && prefixes.empty() && keys.empty(); }
    bool operator==(const ListingSelection&) const = default;
};

}  // namespace tarn
