#pragma once

#include <functional>

class QMediaPlayer;
class QObject;

namespace tarn {

// Qt's media backend and GStreamer under it take a tenth of a second or more to start
// the first time a player is made: their libraries are loaded and linked, the plugin
// registry read, the playback plugins loaded. The first player made on the
// interface thread would hold the window that long. prepare() starts them on a worker
// thread instead, the first time a sound or video is about to be shown; the player
// made once they are ready finds them loaded. Nothing starts them before that: the
// program without a media preview loads none of it.
namespace MediaFramework {

// Whether the framework has been started (on the worker thread) and is ready.
bool isReady();

// Starts the framework on a worker thread, once, and calls `ready` on the main
// thread when it is ready (at once when it is already), unless `context` is gone.
void prepare(QObject* context, std::function<void()> ready);

// A player on the backend this program is built and tested with. Qt 6.4 can also
// play through its FFmpeg backend, which crashes on a machine without a sound
// device; Qt reads the choice once, as the first player makes it pick a backend, and
// the programs this one launches are not given it.
QMediaPlayer* newPlayer(QObject* parent);

}  // namespace MediaFramework

}  // namespace tarn
