#include "ui/views/RoundedPanel.h"

#include "ui/DrawRecorder.h"
#include "ui/UiTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tarn {
namespace {

using test::largestDifference;

// The panel as a widget painted it straight onto its background.
QImage paintedDirectly(QSize size, qreal ratio, const RoundedPanel::Look& look, QColor background)
{
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), look.radius, look.radius);
    painter.fillPath(shape, look.fill);
    if (look.overFill.isValid()) painter.fillPath(shape, look.overFill);
    if (look.outline.isValid()) {
        painter.setPen(QPen(look.outline, look.outlineWidth));
        painter.drawPath(shape);
    }
    return image;
}

QImage paintedFromKept(QSize size, qreal ratio, const RoundedPanel::Look& look, QColor background)
{
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    RoundedPanel::paint(painter, size, ratio, look);
    return image;
}

// Copied from kept pixels, a panel looks as it did painted straight onto the window,
// in every state a tile or a surface draws, at either pixel ratio, on light and dark.
TEST(RoundedPanel, LooksAsPaintedDirectly)
{
    const struct {
        const char* name;
        RoundedPanel::Look look;
    } cases[] = {
        {"a tile at rest", {8, QColor(0, 0, 0, 15), {}, {}, 0}},
        {"a tile hovered, with the focus", {8, QColor(0, 0, 0, 15), QColor(0, 0, 0, 20), QColor(10, 132, 255), 1.5}},
        {"a surface", {8, QColor(255, 255, 255, 230), {}, QColor(0, 0, 0, 30), 1}},
    };
    for (const auto& c : cases) {
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            for (const QColor background : {QColor(246, 246, 246), QColor(30, 30, 30)}) {
                // A tile; a preview's surface, tall (its rows repeated from a short one)
                // and just over the short one's height.
                for (const QSize size : {QSize(137, 104), QSize(300, 451), QSize(300, 27)}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << size.width() << "x" << size.height()
                                                    << ", ratio " << ratio << ", on "
                                                    << background.name().toStdString());
                    EXPECT_LE(largestDifference(paintedFromKept(size, ratio, c.look, background),
                                                paintedDirectly(size, ratio, c.look, background)),
                              1);
                }
            }
        }
    }
}

// The same panel again is copied from what is kept; many sizes keep only the latest.
TEST(RoundedPanel, KeepsAFewPanelsAndReusesThem)
{
    QImage target(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    const RoundedPanel::Look look{8, Qt::gray, {}, {}, 0};
    RoundedPanel::paint(painter, QSize(300, 200), 1, look);
    const int kept = RoundedPanel::keptCount();
    RoundedPanel::paint(painter, QSize(300, 200), 1, look);
    EXPECT_EQ(RoundedPanel::keptCount(), kept);
    for (int width = 10; width < 210; ++width) {
        RoundedPanel::paint(painter, QSize(width, 50), 1, look);
    }
    EXPECT_LE(RoundedPanel::keptCount(), 48);
}

// Painted again, a panel is one copy of its kept pixels, at whole pixels and not
// smoothed, under a widget's painter (which asks for smoothing) and within a clip of
// several rectangles: the painter never fills it, which it would hand to its thread
// pool and wait for.
TEST(RoundedPanel, IsCopiedWithoutFilling)
{
    const RoundedPanel::Look look{8, QColor(0, 0, 0, 15), QColor(0, 0, 0, 20), QColor(10, 132, 255), 1.5};
    const QSize size(137, 300);
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        QImage once((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        once.setDevicePixelRatio(ratio);
        QPainter keep(&once);
        RoundedPanel::paint(keep, size, ratio, look);
        keep.end();

        test::DrawRecorder device(size, ratio);
        QPainter painter(&device);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRegion(QRegion(0, 0, 137, 40) + QRegion(0, 200, 137, 40));
        RoundedPanel::paint(painter, size, ratio, look);
        painter.end();
        EXPECT_EQ(device.otherDraws, 0);
        EXPECT_EQ(device.stretchedCopies, 0);
        EXPECT_EQ(device.copies, 2);  // once within each rectangle of the clip
    }
}

}  // namespace
}  // namespace tarn
