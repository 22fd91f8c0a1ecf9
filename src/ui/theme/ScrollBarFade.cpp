#include "ui/theme/ScrollBarFade.h"

#include <QEvent>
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
    scrollBar->installEventFilter(this);
}

ScrollBarFade::~ScrollBarFade()
{
    // Another style takes the bar over: it is to be reached again.
    if (auto* bar = qobject_cast<QWidget*>(parent()); bar != nullptr && m_faded) {
        bar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
}

ScrollBarFade::Frame ScrollBarFade::frame(const QStyleOptionSlider& bar)
{
    if (m_faded) {
        // It comes back only where a hidden bar was shown again: its owner flashes it or
        // holds it while its sibling is hovered (State_On; a flash that ended before
        // this paint was seen by eventFilter). A paint for a new range or size leaves
        // it faded, and compares nothing: a hidden bar was not painted.
        if (!bar.state.testFlag(QStyle::State_On)) {
            Frame nothing;
            nothing.opacity = 0;
            return nothing;
        }
        wake();
    }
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
        fadeOut();
        return;
    }
    if (m_mode == Mode::expanding && elapsed >= expandMs) {
        stop();
    }
    bar->update();
}

void ScrollBarFade::fadeOut()
{
    auto* bar = qobject_cast<QWidget*>(parent());
    if (bar == nullptr) {
        return;
    }
    m_faded = true;
    bar->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    bar->update();
}

void ScrollBarFade::wake()
{
    m_faded = false;
    auto* bar = qobject_cast<QWidget*>(parent());
    if (bar == nullptr) {
        return;
    }
    bar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Under a pointer at rest, a bar shown again was entered at once, and widened and
    // took the sibling's hold with it; shown again now it is, at the round trip that
    // costs, only while the pointer is over where it lies.
    const QWidget* holder = bar->parentWidget();
    if (holder != nullptr && holder->underMouse()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (auto* shown = qobject_cast<QWidget*>(parent()); shown != nullptr && !m_faded) {
                    shown->setVisible(false);
                    shown->setVisible(true);
                }
            },
            Qt::QueuedConnection);
    }
}

bool ScrollBarFade::eventFilter(QObject* watched, QEvent* event)
{
    // Besides a pressed arrow's repeat, which a faded bar cannot have, the bar's only
    // timer is its owner's flash, which showed a hidden bar.
    if (m_faded && watched == parent() && event->type() == QEvent::Timer) {
        wake();
        repaint();
    }
    return false;
}

void ScrollBarFade::repaint()
{
    if (auto* bar = qobject_cast<QWidget*>(parent())) {
        bar->update();
    }
}

}  // namespace tarn
