#pragma once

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

}  // namespace tarn
