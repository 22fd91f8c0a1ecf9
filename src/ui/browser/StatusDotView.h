#pragma once

#include "ui/theme/LoopingAnimation.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarn {

class ServerFrameStrip;

// The browser's status dot: a 7-pixel dot with a soft glow of its own colour that
// slowly breathes (opacity 1 to 0.45, glow 2.5 to 5 pixels, 1.4 s each way) in every
// state: the brand green when ready, yellow while work runs, red when a transfer has
// failed. A click anywhere on it runs onClick. It is the anchor of the window's
// bubbles (DotBubbleView::show(text, dot, fallback)).
//
// The breath is drawn in a few steps each way (breathLevels), each at the moment the
// ease-in-ease-out curve reaches it, and only while the dot can be seen in the active
// window, so a window left open all day costs next to nothing. The steps are even in
// what the eye sees change, not in the breath: the glow widening near full strength
// and the fading near the faintest change the pixels more per unit of breath than
// the middle does, so even steps of breath made some frames change the dot half as
// much as others. Steps that each change it about as much as the largest of those
// did (26 of 255 in the pixel that changes most, over the themes' backgrounds and in
// every status colour) look as smooth with five frames each way as seven even ones did,
// and each frame saved is a wake-up of the program and a write to the screen saved.
//
// The dot is translucent, but a frame paints the dot alone: it is drawn opaquely over
// a copy of what lies behind it, taken once from the widgets it sits on and taken
// again only when one of them repaints or moves under it. Otherwise every frame would
// repaint the panes behind the dot as well, which costs many times the dot itself.
// The few frames of a breath are kept once drawn over that copy, so a frame after the
// first loop is one copy of 14 x 14 pixels, straight into the window's pixels and on to
// the screen: the widgets' repaint (dirty regions, a paint event, a painter) cost
// several times that copy, some 3.6 times a second for as long as the window is open. An
// X server keeps the frames too (ServerFrameStrip), and shows one on a request of a
// few bytes. A frame not drawn yet, or a dot something else lies over, is painted as
// usual. A frame is shown as soon as it is due, since one left to the event loop wakes
// the program once more.
//
// Once nothing has changed at the dot for a whole breath, a server that can show
// frames at moments to come (ServerFrameStrip::showAhead) is given the next two
// breaths' frames at once, and the program sleeps through them: a wake-up every few
// seconds in place of several a second, with the same frames at the same moments
// (within a frame of the display). Anything painted at or around the dot, a new
// status or colour, the window in the background, takes them back, and the frames go
// on one at a time until the dot has been left alone for a breath again.
class StatusDotView : public QWidget {
    Q_OBJECT

public:
    enum class Status { ready, busy, error };

    static constexpr int side = 14;
    static constexpr qreal diameter = 7;
    static constexpr int breathMilliseconds = 1400;
    // Frames each way.
    static constexpr int breathSteps = 5;
    // Where the breath stands at each step, from full strength (0) to the faintest (1).
    static constexpr std::array<qreal, breathSteps + 1> breathLevels = {0, 0.1426, 0.3484, 0.5966, 0.8168, 1};
    // The step a breath is drawn at; none between two.
    static std::optional<std::size_t> stepOf(qreal breath);
    // The breath's course over a loop (progress 0 to 1) as LoopingAnimation follows
    // it: 0 at full strength to 1 at the faintest, with the steps even in it.
    static qreal breathCourse(qreal progress);

    explicit StatusDotView(QWidget* parent = nullptr);
    ~StatusDotView() override;

    std::function<void()> onClick;

    using QWidget::update;
    // Nothing happens when the status is already shown.
    void update(Status status);
    std::optional<Status> status() const { return m_status; }
    // The colour of a status, and of the one shown (the brand's before any update).
    static QColor color(Status status);
    // A status in words, as a screen reader hears the dot (its detail is the
    // accessible description its owner sets).
    static QString statusName(Status status);
    QColor color() const { return color(m_status.value_or(Status::ready)); }

