#include "ui/browser/ObjectTableView.h"

#include "app/text/L10n.h"
#include "ui/theme/FadingScrollBar.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/TarnStyle.h"
#include "ui/views/Announcer.h"
#include "ui/views/ClearTableHeaderView.h"
#include "ui/views/KeyboardMenu.h"
#include "ui/views/SelectionBand.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace tarn {

namespace {

// A modifier pressed on its way to a shortcut (Ctrl before End) moves nothing.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

// Keys that move the keyboard's row up or down the rows.
bool movesAlongRows(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// Alt with an arrow: the window's way back, forward and up the folders.
bool isAltArrow(int key, Qt::KeyboardModifiers modifiers)
{
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    return arrow && modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier);
}

// What a screen reader hears of the table beyond its rows (see Announcer): the row
// the keys are on whenever the table takes the keys back (from a sheet, a question,
// another control), and what the keys did to the selection where the rows alone do
// not show it: "selected" or "not selected" after Ctrl+Space, Ctrl or Shift with a
// move, and the number selected after Select All and Escape.

// The rows selected. Whole rows: every range spans the columns, so its height is its
// rows; a count of the selection's rows themselves would visit each of a million.
qsizetype selectedRowCount(const QTableView& table)
{
    if (table.selectionModel() == nullptr) {
        return 0;
    }
    qsizetype rows = 0;
    for (const QItemSelectionRange& range : table.selectionModel()->selection()) {
        if (range.isValid() && range.parent() == table.rootIndex() && range.left() == 0) {
            rows += range.height();
        }
    }
    return rows;
}

void announceSelectedCount(QTableView& table)
{
    const qsizetype count = selectedRowCount(table);
    Announcer::say(&table, L10n::t(L10n::countKey(QStringLiteral("a11y_selected_count"), count), count));
}

void announceCurrentRowSelected(QTableView& table)
{
    const QModelIndex current = table.currentIndex();
    if (!current.isValid() || table.selectionModel() == nullptr) {
        return;
    }
    const bool selected = table.selectionModel()->isRowSelected(current.row(), table.rootIndex());
    Announcer::say(&table, L10n::t(selected ? QStringLiteral("a11y_selected") : QStringLiteral("a11y_not_selected")));
}

// The table's own focus event says only "table": the row the keys are on is told
// after it, as a move of the keys to that row tells it.
void tellCurrentRow(QTableView& table)
{
    if (!table.hasFocus() || !QAccessible::isActive() || table.model() == nullptr) {
        return;
    }
    QModelIndex current = table.currentIndex();
    if (!current.isValid()) {
        if (table.model()->rowCount(table.rootIndex()) == 0) {
            return;
        }
        current = table.model()->index(0, 0, table.rootIndex());
    }
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&table);
    QAccessibleTableInterface* cells = iface != nullptr ? iface->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells != nullptr ? cells->cellAt(current.row(), 0) : nullptr;
    if (cell == nullptr) {
        return;
    }
    QAccessibleEvent event(&table, QAccessible::Focus);
    event.setChild(iface->indexOfChild(cell));
    QAccessible::updateAccessibility(&event);
}

}  // namespace

