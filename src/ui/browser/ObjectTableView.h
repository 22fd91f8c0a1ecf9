#pragma once

#include <QElapsedTimer>
#include <QTableView>

#include <functional>

namespace tarn {

// The object table: whole rows, several at a time, no grid, 28-pixel rows on the
// pane's surface, with the browser's keys. Ctrl stands where another desktop has
// Command: Delete, Ctrl+Delete and Ctrl+Backspace ask to delete the selection,
// Ctrl+C copies, Ctrl+V pastes (the exact lower-case letters: Ctrl+Shift+V is no
// paste), Return or Enter without Ctrl opens or renames (onEnter), the Menu key and
// Shift+F10 open the context menu of the keyboard's row (onContextMenuKey); End and
// Ctrl+End go to the end of the listing (onGoToEnd), Home and Ctrl+Home to its first
// row (whole rows have no columns to go along); everything else is the table's own
// navigation, but for Tab and Shift+Tab, which move the focus on to the next control
// and leave the selection alone. A key of these is taken even while its command is
// unset. Select All (Ctrl+A, the Edit menu) selects what onSelectAll selects, when it
// is set; Escape lets go of the selection.
//
// The keyboard's row and the selection are one, as in a Linux file manager, so that a
// command never acts on a row other than the one the keys went to: every move of the
// keyboard's row without Ctrl (arrows, Page Up and Down, Home, End, Ctrl+Home,
// Ctrl+End, typing a name's first letters) selects the row it lands on, or with Shift
// extends the selection to it; Ctrl with an arrow or Page Up or Down moves the
// keyboard's row alone, and Ctrl+Space then adds it to the selection or takes it out.
//
// Every other key, a click on the rows and a move of the scroll bar by the user are
// reported through onUserMoves first: the view stops what it was doing on its own
// (going on to the end of the listing).
//
// Where the keyboard is shows as the window's focus ring once the keyboard brought
// the focus there: round the keyboard's row when that row is not selected (a selected
// one shows the focus in its band's colour), round the first row when a new listing
// left the keyboard on none and nothing is selected (the arrows start there), or
// round the whole table when it has no rows.
//
// No cell is edited by a click or a key of the table itself: only an inline-rename
// session (allowsNameEditing) may open an editor. Rows are dragged out through
// onStartDrag, which makes the drag; the table itself takes no drop (the browser
// around it does). Its context menu is asked for with customContextMenuRequested.
class ObjectTableView : public QTableView {
    Q_OBJECT

public:
    static constexpr int rowHeight = 28;

    explicit ObjectTableView(QWidget* parent = nullptr);

    std::function<void()> onDelete;
    std::function<void()> onPaste;
    std::function<void()> onCopy;
    std::function<void()> onEnter;
    std::function<void()> onContextMenuKey;
    std::function<void()> onSelectAll;
    // Whether copy and paste would act now (the Edit menu's entries follow them);
    // unset, they would.
    std::function<bool()> copyAllowed;
    std::function<bool()> pasteAllowed;
    // A drag of the selected rows begins.
    std::function<void()> onStartDrag;
    // End and Ctrl+End; with Shift, `extend`: the selection is to reach the last row.
    std::function<void(bool extend)> onGoToEnd;
    std::function<void()> onUserMoves;

    bool allowsNameEditing() const { return m_allowsNameEditing; }
    void setAllowsNameEditing(bool allows) { m_allowsNameEditing = allows; }

    Q_INVOKABLE bool canCopy() const;
    Q_INVOKABLE bool canPaste() const;
    Q_INVOKABLE bool canSelectAll() const;

    // The last row becomes the keyboard's row and the selection, or with `extend` the
    // selection reaches it from where a Shift move would start: End's last step.
    void goToLastRow(bool extend);
    // Lays out the texts of the rows the viewport shows once scrolled to the bottom,
    // ahead of their first paint, drawing them where nothing shows: a step that brings
    // that screen of rows never shown into view then only places their texts, which is
    // most of what a row costs to paint. Returns the last row, -1 without rows.
    int prepareBottomRows();
    // Scrolls down (or up) until `row` is the bottom one shown.
    void scrollRowToBottom(int row);
    // Letters typed in quick succession go to the first row whose name begins with
    // them, from the keyboard's row on (from the next one when a new name starts, so
    // that one letter again goes on to the next such row), and select it. Another
    // key, a click or a new listing starts a new name.
    void keyboardSearch(const QString& search) override;
    void reset() override;
    // Lays the rows out again: after rows added below those shown, only the scroll
    // bar's length (see rowsInserted).
    void doItemsLayout() override;
    // Where rows lie, from their numbers: every row is rowHeight high and none is
    // hidden. The table's own rowAt() and rowViewportPosition() ask the header, which
    // after rows are added works out the place of every row afresh, a million of them
    // in tens of milliseconds: for every page of a long folder, as it comes.
    // The row at `y` in the viewport, -1 below the last one; and the y of a row's top.
    int rowAtY(int y) const;
    int rowTopY(int row) const;
    // The table's own, with rows placed from their numbers as above (the grid aside,
    // which this table does not show): where a cell lies, which cell a point is in,
    // and the scroll that shows a cell. The keys that move the selection, a click and
    // a page of rows arriving under the selection all ask.
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The row header is hidden, yet it follows the current row to repaint it, asking
    // where that row lies: after rows are added, the place of every row afresh. It is
    // left out of the current row's changes.
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

public slots:
    // The Edit menu's commands reach the focused table through these.
    void copy();
    void paste();
    void selectAll() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void verticalScrollbarValueChanged(int value) override;
    // Rows added below those shown (a further page) move none of them: the scroll
    // bar takes the new length, and nothing shown is painted again.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    // What a change of selection repaints: whole rows, from their numbers.
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    static void run(const std::function<void()>& command);
    // The cells in `region`, as the table paints them (its grid, spans, alternating
    // colours and right-to-left order aside, none of which this table shows), with rows
    // placed from their numbers: the table's own paint asks the header, which after
    // rows were added works the place of every row out afresh.
    void paintCells(QPainter& painter, const QRegion& region);
    // Where the focus ring goes now; empty for none.
    QRectF focusRingShape() const;
    void updateRow(const QModelIndex& index);
    // A cell of the rows shown, in a column shown.
    bool placesCell(const QModelIndex& index) const;

    bool m_allowsNameEditing = false;
    // The letters of the name being typed, and since when they are typed.
    QString m_typed;
    QElapsedTimer m_typedSince;
    // The first row added since the rows were last laid out; -1 for none, or when
    // something else (a reset, a removal) asks for the whole view to be laid out.
    int m_rowsAddedFrom = -1;
    bool m_wholeLayoutPending = false;
};

}  // namespace tarn
