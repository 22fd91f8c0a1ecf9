#include "ui/window/ServerFrameStrip.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>

#if defined(TARN_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define TARN_X11_CONNECTION 1
#ifdef TARN_HAVE_XCB_PRESENT
#include <xcb/present.h>
#endif
#endif

#include <cmath>
#include <cstdlib>

namespace tarn {

namespace {

constexpr int kMostFrames = 64;
// Two moments this far apart give the display's rate.
constexpr std::int64_t kRateBaseMicroseconds = 500'000;
// The frame clock is asked again when its last answer is older than this: soon while
// its rate is not known, seldom after (each answer wakes the program).
constexpr auto kAskAgainLearning = std::chrono::seconds(1);
constexpr auto kAskAgainKnown = std::chrono::seconds(30);
constexpr auto kAnswerAwaited = std::chrono::seconds(10);
// A told moment further than this from the steady clock's now is on another clock (a
// display server elsewhere): frames are not shown ahead there.
constexpr std::int64_t kMostClockSkewMicroseconds = 1'000'000;

std::int64_t steadyMicroseconds(std::chrono::steady_clock::time_point moment)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count();
}

#ifdef TARN_X11_CONNECTION
xcb_connection_t* applicationConnection()
{
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Whether the server keeps pixels of `depth` in `visual` laid out as a QImage of
// `format` holds them in this program's memory: 32 bits a pixel, blue in the lowest
// byte, each line padded to 32 bits.
bool laidOutAs(const xcb_setup_t* setup, xcb_visualid_t visual, std::uint8_t depth, QImage::Format format)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    // A depth of 24 leaves the highest byte out, so its pixels are an opaque image's
    // with or without alpha (Qt paints a window of that depth in the latter).
    if (!((depth == 24 && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)) ||
          (depth == 32 && format == QImage::Format_ARGB32_Premultiplied))) {
        return false;
    }
    bool pixmapFormat = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            pixmapFormat = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
        }
    }
    if (!pixmapFormat) return false;
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
             xcb_depth_next(&depths)) {
            if (depths.data->depth != depth) continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t* type = visuals.data;
                if (type->visual_id != visual) continue;
                return type->_class == XCB_VISUAL_CLASS_TRUE_COLOR && type->red_mask == 0xff0000 &&
                       type->green_mask == 0xff00 && type->blue_mask == 0xff;
            }
        }
    }
    return false;
}
#endif

}  // namespace

void FrameClock::note(std::int64_t microseconds, std::uint64_t frame)
{
    const Moment moment{microseconds, frame};
    bool follows = m_first.has_value() && microseconds > m_last.microseconds && frame > m_last.frame;
    if (follows && m_rate > 0) {
        const double expected = static_cast<double>(m_last.frame) +
                                static_cast<double>(microseconds - m_last.microseconds) * m_rate;
        follows = std::abs(expected - static_cast<double>(frame)) <= 2;
    }
    if (!follows) {
        m_first = moment;
        m_last = moment;
        m_rate = 0;
        return;
    }
    m_last = moment;
    const std::int64_t span = m_last.microseconds - m_first->microseconds;
    if (span < kRateBaseMicroseconds) return;
    const double rate = static_cast<double>(m_last.frame - m_first->frame) / static_cast<double>(span);
    // Between 10 and 500 frames a second, or the counts are not a display's.
    if (rate < 10e-6 || rate > 500e-6) {
        m_first = moment;
        m_rate = 0;
        return;
    }
    m_rate = rate;
}

std::optional<std::uint64_t> FrameClock::frameAt(std::int64_t microseconds) const
{
    if (m_rate <= 0) return std::nullopt;
    const double frames = std::round(static_cast<double>(microseconds - m_last.microseconds) * m_rate);
    if (frames < -static_cast<double>(m_last.frame)) return 0;
    return static_cast<std::uint64_t>(static_cast<double>(m_last.frame) + frames);
}

