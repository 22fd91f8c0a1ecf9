#include "ui/window/MainThreadProbe.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

namespace tarn {
namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Keeps the thread busy for `ms` of its own CPU time, however loaded the machine.
void burn(double ms)
{
    const double until = threadCpuMs() + ms;
    volatile unsigned sink = 0;
    while (threadCpuMs() < until) {
        for (int i = 0; i < 1000; ++i) {
            sink = sink + static_cast<unsigned>(i);
        }
    }
}

std::string contentsOf(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        text += buffer;
    }
    return text;
}

// Two stretches of work with a wait between them are two spans: each is timed on its
// own, and each long one is written down as it ends.
TEST(MainThreadProbe, TimesEachBusyStretchBetweenTwoWaits)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        MainThreadProbe probe(out);
        QEventLoop loop;
        // Each next stretch is started by a timer set when the last one ended, so the
        // thread waits between them even on a loaded machine.
        QTimer::singleShot(0, &loop, [&] {
            burn(30);
            QTimer::singleShot(std::chrono::milliseconds(30), &loop, [&] {
                burn(30);
                QTimer::singleShot(std::chrono::milliseconds(30), &loop, &QEventLoop::quit);
            });
        });
        loop.exec();

        EXPECT_GE(probe.longest().cpuMs, 30);
        EXPECT_GE(probe.longest().wallMs, 30);
        EXPECT_LT(probe.longest().cpuMs, 55) << "the two stretches were taken for one";
    }
    const std::string report = contentsOf(out);
    std::fclose(out);
    std::size_t spans = 0;
    for (std::size_t at = report.find(" busy "); at != std::string::npos; at = report.find(" busy ", at + 1)) {
        ++spans;
    }
    EXPECT_GE(spans, 2u) << report;
    EXPECT_NE(report.find("longest busy span"), std::string::npos) << report;
}

// What the event loop does outside any event the application delivers (here a GLib
// source of its own, as the window system's queue is read) is inside a span too; and
// a span in which the thread went to sleep (a lock, a wait for another thread) says so.
TEST(MainThreadProbe, SeesWorkOutsideEventsAndCountsTheSleepsInASpan)
{
    MainThreadProbe probe(nullptr);
    ASSERT_TRUE(probe.seesEverySpan());
    QEventLoop loop;
    // A first wait, after which the next span begins.
    QTimer::singleShot(std::chrono::milliseconds(10), &loop, &QEventLoop::quit);
    loop.exec();
    // The source's work ends by setting a timer, whose event comes only once the
    // thread has waited: no event is delivered within the work.
    struct Run {
        QEventLoop* loop;
        bool ran = false;
    } run{&loop};
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* run = static_cast<Run*>(data);
            burn(30);
            run->ran = true;
            QTimer::singleShot(std::chrono::milliseconds(20), run->loop, &QEventLoop::quit);
            return G_SOURCE_REMOVE;
        },
        &run, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    loop.exec();
    ASSERT_TRUE(run.ran);
    EXPECT_GE(probe.longest().cpuMs, 30) << "the source's work was not seen";

    probe.reset();
    QTimer::singleShot(0, &loop, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QTimer::singleShot(std::chrono::milliseconds(20), &loop, &QEventLoop::quit);
    });
    loop.exec();
    EXPECT_GE(probe.longest().sleeps, 1);
    EXPECT_GE(probe.longest().sleptMs, 19);
    EXPECT_GE(probe.totals().spansThatSlept, 1);
}

}  // namespace
}  // namespace tarn
