#pragma once

#include "ui/browser/ObjectBrowserView.h"
#include "ui/inspector/InspectorView.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class QWidget;

namespace tarn {
class AppState;
class MainThreadProbe;
class ObjectTableView;
}  // namespace tarn

// A user's steps in the window's benchmarks, handed over as the window system hands
// them over, and the wait for each to be done.
namespace tarn::bench {

// Posts a key press and its release to `target`.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});

// Posts a click of the left button on `row` of the table.
void clickRow(ObjectTableView* table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Lets what the events posted so far start run until `done` holds, the calls that
// wait a frame have run, and the main thread has waited for events again: a user's
// next step comes to an idle window, and each step's work is a span of its own. False
// when that took two minutes.
bool settle(const MainThreadProbe& probe, const std::function<bool()>& done = [] { return true; });

// The table and the pane beside it, shown, the pane told of each new selection as
// the window tells it.
struct BrowserPanes {
    explicit BrowserPanes(AppState& app);

    ObjectBrowserView browser;
    InspectorView inspector;
};

// The main thread's probe of the window's benchmarks, or none when it cannot see
// every span (no GLib event loop). TARN_BENCH_SPANS=1 writes each span of 16 ms or
// more (TARN_BENCH_SPANS_MS=N: of N ms or more) as it ends, with the time of the
// monotonic clock, to be found in a trace (perf record -k CLOCK_MONOTONIC).
std::unique_ptr<MainThreadProbe> windowProbe();
inline constexpr const char* kProbeBlind =
    "the main-thread probe cannot see every span: the event loop is not GLib's";

// With the spans written out (see windowProbe), names the phase the spans after it
// belong to.
void label(const char* what);

// What the main thread's probe saw over one phase of a benchmark.
struct Phase {
    double longestMs = 0;
    double longestCpuMs = 0;
    long sleeps = 0;
    long overFrame = 0;
};

// The probe's figures since it was last reset, which this does.
Phase take(MainThreadProbe& probe);

}  // namespace tarn::bench
