/*
 * Serves the browser's rows as a three-column table, holding only a deque of BrowserRow and
 * reading every cell from the state's listing or the transfer queue when the view asks. rowAt,
 * objectPosition, prefix and task give none for a row out of range, a row of another kind or a
 * task that has left the queue, and the text builders rely on them. setRows compares old and new
 * rows from both ends to choose between no signal, a redraw, an insertion, a removal or a reset,
 * and it rebuilds the placeholder map that taskUpdated uses to redraw one row. Relative dates are
 * kept current by a single-shot timer that scheduleDates sets and refreshDates renews.
 */
#include "ui/browser/BrowserTableModel.h"

#include "ui/browser/RelativeDate.h"
#include "ui/window/CoalescedCall.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/text/ByteFormatter.h"

#include <algorithm>
#include <chrono>

namespace tarn {
namespace {

// The length is passed explicitly, so the view is read only up to its size and need not end in a
// null character.
QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString fromUtf8(const std::string& text)
{
    return fromUtf8(std::string_view(text));
}

}  // namespace

BrowserTableModel::BrowserTableModel(AppState& state, QObject* parent)
    : QAbstractTableModel(parent)
    , m_state(state)
    , m_transfers(&state.transfers())
    , m_clock([] { return std::chrono::system_clock::now(); })
    , m_headers{L10n::t(QStringLiteral("name")), L10n::t(QStringLiteral("size")), L10n::t(QStringLiteral("modified"))}
{
    connect(m_transfers.data(), &TransferCenter::taskUpdated, this, &BrowserTableModel::taskUpdated);
    // The first refreshDates compares texts against this moment.
    m_datesAt = now();
    m_dateTimer.setSingleShot(true);
    connect(&m_dateTimer, &QTimer::timeout, this, &BrowserTableModel::refreshDates);
    // New rows may show dates that age.
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, changed, this, &BrowserTableModel::scheduleDates);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &BrowserTableModel::scheduleDates);
}

int BrowserTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int BrowserTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

const BrowserRow* BrowserTableModel::rowAt(int row) const
{
    // Negative or past-the-end rows give null; every accessor below builds on this check.
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) {
        return nullptr;
    }
    return &m_rows[static_cast<std::size_t>(row)];
}

BrowserRowInputs BrowserTableModel::listing() const
{
    BrowserRowInputs inputs;
    inputs.currentPrefix = m_state.currentPrefix();
    inputs.prefixes = m_state.prefixes();
    inputs.objects = m_state.objects();
    return inputs;
}

std::string BrowserTableModel::key(int row) const
{
    const BrowserRow* found = rowAt(row);
    return found ? BrowserRowBuilder::key(*found, listing()) : std::string();
}

