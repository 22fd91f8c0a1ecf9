/*
 * Setters for the selection, reveal key, inspector details and preview state, each passing its
 * field, the new value and the matching changed signal to publish. The selection is held as
 * explicit keys plus runs of positions in the object and folder lists, stamped with the listing
 * generation it was made in. selectedObjectKeys turns it back into one set of keys, trusting the
 * positions only while that generation is still shown.
 */
#include "app/state/AppState.h"

#include <algorithm>
#include <utility>

namespace tarn {

void AppState::setSelectedObjectKey(std::optional<std::string> selectedObjectKey) {
    publish(m_selectedObjectKey, std::move(selectedObjectKey), &AppState::selectedObjectKeyChanged);
}

void AppState::setSelection(ListingSelection selection) {
    publish(m_selection, std::move(selection), &AppState::selectedObjectKeysChanged);
}

// A plain key set replaces any positions: it is stamped with the current generation and carries no
// runs.
void AppState::setSelectedObjectKeys(KeySet selectedObjectKeys) {
    setSelection({m_listingGeneration, {}, {}, std::move(selectedObjectKeys)});
}

KeySet AppState::selectedObjectKeys() const {
    KeySet keys = m_selection.keys;
    // Positions from an older listing may point at other rows now, so only the explicit keys are
    // returned.
    if (m_selection.generation != m_listingGeneration) return keys;
    const ObjectList::View objects(m_objects);
    for (const PositionRanges::Run& run : m_selection.objects.runs()) {
        objects.forEachIn(run.first, run.end, [&keys](std::size_t, const ObjectList::Block& block, std::size_t index) {
            keys.emplace(block.key(index));
        });
    }
    for (const PositionRanges::Run& run : m_selection.prefixes.runs()) {
        // The run's end is clamped to the folder count, so a run past the shown folders adds
        // nothing.
        for (std::size_t position = run.first; position < std::min(run.end, m_prefixes.size()); ++position) {
            keys.insert(m_prefixes[position].prefix);
        }
    }
    return keys;
}

void AppState::setRevealKey(std::optional<std::string> revealKey) {
    publish(m_revealKey, std::move(revealKey), &AppState::revealKeyChanged);
}

void AppState::setObjectDetails(std::optional<ObjectDetails> objectDetails) {
    publish(m_objectDetails, std::move(objectDetails), &AppState::objectDetailsChanged);
}

void AppState::setInlinePreviewState(InlinePreviewState inlinePreviewState) {
    publish(m_inlinePreviewState, std::move(inlinePreviewState), &AppState::inlinePreviewStateChanged);
}

void AppState::setPreviewDownloadFraction(double previewDownloadFraction) {
    publish(m_previewDownloadFraction, previewDownloadFraction, &AppState::previewDownloadFractionChanged);
}

void AppState::setShowingPreview(bool showingPreview) {
    publish(m_showingPreview, showingPreview, &AppState::showingPreviewChanged);
}

}  // namespace tarn
