#include "ui/browser/ObjectBrowserView.h"

#include "ui/browser/BrowserRowBuilder.h"
#include "ui/browser/BrowserSelection.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/browser/ThrottledCall.h"
#include "ui/theme/QuietShow.h"
#include "ui/window/CoalescedCall.h"

#include "app/state/AppState.h"
#include "app/state/Whitespace.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QScrollBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace tarn {
namespace {

// The centre text: why the table is empty, or nothing. A search that found nothing
// says so (and what it looked for) even in a folder whose only row is "..".
QString placeholderText(const AppState& state, const std::deque<BrowserRow>& rows)
{
    const bool noRows = rows.empty();
    if (!state.selectedBucketID()) {
        return L10n::t(QStringLiteral("empty_message"));
    }
    if (state.isLoading() && state.objects().empty() && state.prefixes().empty()) {
        return L10n::t(QStringLiteral("status_loading"));
    }
    // A folder that could not be listed says why, never that it is empty.
    if (noRows && !state.listingFailure().isEmpty()) {
        return state.listingFailure();
    }
    const bool onlyParent = rows.size() == 1 && rows.front().kind == BrowserRow::Kind::parent;
    if ((noRows || onlyParent) && state.isSearchingActive()) {
        const std::string_view text = Whitespace::trimmed(state.searchText());
        return L10n::t(QStringLiteral("search_no_match"),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    if (noRows) {
        return L10n::t(QStringLiteral("no_objects"));
    }
    return {};
}

}  // namespace

void ObjectBrowserView::reloadRows(std::size_t maxAddedRows)
{
    TransferCenter& transfers = m_state.transfers();
    const std::vector<const TransferTask*> uploads =
        transfers.uploadTasks(m_state.currentPrefix(), m_state.selectedBucketID());
    const std::vector<const TransferTask*> renames =
        transfers.renameTasks(m_state.currentPrefix(), m_state.selectedBucketID());
    BrowserRowInputs inputs = m_model->listing();
    inputs.uploads = uploads;
    inputs.renames = renames;
    std::vector<TaskMark> marks;
    marks.reserve(uploads.size() + renames.size());
    for (const std::vector<const TransferTask*>* tasks : {&uploads, &renames}) {
        for (const TransferTask* task : *tasks) {
            marks.push_back({task->id, tasks == &uploads, task->state, task->finishedAt, task->completedAt,
                             task->succeededObjectKey});
        }
    }

    const ViewAnchor anchor = viewAnchor();
    AddedRows added;
    std::optional<bool> changed = extendRows(inputs, marks, added, maxAddedRows);
    const bool extended = changed.has_value();
    if (!changed) {
        m_rowsBehind = false;
        std::size_t objectsStart = 0;
        std::vector<BrowserRow> rows = BrowserRowBuilder::build(inputs, &objectsStart);
        // An inline rename whose row has gone ends with it.
        if (m_editingKey) {
            const std::size_t hash = BrowserRowBuilder::hashOf(*m_editingKey);
            const bool present = std::any_of(rows.begin(), rows.end(), [&](const BrowserRow& row) {
                return BrowserRowBuilder::hasKey(row, *m_editingKey, hash, inputs);
            });
            if (!present) {
                setEditingSession(std::nullopt, std::nullopt, std::nullopt);
            }
        }
        {
            const QScopedValueRollback guard(m_isSyncingSelection, true);
            changed = m_model->setRows(std::move(rows));
        }
        m_built = BuiltListing{m_state.listingGeneration(), m_state.currentPrefix(), m_state.selectedBucketID(),
                               inputs.prefixes.size(), inputs.objects.size(), objectsStart, std::move(marks)};
    }

    const QString placeholder = placeholderText(m_state, m_model->rows());
    m_placeholder->setText(placeholder);
    // Why a listing failed may end in a command to paste into a terminal: that text
    // can be selected, and so takes the clicks on it; any other lets them through to
    // the table.
    const bool failure = !placeholder.isEmpty() && placeholder == m_state.listingFailure();
    m_placeholder->setTextInteractionFlags(failure ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents, !failure);
    setVisibleQuietly(m_placeholder, !placeholder.isEmpty());
    if (!placeholder.isEmpty()) {
        m_placeholder->raise();
        placePlaceholder();
    }

    if (*changed) {
        restoreAnchor(anchor);
        QTimer::singleShot(0, this, &ObjectBrowserView::loadMoreIfNearBottom);
    }
    // Added rows leave the rows before them, and their selection, as they were: a
    // table that mirrors the state's selection needs only the new rows looked at.
    if (!extended || !m_selectionSynced || addedRowsHoldSelection(added)) {
        syncSelectionFromState(true);
    }
    if (m_rowsBehind && !m_moreRows->isActive()) {
        m_moreRows->start();
    }
    if (m_goingToEnd) {
        continueToEnd(*changed);
    }
}

void ObjectBrowserView::goToEnd(bool extend)
{
    if (!m_state.hasMoreObjects() && !m_state.isLoadingMore() && !m_rowsBehind) {
        // Every row is here: the last one is selected at once, as a key's move is.
        stopGoingToEnd();
        selectLastRow(extend);
        return;
    }
    m_goingToEnd = EndTarget{m_state.listingGeneration(), m_state.currentPrefix(), m_state.selectedBucketID()};
    m_endExtends = extend;
    m_endPreparedRows = -1;
    // Once: the pages that follow come below, out of sight, until the last row is
    // shown. The rows at the bottom are a screen never shown: their texts are laid
    // out in this step and they are shown in the next, each half of the work.
    const int last = m_table->prepareBottomRows();
    callAfterRest(this, std::chrono::milliseconds(rowsStepGapMilliseconds), [this, last, target = *m_goingToEnd] {
        // As far as the row that was the last one: any added since come below it.
        if (m_goingToEnd && *m_goingToEnd == target && last >= 0 && last < m_model->rowCount()) {
            m_table->scrollRowToBottom(last);
        }
    });
    continueToEnd();
}

bool ObjectBrowserView::goesToTheShownEnd() const
{
    const EndTarget shown{m_state.listingGeneration(), m_state.currentPrefix(), m_state.selectedBucketID()};
    return m_goingToEnd && *m_goingToEnd == shown;
}

void ObjectBrowserView::keepGoingToEnd()
{
    if (!m_goingToEnd) {
        return;
    }
    if (!goesToTheShownEnd()) {
        m_listingRefresh->trigger();
        return;
    }
    if (m_state.isLoadingMore()) {
        return;
    }
    if (m_state.hasMoreObjects()) {
        // The rows follow when their turn comes; the fetching goes on meanwhile.
        m_state.loadMoreObjects();
        return;
    }
    m_endRows->trigger();
}

void ObjectBrowserView::continueToEnd(bool rowsJustAdded)
{
    if (!goesToTheShownEnd()) {
        stopGoingToEnd();
        return;
    }
    if (!m_state.hasMoreObjects() && !m_state.isLoadingMore()) {
        // The last row is selected in a step after that of the last rows: it brings a
        // screen of rows never shown before into view, to be laid out and painted.
        if (m_rowsBehind || rowsJustAdded) {
            if (!m_moreRows->isActive()) {
                m_moreRows->start();
            }
            return;
        }
        // Their texts are laid out in one step, they come into view in the next, and
        // the last of them is selected (the inspector following) in a third.
        if (const int rows = m_model->rowCount(); m_endPreparedRows != rows) {
            m_table->prepareBottomRows();
            m_endPreparedRows = rows;
            m_endInView = false;
            m_moreRows->start();
            return;
        }
        if (!m_endInView && m_endPreparedRows > 0) {
            m_table->scrollRowToBottom(m_endPreparedRows - 1);
            m_endInView = true;
            m_moreRows->start();
            return;
        }
        stopGoingToEnd();
        selectLastRow(m_endExtends);
        return;
    }
    // One page at a time; the next is asked for once this one's rows are in. The count
    // in the status bar follows a few times a second, not at every page: each new
    // count is a repaint of the bar sent to the display server, and a screen reader's
    // announcement.
    m_state.loadMoreObjects();
    m_statusThrottle->trigger();
}

void ObjectBrowserView::stopGoingToEnd()
{
    if (m_goingToEnd) {
        m_goingToEnd.reset();
        refreshStatus();
    }
}

void ObjectBrowserView::selectLastRow(bool extend)
{
    // As the user's own choice: the state follows through the selection signal.
    m_table->goToLastRow(extend);
}

std::optional<bool> ObjectBrowserView::extendRows(const BrowserRowInputs& inputs,
                                                  const std::vector<TaskMark>& tasks, AddedRows& added,
                                                  std::size_t maxRows)
{
    if (!m_built || m_built->generation != m_state.listingGeneration() || m_built->prefix != inputs.currentPrefix ||
        m_built->bucketID != m_state.selectedBucketID() || m_built->tasks != tasks ||
        inputs.prefixes.size() < m_built->prefixCount || inputs.objects.size() < m_built->objectCount) {
        return std::nullopt;
    }
    if (inputs.prefixes.size() == m_built->prefixCount && inputs.objects.size() == m_built->objectCount) {
        m_rowsBehind = false;
        return false;  // the same listing and the same tasks: the same rows (progress changes none)
    }
    // Folders first, as they come before the objects.
    const std::size_t prefixEnd =
        m_built->prefixCount + std::min(inputs.prefixes.size() - m_built->prefixCount, maxRows);
    const std::size_t objectEnd =
        m_built->objectCount +
        std::min(inputs.objects.size() - m_built->objectCount, maxRows - (prefixEnd - m_built->prefixCount));
    m_rowsBehind = prefixEnd < inputs.prefixes.size() || objectEnd < inputs.objects.size();
    BrowserRowBuilder::Extension extension = BrowserRowBuilder::extend(
        inputs, m_built->prefixCount, m_built->objectCount, m_model->shownTasks(), prefixEnd, objectEnd);
    const std::size_t folders = extension.folders.size();
    added.foldersAt = static_cast<int>(m_built->objectsStart);
    added.folders = static_cast<int>(folders);
    added.objects = static_cast<int>(extension.objects.size());
    {
        const QScopedValueRollback guard(m_isSyncingSelection, true);
        m_model->insertBuiltRows(added.foldersAt, std::move(extension.folders));
        added.objectsAt = m_model->rowCount();
        m_model->insertBuiltRows(added.objectsAt, std::move(extension.objects));
    }
    m_built->objectsStart += folders;
    m_built->prefixCount = prefixEnd;
    m_built->objectCount = objectEnd;
    return true;
}

std::string ObjectBrowserView::rowKey(int row) const
{
    return m_model->key(row);
}

ObjectBrowserView::ViewAnchor ObjectBrowserView::viewAnchor() const
{
    ViewAnchor anchor;
    if (m_table->verticalScrollBar()->value() > 0) {
        if (const int top = m_table->rowAtY(0); top >= 0) {
            anchor.topKey = m_model->key(top);
            anchor.topOffset = -m_table->rowTopY(top);
        }
    }
    if (const QModelIndex focus = m_table->currentIndex(); focus.isValid()) {
        anchor.focusKey = m_model->key(focus.row());
    }
    return anchor;
}

void ObjectBrowserView::restoreAnchor(const ViewAnchor& anchor)
{
    // A rebuild of the whole list loses the focus row; added rows only move it.
    if (anchor.focusKey && !m_table->currentIndex().isValid()) {
        if (const std::optional<int> row = m_model->findRow(*anchor.focusKey)) {
            setFocusRowQuietly(*row);
        }
    }
    if (!anchor.topKey) {
        return;
    }
    const int top = m_table->rowAtY(0);
    if (top >= 0 && m_model->key(top) == *anchor.topKey && -m_table->rowTopY(top) == anchor.topOffset) {
        return;  // rows came below the view only
    }
    const std::optional<int> row = m_model->findRow(*anchor.topKey);
    if (!row) {
        return;
    }
    // The scroll range follows the new rows only once the table is laid out again.
    m_table->doItemsLayout();
    m_table->verticalScrollBar()->setValue(*row * ObjectTableView::rowHeight + anchor.topOffset);
}

void ObjectBrowserView::setFocusRowQuietly(int row)
{
    const bool autoScroll = m_table->hasAutoScroll();
    m_table->setAutoScroll(false);
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    m_table->setAutoScroll(autoScroll);
}

bool ObjectBrowserView::addedRowsHoldSelection(const AddedRows& added) const
{
    const KeySet& keys = m_state.selection().keys;
    if (keys.empty()) {
        return false;
    }
    std::unordered_set<std::size_t> hashes;
    for (const std::string& key : keys) {
        hashes.insert(BrowserRowBuilder::hashOf(key));
    }
    const BrowserRowInputs listing = m_model->listing();
    for (const auto& [first, count] : {std::pair{added.foldersAt, added.folders}, std::pair{added.objectsAt, added.objects}}) {
        for (int row = first; row < first + count; ++row) {
            const BrowserRow* found = m_model->rowAt(row);
            if (found != nullptr && hashes.contains(found->keyHash) &&
                keys.contains(BrowserRowBuilder::key(*found, listing))) {
                return true;
            }
        }
    }
    return false;
}

std::uint64_t ObjectBrowserView::rowsGeneration() const
{
    return m_built ? m_built->generation : m_state.listingGeneration();
}

void ObjectBrowserView::forgetSyncedSelection()
{
    m_selectionSynced = false;
    ++m_selectionSyncEpoch;
}

void ObjectBrowserView::syncSelectionFromState(bool keepFocus)
{
    const ListingSelection& state = m_state.selection();
    // Positions count only for the listing the rows were built from.
    const bool positionsHold = state.generation == rowsGeneration();
    const BrowserSelection::RowRuns runs = BrowserSelection::rowsOf(state, positionsHold, *m_model);
    // However this sync ends, the table then shows exactly the rows of the state's
    // selection, unless that changed meanwhile.
    const std::uint64_t epoch = m_selectionSyncEpoch;
    const auto remember = qScopeGuard([this, epoch] {
        if (m_selectionSyncEpoch == epoch) {
            m_selectionSynced = true;
        }
    });
    QItemSelectionModel* model = m_table->selectionModel();
    if (runs.empty() && !model->hasSelection()) {
        return;
    }
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    for (const auto& [first, last] : runs) {
        selection.select(m_model->index(first, 0), m_model->index(last, lastColumn));
    }
    // The rows the table shows selected already (after a page came, the same ones).
    const bool shownAlready = keepFocus && BrowserSelection::rowsOf(model->selection()) == runs;
    const QScopedValueRollback guard(m_isSyncingSelection, true);
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (selection.isEmpty()) {
        return;
    }
    if (shownAlready) {
        // The same selection synced again keeps the focus row where the user left it,
        // selected or not: moving it would scroll the view back with every page.
        if (!model->currentIndex().isValid()) {
            setFocusRowQuietly(runs.front().first);
        }
        return;
    }
    // Keyboard navigation goes on from a new selection.
    if (!model->isSelected(model->currentIndex())) {
        model->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
    }
}

void ObjectBrowserView::selectionChangedByUser()
{
    if (m_isSyncingSelection) {
        return;
    }
    forgetSyncedSelection();
    // Read from the selection's ranges: selecting a whole folder is one range, and the
    // state is told it as positions in the listing, not as keys.
    // Rows of a listing the state has replaced already (their rebuild is due) are
    // positions in that listing, which the state then takes for nothing.
    ListingSelection selection =
        BrowserSelection::ofRows(m_table->selectionModel()->selection(), *m_model, rowsGeneration());
    m_lastStateSelection = selection;
    {
        const QScopedValueRollback publishing(m_publishingSelection, true);
        m_state.setSelection(std::move(selection));
    }
    // The table selects exactly the rows it gave the state: a later rebuild of the
    // same rows need not look at every row again.
    m_selectionSynced = true;
}

void ObjectBrowserView::reveal(const std::string& key)
{
    std::optional<int> row = m_model->findRow(key);
    if (!row) {
        reloadRows(SIZE_MAX);
        row = m_model->findRow(key);
    }
    m_state.setRevealKey(std::nullopt);
    if (row) {
        m_table->scrollTo(m_model->index(*row, 0), QAbstractItemView::EnsureVisible);
    }
}

void ObjectBrowserView::setEditingSession(std::optional<std::string> key, std::optional<std::string> sourceKey,
                                          std::optional<std::int64_t> sourceSize)
{
    const bool editing = key.has_value();
    m_editingKey = std::move(key);
    m_editingSourceKey = std::move(sourceKey);
    m_editingSourceSize = sourceSize;
    m_table->setAllowsNameEditing(editing);
    m_state.setIsInlineRenaming(editing);
    if (!editing && m_state.refreshAfterTransfersPending()) {
        m_state.setRefreshAfterTransfersPending(false);
        m_state.refreshAfterTransfers();
    }
}

}  // namespace tarn
