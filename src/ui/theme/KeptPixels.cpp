#include "ui/theme/KeptPixels.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

namespace tarn::KeptPixels {

namespace {

// What the painter draws within, in its own coordinates: the window's (the region a
// widget repaints) and its own clip together. Empty when it draws everywhere.
QRegion clipIn(QPainter& painter)
{
    QRegion clip;
    if (painter.paintEngine() != nullptr && !painter.paintEngine()->systemClip().isEmpty()) {
        clip = painter.deviceTransform().inverted().map(painter.paintEngine()->systemClip());
    }
    if (painter.hasClipping()) {
        clip = clip.isEmpty() ? painter.clipRegion() : clip & painter.clipRegion();
    }
    return clip;
}

}  // namespace

void copy(QPainter& painter, const QRect& target, const QImage& pixels, const QRect& source)
{
    const QRegion clip = clipIn(painter);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (clip.rectCount() <= 1) {
        painter.drawImage(target, pixels, source);
    } else {
        for (const QRect& area : clip) {
            if (area.intersects(target)) {
                painter.setClipRect(area);
                painter.drawImage(target, pixels, source);
            }
        }
    }
    painter.restore();
}

void copy(QPainter& painter, QPoint at, const QImage& pixels)
{
    const QSize size = (QSizeF(pixels.size()) / pixels.devicePixelRatio()).toSize();
    copy(painter, QRect(at, size), pixels, pixels.rect());
}

}  // namespace tarn::KeptPixels