#if defined(TARN_X11_CONNECTION) && defined(TARN_HAVE_XCB_PRESENT)
// Takes the server's answers to the strip's questions of the time from the events
// Qt reads, before Qt sees them.
class ServerFrameStrip::ClockListener : public QAbstractNativeEventFilter {
public:
    ClockListener(ServerFrameStrip* strip, std::uint8_t presentOpcode)
        : m_strip(strip)
        , m_opcode(presentOpcode)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ClockListener() override
    {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    ClockListener(const ClockListener&) = delete;
    ClockListener& operator=(const ClockListener&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
        const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
        if (generic->extension != m_opcode || generic->event_type != XCB_PRESENT_COMPLETE_NOTIFY) return false;
        const auto* complete = static_cast<const xcb_present_complete_notify_event_t*>(message);
        if (complete->event != m_strip->m_presentEvents) return false;
        if (complete->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC && complete->serial == m_strip->m_serial) {
            m_strip->told(static_cast<std::int64_t>(complete->ust), complete->msc);
        }
        return true;
    }

private:
    ServerFrameStrip* m_strip;
    std::uint8_t m_opcode;
};
#else
class ServerFrameStrip::ClockListener {};
#endif

std::unique_ptr<ServerFrameStrip> ServerFrameStrip::create(QWidget* window, QSize size, int count,
                                                           QImage::Format format)
{
#ifdef TARN_X11_CONNECTION
    xcb_connection_t* connection = applicationConnection();
    if (connection == nullptr || window == nullptr || !window->isWindow() || size.isEmpty() || count < 1 ||
        count > kMostFrames) {
        return nullptr;
    }
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (id == 0) return nullptr;
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(connection, id);
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(connection, id);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryAsked, nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, attributesAsked, nullptr);
    const bool fits = geometry != nullptr && attributes != nullptr &&
                      laidOutAs(xcb_get_setup(connection), attributes->visual, geometry->depth, format) &&
                      qint64(size.width()) * count <= 32767 && size.height() <= 32767;
    const std::uint8_t depth = geometry != nullptr ? geometry->depth : 0;
    std::free(geometry);
    std::free(attributes);
    if (!fits) return nullptr;

    std::unique_ptr<ServerFrameStrip> strip(new ServerFrameStrip);
    strip->m_connection = connection;
    strip->m_window = id;
    strip->m_depth = depth;
    strip->m_size = size;
    strip->m_format = format;
    strip->m_count = count;
    strip->m_pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, depth, strip->m_pixmap, id, static_cast<std::uint16_t>(size.width() * count),
                      static_cast<std::uint16_t>(size.height()));
    strip->m_gc = xcb_generate_id(connection);
    // Otherwise the server answers every copy with an event (NoExpose, when nothing of
    // it was missing), which would wake the program once more for each frame.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection, strip->m_gc, strip->m_pixmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
#ifdef TARN_HAVE_XCB_PRESENT
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(connection, &xcb_present_id);
    if (present != nullptr && present->present != 0) {
        xcb_present_query_version_reply_t* version =
            xcb_present_query_version_reply(connection, xcb_present_query_version(connection, 1, 2), nullptr);
        if (version != nullptr) {
            // Only the answers to its own questions of the time, which NotifyMsc on
            // the window brings; frames are shown in a window of the strip's own.
            strip->m_presentEvents = xcb_generate_id(connection);
            xcb_present_select_input(connection, strip->m_presentEvents, id,
                                     XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
            strip->m_listener = std::make_unique<ClockListener>(strip.get(), present->major_opcode);
        }
        std::free(version);
    }
#endif
    return strip;
#else
    Q_UNUSED(window);
    Q_UNUSED(size);
    Q_UNUSED(count);
    Q_UNUSED(format);
    return nullptr;
#endif
}

ServerFrameStrip::~ServerFrameStrip()
{
#ifdef TARN_X11_CONNECTION
    // Once the application has closed its connection, the server has let go of both.
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    m_listener.reset();
    if (connection != applicationConnection()) return;
    takeBack();
#ifdef TARN_HAVE_XCB_PRESENT
    if (m_presentEvents != 0) xcb_present_select_input(connection, m_presentEvents, m_window, 0);
#endif
    xcb_free_gc(connection, m_gc);
    xcb_free_pixmap(connection, m_pixmap);
#endif
}

bool ServerFrameStrip::holds(int index) const
{
    return index >= 0 && index < m_count && (m_held & (std::uint64_t{1} << index)) != 0;
}

void ServerFrameStrip::put(int index, const QImage& image)
{
    if (index < 0 || index >= m_count || image.size() != m_size || image.format() != m_format ||
        image.bytesPerLine() != qsizetype(m_size.width()) * 4) {
        return;
    }
#ifdef TARN_X11_CONNECTION
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pixmap, m_gc, static_cast<std::uint16_t>(m_size.width()),
                  static_cast<std::uint16_t>(m_size.height()), static_cast<std::int16_t>(index * m_size.width()), 0,
                  0, m_depth, static_cast<std::uint32_t>(image.sizeInBytes()), image.constBits());
    m_held |= std::uint64_t{1} << index;
#endif
}

