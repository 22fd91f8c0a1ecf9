#include "ui/transfers/TransferListView.h"

#include "app/text/L10n.h"
#include "ui/transfers/TransferPanelModel.h"
#include "ui/transfers/TransferRowDelegate.h"
#include "ui/views/ClosureButton.h"
#include "ui/views/FocusFrame.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tarn {
namespace {

constexpr qreal kListRingRadius = 6;
constexpr qreal kButtonRingRadius = 5;

}  // namespace

TransferListView::TransferListView(QWidget* parent)
    : QListView(parent)
    , m_delegate(new TransferRowDelegate(this))
{
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A stop of Tab, with a ring: its rows are read and its buttons reached from here.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setDragEnabled(false);
    setMouseTracking(true);
    // The rows lie on the panel's surface.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    FocusFrame::attach(this, kListRingRadius);

    // Laid over the painted buttons of the current row, which keep taking the pointer
    // (these let it through): they are the keyboard's and a screen reader's way to
    // the same two commands.
    const auto makeButton = [this](const char* key, bool retry) {
        auto* button = new ClosureButton(QString(), [view = QPointer<TransferListView>(this), retry] {
            if (view) {
                view->pressRowButton(retry);
            }
        }, viewport());
        button->setObjectName(QString::fromLatin1(key));
        button->setAccessibleName(L10n::t(QString::fromLatin1(key)));
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;background:transparent;}"));
        FocusFrame::attach(button, kButtonRingRadius);
        button->installEventFilter(this);
        button->hide();
        return button;
    };
    m_retry = makeButton("retry", true);
    m_cancel = makeButton("cancel", false);
}

void TransferListView::setModel(QAbstractItemModel* model)
{
    if (this->model() != nullptr) {
        disconnect(this->model(), nullptr, this, nullptr);
    }
    QListView::setModel(model);
    if (model == nullptr) {
        return;
    }
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TransferListView::rememberCurrent);
    connect(model, &QAbstractItemModel::modelReset, this, &TransferListView::restoreCurrent);
    placeRowButtons();
}

bool TransferListView::isTaskRow(const QModelIndex& index) const
{
    return index.isValid() &&
           index.data(TransferPanelModel::RowKindRole).toInt() == static_cast<int>(TransferPanelModel::RowKind::task);
}

QModelIndex TransferListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The section headers are no stops: a move that lands on one goes on past it in
    // the same direction, else to the nearest task the other way.
    QModelIndex next = QListView::moveCursor(cursorAction, modifiers);
    if (!next.isValid() || isTaskRow(next) || model() == nullptr) {
        return next;
    }
    const int rows = model()->rowCount(rootIndex());
    const bool backwards = cursorAction == MoveUp || cursorAction == MovePrevious || cursorAction == MovePageUp ||
                           cursorAction == MoveLeft;
    // Home lands on the first header: the first task is below it. A move up that lands
    // on the first header finds no task above it and takes the one below.
    const int step = backwards ? -1 : 1;
    for (const int direction : {step, -step}) {
        for (int row = next.row() + direction; row >= 0 && row < rows; row += direction) {
            const QModelIndex candidate = model()->index(row, 0, rootIndex());
            if (isTaskRow(candidate)) {
                return candidate;
            }
        }
    }
    return isTaskRow(currentIndex()) ? currentIndex() : QModelIndex();
}

void TransferListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    placeRowButtons();
    markCurrent();
}

void TransferListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() >= topLeft.row() && current.row() <= bottomRight.row()) {
        // A running task that failed offers Retry now.
        placeRowButtons();
    }
}

void TransferListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    if (!isTaskRow(currentIndex()) && model() != nullptr) {
        const QModelIndex first = moveCursor(MoveHome, Qt::NoModifier);
        if (isTaskRow(first)) {
            setCurrentIndex(first);
        }
    }
    markCurrent();
    // The focus event of the list itself follows this one and would leave a reader on
    // the list alone: the row it is on is told once that has gone out.
    QTimer::singleShot(0, this, [view = QPointer<TransferListView>(this)] {
        if (view && view->hasFocus()) {
            view->announceCurrent();
        }
    });
}

void TransferListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    markCurrent();
}

bool TransferListView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_retry || watched == m_cancel) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        markCurrent();
    }
    return QListView::eventFilter(watched, event);
}

