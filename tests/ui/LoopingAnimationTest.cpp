#include "ui/UiTestSupport.h"
#include "ui/WindowFixture.h"
#include "ui/browser/StatusDotView.h"
#include "ui/theme/Animations.h"
#include "ui/theme/LoopingAnimation.h"
#include "ui/theme/OnScreenWatcher.h"
#include "ui/views/BusySpinner.h"
#include "ui/views/SkeletonListView.h"

#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarn {
namespace {

// A window holding one view in a panel of its own, so that the panel can be hidden
// while the window stays.
struct Holder {
    explicit Holder(QWidget* view)
    {
        auto* layout = new QVBoxLayout(&window);
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->addWidget(view);
        layout->addWidget(panel);
        window.resize(320, 200);
    }
    // Shown, and the active window, as the window a user works in.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
    QWidget* panel = new QWidget(&window);
};

TEST(LoopingAnimation, TheStatusDotBreathesWhileItsWindowIsShown)
{
    test::ScopedAnimations on(true);
    auto* dot = new StatusDotView();
    Holder holder(dot);
    ASSERT_TRUE(holder.showActive());
    ASSERT_TRUE(dot->isDrawingFrames());

    // Over a breath the dot goes from full strength to its faintest (breath 0 to 1,
    // opacity 1 to 0.45) and back; waiting ends as soon as both ends were neared.
    qreal least = dot->breath();
    qreal most = dot->breath();
    const bool breathed = QTest::qWaitFor([&] {
        least = std::min(least, dot->breath());
        most = std::max(most, dot->breath());
        return least < 0.25 && most > 0.75;
    }, 20000);
    EXPECT_TRUE(breathed) << "breath between " << least << " and " << most;
    test::saveGrab(&holder.window);
}

TEST(LoopingAnimation, EveryLoopingViewDrawsNoFrameWhileItCannotBeSeen)
{
    test::ScopedAnimations on(true);
    struct Case {
        std::string name;
        std::function<QWidget*()> make;
        std::function<bool(QWidget*)> drawing;
    };
    const std::vector<Case> cases{
        {"status dot", [] { return new StatusDotView(); },
         [](QWidget* view) { return static_cast<StatusDotView*>(view)->isDrawingFrames(); }},
        {"skeleton list", [] { return new SkeletonListView(6, 26, 10); },
         [](QWidget* view) { return static_cast<SkeletonListView*>(view)->isDrawingFrames(); }},
        {"spinner",
         [] {
             auto* spinner = new BusySpinner();
             spinner->start();
             return spinner;
         },
         [](QWidget* view) { return static_cast<BusySpinner*>(view)->isDrawingFrames(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* view = c.make();
        Holder holder(view);
        EXPECT_FALSE(c.drawing(view)) << "before its window is shown";

        ASSERT_TRUE(holder.showActive());
        EXPECT_TRUE(c.drawing(view)) << "shown";

        holder.panel->hide();
        EXPECT_FALSE(c.drawing(view)) << "in a hidden panel";
        holder.panel->show();
        EXPECT_TRUE(c.drawing(view)) << "its panel shown again";

        holder.window.showMinimized();
        test::settle();
        EXPECT_FALSE(c.drawing(view)) << "in a minimised window";
        holder.window.showNormal();
        ASSERT_TRUE(holder.showActive());
        EXPECT_TRUE(c.drawing(view)) << "its window restored";

        holder.window.hide();
        EXPECT_FALSE(c.drawing(view)) << "in a hidden window";
    }
}

TEST(LoopingAnimation, AStoppedSpinnerDrawsNothingWhenShown)
{
    BusySpinner spinner;
    spinner.start();
    EXPECT_TRUE(spinner.isSpinning());
    spinner.stop();
    spinner.show();
    EXPECT_FALSE(spinner.isSpinning());
    EXPECT_FALSE(spinner.isDrawingFrames());
}

TEST(LoopingAnimation, TheStatusDotRestsWhileItsWindowIsInTheBackground)
{
    test::ScopedAnimations on(true);
    auto* dot = new StatusDotView();
    Holder holder(dot);
    ASSERT_TRUE(holder.showActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->breath() > 0; }, 10000));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(dot->isDrawingFrames());
    EXPECT_TRUE(dot->isBreathing());
    EXPECT_EQ(dot->breath(), 0.0) << "held at full strength, not anywhere in the breath";

    holder.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&holder.window));
    EXPECT_TRUE(dot->isDrawingFrames());
}

