#include "ui/UiTestSupport.h"

#include "ui/views/SegmentedControl.h"

#include <QAction>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarn {
namespace {

// The control keeps its painted shape and repaints it only when its look changes: a
// segment hovered, pressed or switched on must show at once, and the shape must come
// back as it was when the pointer leaves.
TEST(SegmentedControl, KeptShapeFollowsHoverPressAndToggle)
{
    QWidget window;
    window.resize(200, 60);
    auto* back = new QAction(QStringLiteral("Back"), &window);
    auto* forward = new QAction(QStringLiteral("Forward"), &window);
    auto* panel = new QAction(QStringLiteral("Panel"), &window);
    panel->setCheckable(true);
    auto* control = new SegmentedControl({back, forward, panel}, &window);
    control->move(10, 10);
    control->resize(control->sizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto grab = [&] { return control->grab().toImage(); };
    // The middle of a segment, clear of its icon: where only the fills show.
    const auto fillPixel = [&](const QImage& image, int segment) {
        const QRect box = control->segmentRect(segment);
        return image.pixel(box.left() + 4, box.center().y());
    };
    const QImage rest = grab();

    QMouseEvent move(QEvent::MouseMove, control->segmentRect(1).center(),
                     control->mapToGlobal(control->segmentRect(1).center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(control, &move);
    ASSERT_EQ(control->hoveredSegment(), 1);
    const QImage hovered = grab();
    EXPECT_NE(fillPixel(hovered, 1), fillPixel(rest, 1));
    EXPECT_EQ(fillPixel(hovered, 0), fillPixel(rest, 0));

    QTest::mousePress(control, Qt::LeftButton, {}, control->segmentRect(1).center());
    ASSERT_EQ(control->pressedSegment(), 1);
    const QImage pressed = grab();
    EXPECT_NE(fillPixel(pressed, 1), fillPixel(hovered, 1));
    QTest::mouseRelease(control, Qt::LeftButton, {}, control->segmentRect(1).center());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control, &leave);
    ASSERT_EQ(control->hoveredSegment(), -1);
    EXPECT_EQ(grab(), rest);

    panel->setChecked(true);
    const QImage toggled = grab();
    EXPECT_NE(fillPixel(toggled, 2), fillPixel(rest, 2));
    EXPECT_EQ(fillPixel(toggled, 1), fillPixel(rest, 1));
    panel->setChecked(false);
    EXPECT_EQ(grab(), rest);
}

}  // namespace
}  // namespace tarn
