#include "ui/DrawRecorder.h"
#include "ui/UiTestSupport.h"
#include "ui/theme/KeptStrip.h"
#include "ui/theme/ScrollBarFade.h"
#include "ui/theme/TarnStyle.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QAccessible>
#include <QHoverEvent>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tarn {
namespace {

using test::largestDifference;

using test::DrawRecorder;

// What the window's style drew before it drew its scroll bars itself: Fusion's bars
// over the content, at our width.
class FusionOverlay : public QProxyStyle {
public:
    FusionOverlay()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        return hint == SH_ScrollBar_Transient ? 1 : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_ScrollBarExtent ? 10 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(36, 36, 38));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Button, QColor(52, 52, 54));
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Button, QColor(240, 240, 240));
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

// A still bar (no widget, so no fade) of a long folder.
QStyleOptionSlider stillBar(Qt::Orientation orientation, int length, bool hovered, const QPalette& palette)
{
    QStyleOptionSlider bar;
    bar.orientation = orientation;
    bar.rect = orientation == Qt::Vertical ? QRect(0, 0, 10, length) : QRect(0, 0, length, 10);
    bar.state = QStyle::State_Enabled;
    if (orientation == Qt::Horizontal) bar.state |= QStyle::State_Horizontal;
    if (hovered) bar.state |= QStyle::State_MouseOver;
    bar.minimum = 0;
    bar.maximum = 200;
    bar.pageStep = 600;
    bar.sliderPosition = 70;
    bar.sliderValue = 70;
    bar.subControls = QStyle::SC_All;
    bar.activeSubControls = hovered ? QStyle::SC_ScrollBarSlider : QStyle::SC_None;
    bar.palette = palette;
    return bar;
}

QImage painted(const QStyle& style, const QStyleOptionSlider& bar, qreal ratio)
{
    QImage image((QSizeF(bar.rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(bar.palette.color(QPalette::Base));
    QPainter painter(&image);
    style.drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter);
    return image;
}

// How many pixels differ by more than rounding.
int pixelsApart(const QImage& a, const QImage& b)
{
    int apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            apart += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))}) > 1;
        }
    }
    return apart;
}

// The bars look as Fusion drew them, handle and hovered groove, either way, on dark and
// light, at either pixel ratio, at any length of handle: to rounding, but for the
// outermost row of the handle's caps, which the painter's own antialiasing makes a
// few levels lighter or darker depending on where along the bar the cap lies (the
// same pill drawn 36 pixels lower differs as much), and which the kept pixels have
// from where they were painted.
TEST(ScrollBar, AStillBarLooksAsFusionDrewIt)
{
    const FusionOverlay fusion;
    const TarnStyle ours;
    for (const auto& [name, palette] : {std::pair{"dark", darkPalette()}, std::pair{"light", lightPalette()}}) {
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            for (const bool hovered : {false, true}) {
                for (const qreal ratio : {1.0, 2.0}) {
                    for (const int length : {60, 400, 1900}) {
                        SCOPED_TRACE(testing::Message() << name << (orientation == Qt::Vertical ? " vertical" : " horizontal")
                                                        << (hovered ? " hovered" : "") << ", ratio " << ratio
                                                        << ", length " << length);
                        const QStyleOptionSlider bar = stillBar(orientation, length, hovered, palette);
                        const QImage drawn = painted(ours, bar, ratio);
                        const QImage before = painted(fusion, bar, ratio);
                        EXPECT_LE(largestDifference(drawn, before), 4);
                        EXPECT_LE(pixelsApart(drawn, before), 4);
                    }
                }
            }
        }
    }
}

// A long handle and its groove are copies of kept pixels, at either pixel ratio, at
// whole pixels and not smoothed: the painter never fills them (which it would hand to
// its thread pool, and sleep). A handle of another length is copied from the same
// pixels.
TEST(ScrollBar, ALongBarIsDrawnFromKeptPixelsOnly)
{
    const TarnStyle ours;
    for (const int ratio : {1, 2}) {
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << (orientation == Qt::Vertical ? " vertical" : " horizontal"));
            QStyleOptionSlider bar = stillBar(orientation, 900, true, darkPalette());
            // Once, to keep the pixels.
            painted(ours, bar, ratio);
            const int rendered = KeptStrip::renderedCount();
            for (const int page : {600, 300, 900, 1500}) {
                bar.pageStep = page;
                DrawRecorder device(bar.rect.size(), ratio);
                QPainter painter(&device);
                // As a widget's painter is.
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                ours.drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter);
                painter.end();
                EXPECT_EQ(device.otherDraws, 0);
                EXPECT_EQ(device.stretchedCopies, 0);
                EXPECT_EQ(device.copies, 4);  // two for the groove, two for the handle
            }
            EXPECT_EQ(KeptStrip::renderedCount(), rendered);
        }
    }
}

