#pragma once

#include "ui/views/TintedBlurView.h"

#include "app/state/ListingSelection.h"
#include "app/transfers/TransferState.h"
#include "core/values/IsoDate.h"
#include "core/values/Uuid.h"

#include <QMenu>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTimer;

class QMimeData;

namespace tarn {

class AppState;
struct BucketConfig;
class BrowserEventFilter;
struct BrowserRowInputs;
class BrowserHeader;
class BrowserItemDelegate;
class BrowserStatusBar;
class BrowserTableModel;
class ObjectTableView;
class RemoteObjectsMimeData;
class StatusDotView;
class ThrottledCall;
class WindowCommands;

// The centre pane: the listing of the current folder of the selected bucket. The
// header (bucket name, usage, search) lies above the object table, the status bar
// (status dot, breadcrumb, transfer progress) below it, and a centred text over the
// table says when there is nothing to list. Everything shown is derived from the
// state and its transfer queue; every action goes to the state.
//
// What it follows, and how often:
// - a change of the listing, the folder, the bucket, the configuration, the loading
//   flag or the search text rebuilds the rows and the header: a burst of them from one
//   operation of the state in one rebuild, on the next turn of the event loop;
// - the transfer queue rebuilds the rows at most every 200 ms and the status bar at
//   most every 100 ms (progress reports arrive far more often; a placeholder row
//   redraws its own progress in between);
// - the selection is mirrored both ways with AppState::selection, each side ignoring
//   the echo of its own change (see BrowserSelection);
// - a reveal request scrolls to its row.
// Toasts and bubbles are the window's: it anchors bubbles to statusDot().
//
// What the user does in the table: a context menu per row (also from the Menu key and
// Shift+F10), a double click that opens, Return that opens a folder (or goes up on
// "..") and renames an object in place, as F2 does for either, Ctrl+C and dragging
// out that hand folders and objects to a file manager (downloaded only when it asks,
// see RemoteObjectsMimeData), Ctrl+V and dropping local files on the pane, which
// upload into the folder shown. Its commands are the window's (WindowCommands): the
// menus reach the same actions as the toolbar and the keys.
class ObjectBrowserView : public TintedBlurView {
    Q_OBJECT

public:
    static constexpr int rowsThrottleMilliseconds = 200;
    static constexpr int statusThrottleMilliseconds = 100;
    // The next page is asked for once the end of the table is this many rows away.
    static constexpr int loadMoreDistanceRows = 120;
    // While going to the end, pages add their rows at most this often.
    static constexpr int endRowsMilliseconds = 125;
    // The rows one step adds to a listing that grew, at most. A listing that grew by
    // more (pages that came while going to the end) adds the rest in steps of their
    // own, rowsStepGapMilliseconds apart, in which the window answers and draws: each
    // row added costs the table, its row header and the model a little, and ten
    // thousand of them at once would hold a frame.
    static constexpr std::size_t rowsPerStep = 4096;
    static constexpr int rowsStepGapMilliseconds = 4;

    explicit ObjectBrowserView(AppState& state, QWidget* parent = nullptr);
    ~ObjectBrowserView() override;

    AppState& state() const { return m_state; }
    ObjectTableView* table() const { return m_table; }
    BrowserTableModel* model() const { return m_model; }
    BrowserItemDelegate* delegate() const { return m_delegate; }
    BrowserHeader* header() const { return m_header; }
    BrowserStatusBar* statusBar() const { return m_statusBar; }
    // The anchor of the window's bubbles.
    StatusDotView* statusDot() const;
    QLabel* placeholderLabel() const { return m_placeholder; }

    // ---- Rows and selection (ObjectBrowserViewRows.cpp) ----

    // Builds the rows from the listing and the queue, reloads the table when their
    // signatures changed, sets the placeholder text and mirrors the selection. Rows
    // added to a listing that only grew are `maxAddedRows` at most: the rest follow in
    // steps of their own.
    void reloadRows(std::size_t maxAddedRows = rowsPerStep);
    // Selects exactly the rows selected in the state. A new selection also takes the
    // focus row (and the view to it). With `keepFocus` (after rows came or went) a
    // selection the table already shows leaves both where they are.
    void syncSelectionFromState(bool keepFocus = false);
    // Scrolls to the row of a key (rebuilding the rows once when it is not there yet)
    // and clears the state's request; selects nothing.
    void reveal(const std::string& key);
    // Starts (with a key) or ends the inline-rename bookkeeping; ending it runs the
    // listing refresh that waited for it.
    void setEditingSession(std::optional<std::string> key, std::optional<std::string> sourceKey,
                           std::optional<std::int64_t> sourceSize);
    const std::optional<std::string>& editingKey() const { return m_editingKey; }
    const std::optional<std::string>& editingSourceKey() const { return m_editingSourceKey; }
    const std::optional<std::int64_t>& editingSourceSize() const { return m_editingSourceSize; }
    // The key of a row; empty outside the rows.
    std::string rowKey(int row) const;
    // End and Ctrl+End: the last row. While further pages of the listing exist, the
    // view goes to the end of the rows there are and has the pages loaded one after
    // the other below it (the status bar counts them; the rows shown stay as they
    // are, so that a page costs no repaint of them) until the listing ends, and then
    // shows and selects the last row (with `extend`, Shift held: the selection
    // reaches it). The user moving (a key, a click, the scroll bar) or another
    // listing ends that, and nothing is selected.
    void goToEnd(bool extend = false);
    bool isGoingToEnd() const { return m_goingToEnd.has_value(); }