ObjectTableView::ObjectTableView(QWidget* parent)
    : QTableView(parent)
{
    setHorizontalHeader(new ClearTableHeaderView(Qt::Horizontal, this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAlternatingRowColors(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Tab and Shift+Tab go on to the next control, as everywhere else in the window:
    // whole rows have no cells to step through, and a step would move the selection.
    setTabKeyNavigation(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // The rows lie on the pane's surface.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The scroll bar lies over the rows and shows while scrolling, as the other
    // panes' do, also under another application style. It takes the new lengths of a
    // folder paging in a few times a second, and none while faded out. The view's own
    // connections to the bar it replaces go with that bar.
    auto* bar = new FadingScrollBar(Qt::Vertical);
    setVerticalScrollBar(bar);
    connect(bar, &QAbstractSlider::valueChanged, this, &ObjectTableView::verticalScrollbarValueChanged,
            Qt::UniqueConnection);
    connect(bar, &QAbstractSlider::actionTriggered, this, &ObjectTableView::verticalScrollbarAction,
            Qt::UniqueConnection);
    if (qobject_cast<TarnStyle*>(style()) == nullptr) {
        static TarnStyle* const overlayStyle = new TarnStyle();  // lives as long as the program
        verticalScrollBar()->setStyle(overlayStyle);
    }
    // Dragging, clicking or wheeling the scroll bar; the view's own scrolling sets its
    // value, which is no action.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { run(onUserMoves); });
}

void ObjectTableView::copy()
{
    run(onCopy);
}

void ObjectTableView::paste()
{
    run(onPaste);
}

void ObjectTableView::selectAll()
{
    if (onSelectAll) {
        onSelectAll();
    } else {
        QTableView::selectAll();
    }
    // What a screen reader cannot see by the rows alone: how many are selected now.
    announceSelectedCount(*this);
}



bool ObjectTableView::canCopy() const
{
    return !copyAllowed || copyAllowed();
}

bool ObjectTableView::canPaste() const
{
    return !pasteAllowed || pasteAllowed();
}

bool ObjectTableView::canSelectAll() const
{
    return model() != nullptr && model()->rowCount(rootIndex()) > 0;
}

bool ObjectTableView::event(QEvent* event)
{
    // The Menu key opens the menu at the keyboard's row (keyPressEvent).
    return KeyboardMenu::dropsKeyboardRequest(event) || QTableView::event(event);
}

void ObjectTableView::paintEvent(QPaintEvent* event)
{
    if (showGrid() || alternatingRowColors() || isRightToLeft()) {
        QTableView::paintEvent(event);
    } else {
        QPainter painter(viewport());
        paintCells(painter, event->region());
    }
    const QRectF shape = focusRingShape();
    if (shape.isEmpty()) {
        return;
    }
    QPainter painter(viewport());
    FocusRing::paint(painter, shape, SelectionBand::radius);
}

void ObjectTableView::paintCells(QPainter& painter, const QRegion& region)
{
    const QHeaderView* columns = horizontalHeader();
    QAbstractItemModel* rows = model();
    if (rows == nullptr || itemDelegate() == nullptr || columns->count() == 0) {
        return;
    }
    const int rowCount = rows->rowCount(rootIndex());
    if (rowCount == 0) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const bool focused = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const int contentRight = columns->length() - columns->offset() - 1;
    const int contentBottom = rowTopY(rowCount) - 1;
    // A cell in two of the region's rectangles is drawn once: a selected row's band
    // is translucent.
    const QRect bounds = region.boundingRect();
    const int firstRow = std::max(rowAtY(bounds.top()), 0);
    const int columnCount = columns->count();
    std::vector<bool> drawn;
    for (QRect area : region) {
        area.setRight(std::min(area.right(), contentRight));
        area.setBottom(std::min(area.bottom(), contentBottom));
        if (!area.isValid()) {
            continue;
        }
        const int top = std::max(rowAtY(area.top()), 0);
        const int last = rowAtY(area.bottom());
        const int bottom = last >= 0 ? last : rowCount - 1;
        int left = columns->visualIndexAt(area.left());
        int right = columns->visualIndexAt(area.right());
        left = left < 0 ? 0 : left;
        right = right < 0 ? columnCount - 1 : right;
        for (int row = top; row <= bottom; ++row) {
            const int y = rowTopY(row);
            for (int visual = left; visual <= right; ++visual) {
                const auto bit = static_cast<std::size_t>(row - firstRow) * static_cast<std::size_t>(columnCount) +
                                 static_cast<std::size_t>(visual);
                if (bit >= drawn.size()) {
                    drawn.resize(bit + 1);
                }
                if (drawn[bit]) {
                    continue;
                }
                drawn[bit] = true;
                const int column = columns->logicalIndex(visual);
                if (columns->isSectionHidden(column)) {
                    continue;
                }
                const QModelIndex index = rows->index(row, column, rootIndex());
                if (!index.isValid()) {
                    continue;
                }
                QStyleOptionViewItem cell = option;
                cell.rect = QRect(columnViewportPosition(column), y, columnWidth(column), rowHeight);
                if (selectionModel() != nullptr && selectionModel()->isSelected(index)) {
                    cell.state |= QStyle::State_Selected;
                }
                if (cell.state.testFlag(QStyle::State_Enabled)) {
                    const bool enabled = rows->flags(index).testFlag(Qt::ItemIsEnabled);
                    if (!enabled) {
                        cell.state &= ~QStyle::State_Enabled;
                    }
                    cell.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
                }
                if (focused && index == current) {
                    cell.state |= QStyle::State_HasFocus;
                }
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
                itemDelegateForIndex(index)->paint(&painter, cell, index);
            }
        }
    }
}

QRectF ObjectTableView::focusRingShape() const
{
    if (!FocusRing::isShown(this) || model() == nullptr) {
        return {};
    }
    if (model()->rowCount(rootIndex()) == 0) {
        // Nothing to be on: the table itself has the keys.
        return QRectF(viewport()->rect());
    }
    QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // A new listing leaves no keyboard row: the arrows start from the first row.
        if (selectionModel()->hasSelection()) {
            return {};
        }
        current = model()->index(0, 0, rootIndex());
    }
    if (selectionModel()->isRowSelected(current.row(), rootIndex())) {
        return {};
    }
    return SelectionBand::rowBand(*this, current);
}

void ObjectTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The ring goes round a whole row, or the whole table.
    viewport()->update();
    // Back from a sheet, a question or another control, the row is said again; not
    // when a menu closes over the table (the menu bar goes from menu to menu so).
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason) {
        QMetaObject::invokeMethod(this, [this] { tellCurrentRow(*this); }, Qt::QueuedConnection);
    }
}

void ObjectTableView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void ObjectTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The base repaints the current cell only; the ring spans the row.
    updateRow(previous);
    updateRow(current);
}

