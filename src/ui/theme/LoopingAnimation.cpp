#include "ui/theme/LoopingAnimation.h"

#include "ui/theme/OnScreenWatcher.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tarn {

LoopingAnimation::LoopingAnimation(QWidget* widget, std::chrono::milliseconds period, int steps,
                                   std::function<qreal(qreal)> shape, std::function<void(qreal)> frame, Watch watch)
    : QObject(widget)
    , m_period(std::max<qint64>(period.count(), 1))
    , m_steps(std::max(steps, 1))
    , m_shape(std::move(shape))
    , m_frame(std::move(frame))
    , m_watcher(new OnScreenWatcher(widget, watch == Watch::seenInActiveWindow))
{
    m_frames = frames(m_period, m_steps, m_shape);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LoopingAnimation::drawFrame);
    connect(m_watcher, &OnScreenWatcher::onScreenChanged, this, &LoopingAnimation::reconsider);
}

std::function<qreal(qreal)> LoopingAnimation::breath(QEasingCurve::Type curve)
{
    return breath(QEasingCurve(curve));
}

std::function<qreal(qreal)> LoopingAnimation::breath(const QEasingCurve& curve)
{
    return [easing = curve](qreal progress) {
        return easing.valueForProgress(progress < 0.5 ? progress * 2 : 2 - progress * 2);
    };
}

std::vector<LoopingAnimation::Frame> LoopingAnimation::frames(qint64 period, int steps,
                                                             const std::function<qreal(qreal)>& shape)
{
    // A value a rounding error short of a step counts as the step.
    constexpr qreal slack = 1e-9;
    const auto value = [&](qint64 at) {
        return std::clamp(shape(static_cast<qreal>(at % period) / static_cast<qreal>(period)), 0.0, 1.0) * steps;
    };
    std::vector<Frame> result;
    qreal before = value(0);
    int shown = static_cast<int>(std::lround(before));
    result.push_back({0, shown});
    for (qint64 at = 1; at < period; ++at) {
        const qreal now = value(at);
        int step = shown;
        if (now > before) {
            step = std::max(shown, static_cast<int>(std::floor(now + slack)));
        } else if (now < before) {
            step = std::min(shown, static_cast<int>(std::ceil(now - slack)));
        }
        if (step != shown) {
            result.push_back({at, step});
            shown = step;
        }
        before = now;
    }
    // The loop begins again where it began: a last frame that only leads back to the
    // first one's step is the first one.
    if (result.size() > 1 && result.back().step == result.front().step) {
        result.pop_back();
    }
    return result;
}

int LoopingAnimation::stepAt(qint64 milliseconds) const
{
    const auto next = std::upper_bound(m_frames.begin(), m_frames.end(), milliseconds,
                                       [](qint64 at, const Frame& frame) { return at < frame.at; });
    return std::prev(next)->step;
}

void LoopingAnimation::start()
{
    m_clock.start();
    m_drawnStep = -1;
    reconsider();
}

void LoopingAnimation::showAheadWith(std::chrono::milliseconds horizon,
                                     std::function<int(const std::vector<Upcoming>&)> take,
                                     std::function<void()> takeBack)
{
    m_horizon = horizon;
    m_take = std::move(take);
    m_takeBack = std::move(takeBack);
}

void LoopingAnimation::shownAheadTakenBack()
{
    if (!m_drawing) return;
    // Not at once: it may be asked for in the middle of a paint.
    m_drawnStep = -1;
    m_timer.start(0);
}

void LoopingAnimation::stop()
{
    if (m_drawing && m_takeBack) m_takeBack();
    m_clock.invalidate();
    m_timer.stop();
    m_drawing = false;
}

qreal LoopingAnimation::progress() const
{
    if (!m_clock.isValid()) {
        return 0;
    }
    return static_cast<qreal>(m_clock.elapsed() % m_period) / static_cast<qreal>(m_period);
}

void LoopingAnimation::reconsider()
{
    const bool draw = isStarted() && m_watcher->isOnScreen();
    if (draw == m_drawing) {
        return;
    }
    m_drawing = draw;
    if (draw) {
        // What was missed meanwhile is not drawn; where the loop stands now is.
        m_drawnStep = -1;
        drawFrame();
        return;
    }
    m_timer.stop();
    if (m_takeBack) m_takeBack();
    // Still in view (a window in the background): at rest rather than held anywhere
    // in the loop.
    if (isStarted() && OnScreenWatcher::isOnScreen(qobject_cast<QWidget*>(parent()))) {
        m_drawnStep = stepAt(0);
        m_frame(static_cast<qreal>(m_drawnStep) / m_steps);
    }
}

void LoopingAnimation::drawFrame()
{
    const qint64 at = m_clock.elapsed() % m_period;
    const int step = stepAt(at);
    if (step != m_drawnStep) {
        m_drawnStep = step;
        m_frame(static_cast<qreal>(step) / m_steps);
    }
    if (m_frames.size() < 2) {
        return;
    }
    const auto next = std::upper_bound(m_frames.begin(), m_frames.end(), at,
                                       [](qint64 moment, const Frame& frame) { return moment < frame.at; });
    qint64 due = next != m_frames.end() ? next->at : m_period;
    if (m_take) {
        // The frames to come, from the next one on, to the horizon: each where it
        // falls on the steady clock, as the loop's clock puts it from now.
        const auto now = std::chrono::steady_clock::now();
        // `moments` holds one more: the first beyond the horizon.
        std::vector<Upcoming> upcoming;
        std::vector<qint64> moments;
        auto frame = next;
        for (qint64 loop = 0;; ++frame) {
            if (frame == m_frames.end()) {
                frame = m_frames.begin();
                loop += m_period;
            }
            const qint64 moment = loop + frame->at;
            moments.push_back(moment);
            if (moment - at > m_horizon.count()) break;
            upcoming.push_back({now + std::chrono::milliseconds(moment - at), frame->step});
        }
        const int taken = upcoming.empty() ? 0 : std::clamp(m_take(upcoming), 0, static_cast<int>(upcoming.size()));
        if (taken > 0) {
            // The loop wakes for the first frame not taken, with the last one taken as
            // the one on the screen.
            m_drawnStep = upcoming[static_cast<std::size_t>(taken) - 1].step;
            due = moments[static_cast<std::size_t>(taken)];
        }
    }
    m_timer.start(static_cast<int>(std::max<qint64>(due - at, 1)));
}

}  // namespace tarn
