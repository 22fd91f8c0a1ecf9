/*
 * Drives the window in the benchmarks by posting key and mouse events to the event queue, as the
 * window system hands them over, then waiting until they are handled. settle posts a marker behind
 * those events and waits for it, for the caller's condition and for no delayed coalesced call to
 * be pending, then for the probe to count one more event wait. take reads the probe's longest span
 * and totals, then resets it for the next phase.
 */
#include "WindowSteps.h"

#include "BenchSupport.h"

#include "app/state/AppState.h"
#include "app/state/Async.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/window/CoalescedCall.h"
#include "ui/window/MainThreadProbe.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <chrono>
#include <cstdio>

namespace tarn::bench {

using namespace std::chrono_literals;

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

void clickRow(ObjectTableView* table, int row, Qt::KeyboardModifiers modifiers) {
    // Aims at the centre of the row's first column; the point is relative to the viewport, so both
    // events go to the viewport, and the global position is derived from that point.
    const QPointF at = table->visualRect(table->model()->index(row, 0)).center();
    const QPointF global = table->viewport()->mapToGlobal(at);
    QCoreApplication::postEvent(table->viewport(), new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                                   Qt::LeftButton, modifiers));
    QCoreApplication::postEvent(table->viewport(), new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                                   Qt::LeftButton, Qt::NoButton, modifiers));
}

BrowserPanes::BrowserPanes(AppState& app)
    : browser(app)
    , inspector(app) {
    browser.resize(1000, 700);
    browser.show();
    inspector.resize(300, 700);
    inspector.show();
    // Each change of selection starts a detached refresh of the inspector, which is how a click
    // reaches the pane.
    QObject::connect(&app, &AppState::selectedObjectKeysChanged, &inspector,
                     [&app] { startDetached(app.refreshInspector()); });
}

std::unique_ptr<MainThreadProbe> windowProbe() {
    bool given = false;
    // When TARN_BENCH_SPANS_MS is unset or not a number, given stays false and the threshold is 16
    // ms.
    const int reportMs = qEnvironmentVariableIntValue("TARN_BENCH_SPANS_MS", &given);
    auto probe = std::make_unique<MainThreadProbe>(qEnvironmentVariableIsSet("TARN_BENCH_SPANS") ? stderr : nullptr,
                                                   given ? reportMs : 16);
    if (!probe->seesEverySpan()) return nullptr;
    return probe;
}

bool settle(const MainThreadProbe& probe, const std::function<bool()>& done) {
    // Posted events are delivered in order: once a marker posted after them has come,
    // they have run.
    bool flushed = false;
    QMetaObject::invokeMethod(qApp, [&flushed] { flushed = true; }, Qt::QueuedConnection);
    // A view that follows a frame later (the inspector after the table) belongs to the
    // step too: the window is idle once it has.
    if (!waitInEventLoop([&] { return flushed && done() && CoalescedCall::delayedPending() == 0; }, 2min)) {
        return false;
    }
    // Waits counted so far may come before the last work; one more wait shows the thread went idle
    // after it.
    const long waits = probe.waits();
    return waitInEventLoop([&] { return probe.waits() > waits; }, 2min);
}

void label(const char* what) {
    if (qEnvironmentVariableIsSet("TARN_BENCH_SPANS")) {
        std::fprintf(stderr, "phase %s\n", what);
    }
}

Phase take(MainThreadProbe& probe) {
    const Phase phase{probe.longest().wallMs, probe.longest().cpuMs, probe.totals().sleeps,
                      probe.totals().spansOverFrame};
    probe.reset();
    return phase;
}

}  // namespace tarn::bench
