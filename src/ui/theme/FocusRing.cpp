/*
 * Draws the theme-accent focus ring: paint strokes it just inside a shape's bounds, and isShown
 * decides whether a widget should carry one.
 */
#include "ui/theme/FocusRing.h"

#include "ui/theme/TarnTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace tarn {

QColor FocusRing::color()
{
    return TarnTheme::color(ThemeColor::controlAccent);
}

void FocusRing::paint(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color)
{
    // Insetting by half the pen width keeps the whole stroke inside shape.
    const qreal half = width / 2;
    const QRectF ring = shape.adjusted(half, half, -half, -half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // The corner shrinks by the same inset so the ring follows the shape's curve, and is clamped
    // at zero.
    const qreal corner = std::max<qreal>(0, radius - half);
    painter.drawRoundedRect(ring, corner, corner);
    painter.restore();
}

bool FocusRing::isShown(const QWidget* widget)
{
    // The window attribute limits the ring to focus reached by keyboard, not by clicks.
    return widget != nullptr && widget->hasFocus() && widget->isEnabled() &&
           widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

}  // namespace tarn