    // Where the breath stands: 0 at full opacity and the smallest glow, 1 at the
    // faintest and widest; one of breathLevels while breathing.
    qreal breath() const { return m_breath; }
    // Breathing is on (it is off only when animations are).
    bool isBreathing() const;
    // Frames are being drawn: breathing, and the dot can be seen in the active window.
    bool isDrawingFrames() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Draws a dot of `color` at `breath` in the middle of `box`, over what the painter
    // holds.
    static void paintDot(QPainter& painter, const QRectF& box, const QColor& color, qreal breath);

    // How often what lies behind the dot was copied (for tests).
    int backdropCopies() const { return m_backdropCopies; }
    // How often a frame was drawn anew rather than taken from those kept (for tests).
    int framesRendered() const { return m_framesRendered; }
    // How many frames of the breath were shown, painted or copied (for tests).
    int framesShown() const { return m_framesShown; }
    // How many of those the display server copied from the frames it keeps (for tests).
    int framesFromServer() const { return m_framesFromServer; }
    // How many frames the server was given to show at their moments (for tests).
    int framesShownAhead() const { return m_framesShownAhead; }
    // Whether frames given to the server ahead of time are still to be shown.
    bool isShowingAhead() const;
    // Whether a server is given frames ahead at all (on by default; tests of the
    // frames shown one at a time turn it off).
    static void setShowingAhead(bool on);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Follows the widgets the dot sits on, up to its window.
    void watchAncestors();
    void forgetBackdrop();
    void copyBackdrop();
    // Shows the breath's frame now: copied to the screen when it can be, else painted.
    void showFrame();
    bool copyFrameToScreen();
    // The server's strip of frames for the window, as `frame` is drawn; null where
    // the server cannot show them.
    ServerFrameStrip* serverFrames(QWidget* top, const QImage& frame);
    // Forgets the frames drawn, here and on the server.
    void clearFrames();
    // Whether a widget stacked above the dot overlaps it, which a copy would cover.
    bool coveredFromAbove() const;
    // Whether a paint of `region` of `widget` (one of the dot's window) reaches the dot
    // or the pixels next to it, which show through its glow.
    bool paintReaches(const QWidget* widget, const QRegion& region) const;
    // Gives the server as many of `upcoming` as it can show ahead: how many.
    int showAhead(const std::vector<LoopingAnimation::Upcoming>& upcoming);
    // The frames shown ahead are taken back, and the dot is quiet from now on.
    void takeBackFramesAhead();
    // What they show went stale: taken back, and the breath drawn where it stands.
    void framesAheadWentStale();

    std::optional<Status> m_status;
    qreal m_breath = 0;
    LoopingAnimation* m_breathing = nullptr;
    // From the dot's parent up to its window.
    std::vector<QPointer<QWidget>> m_ancestors;
    // Widgets stacked below the dot that overlap it, as found at the last copy.
    std::vector<QPointer<QWidget>> m_beneath;
    // What lies behind the dot; null when it must be copied again.
    QImage m_backdrop;
    // Each step of the breath drawn over the backdrop, in the shown colour; null until
    // drawn.
    std::array<QImage, breathSteps + 1> m_frames;
    // The window, size and layout of frames a strip is for.
    struct StripFor {
        quintptr window = 0;
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        bool operator==(const StripFor&) const = default;
    };
    std::unique_ptr<ServerFrameStrip> m_strip;
    // What a strip was last asked for, made or not.
    StripFor m_stripAsked;

    // The last frame shown went through the strip: at this place, this step.
    bool m_shownByStrip = false;
    QPoint m_stripAt;
    int m_stripStep = 0;
    // Since when nothing has changed at the dot.
    std::chrono::steady_clock::time_point m_quietSince;
    // Watches the window's paints while frames are shown ahead.
    std::unique_ptr<QObject> m_paintWatch;

    bool m_copying = false;
    int m_framesShownAhead = 0;
    int m_backdropCopies = 0;
    int m_framesRendered = 0;
    int m_framesShown = 0;
    int m_framesFromServer = 0;
};

}  // namespace tarn
