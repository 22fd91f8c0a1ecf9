#include "ui/views/RoundedPanel.h"

#include "ui/theme/KeptPixels.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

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

QImage render(QSize size, qreal devicePixelRatio, const Look& look)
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