void TransferListView::markCurrent()
{
    if (m_retry == nullptr || m_cancel == nullptr) {
        return;
    }
    const bool keys = hasFocus() || m_retry->hasFocus() || m_cancel->hasFocus();
    const QPersistentModelIndex marked = keys && isTaskRow(currentIndex()) ? QPersistentModelIndex(currentIndex())
                                                                           : QPersistentModelIndex();
    if (m_delegate->markedRow() != marked) {
        m_delegate->setMarkedRow(marked);
        viewport()->update();
    }
}

void TransferListView::announceCurrent()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current.row());
    QAccessible::updateAccessibility(&focus);
}

void TransferListView::placeRowButtons()
{
    if (m_retry == nullptr || m_cancel == nullptr) {
        return;
    }
    const QModelIndex current = currentIndex();
    std::optional<QRect> retry;
    std::optional<QRect> cancel;
    if (isTaskRow(current)) {
        const QRect row = visualRect(current);
        retry = m_delegate->buttonRect(row, current, TransferRowDelegate::RowButton::retry);
        cancel = m_delegate->buttonRect(row, current, TransferRowDelegate::RowButton::cancel);
    }
    const QString title = isTaskRow(current) ? current.data(Qt::DisplayRole).toString() : QString();
    for (const auto& [button, rect] : {std::pair{m_retry, retry}, std::pair{m_cancel, cancel}}) {
        const bool hadFocus = button->hasFocus();
        if (rect) {
            button->setGeometry(*rect);
            // Which task it acts on, after what it does.
            if (button->accessibleDescription() != title) {
                button->setAccessibleDescription(title);
            }
            button->show();
        } else {
            button->hide();
            if (hadFocus) {
                // The button went with what the row offers: the keys go back to the row.
                setFocus(Qt::OtherFocusReason);
            }
        }
    }
}

void TransferListView::pressRowButton(bool retry)
{
    auto* panel = qobject_cast<TransferPanelModel*>(model());
    const QModelIndex current = currentIndex();
    if (panel == nullptr || !isTaskRow(current)) {
        return;
    }
    if (retry) {
        panel->retry(current);
    } else {
        // The row leaves with its task: the keys wait on the row that takes its place.
        setFocus(Qt::OtherFocusReason);
        panel->dismiss(current);
    }
}

void TransferListView::rememberCurrent()
{
    auto* panel = qobject_cast<TransferPanelModel*>(model());
    const QModelIndex current = currentIndex();
    m_currentTask = panel != nullptr ? panel->taskID(current) : std::nullopt;
    m_currentRow = current.isValid() ? current.row() : -1;
    m_buttonHadFocus = m_retry != nullptr && (m_retry->hasFocus() || m_cancel->hasFocus());
}

void TransferListView::restoreCurrent()
{
    auto* panel = qobject_cast<TransferPanelModel*>(model());
    if (panel == nullptr || m_currentRow < 0) {
        placeRowButtons();
        return;
    }
    // The same task where it is now; when it has gone, the task now at its place, or
    // the last one above.
    QModelIndex target;
    const int rows = panel->rowCount();
    for (int row = 0; row < rows && m_currentTask; ++row) {
        const QModelIndex index = panel->index(row);
        if (panel->taskID(index) == m_currentTask) {
            target = index;
            break;
        }
    }
    for (int row = std::min(m_currentRow, rows - 1); !target.isValid() && row >= 0; --row) {
        const QModelIndex index = panel->index(row);
        if (isTaskRow(index)) {
            target = index;
        }
    }
    for (int row = m_currentRow; !target.isValid() && row < rows; ++row) {
        const QModelIndex index = panel->index(row);
        if (isTaskRow(index)) {
            target = index;
        }
    }
    m_currentTask.reset();
    m_currentRow = -1;
    if (target.isValid()) {
        // Where it is: the list keeps its scroll position when its rows are built anew.
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    }
    placeRowButtons();
    if (m_buttonHadFocus && m_retry != nullptr && !m_retry->hasFocus() && !m_cancel->hasFocus() &&
        window()->isActiveWindow()) {
        setFocus(Qt::OtherFocusReason);
    }
    m_buttonHadFocus = false;
}

void TransferListView::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void TransferListView::leaveEvent(QEvent* event)
{
    hoverAt(std::nullopt);
    QListView::leaveEvent(event);
}

void TransferListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    placeRowButtons();
}

void TransferListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeRowButtons();
}

void TransferListView::doItemsLayout()
{
    QListView::doItemsLayout();
    placeRowButtons();
}

void TransferListView::hoverAt(const std::optional<QPoint>& point)
{
    m_delegate->setHoverPoint(point);
    viewport()->update();
}

}  // namespace tarn
