#include "ui/window/MainThreadProbe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include <sys/resource.h>

#include <algorithm>
#include <ctime>

namespace tarn {
namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double systemMs(const rusage& usage)
{
    return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

rusage threadUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

// Wall time of a span that was neither on the processor nor, when the thread was
// made to yield, plausibly taken by others: sleeping.
double sleptMs(double wallMs, double cpuMs, long sleeps)
{
    return sleeps > 0 ? std::max(0.0, wallMs - cpuMs) : 0.0;
}

}  // namespace

MainThreadProbe::MainThreadProbe(std::FILE* out, double reportMs, QObject* parent)
    : QObject(parent)
    , m_out(out)
    , m_reportMs(reportMs)
{
    // Qt runs its events on GLib's main loop here: a span is then taken at the loop's
    // own wait. Otherwise, from the first event the application delivers after a
    // wait to the dispatcher's word that it is about to wait again.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    m_hooked = dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib") && EventWaitHook::install(this);
    QCoreApplication::instance()->installEventFilter(this);
    if (!m_hooked && dispatcher != nullptr) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MainThreadProbe::spanEnds,
                Qt::DirectConnection);
    }
    if (m_out != nullptr && !m_hooked) {
        std::fprintf(m_out, "main-thread probe: no GLib event loop, spans begin at the first event only\n");
    }
}

MainThreadProbe::~MainThreadProbe()
{
    if (m_hooked) {
        EventWaitHook::remove(this);
    }
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    if (m_out != nullptr) {
        std::fprintf(m_out,
                     "main-thread probe: longest busy span %.1f ms wall, %.1f ms cpu; most sleeps in a span %ld "
                     "(%.1f ms); %ld spans, %ld over 16 ms, %ld slept\n",
                     m_longest.wallMs, m_longest.cpuMs, m_longest.sleeps, m_longest.sleptMs, m_totals.spans,
                     m_totals.spansOverFrame, m_totals.spansThatSlept);
        std::fflush(m_out);
    }
}

void MainThreadProbe::reset()
{
    m_longest = {};
    m_totals = {};
}

void MainThreadProbe::waitBegins()
{
    spanEnds();
}

void MainThreadProbe::waitEnded()
{
    spanStarts();
}

void MainThreadProbe::spanStarts()
{
    if (m_busy) {
        return;
    }
    m_busy = true;
    m_spanWall = std::chrono::steady_clock::now();
    m_spanCpu = threadCpuMs();
    const rusage usage = threadUsage();
    m_spanSwitches = usage.ru_nvcsw;
    m_spanPreemptions = usage.ru_nivcsw;
    m_spanFaults = usage.ru_minflt + usage.ru_majflt;
    m_spanSystemMs = systemMs(usage);
}

bool MainThreadProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_hooked) {
        spanStarts();
    }
    // A key goes to the focus widget and on to its parents, one delivery each; its
    // window-system time stamp tells the first.
    if (m_out != nullptr && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != m_lastKey || key->timestamp() != m_lastKeyTime) {
            m_lastKey = key->key();
            m_lastKeyTime = key->timestamp();
            std::fprintf(m_out, "%10.3f s key %s\n", nowSeconds(),
                         qPrintable(QKeySequence(key->keyCombination()).toString()));
            std::fflush(m_out);
        }
    }
    return false;
}

void MainThreadProbe::spanEnds()
{
    ++m_waits;
    if (!m_busy) {
        return;
    }
    m_busy = false;
    Span span;
    span.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_spanWall).count();
    span.cpuMs = threadCpuMs() - m_spanCpu;
    const rusage usage = threadUsage();
    span.sleeps = usage.ru_nvcsw - m_spanSwitches;
    span.sleptMs = sleptMs(span.wallMs, span.cpuMs, span.sleeps);
    m_longest.wallMs = std::max(m_longest.wallMs, span.wallMs);
    m_longest.cpuMs = std::max(m_longest.cpuMs, span.cpuMs);
    if (span.sleeps > m_longest.sleeps) {
        m_longest.sleeps = span.sleeps;
    }
    m_longest.sleptMs = std::max(m_longest.sleptMs, span.sleptMs);
    ++m_totals.spans;
    if (span.wallMs > 16) {
        ++m_totals.spansOverFrame;
    }
    if (span.sleeps > 0) {
        ++m_totals.spansThatSlept;
        m_totals.sleeps += span.sleeps;
    }
    if (m_out != nullptr && (span.wallMs >= m_reportMs || span.cpuMs >= m_reportMs || span.sleeps > 0)) {
        // The kernel's part comes last: a long span's CPU time may be spent making pages
        // for memory first touched, and its wall time taken by another it yielded to.
        // The kernel counts its own time in ticks: a span's is approximate.
        std::fprintf(m_out,
                     "%10.3f s busy %7.1f ms wall %7.1f ms cpu %3ld sleeps %6.1f ms kernel %5ld faults %3ld "
                     "preempted\n",
                     nowSeconds(), span.wallMs, span.cpuMs, span.sleeps, systemMs(usage) - m_spanSystemMs,
                     usage.ru_minflt + usage.ru_majflt - m_spanFaults, usage.ru_nivcsw - m_spanPreemptions);
        std::fflush(m_out);
    }
}

double MainThreadProbe::nowSeconds() const
{
    // The monotonic clock's own time, which perf can record with (-k CLOCK_MONOTONIC):
    // a span written here is found in a trace of the scheduler.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace tarn