std::optional<int> BrowserTableModel::findRow(std::string_view key) const
{
    // The key's hash is computed once for all rows. The scan is linear and the first matching row
    // wins, so any later row with the same key is never returned.
    const std::size_t hash = BrowserRowBuilder::hashOf(key);
    const BrowserRowInputs inputs = listing();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (BrowserRowBuilder::hasKey(m_rows[i], key, hash, inputs)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> BrowserTableModel::objectPosition(int row) const
{
    const BrowserRow* found = rowAt(row);
    // The position is checked against the listing as it is now, because a row can refer to a
    // position that a smaller listing no longer has.
    if (found == nullptr || found->kind != BrowserRow::Kind::object || found->position >= m_state.objects().size()) {
        return std::nullopt;
    }
    return found->position;
}

std::optional<ObjectItem> BrowserTableModel::object(int row) const
{
    if (const std::optional<std::size_t> position = objectPosition(row)) {
        return m_state.objects()[*position];
    }
    return std::nullopt;
}

const ObjectPrefix* BrowserTableModel::prefix(int row) const
{
    const BrowserRow* found = rowAt(row);
    if (found == nullptr || found->kind != BrowserRow::Kind::folder) {
        return nullptr;
    }
    const ChunkedList<ObjectPrefix>& prefixes = m_state.prefixes();
    return found->position < prefixes.size() ? &prefixes[found->position] : nullptr;
}

const TransferTask* BrowserTableModel::task(int row) const
{
    const BrowserRow* found = rowAt(row);
    if (found == nullptr || found->kind != BrowserRow::Kind::uploading || !m_transfers) {
        return nullptr;
    }
    // The task is found by id at each call because its place in the queue can change; a task that
    // has left the queue gives null.
    const std::optional<std::size_t> position = m_transfers->index(found->taskID());
    return position ? &m_transfers->tasks()[*position] : nullptr;
}

std::string_view BrowserTableModel::folderName(std::string_view prefix)
{
    // For example, "photos/trips/" trims to "photos/trips" and gives "trips"; "a/b///" gives "b".
    // A prefix made only of slashes trims to nothing and is returned whole.
    std::string_view trimmed = prefix;
    while (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.remove_suffix(1);
    }
    const std::size_t slash = trimmed.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    return last.empty() ? prefix : last;
}

QString BrowserTableModel::accessibleText(int row, int column) const
{
    // The row is indexed without a check: data() has already found it through rowAt.
    const BrowserRow::Kind kind = m_rows[static_cast<std::size_t>(row)].kind;
    // A folder's dash says "none" to the eye; a screen reader would read "dash".
    const bool folder = kind == BrowserRow::Kind::folder || kind == BrowserRow::Kind::parent;
    if (column == sizeColumn) {
        return folder ? L10n::t(QStringLiteral("a11y_no_size")) : sizeText(row);
    }
    if (column == modifiedColumn) {
        return folder ? L10n::t(QStringLiteral("a11y_no_date")) : modifiedText(row, now());
    }
    // The name and what it is: the icon that tells a folder from a file is not read.
    // The pause between them is the language's comma.
    const QString pause = L10n::t(QStringLiteral("a11y_pause"));
    switch (kind) {
    case BrowserRow::Kind::parent:
        return L10n::t(QStringLiteral("a11y_parent_folder"));
    case BrowserRow::Kind::folder:
        return name(row) + pause + L10n::t(QStringLiteral("folder"));
    case BrowserRow::Kind::object:
        return name(row) + pause + L10n::t(QStringLiteral("a11y_file"));
    case BrowserRow::Kind::uploading:
        // The kind word comes from the task, since a placeholder can stand for an uploaded folder
        // or file; a row whose task is gone falls back to its bare name.
        if (const TransferTask* shown = task(row)) {
            QString text = name(row) + pause +
                           L10n::t(shown->isFolder ? QStringLiteral("folder") : QStringLiteral("a11y_file"));
            // Any state other than succeeded adds the in-transfer phrase after another pause.
            if (shown->state != TransferState::succeeded) {
                text += pause + L10n::t(QStringLiteral("a11y_in_transfer"));
            }
            return text;
        }
        return name(row);
    }
    return name(row);
}

QString BrowserTableModel::name(int row) const
{
    const BrowserRow* found = rowAt(row);
    if (found == nullptr) {
        return {};
    }
    switch (found->kind) {
    case BrowserRow::Kind::parent:
        return QStringLiteral("..");
    case BrowserRow::Kind::folder:
        if (const ObjectPrefix* folder = prefix(row)) {
            return fromUtf8(folderName(folder->prefix));
        }
        return {};
    case BrowserRow::Kind::object:
        if (const std::optional<std::size_t> position = objectPosition(row)) {
            // Relative to the folder on screen, as AppState::objectName() names it.
            std::string_view name = m_state.objects().key(*position);
            const std::string& folder = m_state.currentPrefix();
            if (!folder.empty() && name.starts_with(folder)) {
                name.remove_prefix(folder.size());
            }
            return fromUtf8(name);
        }
        return {};
    case BrowserRow::Kind::uploading:
        if (const TransferTask* shown = task(row)) {
            return fromUtf8(shown->title);
        }
        return {};
    }
    return {};
}

bool BrowserTableModel::isSelectable(int row) const
{
    const BrowserRow* found = rowAt(row);
    if (found == nullptr) {
        return false;
    }
    // Parent, folder and object rows are always selectable; a placeholder only once its task has
    // succeeded.
    if (found->kind != BrowserRow::Kind::uploading) {
        return true;
    }
    const TransferTask* shown = task(row);
    return shown != nullptr && shown->state == TransferState::succeeded;
}

std::optional<QString> BrowserTableModel::editableName(int row) const
{
    const BrowserRow* found = rowAt(row);
    if (found == nullptr) {
        return std::nullopt;
    }
    switch (found->kind) {
    case BrowserRow::Kind::object:
        if (const std::optional<std::size_t> position = objectPosition(row)) {
            const std::string_view key = m_state.objects().key(*position);
            // Unlike name(), this takes everything after the last slash. In folder "docs/", the
            // key "docs/sub/a.txt" shows as "sub/a.txt" but a rename starts from "a.txt".
            const std::size_t slash = key.rfind('/');
            return fromUtf8(slash == std::string_view::npos ? key : key.substr(slash + 1));
        }
        return std::nullopt;
    case BrowserRow::Kind::folder:
        if (const ObjectPrefix* folder = prefix(row)) {
            return fromUtf8(folderName(folder->prefix));
        }
        return std::nullopt;
    case BrowserRow::Kind::uploading:
        if (const TransferTask* shown = task(row);
            shown != nullptr && shown->state == TransferState::succeeded && shown->placeholderRealKey()) {
            return fromUtf8(shown->title);
        }
        return std::nullopt;
    case BrowserRow::Kind::parent:
        break;
    }
    return std::nullopt;
}

bool BrowserTableModel::isRenamable(int row) const
{
    const BrowserRow* found = rowAt(row);
    // The parent row is never renamable; placeholders follow the same rule as in editableName.
    if (found == nullptr || found->kind == BrowserRow::Kind::parent) {
        return false;
    }
    if (found->kind != BrowserRow::Kind::uploading) {
        return true;
    }
    const TransferTask* shown = task(row);
    return shown != nullptr && shown->state == TransferState::succeeded && shown->placeholderRealKey();
}

void BrowserTableModel::redrawRow(int row)
{
    if (rowAt(row) != nullptr) {
        // Covers all three columns of the row; a row out of range is ignored.
        emit dataChanged(index(row, 0), index(row, columns - 1));
    }
}

QString BrowserTableModel::sizeText(int index) const
{
    switch (m_rows[static_cast<std::size_t>(index)].kind) {
    case BrowserRow::Kind::object:
        if (const std::optional<std::size_t> position = objectPosition(index)) {
            return fromUtf8(ByteFormatter::string(m_state.objects().sizeAt(*position)));
        }
        return {};
    case BrowserRow::Kind::uploading:
        // A folder's total is known once its files are counted.
        if (const TransferTask* shown = task(index);
            shown != nullptr && (!shown->isFolder || shown->bytesTotal > 0)) {
            return fromUtf8(shown->state == TransferState::succeeded
                                ? ByteFormatter::string(shown->bytesTotal)
                                : ByteFormatter::progressString(shown->bytesDone, shown->bytesTotal));
        }
        return QStringLiteral("-");
    case BrowserRow::Kind::folder:
    case BrowserRow::Kind::parent:
        break;
    }
    return QStringLiteral("-");
}

QString BrowserTableModel::modifiedText(int index, TimePoint at) const
{
    switch (m_rows[static_cast<std::size_t>(index)].kind) {
    case BrowserRow::Kind::object:
        if (const std::optional<std::size_t> position = objectPosition(index)) {
            // The time is a parameter so that refreshDates can render the same cell at two moments
            // and compare the results.
            return RelativeDate::format(m_state.objects().lastModified(*position), at);
        }
        return {};
    case BrowserRow::Kind::uploading:
        if (const TransferTask* shown = task(index)) {
            return RelativeDate::format(shown->completedAt, at);
        }
        return {};
    case BrowserRow::Kind::folder:
    case BrowserRow::Kind::parent:
        break;
    }
    return QStringLiteral("-");
}

QVariant BrowserTableModel::data(const QModelIndex& index, int role) const
{
    // An invalid index, or a row past the end, gives an empty value for every role.
    const BrowserRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (row == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case nameColumn:
            return name(index.row());
        case sizeColumn:
            return sizeText(index.row());
        case modifiedColumn:
            return modifiedText(index.row(), now());
        default:
            return {};
        }
    case Qt::EditRole:
        if (index.column() == nameColumn) {
            // A row that cannot be renamed gives an empty string.
            return editableName(index.row()).value_or(QString());
        }
        return {};
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::AccessibleTextRole:
        return accessibleText(index.row(), index.column());
    case RowKindRole:
        return static_cast<int>(row->kind);
    case TaskStateRole:
        // Task state and fraction exist only for placeholder rows whose task is still in the
        // queue; any other row gives an empty value.
        if (const TransferTask* shown = task(index.row())) {
            return static_cast<int>(shown->state);
        }
        return {};
    case FractionRole:
        if (const TransferTask* shown = task(index.row())) {
            return shown->fraction();
        }
        return {};
    default:
        return {};
    }
}

QVariant BrowserTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers for sections 0 to 2 have data.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_headers[static_cast<std::size_t>(section)];
    }
    if (role == Qt::TextAlignmentRole) {
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags BrowserTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || rowAt(index.row()) == nullptr) {
        return Qt::NoItemFlags;
    }
    // Every row is enabled. Selectable follows isSelectable, dragging is limited to folder and
    // object rows, and only the name column of a renamable row is editable.
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (isSelectable(index.row())) {
        result |= Qt::ItemIsSelectable;
    }
    const BrowserRow::Kind kind = m_rows[static_cast<std::size_t>(index.row())].kind;
    if (kind == BrowserRow::Kind::folder || kind == BrowserRow::Kind::object) {
        result |= Qt::ItemIsDragEnabled;
    }
    if (index.column() == nameColumn && isRenamable(index.row())) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

