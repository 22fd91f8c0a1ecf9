#pragma once

#include "core/values/Uuid.h"

#include <QListView>
#include <QPoint>
#include <QPointer>

#include <optional>

class QPushButton;

namespace tarn {

class TransferRowDelegate;

// The list of the transfer panel: rows painted by one TransferRowDelegate, nothing
// selectable, scrolled by pixels, on the panel's surface. It follows the pointer so
// the delegate can light the row button under it. It keeps its scroll position when
// the rows are built anew (a task that finishes moves to another section), as a list
// view does by itself.
//
// By the keys: Tab stops at the list, the arrows move its current row from task to
// task (over the section headers), and the current row's Retry and Cancel are the
// next stops: real buttons laid over the painted ones, so that a screen reader names
// them and Space presses them. The current row follows its task when the rows are
// built anew.
class TransferListView : public QListView {
    Q_OBJECT

public:
    explicit TransferListView(QWidget* parent = nullptr);

    TransferRowDelegate* rowDelegate() const { return m_delegate; }
    // The keyboard's buttons of the current row (hidden where the row has none).
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* cancelButton() const { return m_cancel; }

    void setModel(QAbstractItemModel* model) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void doItemsLayout() override;

private:
    void hoverAt(const std::optional<QPoint>& point);
    bool isTaskRow(const QModelIndex& index) const;
    // Lays the keyboard's buttons over the current row's painted ones, or hides them.
    void placeRowButtons();
    void pressRowButton(bool retry);
    void rememberCurrent();
    void restoreCurrent();
    // Tells a screen reader which row is current, as a list does when the current row
    // changes while it has the focus.
    void announceCurrent();
    // The delegate marks the current row while the list or one of its buttons has the keys.
    void markCurrent();

    TransferRowDelegate* m_delegate;
    // Made after the view's own setup, which already scrolls and lays out.
    QPushButton* m_retry = nullptr;
    QPushButton* m_cancel = nullptr;
    // The current row's task across a rebuild of the rows, and the row it was on.
    std::optional<Uuid> m_currentTask;
    int m_currentRow = -1;
    bool m_buttonHadFocus = false;
};

}  // namespace tarn
