#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tarn {

// How a display's frame count follows the steady clock, from the moments the display
// server tells of (a frame count and when it began, in microseconds of the steady
// clock). Frames to come are placed by the rate seen between two moments told at
// least half a second apart, from the last one told; a count that does not follow
// (the window on another screen, a display asleep) starts it over.
class FrameClock {
public:
    void note(std::int64_t microseconds, std::uint64_t frame);
    // The frame that begins nearest `microseconds`; none until a rate is known.
    std::optional<std::uint64_t> frameAt(std::int64_t microseconds) const;
    bool knowsRate() const { return m_rate > 0; }

private:
    struct Moment {
        std::int64_t microseconds = 0;
        std::uint64_t frame = 0;
    };
    std::optional<Moment> m_first;
    Moment m_last;
    // Frames a microsecond.
    double m_rate = 0;
};

// The frames of a small animation kept in the X server's memory, in a strip, each
// shown in a window by a copy the server makes. Showing a frame through the window's
// backing store sends its pixels again and has Qt clip, put and copy them (five
// requests, some 900 bytes for a 14-pixel dot, and Qt's bookkeeping of regions and
// scales around them); from the strip it is one request of 28 bytes, and a tenth less
// of the processor time an idle window spends on a frame (most of the rest is the
// kernel's: waking the program, and waking the server for the request).
//
// Where the server has the Present extension, frames are also shown ahead of time:
// given with the moment each is due, the server shows each at the display's frame
// nearest it, without waking the program (showAhead). They are shown in a small
// window of the strip's own, laid over the place they are shown at, so that taking
// them back is taking that window away (takeBack): the window's own pixels show
// again, and no frame still to come can be shown anywhere. Pointer events pass
// through it to the window beneath, which it asks for none of.
//
// Only where the server lays the window's pixels out as the backing store's image
// does (its visual and byte order), so that a frame put here is the very pixels a
// repaint would show; everywhere else (another platform, an unusual visual) there is
// no strip, and frames go through the backing store.
class ServerFrameStrip {
public:
    // A strip of `count` frames of `size` device pixels, for the native window of
    // `window` (a top-level widget that has one), laid out as `format`; null when the
    // window's pixels on the server are laid out otherwise, or there is no X server.
    // Asks the server about the window, a round trip: make one and keep it.
    static std::unique_ptr<ServerFrameStrip> create(QWidget* window, QSize size, int count, QImage::Format format);
    ~ServerFrameStrip();
    ServerFrameStrip(const ServerFrameStrip&) = delete;
    ServerFrameStrip& operator=(const ServerFrameStrip&) = delete;

    // The native window it shows frames in, and the frames' size and pixel layout.
    quintptr window() const { return m_window; }
    QSize frameSize() const { return m_size; }
    QImage::Format format() const { return m_format; }

    // Whether frame `index` was put since the strip was made or last forgotten.
    bool holds(int index) const;
    // Puts `image` (of the strip's size and format) as frame `index`.
    void put(int index, const QImage& image);
    // Frames put before are no longer to be shown.
    void forget() { m_held = 0; }
    // Shows frame `index` with its top-left corner at `at` (device pixels of the
    // window), and hands the request to the server at once.
    void show(int index, QPoint at);

    // A frame to be shown at a moment to come.
    struct Ahead {
        int index = 0;
        std::chrono::steady_clock::time_point due;
    };
    // Has the server show `frames` at `at` at their moments, frame `current` (shown
    // there now) until the first: how many of the first of them it will. None while
    // the server's frame clock is not known yet, which this asks for (an event comes
    // back), nor of a frame not put.
    int showAhead(QPoint at, int current, const std::vector<Ahead>& frames);
    // Whether frames were shown ahead and not taken back.
    bool isShowingAhead() const { return m_ahead != 0; }
    // No frame shown ahead is shown any more: the window's own pixels show at their
    // place (the server asks the window for them).
    void takeBack();

private:
    class ClockListener;

    ServerFrameStrip() = default;
    void askTheTime();
    void told(std::int64_t microseconds, std::uint64_t frame);

    void* m_connection = nullptr;
    quintptr m_window = 0;
    std::uint32_t m_pixmap = 0;
    std::uint32_t m_gc = 0;
    std::uint8_t m_depth = 0;
    QSize m_size;
    QImage::Format m_format = QImage::Format_Invalid;
    int m_count = 0;
    std::uint64_t m_held = 0;

    // Present's, when the server has it.
    std::unique_ptr<ClockListener> m_listener;
    std::uint32_t m_presentEvents = 0;
    std::uint32_t m_serial = 0;
    bool m_asking = false;
    bool m_otherClock = false;
    std::chrono::steady_clock::time_point m_asked;
    FrameClock m_clock;
    // The window frames are shown ahead in, and where.
    std::uint32_t m_ahead = 0;
    QPoint m_aheadAt;
};

}  // namespace tarn
