#include "BenchSupport.h"
#include "GeneratedBucketServer.h"
#include "OneAccountState.h"
#include "ScratchFolder.h"
#include "WindowSteps.h"

#include "app/state/AppState.h"
#include "ui/browser/BrowserHeader.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/GlassSearchField.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/window/MainThreadProbe.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using tarn::bench::clickRow;
using tarn::bench::Phase;
using tarn::bench::pressKey;
using tarn::bench::settle;
using tarn::bench::take;

// TARN_BENCH_FOLDER_OBJECTS sets another number, for a look with a slower tool (under
// callgrind, say); the figures are then not the benchmark's.
const std::size_t kObjects = [] {
    const QByteArray asked = qgetenv("TARN_BENCH_FOLDER_OBJECTS");
    return asked.isEmpty() ? std::size_t{1'000'000} : static_cast<std::size_t>(asked.toULongLong());
}();
const std::string kFolder = "big/";

// How often a widget was painted, and how much of it.
class PaintTally : public QObject {
public:
    explicit PaintTally(QWidget* widget) { widget->installEventFilter(this); }
    long paints = 0;
    double pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                pixels += static_cast<double>(rect.width()) * rect.height();
            }
        }
        return false;
    }
};

}  // namespace

// A folder of a million objects in the browser, from the generated bucket of a stand-in
// server (1,000 keys a page, keys of about 50 bytes, as fast as the loopback serves
// them): End pressed in the table loads page after page to the end, then the user
// scrolls (wheel, Page Up, the scroll bar dragged from the end to the top, Ctrl+End and
// Ctrl+Home), selects (a click, Down and Shift+Down, a Shift+click and a Ctrl+click a
// few rows away), selects half the folder (Shift+Ctrl+Home from its middle), from the
// middle to the end (Shift+End), all of it (Ctrl+A) and nothing again (Escape), all of
// it once more and then types the first letter of a search, and searches (a prefix
// typed on, then taken back a letter at a time). Each step comes to an idle window. The inspector beside the table follows the selection, as in the window.
// The main-thread probe takes every stretch the main thread spent outside its event
// wait. Counters:
// - end_to_last_row_s: from End to the last row shown and selected;
// - max_step_load_ms / _cpu_ms: the longest such stretch while End loads the folder
//   (goal: 16 ms, a frame), by the wall clock and by the thread's own CPU time;
//   sleeps_load: how often the main thread went to sleep within one (goal: 0);
// - bytes_per_object: resident memory over the empty window, per object listed, once
//   the folder is in (goal: 150);
// - max_step_scroll_ms, max_step_select_ms, max_step_search_ms: the longest stretch
//   of each phase (goal: 16 ms), some also by their CPU time (_cpu_ms), which a busy
//   machine inflates less; max_step_shift_end_ms: of Shift+Ctrl+Home and
//   Shift+End from the middle; max_step_select_all_ms: of Ctrl+A;
//   max_step_escape_ms: of Escape after it; max_step_search_after_select_all_ms: of
//   the first letter of a search typed with the whole folder selected, until the
//   search's listing has replaced the folder and its selection.
// It fails when the probe cannot see every stretch (no GLib event loop) or when the
// folder does not list in full.
void BM_AppLoadFolder1M(benchmark::State& state) {
    tarn::bench::GeneratedBucketServer server({"generated", kFolder, kObjects, 0ms});
    tarn::bench::ScratchFolder folder("folder-1m");
    tarn::StorageProfile profile;
    profile.id = tarn::Uuid::random();
    profile.name = "Stand-in";
    profile.endpoint = *tarn::Url::parse(server.endpoint());
    profile.region = "us-east-1";
    profile.accessKeyID = "stand-in";
    profile.bucketNames = {server.options().bucket};

    Phase load;
    Phase scroll;
    Phase select;
    Phase shiftEnd;
    Phase selectAll;
    Phase escape;
    Phase searchAfterSelectAll;
    Phase search;
    double endToLastRow = 0;
    double tablePaintsPerPage = 0;
    double tablePixelsPerPage = 0;
    double bytesPerObject = 0;
    for (auto _ : state) {
        tarn::bench::OneAccountState account(folder.path() / "config.json", "stand-in-secret", profile);
        tarn::AppState& app = account.app();
        const tarn::Uuid bucketID = account.bucketID();

        // The pane beside the table: what several rows hold is counted there.
        tarn::bench::BrowserPanes panes(app);
        tarn::ObjectBrowserView& browser = panes.browser;
        tarn::ObjectTableView* table = browser.table();
        const std::unique_ptr<tarn::MainThreadProbe> watching = tarn::bench::windowProbe();
        if (!watching) {
            state.SkipWithError(tarn::bench::kProbeBlind);
            return;
        }
        tarn::MainThreadProbe& probe = *watching;
        settle(probe);
        const double emptyMiB = tarn::bench::currentMemoryMiB();
        if (emptyMiB <= 0) {
            state.SkipWithError("the resident memory cannot be read (/proc/self/status)");
            return;
        }

        app.switchBucket(bucketID, kFolder);
        if (!settle(probe, [&] { return !app.isLoading() && browser.model()->rowCount() > 1; })) {
            state.SkipWithError("the folder's first page did not come");
            return;
        }
        table->setFocus();
        probe.reset();
        tarn::bench::label("load");
        PaintTally tally(table->viewport());
        const std::size_t pagesBefore = server.pagesServed();
        const auto endPressed = std::chrono::steady_clock::now();
        pressKey(table, Qt::Key_End);
        const bool loaded = tarn::bench::waitInEventLoop(
            [&] {
                return !browser.isGoingToEnd() && !app.hasMoreObjects() && app.objects().size() == kObjects &&
                       table->currentIndex().row() == browser.model()->rowCount() - 1;
            },
            10min);
        endToLastRow = std::chrono::duration<double>(std::chrono::steady_clock::now() - endPressed).count();
        load = take(probe);
        const double pages = static_cast<double>(std::max<std::size_t>(server.pagesServed() - pagesBefore, 1));
        tablePaintsPerPage = static_cast<double>(tally.paints) / pages;
        tablePixelsPerPage = tally.pixels / pages;
        if (!loaded) {
            state.SkipWithError(("the folder did not list in full: " + std::to_string(app.objects().size()) +
                                 " objects")
                                    .c_str());
            return;
        }
        // The usage count lists the bucket once more meanwhile; its pages are let go of.
        settle(probe, [&] { return app.usageCount() != tarn::AppState::UsageCount::counting; });
        bytesPerObject = (tarn::bench::currentMemoryMiB() - emptyMiB) * 1024 * 1024 / static_cast<double>(kObjects);
        probe.reset();

        tarn::bench::label("scroll");
        QWidget* viewport = table->viewport();
        for (int i = 0; i < 20; ++i) {
            const QPointF at(100, 100);
            QCoreApplication::postEvent(viewport, new QWheelEvent(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120),
                                                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
            settle(probe);
        }
        for (int i = 0; i < 10; ++i) {
            pressKey(table, Qt::Key_PageUp);
            settle(probe);
        }
        QScrollBar* bar = table->verticalScrollBar();
        // The scroll bar dragged: each move of the pointer a step of its own.
        for (int i = 0; i <= 40; ++i) {
            bar->setValue(bar->maximum() / 40 * (40 - i));
            settle(probe);
        }
        pressKey(table, Qt::Key_End, Qt::ControlModifier);
        settle(probe, [&] { return !browser.isGoingToEnd(); });
        pressKey(table, Qt::Key_Home, Qt::ControlModifier);
        settle(probe);
        scroll = take(probe);

        bar->setValue(bar->maximum() / 2);
        settle(probe);
        probe.reset();
        tarn::bench::label("select");
        const int middle = table->rowAt(table->viewport()->height() / 2);
        clickRow(table, middle);
        settle(probe);
        for (int i = 0; i < 10; ++i) {
            pressKey(table, Qt::Key_Down, i % 2 == 0 ? Qt::NoModifier : Qt::ShiftModifier);
            settle(probe);
        }
        clickRow(table, middle - 8, Qt::ShiftModifier);
        settle(probe);
        clickRow(table, middle + 3, Qt::ControlModifier);
        settle(probe);
        select = take(probe);

        // Half the folder, and from its middle to the end.
        clickRow(table, middle);
        settle(probe);
        probe.reset();
        tarn::bench::label("shift_end");
        pressKey(table, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
        settle(probe);
        clickRow(table, middle);
        settle(probe);
        pressKey(table, Qt::Key_End, Qt::ShiftModifier);
        settle(probe, [&] { return !browser.isGoingToEnd(); });
        shiftEnd = take(probe);
        const tarn::AppState::SelectionSummary toEnd = app.selectionSummary();
        if (toEnd.objects + toEnd.folders != static_cast<std::size_t>(browser.model()->rowCount() - middle)) {
            state.SkipWithError("Shift+End did not select from the middle to the last row");
            return;
        }
        // All of it, then nothing.
        tarn::bench::label("select_all");
        pressKey(table, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        settle(probe);
        selectAll = take(probe);
        if (app.selectionSummary().objects != kObjects) {
            state.SkipWithError("Ctrl+A did not select the whole folder");
            return;
        }
        tarn::bench::label("escape");
        pressKey(table, Qt::Key_Escape);
        settle(probe);
        escape = take(probe);
        if (!app.selection().empty()) {
            state.SkipWithError("Escape did not let go of the selection");
            return;
        }
        // All of it again, and a search typed over it: its listing replaces the folder.
        pressKey(table, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        settle(probe);
        probe.reset();
        tarn::bench::label("search_after_select_all");
        tarn::GlassSearchField* field = browser.header()->searchField();
        field->setFocus();
        pressKey(field, '0', Qt::NoModifier, QStringLiteral("0"));
        settle(probe);
        settle(probe, [&] { return !app.isSearching() && !app.isLoading() && app.objects().size() < kObjects; });
        searchAfterSelectAll = take(probe);

        tarn::bench::label("search");
        for (const QChar c : QStringLiteral("00123")) {
            pressKey(field, c.unicode(), Qt::NoModifier, QString(c));
            settle(probe);
        }
        settle(probe, [&] { return !app.isSearching() && !app.isLoading() && app.objects().size() < kObjects; });
        for (int i = 0; i < 6; ++i) {
            pressKey(field, Qt::Key_Backspace);
            settle(probe);
        }
        settle(probe, [&] { return !app.isSearching() && !app.isLoading() && app.searchText().empty(); });
        search = take(probe);
    }
    state.counters["end_to_last_row_s"] = endToLastRow;
    state.counters["max_step_load_ms"] = load.longestMs;
    state.counters["max_step_load_cpu_ms"] = load.longestCpuMs;
    state.counters["steps_over_16ms_load"] = static_cast<double>(load.overFrame);
    state.counters["sleeps_load"] = static_cast<double>(load.sleeps);
    state.counters["bytes_per_object"] = bytesPerObject;
    state.counters["table_paints_per_page"] = tablePaintsPerPage;
    state.counters["table_px_per_page"] = tablePixelsPerPage;
    state.counters["max_step_scroll_ms"] = scroll.longestMs;
    state.counters["max_step_scroll_cpu_ms"] = scroll.longestCpuMs;
    state.counters["max_step_select_ms"] = select.longestMs;
    state.counters["max_step_select_cpu_ms"] = select.longestCpuMs;
    state.counters["max_step_shift_end_ms"] = shiftEnd.longestMs;
    state.counters["max_step_shift_end_cpu_ms"] = shiftEnd.longestCpuMs;
    state.counters["max_step_select_all_ms"] = selectAll.longestMs;
    state.counters["max_step_select_all_cpu_ms"] = selectAll.longestCpuMs;
    state.counters["max_step_escape_ms"] = escape.longestMs;
    state.counters["max_step_escape_cpu_ms"] = escape.longestCpuMs;
    state.counters["max_step_search_after_select_all_ms"] = searchAfterSelectAll.longestMs;
    state.counters["max_step_search_after_select_all_cpu_ms"] = searchAfterSelectAll.longestCpuMs;
    state.counters["max_step_search_ms"] = search.longestMs;
    state.counters["max_step_search_cpu_ms"] = search.longestCpuMs;
}
// One run: a million objects take a while to page through, and every counter is a
// maximum or a total over the whole folder already.
BENCHMARK(BM_AppLoadFolder1M)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
