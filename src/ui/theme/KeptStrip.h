#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

#include <functional>

class QPainter;

namespace tarn {

// A strip of pixels that is the same all along its middle and differs only near its
// two ends (a scroll bar's handle, its groove), painted once into kept pixels and
// copied from them in two blits: all of it but its far end, then its far end. A
// strip of another length needs no new pixels, so a handle that grows and shrinks as
// pages arrive never renders anew.
//
// Qt's raster painter hands any antialiased or gradient fill of more than a few dozen
// lines to the threads of the global pool and waits for them, and the interface
// thread went to sleep in every frame of a long scroll bar. A copy of kept pixels at
// a whole position, with a rectangle clip, is one blend on this thread.
//
// The kept pixels are made by painting a short strip, with both ends and a little
// middle, and lengthening its middle by copying its rows; so they are the pixels the
// painter would have made for the whole strip, at a whole number of device pixels a
// point (a fraction would move the ends' antialiasing, and is painted directly).
namespace KeptStrip {

struct Shape {
    // The direction the strip runs in.
    Qt::Orientation orientation = Qt::Vertical;
    // Its size across, from the origin it is painted at.
    int across = 0;
    // How far from either end its pixels may differ from its middle's.
    int ends = 0;
    // What else decides its pixels (colours, the extent across of what is drawn).
    QString look;
};

// Paints `render` as a strip of `length` along from `start` (both in the painter's
// coordinates, as `origin` is): `render` paints a strip of a given length at 0 along.
void paint(QPainter& painter, QPoint origin, int start, int length, const Shape& shape,
           const std::function<void(QPainter&, int length)>& render);

// How many strips' pixels are kept now, and how many were rendered since the program
// started (the tests see the cache at work).
int keptCount();
int renderedCount();

}  // namespace KeptStrip

}  // namespace tarn