    // ---- Header, search and status bar (ObjectBrowserViewBars.cpp) ----

    void refreshHeader();
    // The usage line under the bucket's name.
    QString usageLine(bool bucketShown) const;
    void rebuildPath();
    void crumbClicked(int index);
    void searchChanged(const QString& text);
    void setSearchExpanded(bool expanded);
    // Asks for the next page when the end of the table is near.
    void loadMoreIfNearBottom();
    void refreshStatus();
    // The status dot's click: shows the transfer panel; the failures are seen then.
    void toggleTransferPanel();

    // ---- Commands of the table (ObjectBrowserView.cpp) ----

    // Delete, Ctrl+Delete, Ctrl+Backspace: the delete confirmation, when objects or
    // folders are selected; nothing otherwise.
    void requestDelete();
    // The window's commands the menus of the table offer; a browser outside a window's
    // content makes its own on first use.
    void useCommands(WindowCommands& commands);
    WindowCommands* commands();
    // Ctrl+F: the keys go to the search field, its text selected.
    void focusSearch();
    // Ctrl+A: every row but "..", which stands for another folder.
    void selectAllRows();

    // ---- Menu, double click and inline rename (ObjectBrowserViewCommands.cpp) ----

    // The context menu of a row (-1: the empty space below the rows), made afresh
    // each time it opens; none when it has no item. A right-click on a row outside
    // the selection selects only that row first; one inside it keeps the selection.
    QMenu* contextMenuFor(int row);
    // The menu last opened, while it is open.
    QMenu* contextMenu() const { return m_contextMenu; }
    // Opens a folder, the parent, an object or a finished folder upload.
    void openRow(int row);
    // Return or Enter: opens the keyboard's row when it is a folder (or "..", or a
    // finished folder upload), else renames it in place.
    void enterPressed();
    // The Menu key, Shift+F10: the menu of the keyboard's row when it is selected (else
    // of the first selected row), or the folder's own menu when nothing is selected,
    // opened at that row.
    void showKeyboardContextMenu();
    // Puts a key on the clipboard as plain text and says so in the status text.
    void copyKey(const std::string& key);
    // Return: an editable name over the selected row, its name before the extension
    // selected; a beep when the row cannot be renamed in place.
    void beginInlineRename();
    // F2: the keys go to the table, and the keyboard's row is renamed in place.
    void renameSelectedInPlace();
    // The editor's text when Return was pressed in it.
    void commitInlineRename(const QString& name);
    // Where a committed inline rename goes: the state's renameInPlace, unless a test
    // records it instead.
    std::function<void(const std::string& newName, const std::string& sourceKey, std::optional<std::int64_t> size)>
        renameHandler;
    // Escape, Tab, the focus leaving the editor, or the editor closed by the table.
    void cancelInlineRename();
    // Redraws the row of `key` and gives the keys back to the table, once the event
    // that ended the edit is over.
    void finishInlineEditing(std::optional<std::string> restoreKey);

    // ---- Copy, paste, drag and drop (ObjectBrowserViewTransfer.cpp) ----

