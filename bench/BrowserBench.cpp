#include "BenchSupport.h"

#include "app/AppStateTestAccess.h"
#include "app/state/AppState.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/BucketIdentity.h"
#include "core/config/ConfigStore.h"
#include "core/config/KeychainSecretStore.h"
#include "core/storage/S3Client.h"
#include "ui/browser/BrowserRowBuilder.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 100;
constexpr int kPageSize = 1000;
constexpr int kProgressTimerMs = 10;
// A fast server: the next page arrives this long after the previous one.
constexpr int kPageIntervalMs = 20;
const std::string kFolder = "photos/2024/";

// One page of a large folder: keys of mixed length (some with CJK names), sizes and
// dates as a listing brings them, in key order.
std::vector<tarn::ObjectItem> page(int number)
{
    static const char* const words[] = {"holiday", "IMG", "raw", "export", "backup", "scan", "中文名称", "résumé"};
    std::mt19937 random(static_cast<unsigned>(number) * 7919u + 17u);
    std::vector<tarn::ObjectItem> objects;
    objects.reserve(kPageSize);
    const auto now = std::chrono::system_clock::now();
    char name[128];
    for (int i = 0; i < kPageSize; ++i) {
        std::snprintf(name, sizeof name, "%s%06d-%s-%u.jpg", kFolder.c_str(), number * kPageSize + i,
                      words[random() % std::size(words)], static_cast<unsigned>(random() % 100000));
        objects.push_back({name, static_cast<std::int64_t>(random() % 50'000'000),
                           now - std::chrono::minutes(random() % 100000), std::string("STANDARD"),
                           std::string("\"d41d8cd98f00b204e9800998ecf8427e\"")});
    }
    return objects;
}

tarn::StorageProfile benchProfile()
{
    tarn::StorageProfile profile;
    profile.id = tarn::Uuid::random();
    profile.name = "Bench";
    profile.endpoint = *tarn::Url::parse("https://s3.example.com");
    profile.region = "eu-1";
    profile.accessKeyID = "AKID";
    profile.bucketNames = {"media"};
    return profile;
}

// Row building alone, for a page of 1,000 objects: microseconds per build (the best
// of many, as the parser's figure is a steady state too).
double rowBuildMicrosecondsPer1000()
{
    const tarn::ObjectList objects(page(0));
    tarn::BrowserRowInputs inputs;
    inputs.currentPrefix = kFolder;
    inputs.objects = objects;
    constexpr int kRounds = 500;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<tarn::BrowserRow> rows = tarn::BrowserRowBuilder::build(inputs);
        best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(rows);
    }
    return best;
}

}  // namespace

// The browser shows a folder while 100 pages of 1,000 objects arrive one by one and an
// upload into that folder reports progress every 10 ms. A 5 ms timer on the main
// thread measures the longest the event loop was held up (goal: 16 ms, one frame):
// max_main_thread_stall_ms by the wall clock, max_main_thread_busy_ms by the main
// thread's own CPU time in that gap (without what a loaded machine gave to others).
void BM_BrowserPage100k(benchmark::State& state)
{
    QTemporaryDir folder;
    tarn::ConfigStore store(std::filesystem::path(folder.filePath(QStringLiteral("config.json")).toStdString()));
    tarn::KeychainSecretStore secrets("app.TarnManager.bench");
    tarn::S3Client client;
    std::vector<std::vector<tarn::ObjectItem>> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(page(i));
    }

    // Other processes only ever add to a measured time: each counter keeps the best of
    // the runs (for the stalls, the run with the smallest longest stall).
    double maxStallMs = std::numeric_limits<double>::infinity();
    double maxBusyMs = std::numeric_limits<double>::infinity();
    double fullBuildMs = std::numeric_limits<double>::infinity();
    double rssMiB = 0;
    for (auto _ : state) {
        tarn::bench::resetPeakMemory();
        tarn::AppState app(store, secrets, client);
        tarn::AppConfig config;
        config.profiles.push_back(benchProfile());
        const tarn::Uuid bucket = app.buckets(config.profiles.front()).front().id;
        app.setConfig(config);

        tarn::ObjectBrowserView browser(app);
        browser.resize(1000, 700);
        browser.show();
        QApplication::processEvents();

        tarn::AppStateTestAccess::showListing(app, bucket, bucket, kFolder, pages[0]);
        tarn::TransferTask upload;
        upload.id = tarn::Uuid::random();
        upload.title = "holiday.mov";
        upload.spec = {tarn::UploadSpec{"/home/me/holiday.mov", kFolder, tarn::UploadConflictMode::ask}};
        upload.state = tarn::TransferState::running;
        upload.bucketID = bucket;
        upload.bytesTotal = 1'000'000'000;
        const tarn::Uuid uploadID = upload.id;
        app.transfers().append(std::move(upload));

        QTimer progress;
        QObject::connect(&progress, &QTimer::timeout, [&] {
            app.transfers().updateTask(uploadID, [](tarn::TransferTask& task) {
                task.bytesDone = std::min(task.bytesTotal, task.bytesDone + 1'000'000);
            });
        });
        progress.start(kProgressTimerMs);

        int next = 1;
        tarn::bench::StallWatch stalls;

        QEventLoop loop;
        QTimer pages_;
        QObject::connect(&pages_, &QTimer::timeout, [&] {
            if (next == kPages) {
                pages_.stop();
                // Let the throttled refreshes after the last page run.
                QTimer::singleShot(400, &loop, &QEventLoop::quit);
                return;
            }
            tarn::S3Listing listing;
            listing.objects = pages[static_cast<std::size_t>(next++)];
            tarn::AppStateTestAccess::appendPage(app, std::move(listing));
            // The user follows the end of the folder as it grows.
            if (next % 10 == 0) {
                browser.table()->scrollToBottom();
            }
        });
        stalls.start();
        pages_.start(kPageIntervalMs);
        loop.exec();
        stalls.stop();
        progress.stop();

        if (browser.model()->rowCount() != kPages * kPageSize + 2) {
            state.SkipWithError("the browser does not show every object");
        }
        maxStallMs = std::min(maxStallMs, stalls.longestStallMs());
        maxBusyMs = std::min(maxBusyMs, stalls.longestBusyMs());
        // What any other change of a 100,000-object folder costs: the rows built in full.
        tarn::BrowserRowInputs inputs = browser.model()->listing();
        const auto buildStart = std::chrono::steady_clock::now();
        const std::vector<tarn::BrowserRow> rows = tarn::BrowserRowBuilder::build(inputs);
        fullBuildMs = std::min(
            fullBuildMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - buildStart).count());
        benchmark::DoNotOptimize(rows);
        rssMiB = std::max(rssMiB, tarn::bench::peakMemoryMiB());
    }
    state.counters["max_main_thread_stall_ms"] = maxStallMs;
    state.counters["row_build_us_per_1k"] = rowBuildMicrosecondsPer1000();
    state.counters["max_main_thread_busy_ms"] = maxBusyMs;
    state.counters["full_build_100k_ms"] = fullBuildMs;
    state.counters["rss_mib"] = rssMiB;
}
BENCHMARK(BM_BrowserPage100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
