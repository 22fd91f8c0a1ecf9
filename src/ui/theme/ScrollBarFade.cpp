#include "ui/theme/ScrollBarFade.h"

#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>

namespace tarn {

ScrollBarFade* ScrollBarFade::of(QObject* scrollBar)
{
    if (auto* fade = scrollBar->findChild<ScrollBarFade*>(QString(), Qt::FindDirectChildrenOnly)) {
        return fade;
    }
    return new ScrollBarFade(scrollBar);
}

ScrollBarFade::ScrollBarFade(QObject* scrollBar)
    : QObject(scrollBar)
{
    // Children, so that what runs of the fade can be seen on the bar.
    m_hold.setParent(this);
    m_frames.setParent(this);
    m_hold.setSingleShot(true);
    m_hold.setInterval(holdMs);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        m_frames.start();
        repaint();
    });
    m_frames.setInterval(frameMs);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &ScrollBarFade::nextFrame);
}

ScrollBarFade::Frame ScrollBarFade::frame(const QStyleOptionSlider& bar)
{
    // Neither hovered, pressed nor flashed: the bar may fade.
    const bool transient = bar.activeSubControls == QStyle::SC_None && !bar.state.testFlag(QStyle::State_On);
    const uint lastControls = m_controls;
    Frame frame;
    // Unchanged, not fading, the bar is drawn faded out.
    frame.opacity = 0;
    if (!transient || changedSince(bar)) {
        remember(bar);
        frame.opacity = 1;
        if (transient) {
            // Shown anew, or again while it fades: the wait starts over. Left while
            // it widens, it fades from its full width (Fusion leaves it shown).
            startFade();
        } else if (m_mode == Mode::fading) {
            stop();
        }
    }
    if (m_mode == Mode::fading) {
        // Once hovered or pressed, it keeps that look while it fades.
        if (lastControls != 0) {
            m_active = true;
        }
        frame.wasActive = m_active;
        const qreal faded = qreal(m_clock.elapsed() - holdMs) / fadeMs;
        frame.opacity = 1 - std::clamp(faded, qreal(0), qreal(1));
    }
    if (bar.activeSubControls != QStyle::SC_None || frame.wasActive) {
        if (m_mode == Mode::still && lastControls == 0) {
            startExpand();
        }
        frame.expansion =
            m_mode == Mode::expanding ? std::clamp(qreal(m_clock.elapsed()) / expandMs, qreal(0), qreal(1)) : 1;
    }
    return frame;
}

bool ScrollBarFade::isTicking() const
{
    return m_hold.isActive() || m_frames.isActive();
}

bool ScrollBarFade::changedSince(const QStyleOptionSlider& bar) const
{
    return m_position != bar.sliderPosition || m_minimum != bar.minimum || m_maximum != bar.maximum ||
           m_rect != bar.rect || m_state != bar.state || m_controls != uint(bar.activeSubControls);
}

void ScrollBarFade::remember(const QStyleOptionSlider& bar)
{
    m_position = bar.sliderPosition;
    m_minimum = bar.minimum;
    m_maximum = bar.maximum;
    m_rect = bar.rect;
    m_state = bar.state;
    m_controls = uint(bar.activeSubControls);
}

void ScrollBarFade::startFade()
{
    if (m_mode != Mode::fading) {
        m_active = false;
    }
    m_mode = Mode::fading;
    m_clock.start();
    m_frames.stop();
    m_hold.start();
}

void ScrollBarFade::startExpand()
{
    m_mode = Mode::expanding;
    m_clock.start();
    m_hold.stop();
    m_frames.start();
}

void ScrollBarFade::stop()
{
    m_mode = Mode::still;
    m_hold.stop();
    m_frames.stop();
}

void ScrollBarFade::nextFrame()
{
    auto* bar = qobject_cast<QWidget*>(parent());
    // A bar that cannot be seen takes no frames; its next paint starts it over.
    if (bar == nullptr || !bar->isVisible()) {
        stop();
        return;
    }
    const qint64 elapsed = m_clock.elapsed();
    if (m_mode == Mode::fading && elapsed >= holdMs + fadeMs) {
        stop();
        bar->setVisible(false);
        return;
    }
    if (m_mode == Mode::expanding && elapsed >= expandMs) {
        stop();
    }
    bar->update();
}

void ScrollBarFade::repaint()
{
    if (auto* bar = qobject_cast<QWidget*>(parent())) {
        bar->update();
    }
}

}  // namespace tarn
