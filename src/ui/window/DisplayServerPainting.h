#pragma once

#include <QtGlobal>

namespace tarn {

// How the window's pixels reach an X server. Qt hands them over in memory shared with
// the server, and before it paints again over pixels it handed over that way it waits
// for the server to answer a round trip, to be sure the server has read them. Every
// frame of the status dot, and every page of a long folder the table shows, then
// puts the main thread to sleep until the server gets to it: a fraction of a
// millisecond on a quiet machine, a tenth of a second when the server is busy
// drawing. Sent over the connection instead, the pixels are the server's at once and
// nothing is waited for; for the areas a window repaints this costs a copy the
// server makes anyway. Call before the application object is made; a user's own
// QT_XCB_NO_MITSHM is kept as it is.
void sendPixelsOverTheConnection();
// Call once the application object is made, whose X connection has read the setting:
// the programs this one launches do not inherit it, and paint as they would have.
void keepPixelsSettingToThisProgram();

// A page of a long folder repaints the whole table: a few megabytes for the
// connection. A local socket holds about 200 KiB in flight by default, so the main
// thread would write such a frame a piece at a time, asleep after each piece until
// the server had read it. Given room for a whole screen's pixels, it writes the frame
// at once, and the server reads it while the program goes on. An unprivileged process
// gets at most the kernel's net.core.wmem_max (208 KiB unless raised), doubled for the
// kernel's bookkeeping. Call once the application object is made; away from X11
// nothing happens.
void widenDisplayConnectionSendBuffer();
// Lets a local (Unix domain) socket hold `bytes` in flight, as far as the kernel
// allows; a socket that already holds as much, or a network one, is left alone (a
// TCP connection's own tuning grows further than a fixed size would). Whether it
// changed the socket.
bool widenLocalSendBuffer(int fd, qint64 bytes);

// Qt's painting hands the pieces of a large fill or scaled picture to its global pool
// and waits for them. Its threads are made now and kept: a frame would otherwise make
// the first ones, and make them anew after half a minute without one. Call once the
// application object is made.
void keepPaintingThreads();

}  // namespace tarn
