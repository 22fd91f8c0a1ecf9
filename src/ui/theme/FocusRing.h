#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace tarn {

// The keyboard's mark on the control it is on, one look for every control that draws
// it itself: a ring of `width` pixels just inside the control's shape, in the accent
// (at least 3:1 against every surface of the window and a sheet), or in the text
// colour of a filled button on the button's own fill.
class FocusRing {
public:
    FocusRing() = delete;

    static constexpr qreal width = 2.0;

    static QColor color();
    // Draws the ring inside `shape`, a rounded rectangle of corner `radius`.
    static void paint(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color = FocusRing::color());

    // Whether a control shows its ring now: it has the focus, and the keyboard brought
    // it there (Tab, a shortcut, a sheet that opened on it), not a click, which hides
    // every ring of the window until the keyboard moves again.
    static bool isShown(const QWidget* widget);
};

}  // namespace tarn
