/*
 * Lays a child widget over a control that draws the keyboard's focus ring for it. attach finds or
 * makes the frame, and the frame then follows the control through an event filter: it resizes with
 * it and raises and repaints on each focus change. Painting asks FocusRing each time whether the
 * ring shows.
 */
#include "ui/views/FocusFrame.h"

#include "ui/theme/FocusRing.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace tarn {

FocusFrame* FocusFrame::attach(QWidget* control, qreal radius)
{
    // Only direct children are searched, so a frame on a nested child does not count as this
    // control's.
    if (auto* existing = control->findChild<FocusFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new FocusFrame(control, radius);
}

void FocusFrame::attachToScrollAreas(QWidget* view, qreal radius)
{
    QList<QAbstractScrollArea*> areas = view->findChildren<QAbstractScrollArea*>();
    // findChildren leaves out `view` itself, so a view that is a scroll area is added first.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
        areas.prepend(area);
    }
    for (QAbstractScrollArea* area : areas) {
        // StrongFocus and WheelFocus include the Tab bit, so they pass; ClickFocus and NoFocus do
        // not.
        if ((area->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            attach(area, radius);
        }
    }
}

FocusFrame::FocusFrame(QWidget* control, qreal radius)
    : QWidget(control)
    , m_control(control)
    , m_radius(radius)
{
    // Clicks go through to the control beneath, and nothing fills behind the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    control->installEventFilter(this);
    show();
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(m_control->rect());
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Above whatever the control made since (a scroll bar, a page).
            raise();
            update();
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the control still gets every event it watched.
    return QWidget::eventFilter(watched, event);
}

void FocusFrame::paintEvent(QPaintEvent*)
{
    if (!FocusRing::isShown(m_control)) {
        return;
    }
    QPainter painter(this);
    // The half-pixel inset puts a one-pixel line on whole pixels.
    FocusRing::paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius,
                     m_color ? m_color() : FocusRing::color());
}

}  // namespace tarn
