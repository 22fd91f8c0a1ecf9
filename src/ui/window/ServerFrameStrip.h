#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <memory>

class QWidget;

namespace tarn {

// The frames of a small animation kept in the X server's memory, in a strip, each
// shown in a window by a copy the server makes. Showing a frame through the window's
// backing store sends its pixels again and has Qt clip, put and copy them (five
// requests, some 900 bytes for a 14-pixel dot, and Qt's bookkeeping of regions and
// scales around them); from the strip it is one request of 28 bytes, and a tenth less
// of the processor time an idle window spends on a frame (most of the rest is the
// kernel's: waking the program, and waking the server for the request).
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

private:
    ServerFrameStrip() = default;

    void* m_connection = nullptr;
    quintptr m_window = 0;
    std::uint32_t m_pixmap = 0;
    std::uint32_t m_gc = 0;
    std::uint8_t m_depth = 0;
    QSize m_size;
    QImage::Format m_format = QImage::Format_Invalid;
    int m_count = 0;
    std::uint64_t m_held = 0;
};

}  // namespace tarn
