#include "ui/sidebar/SidebarTree.h"

#include "ui/sidebar/SidebarModel.h"
#include "ui/views/KeyboardMenu.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace tarn {

SidebarTree::SidebarTree(QWidget* parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(false);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Moves without a button reach the pane too: it brightens the logo over the list.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The pane's surface shows through the list.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::AlternateBase, Qt::transparent);
    setPalette(clear);
}

void SidebarTree::setBottomInset(int inset)
{
    if (inset == m_bottomInset) {
        return;
    }
    m_bottomInset = inset;
    updateGeometries();
}

int SidebarTree::contentBottom() const
{
    const QAbstractItemModel* list = model();
    if (list == nullptr || list->rowCount() == 0) {
        return 0;
    }
    // The last visible row: the last group's last child when the group is open.
    QModelIndex last = list->index(list->rowCount() - 1, 0);
    while (isExpanded(last) && list->rowCount(last) > 0) {
        last = list->index(list->rowCount(last) - 1, 0, last);
    }
    return visualRect(last).bottom() + 1 + verticalOffset();
}

void SidebarTree::mousePressEvent(QMouseEvent* event)
{
    // A right click opens the row's menu (the context menu event follows the press)
    // and changes nothing else: neither the selection nor the current row, nor the
    // focus, whose arrival would brighten the highlight of another row.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

QItemSelectionModel::SelectionFlags SidebarTree::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    if (!index.isValid() || !index.flags().testFlag(Qt::ItemIsSelectable)) {
        return QItemSelectionModel::NoUpdate;
    }
    if (event != nullptr) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return QItemSelectionModel::NoUpdate;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A right click opens the row's menu and leaves the selection alone.
            if (static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton) {
                return QItemSelectionModel::NoUpdate;
            }
            break;
        default:
            break;
        }
    }
    // Never a toggle: a row chosen again stays selected.
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void SidebarTree::updateGeometries()
{
    QTreeView::updateGeometries();
    extendScrollRange();
}

void SidebarTree::extendScrollRange()
{
    if (m_bottomInset <= 0) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const int maximum = std::max(0, contentBottom() + m_bottomInset - viewport()->height());
    if (maximum > bar->maximum()) {
        bar->setRange(0, maximum);
    }
}

}  // namespace tarn

namespace tarn {

bool SidebarTree::currentHasButtons() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() &&
           static_cast<SidebarNode::Kind>(current.data(SidebarModel::kindRole).toInt()) == SidebarNode::Kind::bucket;
}

void SidebarTree::setPart(Part part)
{
    if (part == m_part) {
        return;
    }
    m_part = part;
    if (currentIndex().isValid()) {
        viewport()->update(visualRect(currentIndex()));
    }
    emit focusedPartChanged(part);
}

void SidebarTree::setFocusedPart(Part part)
{
    setPart(currentHasButtons() ? part : Part::row);
}

bool SidebarTree::event(QEvent* event)
{
    // The Menu key asks for the keyboard's row's menu (keyPressEvent).
    return KeyboardMenu::dropsKeyboardRequest(event) || QTreeView::event(event);
}

void SidebarTree::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const QModelIndex current = currentIndex();
    if (KeyboardMenu::isMenuKey(*event)) {
        emit menuKeyPressed(current);
        event->accept();
        return;
    }
    const bool press = modifiers == Qt::NoModifier &&
                       (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
    if (press && current.isValid()) {
        switch (m_part) {
        case Part::star:
            emit starActivated(current);
            break;
        case Part::gear:
            emit gearActivated(current);
            break;
        case Part::row:
            if (key != Qt::Key_Space) {
                emit rowActivated(current);
            }
            break;
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void SidebarTree::focusInEvent(QFocusEvent* event)
{
    // Back from the control after the list, Shift+Tab lands on the row's last button.
    setPart(event->reason() == Qt::BacktabFocusReason && currentHasButtons() ? Part::gear : Part::row);
    QTreeView::focusInEvent(event);
}

void SidebarTree::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    if (currentIndex().isValid()) {
        viewport()->update(visualRect(currentIndex()));
    }
}

bool SidebarTree::focusNextPrevChild(bool next)
{
    if (hasFocus() && currentHasButtons()) {
        if (next && m_part != Part::gear) {
            setPart(m_part == Part::row ? Part::star : Part::gear);
            return true;
        }
        if (!next && m_part != Part::row) {
            setPart(m_part == Part::gear ? Part::star : Part::row);
            return true;
        }
    }
    return QTreeView::focusNextPrevChild(next);
}

void SidebarTree::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The arrows move to another row, and the keys to that row itself.
    m_part = Part::row;
    QTreeView::currentChanged(current, previous);
}

}  // namespace tarn
