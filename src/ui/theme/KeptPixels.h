#pragma once

#include <QRect>

class QImage;
class QPainter;

namespace tarn::KeptPixels {

// Copies kept pixels (a shape painted once, at the device's pixel ratio) as one blend
// on this thread. Qt's raster painter hands any fill of more than a few dozen lines
// to the threads of the global pool and waits for them, and a plain copy becomes
// such a fill in two cases: under the smooth pixmap hint, which a widget's painter
// has from Qt, and within a clip of several rectangles (two rows that changed, and
// a strip beside them). So the hint is off for the copy, which has nothing to smooth,
// and a clip of several rectangles is copied within one of them at a time.
//
// `target` is in the painter's coordinates, `source` in the pixels' own.
void copy(QPainter& painter, const QRect& target, const QImage& pixels, const QRect& source);
// The whole of `pixels` with its top left corner at `at`.
void copy(QPainter& painter, QPoint at, const QImage& pixels);

}  // namespace tarn::KeptPixels
