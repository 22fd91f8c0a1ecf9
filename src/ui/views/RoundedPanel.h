#pragma once

#include <QColor>
#include <QSize>

class QPainter;

namespace tarn {

// A rounded rectangle filled, with a second fill over it and an outline, as a tile or
// a surface draws itself, painted once into kept pixels and copied from them after.
// Qt's raster painter hands any antialiased fill of more than a few dozen lines to the
// threads of the global pool and waits for them: the interface thread went to sleep
// in every tile and surface of the inspector, several times a frame, and on a busy
// machine for as long as the pool's threads waited for a processor. A copy of kept
// pixels is one blend on this thread. The pixels are those the painter would have
// made: the same shape, antialiased, composed in the same order.
namespace RoundedPanel {

struct Look {
    qreal radius = 0;
    QColor fill;
    QColor overFill;  // none when invalid
    QColor outline;   // none when invalid
    qreal outlineWidth = 0;

    bool operator==(const Look&) const = default;
};

// Paints the panel over the whole of a widget of `size` (its rectangle inset by half
// a pixel, so that a one-pixel outline lies on whole pixels).
void paint(QPainter& painter, QSize size, qreal devicePixelRatio, const Look& look);

// How many panels' pixels are kept now (the tests see the cache at work).
int keptCount();

}  // namespace RoundedPanel

}  // namespace tarn