struct Area {
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
    QScrollBar* bar = nullptr;
};

Area shownArea(QStyle& style)
{
    Area shown;
    shown.area->resize(200, 200);
    auto* content = new QWidget;
    content->setFixedSize(180, 2000);
    shown.area->setWidget(content);
    shown.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    shown.bar = shown.area->verticalScrollBar();
    shown.bar->setStyle(&style);
    shown.area->show();
    return shown;
}

// The bar painted over its area's base colour, as the window shows it.
QImage rendered(QScrollBar* bar, qreal ratio)
{
    QImage image((QSizeF(bar->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(bar->palette().color(QPalette::Base));
    bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// How much of the bar shows over nothing: the highest alpha of its pixels.
int shownAlpha(QScrollBar* bar)
{
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
    }
    return most;
}

void hoverHandle(QScrollBar* bar)
{
    const QPoint at(bar->width() / 2, bar->height() / 4);
    QHoverEvent enter(QEvent::HoverEnter, at, bar->mapToGlobal(at), QPoint(-1, -1));
    QCoreApplication::sendEvent(bar, &enter);
    QHoverEvent move(QEvent::HoverMove, at, bar->mapToGlobal(at), at);
    QCoreApplication::sendEvent(bar, &move);
    bar->repaint();
}

QList<QTimer*> runningTimers(QScrollBar* bar)
{
    QList<QTimer*> running;
    for (QTimer* timer : bar->findChildren<QTimer*>()) {
        if (timer->isActive()) running.append(timer);
    }
    return running;
}

// Faded out: still shown, but passed through by the pointer (and, as the test that
// fades it checks, drawn as nothing).
bool faded(QScrollBar* bar)
{
    return bar->isVisible() && bar->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// A move shows the bar at once and in full; it stays a moment with one wait running,
// then fades out, and nothing of the fade runs after.
TEST(ScrollBar, AMoveShowsTheBarWhichThenFadesOutAndStopsTicking)
{
    TarnStyle style;
    Area shown = shownArea(style);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.area.get()));
    QScrollBar* bar = shown.bar;
    // Shown as the area appears, it fades out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return faded(bar); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningTimers(bar).isEmpty(); }));

    bar->setValue(300);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar->findChild<ScrollBarFade*>() != nullptr && bar->findChild<ScrollBarFade*>()->isTicking(); }));
    EXPECT_GT(shownAlpha(bar), 40);
    // While it stays, only the single wait runs: no frames.
    const QList<QTimer*> waiting = runningTimers(bar);
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_TRUE(waiting.front()->isSingleShot());
    EXPECT_EQ(waiting.front()->interval(), ScrollBarFade::holdMs);

    ASSERT_TRUE(QTest::qWaitFor([&] { return faded(bar); }, 3000));
    EXPECT_TRUE(runningTimers(bar).isEmpty());
    EXPECT_FALSE(bar->findChild<ScrollBarFade*>()->isTicking());
    // Faded, a paint draws nothing and starts nothing.
    EXPECT_EQ(shownAlpha(bar), 0);
    EXPECT_TRUE(runningTimers(bar).isEmpty());
}

