#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QStyle>
#include <QTimer>

class QStyleOptionSlider;

namespace tarn {

// Where a scroll bar that lies over the content stands in its showing and hiding: it
// shows at once when it moves or changes, stays a moment, then fades out, and widens
// while the pointer is on it. Fusion keeps this in an animation of its own that a
// proxy style cannot reach, and ticks it 60 times a second through the wait before
// the fade; here the wait is one single-shot timer and frames are asked for only
// while the bar fades or widens, so that a window at rest costs no processor.
//
// When the bar shows again, stays, fades and widens follows Fusion's rules and times,
// so that the bar behaves as it always has: what the bar's paint compares with what it
// last drew (position, range, rectangle, state, what is under the pointer), State_On
// as the bar's owner sets it while the bar is flashed or its sibling is active, 450 ms
// shown, 200 ms to fade, 200 ms to widen, frames at 30 a second.
//
// Faded out, Fusion hides the bar and its owner shows it again. Here it stays shown,
// draws nothing and lets the pointer through to what lies under it, until its owner
// would have shown it: a widget shown in a window under the pointer costs the
// window a round trip to the display server (Qt asks where the pointer is), which
// a bar flashed on every scroll step of a folder paging in would pay at each step.
class ScrollBarFade : public QObject {
    Q_OBJECT

public:
    // The fade of the bar a style object is, made on its first paint.
    static ScrollBarFade* of(QObject* scrollBar);

    // How the bar is to be drawn now.
    struct Frame {
        qreal opacity = 1;
        // From 0, the thin bar at rest, to 1, widened under the pointer.
        qreal expansion = 0;
        // Hovered or pressed since it last showed: it keeps its groove and its width
        // while it fades.
        bool wasActive = false;
    };

    // Called from the bar's paint: takes in what is drawn and says how.
    Frame frame(const QStyleOptionSlider& bar);

    // Whether any timer of the fade runs (a frame or the wait before the fade).
    bool isTicking() const;
    // Faded out: drawn as nothing and passed through by the pointer.
    bool isFaded() const { return m_faded; }

    ~ScrollBarFade() override;

    static constexpr int holdMs = 450;
    static constexpr int fadeMs = 200;
    static constexpr int expandMs = 200;
    static constexpr int frameMs = 1000 / 30;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScrollBarFade(QObject* scrollBar);

    enum class Mode { still, fading, expanding };

    bool changedSince(const QStyleOptionSlider& bar) const;
    void remember(const QStyleOptionSlider& bar);
    void startFade();
    void startExpand();
    void stop();
    void nextFrame();
    void repaint();
    void fadeOut();
    void wake();

    Mode m_mode = Mode::still;
    bool m_active = false;
    bool m_faded = false;
    QElapsedTimer m_clock;
    QTimer m_hold;
    QTimer m_frames;

    // What the bar last drew (all nothing before its first paint, as Fusion's).
    int m_position = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    QRect m_rect;
    QStyle::State m_state;
    uint m_controls = 0;
};

}  // namespace tarn