void ObjectTableView::updateRow(const QModelIndex& index)
{
    if (index.isValid()) {
        viewport()->update(QRect(0, rowTopY(index.row()), viewport()->width(), rowHeight));
    }
}

int ObjectTableView::rowAtY(int y) const
{
    const int content = y + verticalOffset();
    if (model() == nullptr || content < 0) {
        return -1;
    }
    const int row = content / rowHeight;
    return row < model()->rowCount(rootIndex()) ? row : -1;
}

int ObjectTableView::rowTopY(int row) const
{
    return row * rowHeight - verticalOffset();
}

bool ObjectTableView::placesCell(const QModelIndex& index) const
{
    return index.isValid() && index.model() == model() && index.parent() == rootIndex() &&
           !isColumnHidden(index.column());
}

void ObjectTableView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    QTableView::setSelectionModel(selectionModel);
    disconnect(selectionModel, &QItemSelectionModel::currentChanged, verticalHeader(), nullptr);
}

QRect ObjectTableView::visualRect(const QModelIndex& index) const
{
    if (showGrid()) {
        return QTableView::visualRect(index);
    }
    if (!placesCell(index)) {
        return {};
    }
    return {columnViewportPosition(index.column()), rowTopY(index.row()), columnWidth(index.column()), rowHeight};
}

QModelIndex ObjectTableView::indexAt(const QPoint& point) const
{
    const int row = rowAtY(point.y());
    const int column = columnAt(point.x());
    return row >= 0 && column >= 0 ? model()->index(row, column, rootIndex()) : QModelIndex();
}

void ObjectTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (showGrid() || !placesCell(index)) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // Across, as the table's own does: the columns are few.
    const QHeaderView* columns = horizontalHeader();
    const int width = viewport()->width();
    const int left = columns->sectionPosition(index.column());
    const int cellWidth = columns->sectionSize(index.column());
    const int across = columns->offset();
    if (horizontalScrollMode() == ScrollPerPixel) {
        if (hint == PositionAtCenter) {
            horizontalScrollBar()->setValue(left - (width - cellWidth) / 2);
        } else if (left - across < 0 || cellWidth > width) {
            horizontalScrollBar()->setValue(left);
        } else if (left - across + cellWidth > width) {
            horizontalScrollBar()->setValue(left - width + cellWidth);
        }
    } else {
        const bool beforeLeft = left - across < 0;
        const bool pastRight = left - across + cellWidth > width;
        int visual = columns->visualIndex(index.column());
        if (hint == PositionAtCenter || pastRight) {
            const int room = hint == PositionAtCenter ? width / 2 : width;
            for (int x = cellWidth; visual > 0; --visual) {
                x += columnWidth(columns->logicalIndex(visual - 1));
                if (x > room) {
                    break;
                }
            }
        }
        if (beforeLeft || pastRight || hint == PositionAtCenter) {
            int hidden = 0;
            for (int at = visual - 1; columns->sectionsHidden() && at >= 0; --at) {
                hidden += columns->isSectionHidden(columns->logicalIndex(at)) ? 1 : 0;
            }
            horizontalScrollBar()->setValue(visual - hidden);
        }
    }
    // Down, from the row's number; the table scrolls by pixels. Rows added in this
    // turn are laid out first: until then the scroll bar does not reach them.
    executeDelayedItemsLayout();
    const int height = viewport()->height();
    const int top = index.row() * rowHeight;
    const int offset = verticalOffset();
    if (top - offset < 0 || rowHeight > height) {
        hint = hint == EnsureVisible ? PositionAtTop : hint;
    } else if (top - offset + rowHeight > height) {
        hint = hint == EnsureVisible ? PositionAtBottom : hint;
    }
    if (hint == PositionAtTop) {
        verticalScrollBar()->setValue(top);
    } else if (hint == PositionAtBottom) {
        verticalScrollBar()->setValue(top - height + rowHeight);
    } else if (hint == PositionAtCenter) {
        verticalScrollBar()->setValue(top - (height - rowHeight) / 2);
    }
    update(index);
}

QRegion ObjectTableView::visualRegionForSelection(const QItemSelection& selection) const
{
    if (showGrid()) {
        return QTableView::visualRegionForSelection(selection);
    }
    const QRect shown = viewport()->rect();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) {
            continue;
        }
        // The columns may have been moved: from the leftmost to the rightmost shown.
        int left = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        for (int column = range.left(); column <= range.right(); ++column) {
            if (!isColumnHidden(column)) {
                left = std::min(left, columnViewportPosition(column));
                right = std::max(right, columnViewportPosition(column) + columnWidth(column));
            }
        }
        const QRect rows(left, rowTopY(range.top()), right - left, (range.bottom() - range.top() + 1) * rowHeight);
        if (left < right) {
            region += rows.intersected(shown);
        }
    }
    return region;
}

void ObjectTableView::run(const std::function<void()>& command)
{
    if (command) {
        command();
    }
}

void ObjectTableView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const int key = event->key();
    if (isAltArrow(key, modifiers)) {
        // The window's command had it unless it has nowhere to go (up from a bucket's
        // root): then nothing moves, not the keyboard's row either.
        event->accept();
        return;
    }
    if (key == Qt::Key_End && (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier)) == Qt::NoModifier) {
        if (onGoToEnd) {
            onGoToEnd(shift);
        }
        event->accept();
        return;
    }
    if (!isModifierKey(key)) {
        run(onUserMoves);
        if (event->text().isEmpty() || control) {
            m_typedSince.invalidate();  // a name is typed letter after letter, nothing between
        }
    }
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && selectionModel() != nullptr &&
        selectionModel()->hasSelection()) {
        // The keyboard's row stays where it is, ringed.
        selectionModel()->clearSelection();
        announceSelectedCount(*this);
        event->accept();
        return;
    }
    if (control) {
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            run(onDelete);
            event->accept();
            return;
        }
        if ((key == Qt::Key_V || key == Qt::Key_C) && !shift) {
            run(key == Qt::Key_V ? onPaste : onCopy);
            event->accept();
            return;
        }
    } else if (key == Qt::Key_Delete) {
        run(onDelete);
        event->accept();
        return;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        run(onEnter);
        event->accept();
        return;
    } else if (KeyboardMenu::isMenuKey(*event)) {
        run(onContextMenuKey);
        event->accept();
        return;
    }
    const bool toggles = control && key == Qt::Key_Space;
    QTableView::keyPressEvent(event);
    // What a screen reader hears of the selection beyond the row it is on: whether a
    // row taken in or out with Ctrl+Space, reached with Ctrl alone or added with Shift
    // is selected. A plain move selects the row it lands on, as always.
    if (toggles || ((control || shift) && movesAlongRows(key))) {
        announceCurrentRowSelected(*this);
    }
    // A move that could not go further (Down on the last row, Home on the first) leaves
    // the keyboard's row where it was: it is selected all the same, so that the ring
    // a Ctrl move left off the selection never stays apart from it.
    if (!control && !shift && movesAlongRows(key) && selectionModel() != nullptr) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && !selectionModel()->isRowSelected(current.row(), rootIndex())) {
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
}

