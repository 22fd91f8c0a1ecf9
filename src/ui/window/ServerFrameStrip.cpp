#include "ui/window/ServerFrameStrip.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(TARN_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define TARN_X11_CONNECTION 1
#endif

#include <cstdlib>

namespace tarn {

namespace {

constexpr int kMostFrames = 64;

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
    if (connection != applicationConnection()) return;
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
    xcb_copy_area(connection, m_pixmap, static_cast<xcb_window_t>(m_window), m_gc,
                  static_cast<std::int16_t>(index * m_size.width()), 0, static_cast<std::int16_t>(at.x()),
                  static_cast<std::int16_t>(at.y()), static_cast<std::uint16_t>(m_size.width()),
                  static_cast<std::uint16_t>(m_size.height()));
    xcb_flush(connection);
#else
    Q_UNUSED(at);
#endif
}

}  // namespace tarn