void ServerFrameStrip::show(int index, QPoint at)
{
    if (!holds(index)) return;
#ifdef TARN_X11_CONNECTION
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    // Where frames are shown ahead, their window covers the place.
    if (m_ahead != 0 && at != m_aheadAt) takeBack();
    const bool inAhead = m_ahead != 0;
    xcb_copy_area(connection, m_pixmap, inAhead ? m_ahead : static_cast<xcb_window_t>(m_window), m_gc,
                  static_cast<std::int16_t>(index * m_size.width()), 0,
                  static_cast<std::int16_t>(inAhead ? 0 : at.x()), static_cast<std::int16_t>(inAhead ? 0 : at.y()),
                  static_cast<std::uint16_t>(m_size.width()), static_cast<std::uint16_t>(m_size.height()));
    xcb_flush(connection);
#else
    Q_UNUSED(at);
#endif
}

int ServerFrameStrip::showAhead(QPoint at, int current, const std::vector<Ahead>& frames)
{
#if defined(TARN_X11_CONNECTION) && defined(TARN_HAVE_XCB_PRESENT)
    if (m_listener == nullptr || m_otherClock || !holds(current) || frames.empty()) return 0;
    const auto sinceAsked = std::chrono::steady_clock::now() - m_asked;
    // An answer that never came (a display asleep) is asked for again, later.
    if (sinceAsked >= (m_asking ? kAnswerAwaited : m_clock.knowsRate() ? kAskAgainKnown : kAskAgainLearning)) {
        askTheTime();
    }
    if (!m_clock.knowsRate()) return 0;
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    if (m_ahead != 0 && at != m_aheadAt) takeBack();
    if (m_ahead == 0) {
        m_ahead = xcb_generate_id(connection);
        m_aheadAt = at;
        // No background, so that mapping it shows what is there until the frame is
        // copied in; unmapped should the window be resized before it is taken away,
        // since the place it covers moves then.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_WIN_UNMAP};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_ahead, static_cast<xcb_window_t>(m_window),
                          static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()),
                          static_cast<std::uint16_t>(m_size.width()), static_cast<std::uint16_t>(m_size.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_WIN_GRAVITY, values);
        xcb_map_window(connection, m_ahead);
        xcb_copy_area(connection, m_pixmap, m_ahead, m_gc, static_cast<std::int16_t>(current * m_size.width()), 0,
                      0, 0, static_cast<std::uint16_t>(m_size.width()), static_cast<std::uint16_t>(m_size.height()));
    }
    int taken = 0;
    for (const Ahead& frame : frames) {
        const std::optional<std::uint64_t> msc = m_clock.frameAt(steadyMicroseconds(frame.due));
        if (!holds(frame.index) || !msc) break;
        // The whole strip, placed so that the frame falls on the window, which cuts
        // the rest off.
        xcb_present_pixmap(connection, m_ahead, m_pixmap, 0, XCB_NONE, XCB_NONE,
                           static_cast<std::int16_t>(-frame.index * m_size.width()), 0, XCB_NONE, XCB_NONE, XCB_NONE,
                           XCB_PRESENT_OPTION_COPY, *msc, 0, 0, 0, nullptr);
        ++taken;
    }
    xcb_flush(connection);
    return taken;
#else
    Q_UNUSED(at);
    Q_UNUSED(current);
    Q_UNUSED(frames);
    return 0;
#endif
}

void ServerFrameStrip::takeBack()
{
#ifdef TARN_X11_CONNECTION
    if (m_ahead == 0) return;
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    // The server drops what was still to be shown in it.
    xcb_destroy_window(connection, m_ahead);
    xcb_flush(connection);
    m_ahead = 0;
#endif
}

void ServerFrameStrip::askTheTime()
{
#if defined(TARN_X11_CONNECTION) && defined(TARN_HAVE_XCB_PRESENT)
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    m_asking = true;
    m_asked = std::chrono::steady_clock::now();
    // The frame now, at once.
    xcb_present_notify_msc(connection, static_cast<xcb_window_t>(m_window), ++m_serial, 0, 0, 0);
    xcb_flush(connection);
#endif
}

void ServerFrameStrip::told(std::int64_t microseconds, std::uint64_t frame)
{
    m_asking = false;
    const std::int64_t now = steadyMicroseconds(std::chrono::steady_clock::now());
    if (std::abs(now - microseconds) > kMostClockSkewMicroseconds) {
        // Another clock: not asked again.
        m_otherClock = true;
        return;
    }
    m_clock.note(microseconds, frame);
}

}  // namespace tarn