    // Ctrl+C: the selected folders and objects onto the clipboard with the bucket shown
    // (a large copy once the user agrees; see AppState::confirmClipboardCopy); a beep
    // without any. Dragging the rows out offers the same.
    void copySelectedToPasteboard();
    // Ctrl+V: the clipboard's files, image or text uploaded into the folder shown.
    // Objects copied from this program are not local files yet: a beep.
    void paste();
    // The local files a drop brings; none for a drop from this program or without files.
    static std::vector<std::filesystem::path> droppedFiles(const QDropEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What the rows take of a task: a change of anything else (progress) leaves them.
    struct TaskMark {
        Uuid id;
        bool isUpload = false;
        TransferState state = TransferState::waiting;
        std::optional<TimePoint> finishedAt;
        std::optional<TimePoint> completedAt;
        std::optional<std::string> succeededObjectKey;
        bool operator==(const TaskMark&) const = default;
    };

    void buildTable();
    // What the user looks at, by key: the row at the top of the view (none while the
    // view is at its top, where added rows are simply shown) and the focus row.
    struct ViewAnchor {
        std::optional<std::string> topKey;
        int topOffset = 0;  // pixels of that row above the view's edge
        std::optional<std::string> focusKey;
    };
    ViewAnchor viewAnchor() const;
    // Puts the rows of the anchor back where they were after rows were added or
    // rebuilt around them.
    void restoreAnchor(const ViewAnchor& anchor);
    // Moves the focus row without scrolling to it.
    void setFocusRowQuietly(int row);
    // One step of goToEnd once rows or the paging state changed; `rowsJustAdded` in
    // the step that added rows.
    void continueToEnd(bool rowsJustAdded = false);
    // Asks for the next page as soon as one has come, and has the rows follow when
    // the paging has ended.
    void keepGoingToEnd();
    // Whether the listing going to the end goes through is still the one shown.
    bool goesToTheShownEnd() const;
    void stopGoingToEnd();
    void selectLastRow(bool extend);
    // Where extendRows put the rows it added: folders among the folders, objects at
    // the end.
    struct AddedRows {
        int foldersAt = 0;
        int folders = 0;
        int objectsAt = 0;
        int objects = 0;
    };
    // The rows of a listing that only grew since the last build, or none (nothing
    // done) when anything else changed; whether rows were added, and where.
    std::optional<bool> extendRows(const BrowserRowInputs& inputs, const std::vector<TaskMark>& tasks,
                                   AddedRows& added, std::size_t maxRows);
    // After rows were added to a table whose selection mirrors the state's: whether an
    // added row is selected by its key (the rows before them are as they were, and
    // positions the state took from the table are never an added row's).
    bool addedRowsHoldSelection(const AddedRows& added) const;
    // The table's selection stops being known to mirror the state's.
    void forgetSyncedSelection();
    // The listing generation the rows were built from.
    std::uint64_t rowsGeneration() const;
    void subscribe();
    void selectionChangedByUser();
    void placePlaceholder();
    void togglePreview();
    bool canTogglePreview() const;
    void installCommands();
    void showContextMenu(const QPoint& position);
    void startDrag();
    // The bucket whose listing the rows show; none while another one's is awaited.
    std::optional<BucketConfig> listedBucket() const;
    // The row the keyboard acts on: the focus row when it is selected, else the first
    // selected row; -1 with nothing selected.
    int keyboardRow() const;

    AppState& m_state;
    BrowserHeader* m_header;
    ObjectTableView* m_table;
    BrowserTableModel* m_model;
    BrowserItemDelegate* m_delegate;
    BrowserStatusBar* m_statusBar;
    QLabel* m_placeholder;
    BrowserEventFilter* m_filter = nullptr;

    ThrottledCall* m_listingRefresh;  // rows and header, once per burst of state changes
    ThrottledCall* m_endRows;         // rows and header while going to the end
    ThrottledCall* m_headerRefresh;   // the header alone (usage)
    ThrottledCall* m_rowsThrottle;    // rows and header after queue changes
    ThrottledCall* m_statusRefresh;   // status after the status text or loading flag
    ThrottledCall* m_statusThrottle;  // status after queue changes and pages to the end
    QTimer* m_moreRows;               // the next step of rows the listing has and the table not yet

    // True while the view itself changes the table's selection or rows: the table's
    // selection changes are then not written back to the state.
    bool m_isSyncingSelection = false;
    bool m_wasShown = false;
    // The selection last seen from the state, to drop a repeat of the same one.
    std::optional<ListingSelection> m_lastStateSelection;
    // True while the view hands the table's selection to the state: the state's
    // announcement of it is the echo of the view's own change.
    bool m_publishingSelection = false;
    // Set while the table selects exactly the rows of the state's selection, as the
    // last full sync left it. Rows added since need only be checked themselves, and a
    // page of rows costs the same however many rows came before it. Any change of the
    // state's selection clears it.
    bool m_selectionSynced = false;
    std::uint64_t m_selectionSyncEpoch = 0;

    // What the rows were last built from in full, so that a page that only adds to
    // the listing adds only its own rows.
    struct BuiltListing {
        std::uint64_t generation = 0;
        std::string prefix;
        std::optional<Uuid> bucketID;
        std::size_t prefixCount = 0;
        std::size_t objectCount = 0;
        std::size_t objectsStart = 0;  // the first row of an object
        std::vector<TaskMark> tasks;
    };
    std::optional<BuiltListing> m_built;
    // The listing holds entries past those the rows were built from (m_built): their
    // rows are added by the next steps (m_moreRows).
    bool m_rowsBehind = false;

    // The listing goToEnd goes through to its end.
    struct EndTarget {
        std::uint64_t generation = 0;
        std::string prefix;
        std::optional<Uuid> bucketID;
        bool operator==(const EndTarget&) const = default;
    };
    std::optional<EndTarget> m_goingToEnd;
    bool m_endExtends = false;  // Shift+End: the selection reaches the last row
    int m_endPreparedRows = -1;  // the rows there were when the bottom ones' texts were laid out
    bool m_endInView = false;    // those rows were brought into view

    QPointer<QMenu> m_contextMenu;
    QPointer<WindowCommands> m_commands;

    std::optional<std::string> m_editingKey;
    std::optional<std::string> m_editingSourceKey;
    std::optional<std::int64_t> m_editingSourceSize;
};

}  // namespace tarn