QModelIndex ObjectTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Home and End go along whole rows: to the first and the last one.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model() != nullptr) {
        const int rows = model()->rowCount(rootIndex());
        if (rows == 0) {
            return {};
        }
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(cursorAction == MoveHome ? 0 : rows - 1, column, rootIndex());
    }
    // Page Up and Down go as the table's own do: a viewport's height from the
    // keyboard's row, on to the nearest row that takes it. The table's own asks the
    // header where that lies, which after rows were added works out the place of every
    // row afresh, a million of them in milliseconds: here rows are placed from their
    // numbers (see rowAtY).
    const QModelIndex current = currentIndex();
    if ((cursorAction == MovePageUp || cursorAction == MovePageDown) && model() != nullptr && current.isValid() &&
        current.parent() == rootIndex()) {
        const int bottom = model()->rowCount(rootIndex()) - 1;
        const auto takes = [&](int row) {
            return !isRowHidden(row) &&
                   model()->index(row, current.column(), rootIndex()).flags().testFlag(Qt::ItemIsEnabled);
        };
        const QRect place = visualRect(current);
        int row = 0;
        if (cursorAction == MovePageUp) {
            row = std::max(rowAtY(place.bottom() - viewport()->height()), 0);
            while (row < bottom && !takes(row)) {
                ++row;
            }
        } else {
            row = rowAtY(place.top() + viewport()->height());
            row = row < 0 ? bottom : row;
            while (row > -1 && !takes(row)) {
                --row;
            }
        }
        return model()->index(row, current.column(), rootIndex());
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

QItemSelectionModel::SelectionFlags ObjectTableView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const
{
    // Ctrl+Home and Ctrl+End move the selection as Home and End do; Ctrl keeps the
    // keyboard's row alone only with the arrows and Page Up and Down.
    if (event != nullptr && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            const QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier);
            return QTableView::selectionCommand(index, &plain);
        }
    }
    return QTableView::selectionCommand(index, event);
}

void ObjectTableView::goToLastRow(bool extend)
{
    // As the table's own End goes there: a Shift move extends from where the last
    // Shift move started, or from the keyboard's row.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, extend ? Qt::ShiftModifier : Qt::NoModifier);
    QTableView::keyPressEvent(&end);
    const QModelIndex current = currentIndex();
    if (!extend && current.isValid() && !selectionModel()->isRowSelected(current.row(), rootIndex())) {
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    scrollToBottom();
}

int ObjectTableView::prepareBottomRows()
{
    QAbstractItemModel* rows = model();
    const int count = rows != nullptr ? rows->rowCount(rootIndex()) : 0;
    if (count == 0) {
        return -1;
    }
    const int shown = (viewport()->height() + rowHeight - 1) / rowHeight;
    // A pixel of the viewport's kind: what is drawn outside it costs nothing, and the
    // texts are laid out for the same pixel ratio as on the screen.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(viewport()->devicePixelRatioF());
    QPainter painter(&scratch);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QHeaderView* columns = horizontalHeader();
    for (int row = std::max(count - shown, 0); row < count; ++row) {
        for (int column = 0; column < columns->count(); ++column) {
            const QModelIndex index = rows->index(row, column, rootIndex());
            if (columns->isSectionHidden(column) || !index.isValid()) {
                continue;
            }
            QStyleOptionViewItem cell = option;
            cell.rect = QRect(columnViewportPosition(column), 0, columnWidth(column), rowHeight);
            itemDelegateForIndex(index)->paint(&painter, cell, index);
        }
    }
    return count - 1;
}

void ObjectTableView::scrollRowToBottom(int row)
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::min(bar->maximum(), (row + 1) * rowHeight - viewport()->height()));
}

