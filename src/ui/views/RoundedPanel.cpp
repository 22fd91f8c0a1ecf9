#include "ui/views/RoundedPanel.h"

#include "ui/theme/KeptPixels.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <list>
#include <utility>

namespace tarn::RoundedPanel {

namespace {

struct Kept {
    QSize size;
    qreal devicePixelRatio = 1;
    Look look;
    QImage pixels;
};

// The window has a few sizes of tile and surface at a time in a few states each;
// more than that are let go of, the least recently drawn first.
constexpr std::size_t kMostKept = 48;

// Main thread only, as the painting that uses it.
std::list<Kept>& kept()
{
    static std::list<Kept> panels;
    return panels;
}

QImage renderDirectly(QSize size, qreal devicePixelRatio, const Look& look)
{
    QImage pixels((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(devicePixelRatio);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), look.radius, look.radius);
    painter.fillPath(shape, look.fill);
    if (look.overFill.isValid()) {
        painter.fillPath(shape, look.overFill);
    }
    if (look.outline.isValid() && look.outlineWidth > 0) {
        painter.setPen(QPen(look.outline, look.outlineWidth));
        painter.drawPath(shape);
    }
    return pixels;
}

// A panel of another height is new pixels, and a preview's surface takes another
// height with each kind of file: painted whole, a tall panel is a fill long enough for
// the painter to hand to the pool. Below its corners every row of a rounded rectangle
// is the same, so a short panel is painted (a few dozen rows, which the painter does
// on this thread) and its middle row repeated, a whole point of device pixels at a
// time; at a fractional pixel ratio the rows of a point differ, and the panel is
// painted whole.
QImage render(QSize size, qreal devicePixelRatio, const Look& look)
{
    const int ratio = static_cast<int>(std::lround(devicePixelRatio));
    const int ends = static_cast<int>(std::ceil(look.radius + look.outlineWidth)) + 2;
    const int shortHeight = 2 * ends + 2;
    if (ratio < 1 || ratio != devicePixelRatio || size.height() <= shortHeight) {
        return renderDirectly(size, devicePixelRatio, look);
    }
    const QImage painted = renderDirectly(QSize(size.width(), shortHeight), devicePixelRatio, look);
    QImage pixels(size * ratio, QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(devicePixelRatio);
    const int head = (shortHeight - ends) * ratio;  // copied as it is from the top
    const int tail = ends * ratio;                  // and from the bottom
    const int full = size.height() * ratio;
    const int repeatFrom = head - ratio;  // the middle's last point
    const auto bytes = static_cast<std::size_t>(pixels.bytesPerLine());
    for (int y = 0; y < full; ++y) {
        const int from = y < head           ? y
                         : y >= full - tail ? y - (full - shortHeight * ratio)
                                            : repeatFrom + (y - head) % ratio;
        std::memcpy(pixels.scanLine(y), painted.constScanLine(from), bytes);
    }
    return pixels;
}

}  // namespace

void paint(QPainter& painter, QSize size, qreal devicePixelRatio, const Look& look)
{
    if (size.isEmpty()) {
        return;
    }
    std::list<Kept>& panels = kept();
    auto found = panels.begin();
    for (; found != panels.end(); ++found) {
        if (found->size == size && found->devicePixelRatio == devicePixelRatio && found->look == look) {
            break;
        }
    }
    if (found == panels.end()) {
        if (panels.size() >= kMostKept) {
            panels.pop_back();
        }
        panels.push_front({size, devicePixelRatio, look, render(size, devicePixelRatio, look)});
    } else if (found != panels.begin()) {
        panels.splice(panels.begin(), panels, found);
    }
    KeptPixels::copy(painter, QPoint(0, 0), panels.front().pixels);
}

int keptCount()
{
    return static_cast<int>(kept().size());
}

}  // namespace tarn::RoundedPanel
