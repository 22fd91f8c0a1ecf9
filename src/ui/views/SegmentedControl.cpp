#include "ui/views/SegmentedControl.h"

#include "ui/icons/MingCute.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/KeptPixels.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessibleFactory.h"
#include "ui/views/KeyboardMenu.h"
#include "ui/views/SegmentedControlAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QActionEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

namespace tarn {

SegmentedControl::SegmentedControl(const QList<QAction*>& actions, QWidget* parent)
    : QWidget(parent)
{
    AccessibleFactory::install<SegmentedControl, SegmentedControlAccessible>();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMouseTracking(true);
    addActions(actions);
    followEnabledStates();
}

int SegmentedControl::segmentCount() const
{
    return static_cast<int>(actions().size());
}

QAction* SegmentedControl::segmentAction(int segment) const
{
    const QList<QAction*> list = actions();
    return segment >= 0 && segment < list.size() ? list[segment] : nullptr;
}

QRect SegmentedControl::segmentRect(int segment) const
{
    return {segment * segmentWidth, (height() - controlHeight) / 2, segmentWidth, controlHeight};
}

int SegmentedControl::segmentAt(const QPoint& point) const
{
    for (int segment = 0; segment < segmentCount(); ++segment) {
        if (segmentRect(segment).contains(point)) {
            return segment;
        }
    }
    return -1;
}

QSize SegmentedControl::sizeHint() const
{
    return {segmentCount() * segmentWidth, controlHeight};
}

QSize SegmentedControl::minimumSizeHint() const
{
    return sizeHint();
}

bool SegmentedControl::isSegmentEnabled(int segment) const
{
    const QAction* action = segmentAction(segment);
    return isEnabled() && action != nullptr && action->isEnabled();
}

int SegmentedControl::enabledSegmentAfter(int from, int step) const
{
    for (int segment = from + step; segment >= 0 && segment < segmentCount(); segment += step) {
        if (isSegmentEnabled(segment)) {
            return segment;
        }
    }
    return -1;
}

void SegmentedControl::followEnabledStates()
{
    // Tab stops only where a segment can be pressed; a click never takes the focus
    // (the keys stay in the table or field they were in).
    const bool any = enabledSegmentAfter(-1, 1) >= 0;
    setFocusPolicy(any ? Qt::TabFocus : Qt::NoFocus);
    if (!isSegmentEnabled(m_focused)) {
        m_focused = enabledSegmentAfter(-1, 1);
        announceFocus();
    }
    if (!any && hasFocus()) {
        // Nothing left to press here: the keys move on rather than stay on nothing.
        focusNextPrevChild(true);
    }
}

bool SegmentedControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int segment = segmentAt(help->pos());
        if (const QAction* action = segmentAction(segment); action != nullptr && !action->toolTip().isEmpty()) {
            QToolTip::showText(help->globalPos(), action->toolTip(), this, segmentRect(segment));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void SegmentedControl::actionEvent(QActionEvent* event)
{
    // Added, removed or changed (icon, enabled state): the segments are drawn anew.
    QWidget::actionEvent(event);
    QAction* action = event->action();
    if (event->type() == QEvent::ActionRemoved) {
        m_checked.remove(action);
    } else if (action->isCheckable()) {
        // A toggle says when it turns on or off (by a key, a click or its command).
        const auto seen = m_checked.constFind(action);
        const bool toggled = seen != m_checked.constEnd() && *seen != action->isChecked();
        m_checked.insert(action, action->isChecked());
        if (toggled) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent turned(this, changed);
            if (segmentCount() > 1) {
                turned.setChild(static_cast<int>(actions().indexOf(action)));
            }
            QAccessible::updateAccessibility(&turned);
        }
    }
    if (event->type() != QEvent::ActionChanged) {
        updateGeometry();
    }
    if (m_pressed >= segmentCount()) {
        m_pressed = -1;
    }
    followEnabledStates();
    update();
}

// A segment that is switched on, under the pointer or being pressed is lighter,
// within the rounded shape: its fills in the order they are laid over each other.
QList<std::pair<int, QColor>> SegmentedControl::segmentFills() const
{
    QList<std::pair<int, QColor>> fills;
    for (int segment = 0; segment < segmentCount(); ++segment) {
        const QAction* action = segmentAction(segment);
        if (action->isCheckable() && action->isChecked()) {
            fills.append({segment, TarnTheme::color(ThemeColor::controlHoverFill)});
        }
    }
    for (const int segment : {m_hovered, m_pressed}) {
        if (isSegmentEnabled(segment)) {
            const bool pressed = segment == m_pressed;
            fills.append(
                {segment, TarnTheme::color(pressed ? ThemeColor::controlPressedFill : ThemeColor::controlHoverFill)});
        }
    }
    return fills;
}

QImage SegmentedControl::paintBackground(const BackgroundLook& look) const
{
    QImage pixels((QSizeF(look.size) * look.devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(look.devicePixelRatio);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = segmentCount();
    const QRectF frame = QRectF(segmentRect(0).topLeft(), segmentRect(count - 1).bottomRight() + QPoint(1, 1))
                             .adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.fillPath(shape, look.control);
    painter.save();
    painter.setClipPath(shape);
    for (const auto& [segment, fill] : look.segmentFills) {
        painter.fillRect(segmentRect(segment), fill);
    }
    painter.restore();
    painter.setPen(QPen(look.edge, 1));
    painter.drawPath(shape);
    painter.setPen(QPen(look.separator, 1));
    for (int segment = 1; segment < count; ++segment) {
        const qreal x = segmentRect(segment).left() + 0.5;
        painter.drawLine(QPointF(x, frame.top() + 6), QPointF(x, frame.bottom() - 6));
    }
    return pixels;
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int count = segmentCount();
    if (count == 0) {
        return;
    }
    // The rounded shape with its fills and lines comes from kept pixels: Qt's painter
    // hands an antialiased fill of this size to the threads of the global pool and
    // waits for them, and the toolbar's controls repaint whenever a selection changes
    // which commands are enabled. They are painted anew only when they look different.
    BackgroundLook look{size(),
                        devicePixelRatioF(),
                        TarnTheme::color(ThemeColor::controlFill),
                        TarnTheme::color(ThemeColor::hairlineBorder),
                        TarnTheme::color(ThemeColor::separator),
                        segmentFills()};
    if (!(look == m_backgroundLook) || m_background.isNull()) {
        m_background = paintBackground(look);
        m_backgroundLook = std::move(look);
    }
    KeptPixels::copy(painter, QPoint(0, 0), m_background);

    const QSize iconSize = MingCute::iconSize(iconPointSize);
    for (int segment = 0; segment < count; ++segment) {
        const QAction* action = segmentAction(segment);
        const QRect box = segmentRect(segment);
        const QRect square(box.x() + (box.width() - iconSize.width()) / 2,
                           box.y() + (box.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
        action->icon().paint(&painter, square, Qt::AlignCenter,
                             isSegmentEnabled(segment) ? QIcon::Normal : QIcon::Disabled);
    }

    if (FocusRing::isShown(this) && isSegmentEnabled(m_focused)) {
        // Round where the segment meets the control's ends, square between segments.
        const qreal corner = count == 1 ? cornerRadius : cornerRadius - 2;
        FocusRing::paint(painter, QRectF(segmentRect(m_focused)).adjusted(0.5, 0.5, -0.5, -0.5), corner);
    }
}

void SegmentedControl::setHovered(int segment)
{
    if (segment != m_hovered) {
        m_hovered = segment;
        update();
    }
}

void SegmentedControl::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(segmentAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void SegmentedControl::leaveEvent(QEvent* event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    const int segment = segmentAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !isSegmentEnabled(segment)) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = segment;
    update();
    // A menu opens on the press, as a pull-down button's does.
    if (segmentAction(segment)->menu() != nullptr) {
        openMenu(segment);
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressed;
    if (pressed < 0 || segmentAction(pressed)->menu() != nullptr) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = -1;
    update();
    // Released elsewhere: the click is abandoned.
    if (event->button() == Qt::LeftButton && segmentAt(event->position().toPoint()) == pressed &&
        isSegmentEnabled(pressed)) {
        segmentAction(pressed)->trigger();
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (const int next = enabledSegmentAfter(m_focused, key == Qt::Key_Left ? -1 : 1); next >= 0) {
            m_focused = next;
            update();
            announceFocus();
        }
        event->accept();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(m_focused);
        event->accept();
        return;
    case Qt::Key_Down:
        if (isSegmentEnabled(m_focused) && segmentAction(m_focused)->menu() != nullptr) {
            openMenu(m_focused, true);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void SegmentedControl::pressSegment(int segment)
{
    activate(segment);
}

void SegmentedControl::activate(int segment)
{
    if (!isSegmentEnabled(segment)) {
        return;
    }
    if (segmentAction(segment)->menu() != nullptr) {
        openMenu(segment, true);
    } else {
        segmentAction(segment)->trigger();
    }
}

void SegmentedControl::focusInEvent(QFocusEvent* event)
{
    // Tab comes in at the first segment, Shift+Tab at the last; any other way back
    // finds the segment it left.
    if (event->reason() == Qt::TabFocusReason) {
        m_focused = enabledSegmentAfter(-1, 1);
    } else if (event->reason() == Qt::BacktabFocusReason) {
        m_focused = enabledSegmentAfter(segmentCount(), -1);
    } else if (!isSegmentEnabled(m_focused)) {
        m_focused = enabledSegmentAfter(-1, 1);
    }
    QWidget::focusInEvent(event);
    update();
    // After the window's own word that the control has the focus, which follows this.
    QMetaObject::invokeMethod(this, &SegmentedControl::announceFocus, Qt::QueuedConnection);
}

void SegmentedControl::announceFocus()
{
    if (!hasFocus() || !isSegmentEnabled(m_focused) || segmentCount() < 2) {
        return;
    }
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_focused);
    QAccessible::updateAccessibility(&event);
}

void SegmentedControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool SegmentedControl::focusNextPrevChild(bool next)
{
    // Tab stops at each enabled segment before it leaves the control.
    if (hasFocus()) {
        if (const int segment = enabledSegmentAfter(m_focused, next ? 1 : -1); segment >= 0) {
            m_focused = segment;
            update();
            announceFocus();
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void SegmentedControl::openMenu(int segment, bool fromKeyboard)
{
    QMenu* menu = segmentAction(segment)->menu();
    connect(menu, &QMenu::aboutToHide, this, [control = QPointer<SegmentedControl>(this)] {
        if (control) {
            control->m_pressed = -1;
            // The pointer went on into the menu: the control heard of no leaving, so
            // the segment under it now is looked up afresh.
            const QPoint pointer = control->mapFromGlobal(QCursor::pos());
            control->m_hovered = control->rect().contains(pointer) ? control->segmentAt(pointer) : -1;
            control->update();
        }
    }, Qt::SingleShotConnection);
    const QPoint below = mapToGlobal(segmentRect(segment).bottomLeft() + QPoint(0, 4));
    if (fromKeyboard) {
        m_pressed = segment;
        update();
        KeyboardMenu::popUp(menu, below);
    } else {
        menu->popup(below);
    }
}

}  // namespace tarn