// A faded bar is not hidden (showing it again would cost a round trip to the display
// server in a real window): it stays shown, draws nothing, and the pointer passes it as
// it passed a hidden one, to the table under it. A screen reader does not reach it
// either way: the table's accessible children are its cells and headers. A scroll
// brings it back, drawn in full and reached by the pointer, without being shown
// again; nothing changes of a faded bar that a paint for a new range does not bring
// back.
TEST(ScrollBar, AFadedBarStaysShownDrawsNothingAndLetsTheClickThrough)
{
    TarnStyle style;
    QTableWidget table(400, 2);
    table.resize(300, 240);
    table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = table.verticalScrollBar();
    bar->setStyle(&style);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    bar->setValue(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return faded(bar); }, 3000));
    EXPECT_TRUE(runningTimers(bar).isEmpty());
    EXPECT_EQ(shownAlpha(bar), 0);

    test::EventCounter barPresses(bar, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease});
    test::EventCounter tablePresses(&table, {QEvent::MouseButtonPress});
    test::EventCounter showings(bar, {QEvent::Show, QEvent::Hide});
    const QPoint onBar = bar->mapTo(&table, bar->rect().center());
    QWidget* under = table.childAt(onBar);
    EXPECT_NE(under, bar);
    EXPECT_EQ(under, bar->parentWidget()) << "the holder of the bar, as while the bar was hidden";
    QTest::mouseClick(table.windowHandle(), Qt::LeftButton, Qt::NoModifier, onBar);
    EXPECT_EQ(barPresses.count, 0);
    EXPECT_EQ(tablePresses.count, 1);
    EXPECT_EQ(bar->value(), 100);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&table);
    ASSERT_NE(accessible, nullptr);
    for (int i = 0; i < accessible->childCount(); ++i) {
        EXPECT_NE(accessible->child(i)->role(), QAccessible::ScrollBar);
    }

    // More rows: a new range repaints the bar, which stays faded.
    table.setRowCount(800);
    QCoreApplication::processEvents();
    bar->repaint();
    EXPECT_TRUE(faded(bar));
    EXPECT_EQ(shownAlpha(bar), 0);
    EXPECT_TRUE(runningTimers(bar).isEmpty());

    // The pointer away from the bar.
    QTest::mouseMove(table.windowHandle(), table.viewport()->geometry().center());
    bar->setValue(300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->testAttribute(Qt::WA_TransparentForMouseEvents); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAlpha(bar) > 40; }));
    EXPECT_EQ(table.childAt(onBar), bar);
    EXPECT_EQ(showings.count, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return faded(bar); }, 3000));
    EXPECT_EQ(showings.count, 0);

    // A pointer at rest where the faded bar lies was over the bar the moment it was
    // shown again, and it still is: there, and only there, it is shown anew.
    QCursor::setPos(table.mapToGlobal(onBar));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->parentWidget()->underMouse(); }));
    ASSERT_FALSE(bar->underMouse());
    bar->setValue(400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->underMouse(); }));
    EXPECT_FALSE(faded(bar));
    EXPECT_EQ(showings.count, 2);
}

// Under the pointer the bar widens to the edge and shows its groove, as Fusion's did,
// on dark and light, at either pixel ratio; the widening ends, and with it its frames.
TEST(ScrollBar, AHoveredBarWidensAsFusionsDid)
{
    FusionOverlay fusion;
    TarnStyle ours;
    for (const auto& [name, palette] : {std::pair{"dark", darkPalette()}, std::pair{"light", lightPalette()}}) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << name << ", ratio " << ratio);
            Area mine = shownArea(ours);
            Area other = shownArea(fusion);
            for (Area* area : {&mine, &other}) {
                area->area->setPalette(palette);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(area->area.get()));
                area->bar->setValue(500);
                hoverHandle(area->bar);
            }
            ScrollBarFade* fade = mine.bar->findChild<ScrollBarFade*>();
            ASSERT_NE(fade, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !fade->isTicking(); }));
            const QImage widened = rendered(mine.bar, ratio);
            EXPECT_TRUE(runningTimers(mine.bar).isEmpty());
            // Fusion's widens over its own animation; it ends where ours did.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const QImage theirs = rendered(other.bar, ratio);
                    return largestDifference(theirs, widened) <= 4 && pixelsApart(theirs, widened) <= 16;
                },
                3000));
            // Widened: the groove reaches in to where the thin bar leaves the content be.
            const QColor base = palette.color(QPalette::Base);
            const QColor inner = widened.pixelColor(static_cast<int>(3 * ratio), widened.height() / 2);
            EXPECT_GT(std::abs(inner.red() - base.red()) + std::abs(inner.green() - base.green()), 6);
        }
    }
}

}  // namespace
}  // namespace tarn