void ObjectTableView::keyboardSearch(const QString& search)
{
    if (model() == nullptr || search.isEmpty()) {
        return;
    }
    const bool goesOn = m_typedSince.isValid() && !m_typedSince.hasExpired(QApplication::keyboardInputInterval());
    m_typed = goesOn ? m_typed + search : search;
    m_typedSince.start();
    // The same letter again goes on to the next name that begins with it.
    const bool sameLetter = m_typed.count(m_typed.front()) == m_typed.size();
    const QString name = sameLetter ? m_typed.left(1) : m_typed;
    const int rows = model()->rowCount(rootIndex());
    const QModelIndex current = currentIndex();
    const int first = !current.isValid() ? 0 : current.row() + (goesOn && !sameLetter ? 0 : 1);
    for (int step = 0; step < rows; ++step) {
        const QModelIndex found = model()->index((first + step) % rows, 0, rootIndex());
        if (model()->flags(found).testFlag(Qt::ItemIsSelectable) &&
            model()->data(found).toString().startsWith(name, Qt::CaseInsensitive)) {
            // The row found is the one the next command is to act on.
            selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollTo(found);
            return;
        }
    }
}

void ObjectTableView::reset()
{
    m_typedSince.invalidate();
    m_wholeLayoutPending = true;
    QTableView::reset();
}

void ObjectTableView::mousePressEvent(QMouseEvent* event)
{
    run(onUserMoves);
    m_typedSince.invalidate();
    QTableView::mousePressEvent(event);
}

bool ObjectTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (m_allowsNameEditing) {
        return QTableView::edit(index, trigger, event);
    }
    // Clicks still reach the delegate (a placeholder's buttons), which opens no editor.
    if (event != nullptr && index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
        if (delegate != nullptr && delegate->editorEvent(event, model(), option, index)) {
            return true;
        }
    }
    return false;
}

void ObjectTableView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions)
    run(onStartDrag);
}

void ObjectTableView::verticalScrollbarValueChanged(int value)
{
    // QAbstractItemView asks the display server where the pointer is after every scroll,
    // to announce the row that came under it (entered(), a status tip, the hovered row's
    // state). The table shows none of these; and while a long folder loads to its end the
    // view scrolls with every page, so that round trip, waiting on a display server busy
    // drawing the previous page, kept the window from answering for longer than all the
    // page's own work. The model's fetchMore, which the base also asks for at the bottom,
    // stays.
    if (model() != nullptr && value == verticalScrollBar()->maximum() && model()->canFetchMore(rootIndex())) {
        model()->fetchMore(rootIndex());
    }
}

void ObjectTableView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    // Rows coming into an empty table take the ring off the table as a whole.
    if (model()->rowCount(rootIndex()) == end - start + 1) {
        m_wholeLayoutPending = true;
    }
    m_rowsAddedFrom = m_rowsAddedFrom < 0 ? start : std::min(m_rowsAddedFrom, start);
}

void ObjectTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    m_wholeLayoutPending = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void ObjectTableView::doItemsLayout()
{
    const int addedFrom = std::exchange(m_rowsAddedFrom, -1);
    const bool whole = std::exchange(m_wholeLayoutPending, false);
    // The table's own layout paints the whole view again after any change of the
    // number of rows. While a long folder loads, page after page comes below the rows
    // shown: painting those again, and sending their pixels to the display, was most
    // of what a page cost the window, and filled the display's connection.
    if (whole || addedFrom < 0) {
        QTableView::doItemsLayout();
        return;
    }
    updateGeometries();
    // The scroll bar keeps its value: rows above the first one added stay where they
    // are, and from it down the view shows others.
    const int moved = std::max(rowTopY(addedFrom), 0);
    if (moved < viewport()->height()) {
        viewport()->update(QRect(0, moved, viewport()->width(), viewport()->height() - moved));
    }
}

}  // namespace tarn
