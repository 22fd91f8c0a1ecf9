/*
 * Wraps the poll of GLib's default main context so that one installed listener hears when a
 * blocking poll begins and when it returns; install keeps the poll in place before it, and remove
 * puts that one back.
 */
#include "ui/window/EventWaitHook.h"

#include <glib.h>

namespace tarn {

namespace {

// The main context is the main thread's: only it polls through these.
GPollFunc previousPoll = nullptr;
EventWaitHook::Listener* current = nullptr;

gint watchedPoll(GPollFD* descriptors, guint count, gint timeout) {
    // A zero timeout only checks for ready events without blocking, so it is not reported as a
    // wait.
    const bool waits = timeout != 0;
    EventWaitHook::Listener* listener = current;
    if (waits && listener != nullptr) listener->waitBegins();
    const gint result = previousPoll(descriptors, count, timeout);
    if (waits && listener != nullptr) listener->waitEnded();
    return result;
}

}  // namespace

bool EventWaitHook::install(Listener* listener) {
    if (current != nullptr) return false;
    GMainContext* context = g_main_context_default();
    previousPoll = g_main_context_get_poll_func(context);
    // Falls back to g_poll so watchedPoll always has a poll to call.
    if (previousPoll == nullptr) previousPoll = g_poll;
    current = listener;
    g_main_context_set_poll_func(context, watchedPoll);
    return true;
}

void EventWaitHook::remove(Listener* listener) {
    // A null or different listener leaves the installed wrapper untouched.
    if (current != listener || listener == nullptr) return;
    g_main_context_set_poll_func(g_main_context_default(), previousPoll);
    current = nullptr;
}

}  // namespace tarn
