#include "ui/window/DisplayServerPainting.h"

#include "app/state/PoolThreads.h"
#include "ui/window/StartupSetting.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>

#if defined(TARN_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define TARN_X11_CONNECTION 1
#endif

#include <algorithm>
#include <fstream>

#include <sys/socket.h>

namespace tarn {

namespace {

// Qt's X connection reads it once, as it connects, when the application object is made.
StartupSetting& noSharedMemory()
{
    static StartupSetting setting("QT_XCB_NO_MITSHM", "1");
    return setting;
}

}  // namespace

void sendPixelsOverTheConnection()
{
    noSharedMemory().apply();
}

void keepPixelsSettingToThisProgram()
{
    noSharedMemory().withdraw();
}

void widenDisplayConnectionSendBuffer()
{
#ifdef TARN_X11_CONNECTION
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (connection == nullptr || screen == nullptr) {
        return;
    }
    const QSize pixels = screen->virtualSize() * screen->devicePixelRatio();
    widenLocalSendBuffer(xcb_get_file_descriptor(connection), qint64(pixels.width()) * pixels.height() * 4);
#endif
}

bool widenLocalSendBuffer(int fd, qint64 bytes)
{
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 || address.ss_family != AF_UNIX) {
        return false;
    }
    int before = 0;
    socklen_t length = sizeof before;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &before, &length) != 0 || before >= bytes) {
        return false;
    }
    // The kernel doubles what it grants, for its own bookkeeping; asking for what is
    // wanted leaves room for that bookkeeping on top. It grants no more than its limit
    // for an unprivileged process, which on a system set below its own default would
    // be less than the socket has; nothing gives that back, so such a request is not made.
    const int wanted = int(std::min<qint64>(bytes, 256LL * 1024 * 1024));
    std::ifstream limitFile("/proc/sys/net/core/wmem_max");
    qint64 limit = 0;
    if (limitFile >> limit && 2 * std::min<qint64>(wanted, limit) <= before) {
        return false;
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted) != 0) {
        return false;
    }
    int after = 0;
    length = sizeof after;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &after, &length) != 0) {
        return false;
    }
    return after > before;
}

void keepPaintingThreads()
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    makeThreadsAhead(pool);
}

}  // namespace tarn