TEST(LoopingAnimation, DrawsAFrameOnlyWhenTheValueReachesAnotherStep)
{
    // A breath of 400 ms in 5 steps each way: at most ten frames a loop, each a whole
    // step away from the one before; where the loop stands follows the clock.
    constexpr int steps = 5;
    constexpr qint64 period = 400;
    std::vector<qreal> values;
    QWidget window;
    LoopingAnimation loop(&window, std::chrono::milliseconds(period), steps,
                          LoopingAnimation::breath(QEasingCurve::InOutQuad),
                          [&](qreal value) { values.push_back(value); });
    loop.start();
    EXPECT_TRUE(values.empty()) << "a window not shown gets no frame";
    QElapsedTimer clock;
    clock.start();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(values.size(), 1U) << "drawing starts with a frame at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return values.size() >= 12; }, 20000));
    loop.stop();
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(static_cast<qint64>(values.size()), (elapsed / period + 1) * 2 * steps + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(values[i] * steps, std::round(values[i] * steps), 1e-9) << values[i];
        if (i > 0) {
            EXPECT_NE(values[i], values[i - 1]);
        }
    }
    EXPECT_FALSE(loop.isRunning());
    EXPECT_EQ(loop.progress(), 0.0);
}

// What takes frames ahead is offered those to come, in the loop's order and at their
// moments; the loop sleeps through the ones taken and wakes for the first it was not,
// drawing it on its moment; and when drawing stops, what was taken is taken back
// before the frame at rest is drawn.
TEST(LoopingAnimation, FramesTakenAheadAreSleptThroughAndTakenBackWhenDrawingStops)
{
    test::ScopedAnimations on(true);
    constexpr int steps = 4;
    constexpr qint64 period = 600;
    const std::function<qreal(qreal)> shape = LoopingAnimation::breath(QEasingCurve::Linear);
    const std::vector<LoopingAnimation::Frame> loopFrames = LoopingAnimation::frames(period, steps, shape);
    ASSERT_EQ(loopFrames.size(), static_cast<std::size_t>(2 * steps));

    struct Drawn {
        int step;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Drawn> drawn;
    std::vector<std::string> calls;
    std::vector<LoopingAnimation::Upcoming> offered;
    std::vector<LoopingAnimation::Upcoming> taken;
    bool taking = true;
    auto* view = new QWidget();
    Holder holder(view);
    LoopingAnimation loop(view, std::chrono::milliseconds(period), steps, shape,
                          [&](qreal value) {
                              drawn.push_back({static_cast<int>(std::lround(value * steps)),
                                               std::chrono::steady_clock::now()});
                              calls.emplace_back("frame");
                          },
                          LoopingAnimation::Watch::seenInActiveWindow);
    loop.showAheadWith(
        std::chrono::milliseconds(period),
        [&](const std::vector<LoopingAnimation::Upcoming>& upcoming) {
            if (!taking || upcoming.size() < 4) return 0;
            offered = upcoming;
            taken.assign(upcoming.begin(), upcoming.begin() + 3);
            taking = false;
            return 3;
        },
        [&] { calls.emplace_back("take back"); });
    loop.start();
    ASSERT_TRUE(holder.showActive());
    ASSERT_FALSE(drawn.empty());
    ASSERT_EQ(taken.size(), 3U) << "offered " << offered.size();

    // Offered: the frames after the first drawn, in the loop's order, a loop ahead.
    const auto first = std::find_if(loopFrames.begin(), loopFrames.end(),
                                    [&](const LoopingAnimation::Frame& f) { return f.step == drawn.front().step; });
    ASSERT_NE(first, loopFrames.end());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(i);
        const auto index = static_cast<std::size_t>(first - loopFrames.begin()) + 1 + i;
        const LoopingAnimation::Frame& expected = loopFrames[index % loopFrames.size()];
        EXPECT_EQ(taken[i].step, expected.step);
        if (i > 0) {
            EXPECT_GT(taken[i].due, taken[i - 1].due);
        }
    }
    // The next frame drawn is the first not taken, on its moment or after.
    const std::size_t before = drawn.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.size() > before; }, 10000));
    EXPECT_EQ(drawn[before].step, offered[3].step);
    EXPECT_GE(drawn[before].at + std::chrono::milliseconds(2), offered[3].due);

    // In the background, taken back first, then at rest.
    calls.clear();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(loop.isRunning());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "take back");
}