bool BrowserTableModel::setRows(std::vector<BrowserRow> rows)
{
    const std::size_t before = m_rows.size();
    const std::size_t after = rows.size();
    std::size_t head = 0;
    // head counts the leading rows whose signatures match. tail counts matching rows from the end,
    // limited to the rows left after head so the two ranges never overlap.
    while (head < before && head < after && m_rows[head].sameSignature(rows[head])) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < before - head && tail < after - head &&
           m_rows[before - 1 - tail].sameSignature(rows[after - 1 - tail])) {
        ++tail;
    }
    // For example, 5 old rows and 7 new rows whose first 5 match give head 5 and tail 0. That is
    // not unchanged, but head + tail equals before, so rows 5 to 6 are inserted below.
    const bool unchanged = head + tail == before && head + tail == after;

    // The map is rebuilt from the new rows before take() moves them into m_rows, while their task
    // ids can still be read.
    m_placeholderRows.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == BrowserRow::Kind::uploading) {
            m_placeholderRows.emplace(rows[i].taskID(), static_cast<int>(i));
        }
    }

    // When the old rows are not at least 16384 more than the new ones, they are overwritten in
    // place. Otherwise the old deque is parked and freed after the event loop rests. For example,
    // 100,000 rows replaced by 50 are parked, while 20,000 replaced by 10,000 are overwritten. A
    // clearing call is queued only while nothing is parked, so a single call frees every deque
    // parked before it runs.
    const auto take = [this, &rows] {
        constexpr std::size_t manyRows = 16384;
        if (m_rows.size() < rows.size() + manyRows) {
            m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
            return;
        }
        if (m_replacedRows.empty()) {
            callAfterRest(this, std::chrono::milliseconds(0), [this] { m_replacedRows.clear(); });
        }
        std::deque<BrowserRow> taken(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        m_replacedRows.push_back(std::exchange(m_rows, std::move(taken)));
    };
    // Equal signatures are still taken, so the stored rows are the new ones, but no signal is sent
    // and false is returned.
    if (unchanged) {
        take();
        return false;
    }
    // The same rows, some of whose tasks completed: they are redrawn where they are.
    const auto sameRow = [](const BrowserRow& a, const BrowserRow& b) { return a.sameRow(b); };
    // Same count, and the differing middle rows are the same rows by sameRow: those rows are
    // redrawn. For example, 10 rows with head 3 and tail 4 redraw rows 3 to 5.
    if (before == after && std::equal(m_rows.begin() + static_cast<std::ptrdiff_t>(head),
                                      m_rows.end() - static_cast<std::ptrdiff_t>(tail),
                                      rows.begin() + static_cast<std::ptrdiff_t>(head), sameRow)) {
        take();
        emit dataChanged(index(static_cast<int>(head), 0), index(static_cast<int>(before - tail - 1), columns - 1));
        return true;
    }
    // The begin call comes before take() so views see the old count until the change is announced.
    // For example, 8 old rows and 6 new rows with head 2 and tail 4 remove rows 2 to 3; a change
    // in two places falls through to a reset.
    if (head + tail == before) {
        beginInsertRows({}, static_cast<int>(head), static_cast<int>(after - tail - 1));
        take();
        endInsertRows();
    } else if (head + tail == after) {
        beginRemoveRows({}, static_cast<int>(head), static_cast<int>(before - tail - 1));
        take();
        endRemoveRows();
    } else {
        beginResetModel();
        take();
        endResetModel();
    }
    return true;
}

