#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace tarn {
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

// Lets what the events posted so far start run until `done` holds and the main
// thread has waited for events again: a user's next step comes to an idle window, and
// each step's work is a span of its own. False when that took two minutes.
bool settle(const MainThreadProbe& probe, const std::function<bool()>& done = [] { return true; });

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