// Each frame of the dot's breath lies on the breath's ease-in-ease-out curve when it
// is shown: the curve's value at that moment is the step the frame shows, rising and
// falling (to within the millisecond frames are timed to); a frame shown half a step
// early, as rounding to the nearest step would, is off the curve. One loop shows each
// step once each way, each frame a step from the last. The dot's steps are levels of
// the breath that are not evenly spaced: its course places them evenly.
TEST(LoopingAnimation, EveryFrameOfTheBreathLiesOnItsCurveWhenShown)
{
    constexpr qint64 period = StatusDotView::breathMilliseconds * 2;
    constexpr int steps = StatusDotView::breathSteps;
    const std::function<qreal(qreal)> shape = &StatusDotView::breathCourse;
    const auto value = [&](qint64 at) { return shape(static_cast<qreal>(at) / period) * steps; };
    const std::function<qreal(qreal)> eased = LoopingAnimation::breath(Animations::easeInEaseOut());
    qreal steepest = 0;
    for (qint64 at = 0; at + 1 < period; ++at) {
        steepest = std::max(steepest, std::abs(value(at + 1) - value(at)));
    }
    ASSERT_LT(steepest, 0.1);

    const std::vector<LoopingAnimation::Frame> frames = LoopingAnimation::frames(period, steps, shape);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(2 * steps));
    EXPECT_EQ(frames.front(), (LoopingAnimation::Frame{0, 0}));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(value(frames[i].at), frames[i].step, steepest + 1e-9);
        // The breath the frame shows is the curve's at that moment.
        const qreal shown = StatusDotView::breathLevels[static_cast<std::size_t>(frames[i].step)];
        EXPECT_NEAR(eased(static_cast<qreal>(frames[i].at) / period), shown, 0.02);
        if (i > 0) {
            EXPECT_EQ(std::abs(frames[i].step - frames[i - 1].step), 1);
            EXPECT_GT(frames[i].at, frames[i - 1].at);
        }
    }
    EXPECT_EQ(frames[steps].step, steps) << "the top of the breath, at its middle";
    EXPECT_EQ(frames[steps].at, period / 2);
    // The curve is ease-in-ease-out's cubic Bézier, a little steeper than a quadratic
    // curve (0.32 there).
    EXPECT_NEAR(Animations::easeInEaseOut().valueForProgress(0.4), 0.3319, 0.002);
}

TEST(LoopingAnimation, TheWatcherFollowsAWidgetIntoAnotherWindow)
{
    // Declared first: the windows closing at the end still report.
    std::vector<bool> changes;
    QWidget first;
    QWidget second;
    auto* child = new QWidget(&first);
    auto* watcher = new OnScreenWatcher(child);
    QObject::connect(watcher, &OnScreenWatcher::onScreenChanged, [&](bool onScreen) { changes.push_back(onScreen); });
    first.show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_TRUE(watcher->isOnScreen());
    first.hide();
    EXPECT_FALSE(watcher->isOnScreen());
    child->setParent(&second);
    child->show();
    EXPECT_TRUE(watcher->isOnScreen());
    second.showMinimized();
    test::settle();
    EXPECT_FALSE(watcher->isOnScreen());
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace tarn
