#pragma once

namespace tarn {

// Tells when the main thread's event loop starts to wait for events and when that
// wait ends, from inside GLib's main loop, which Qt's event dispatcher runs on Linux:
// its poll is wrapped. What the thread does between the end of one wait and the start
// of the next is everything it does, events or not (the window system's queue read,
// sources of other libraries), and nothing else: every moment outside the wait.
//
// Only a poll that may block counts as a wait; a poll that only looks (a zero
// timeout, while work is still due) does not end a stretch of work. Kept apart from
// the Qt code: GLib's headers and Qt's do not mix in one file.
class EventWaitHook {
public:
    class Listener {
    public:
        virtual void waitBegins() = 0;
        virtual void waitEnded() = 0;

    protected:
        ~Listener() = default;
    };

    // Wraps the poll of the main thread's GLib context (call it there); false when
    // another listener has it already.
    static bool install(Listener* listener);
    // Gives the poll back; nothing when `listener` is not the one installed.
    static void remove(Listener* listener);
};

}  // namespace tarn
