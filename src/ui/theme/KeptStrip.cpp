#include "ui/theme/KeptStrip.h"

#include "ui/theme/KeptPixels.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <list>

namespace tarn::KeptStrip {

namespace {

struct Kept {
    Qt::Orientation orientation = Qt::Vertical;
    int across = 0;
    int ends = 0;
    QString look;
    int ratio = 1;
    int length = 0;
    QImage pixels;
};

// A window shows a few scroll bars at a time, each with a handle and a groove in a
// few widths while it widens; more than that are let go of, the least recent first.
constexpr std::size_t kMostKept = 24;
// Strips are kept at least this long, and grown by as much, so that a handle's
// length rarely calls for new pixels.
constexpr int kLengthStep = 1024;

int rendered = 0;

// Main thread only, as the painting that uses it.
std::list<Kept>& kept()
{
    static std::list<Kept> strips;
    return strips;
}

QImage blank(Qt::Orientation orientation, int across, int length, int ratio)
{
    const QSize size = orientation == Qt::Vertical ? QSize(across, length) : QSize(length, across);
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The strip at `length`: a short one painted, its middle repeated (a whole point of
// device pixels at a time, so that each keeps its place within a point).
QImage render(const Kept& strip, int length, const std::function<void(QPainter&, int)>& paintStrip)
{
    ++rendered;
    const int shortLength = 2 * strip.ends + 2;
    QImage painted = blank(strip.orientation, strip.across, shortLength, strip.ratio);
    {
        QPainter painter(&painted);
        paintStrip(painter, shortLength);
    }
    QImage pixels = blank(strip.orientation, strip.across, length, strip.ratio);
    const int ratio = strip.ratio;
    const int head = (shortLength - strip.ends) * ratio;  // what is copied as it is at the start
    const int tail = strip.ends * ratio;
    const int full = length * ratio;
    const int repeatFrom = head - ratio;  // the middle's last point
    const auto source = [&](int along) {
        if (along < head) {
            return along;
        }
        if (along >= full - tail) {
            return along - (full - shortLength * ratio);
        }
        return repeatFrom + (along - head) % ratio;
    };
    if (strip.orientation == Qt::Vertical) {
        for (int y = 0; y < pixels.height(); ++y) {
            std::memcpy(pixels.scanLine(y), painted.constScanLine(source(y)),
                        static_cast<std::size_t>(pixels.bytesPerLine()));
        }
    } else {
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                to[x] = from[source(x)];
            }
        }
    }
    return pixels;
}

}  // namespace

void paint(QPainter& painter, QPoint origin, int start, int length, const Shape& shape,
           const std::function<void(QPainter&, int length)>& render)
{
    if (length <= 0 || shape.across <= 0) {
        return;
    }
    const bool vertical = shape.orientation == Qt::Vertical;
    const QPoint at = origin + (vertical ? QPoint(0, start) : QPoint(start, 0));
    // The scale to device pixels, from the painter rather than from its device: a
    // widget rendered into an image of another ratio paints on the widget.
    const QTransform device = painter.deviceTransform();
    const int ratio = static_cast<int>(std::lround(device.m11()));
    const bool whole = device.type() <= QTransform::TxScale && ratio >= 1 && device.m11() == ratio &&
                       device.m22() == ratio && device.dx() == std::round(device.dx()) &&
                       device.dy() == std::round(device.dy());
    // Too short to have a middle, or not at whole device pixels: painted directly (a
    // short strip is a small fill, which the painter does on this thread).
    if (length < 2 * shape.ends + 2 || !whole) {
        painter.save();
        painter.translate(at);
        render(painter, length);
        painter.restore();
        return;
    }

    std::list<Kept>& strips = kept();
    auto found = strips.begin();
    for (; found != strips.end(); ++found) {
        if (found->orientation == shape.orientation && found->across == shape.across && found->ends == shape.ends &&
            found->ratio == ratio && found->look == shape.look) {
            break;
        }
    }
    if (found == strips.end()) {
        if (strips.size() >= kMostKept) {
            strips.pop_back();
        }
        strips.push_front({shape.orientation, shape.across, shape.ends, shape.look, ratio, 0, {}});
    } else if (found != strips.begin()) {
        strips.splice(strips.begin(), strips, found);
    }
    Kept& strip = strips.front();
    if (strip.length < length) {
        const int kept = (length + kLengthStep - 1) / kLengthStep * kLengthStep;
        strip.pixels = KeptStrip::render(strip, kept, render);
        strip.length = kept;
    }

    // Two copies: the strip but its far end from the kept start, its far end from the
    // kept far end.
    const int ends = shape.ends;
    const int across = shape.across;
    const auto place = [&](int along, int size) {
        return vertical ? QRect(at.x(), at.y() + along, across, size) : QRect(at.x() + along, at.y(), size, across);
    };
    const auto from = [&](int along, int size) {
        return vertical ? QRect(0, along * ratio, across * ratio, size * ratio)
                        : QRect(along * ratio, 0, size * ratio, across * ratio);
    };
    KeptPixels::copy(painter, place(0, length - ends), strip.pixels, from(0, length - ends));
    KeptPixels::copy(painter, place(length - ends, ends), strip.pixels, from(strip.length - ends, ends));
}

int keptCount()
{
    return static_cast<int>(kept().size());
}

int renderedCount()
{
    return rendered;
}

}  // namespace tarn::KeptStrip
