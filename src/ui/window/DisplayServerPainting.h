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

// A frame of a whole table is a few megabytes. The kernel keeps about 200 KiB of a
// local connection's data in flight by default, so the main thread wrote such a frame
// a piece at a time, asleep in between until the server had read the last piece: ten
// sleeps and as many milliseconds for a page of a long folder. With room for a whole
// screen's pixels, a frame is written in one go and the server reads it while the
// program goes on. The kernel's limit for an unprivileged process
// (net.core.wmem_max) caps it, and doubles what it grants. Call once the application
// object is made; nothing happens away from X11.
void widenDisplayConnectionSendBuffer();
// Lets a local (Unix domain) socket hold `bytes` in flight, as far as the kernel
// allows; a socket that already holds as much, or a network one, is left alone (a
// TCP connection's own tuning grows further than a fixed size would). Whether it
// changed the socket.
bool widenLocalSendBuffer(int fd, qint64 bytes);

}  // namespace tarn
