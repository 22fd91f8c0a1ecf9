#pragma once

#include "ui/window/EventWaitHook.h"

#include <QObject>

#include <chrono>
#include <cstdio>

namespace tarn {

// Times how long the main thread stays away from its event wait at a stretch: from
// the moment a wait for events ends to the moment the next one begins. For that long
// the window answers neither keys nor the mouse, and draws nothing new. Measuring
// builds install it (-DTARN_MAIN_THREAD_PROBE=ON); the program as shipped has none.
//
// A span covers everything the thread does once woken, not only the events it
// delivers: it is taken at the event loop's own poll (see EventWaitHook), so work of
// the window system's queue, or of any other source of the loop, is inside it. Each
// span is timed in wall-clock and in the thread's own CPU time, and the times the
// thread went to sleep within it are counted: a span should never sleep (a lock, a
// wait for the thread pool, a round trip to the display server), since nothing is
// drawn meanwhile, however idle the processor. What a loaded machine took away shows
// as wall time that is neither CPU nor sleep.
//
// What it cannot see: the delay between an event's arrival and the thread getting a
// processor to take it (the scheduler's, outside the program: perf sched shows it),
// and time spent by other threads or processes (the display server drawing what was
// sent). Under an event dispatcher other than GLib's (QT_NO_GLIB=1) it falls back to
// the events the application delivers, and misses work done outside them.
//
// Spans of `reportMs` or longer, and every span that slept, are written to `out` as
// they end, and so is every key press, so that a span can be told apart as before or
// after a key; the longest spans come last, when the probe goes. Times are written in
// seconds of the monotonic clock, as `perf record -k CLOCK_MONOTONIC` writes its own.
class MainThreadProbe : public QObject, private EventWaitHook::Listener {
public:
    struct Span {
        double wallMs = 0;
        double cpuMs = 0;
        // How often the thread went to sleep within it.
        long sleeps = 0;
        double sleptMs = 0;  // wall time neither on the processor nor taken by others: an estimate
    };
    struct Totals {
        long spans = 0;
        long spansOverFrame = 0;    // longer than 16 ms by the wall clock
        long spansThatSlept = 0;
        long sleeps = 0;
    };

    // Watches the thread the probe is made on; `out` may be null (nothing written).
    explicit MainThreadProbe(std::FILE* out, double reportMs = 4, QObject* parent = nullptr);
    ~MainThreadProbe() override;
    MainThreadProbe(const MainThreadProbe&) = delete;
    MainThreadProbe& operator=(const MainThreadProbe&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The longest span that has ended, by wall clock, by CPU time and by sleeps (each
    // its own maximum).
    Span longest() const { return m_longest; }
    const Totals& totals() const { return m_totals; }
    // Starts the figures afresh (longest() and totals()).
    void reset();
    // Whether spans are taken at the event loop's poll; false when it falls back to
    // the events delivered.
    bool seesEverySpan() const { return m_hooked; }
    // How often the thread has begun to wait for events since the probe was made (not
    // started afresh by reset()): a caller that drives the loop can tell it went idle.
    long waits() const { return m_waits; }

private:
    void waitBegins() override;
    void waitEnded() override;
    void spanStarts();
    void spanEnds();
    double nowSeconds() const;

    std::FILE* m_out;
    double m_reportMs;
    bool m_hooked = false;
    bool m_busy = false;
    std::chrono::steady_clock::time_point m_spanWall;
    double m_spanCpu = 0;
    long m_spanSwitches = 0;
    long m_spanPreemptions = 0;
    long m_spanFaults = 0;
    double m_spanSystemMs = 0;
    Span m_longest;
    Totals m_totals;
    long m_waits = 0;
    int m_lastKey = 0;
    quint64 m_lastKeyTime = 0;
};

}  // namespace tarn