void BrowserTableModel::insertBuiltRows(int position, std::vector<BrowserRow> rows)
{
    // A position equal to rowCount() appends; empty input or a position out of range does nothing.
    if (rows.empty() || position < 0 || position > rowCount()) {
        return;
    }
    const int count = static_cast<int>(rows.size());
    beginInsertRows({}, position, position + count - 1);
    // Placeholders at or after the insertion point move down by the count. This happens before the
    // new placeholders are added, so the new ones are not shifted.
    for (auto& [task, row] : m_placeholderRows) {
        if (row >= position) {
            row += count;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (rows[static_cast<std::size_t>(i)].kind == BrowserRow::Kind::uploading) {
            m_placeholderRows.emplace(rows[static_cast<std::size_t>(i)].taskID(), position + i);
        }
    }
    m_rows.insert(m_rows.begin() + position, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

std::unordered_set<Uuid> BrowserTableModel::shownTasks() const
{
    std::unordered_set<Uuid> tasks;
    for (const auto& [task, row] : m_placeholderRows) {
        tasks.insert(task);
    }
    return tasks;
}

void BrowserTableModel::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Dates are refreshed at once, so cells and the timer follow the new clock.
    refreshDates();
}

TimePoint BrowserTableModel::now() const
{
    return m_clock();
}

void BrowserTableModel::taskUpdated(int queueRow)
{
    if (!m_transfers || m_placeholderRows.empty() || queueRow < 0 ||
        static_cast<std::size_t>(queueRow) >= m_transfers->tasks().size()) {
        return;
    }
    // The id of the task at that queue row is looked up; a task that no placeholder row shows is
    // ignored.
    const auto shown = m_placeholderRows.find(m_transfers->tasks()[static_cast<std::size_t>(queueRow)].id);
    if (shown != m_placeholderRows.end()) {
        emit dataChanged(index(shown->second, 0), index(shown->second, columns - 1));
    }
}

void BrowserTableModel::setShownRows(ShownRows shownRows)
{
    m_shownRows = std::move(shownRows);
}

void BrowserTableModel::refreshDates()
{
    // A text on screen was drawn either at the previous look or since, so it equals its text at
    // before or at now. Only cells whose two texts differ are redrawn, and only for the display
    // role.
    const TimePoint before = m_datesAt;
    m_datesAt = now();
    const int rows = rowCount();
    // Without a view's range, all rows count. A first row below zero means none are shown, and the
    // last row is clamped to the final row.
    auto [first, last] = m_shownRows ? m_shownRows() : std::pair(0, rows - 1);
    if (rows > 0 && first >= 0) {
        if (last < 0 || last >= rows) last = rows - 1;
        for (int row = first; row <= last; ++row) {
            if (modifiedText(row, before) != modifiedText(row, m_datesAt)) {
                const QModelIndex cell = index(row, modifiedColumn);
                emit dataChanged(cell, cell, {Qt::DisplayRole});
            }
        }
    }
    // Renews the timer for the next change among the rows shown.
    scheduleDates();
}

void BrowserTableModel::shownRowsMoved()
{
    scheduleDates();
}

void BrowserTableModel::scheduleDates()
{
    // Texts shown since the last look were drawn with the time they were drawn at:
    // from here on they are compared with now.
    const TimePoint at = now();
    const int rows = rowCount();
    auto [first, last] = m_shownRows ? m_shownRows() : std::pair(0, rows - 1);
    std::optional<TimePoint> next;
    if (rows > 0 && first >= 0) {
        if (last < 0 || last >= rows) last = rows - 1;
        for (int row = first; row <= last; ++row) {
            std::optional<TimePoint> date;
            if (const std::optional<std::size_t> position = objectPosition(row)) {
                date = m_state.objects().lastModified(*position);
            } else if (const TransferTask* shown = task(row)) {
                date = shown->completedAt;
            }
            // The soonest change among the shown rows wins. For example, texts due to change in 40
            // seconds and in 3 minutes give a wait of 40 seconds.
            if (const std::optional<TimePoint> change = RelativeDate::nextChange(date, at)) {
                next = next ? std::min(*next, *change) : *change;
            }
        }
    }
    // No shown text will change, so the timer stops and dateRefreshDue gives none.
    if (!next) {
        m_dateTimer.stop();
        return;
    }
    m_datesAt = at;
    // A clock put forward or a suspended machine is caught up with within the hour.
    const auto wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*next - at), std::chrono::milliseconds(1),
                                 std::chrono::milliseconds(std::chrono::hours(1)));
    m_dateTimer.start(wait);
}

std::optional<std::chrono::milliseconds> BrowserTableModel::dateRefreshDue() const
{
    if (!m_dateTimer.isActive()) {
        return std::nullopt;
    }
    // The time left on the running timer, in milliseconds.
    return std::chrono::milliseconds(m_dateTimer.remainingTime());
}

}  // namespace tarn
