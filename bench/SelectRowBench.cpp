#include "BenchSupport.h"
#include "GeneratedBucketServer.h"
#include "OneAccountState.h"
#include "ScratchFolder.h"
#include "WindowSteps.h"

#include "app/state/AppState.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/inspector/InspectorView.h"
#include "ui/preview/FileCardPreview.h"
#include "ui/preview/ImagePreview.h"
#include "ui/preview/MediaPreview.h"
#include "ui/preview/PdfPreview.h"
#include "ui/preview/PreviewHost.h"
#include "ui/preview/PreviewPlaceholder.h"
#include "ui/preview/TextPreview.h"
#include "ui/preview/WebPreview.h"
#include "ui/window/MainThreadProbe.h"

#include <QFile>
#include <QMediaPlayer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarn::bench::clickRow;
using tarn::bench::Phase;
using tarn::bench::pressKey;
using tarn::bench::settle;
using tarn::bench::take;

const std::string kFolder = "mixed/";
// Rows of the folder: a tenth of them folders, the rest objects of every kind in turn.
constexpr int kEntries = 100;
// How long a selection is given after its preview is in, for what follows it (a page
// drawn, a first frame): every span until then is the selection's.
constexpr auto kLinger = 300ms;
// The pace of a key held down.
constexpr auto kKeyRepeat = 33ms;

std::string demoFile(const char* relative) {
    QFile file(QStringLiteral(TARN_TEST_DATA_DIR "/../../tools/demo-bucket/") + QString::fromLatin1(relative));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("cannot read the sample ") + relative);
    return file.readAll().toStdString();
}

// One kind of row the inspector shows, with what its samples hold.
struct Kind {
    const char* name;
    const char* extension;
    const char* contentType;
    std::optional<std::string> body;
    std::int64_t size = 0;  // of one without a body
};

std::vector<Kind> kinds() {
    const std::string html =
        "<!doctype html><html><head><title>Status</title></head><body><h1>Nightly export</h1>"
        "<p>All <b>12</b> jobs finished.</p><ul><li>sensors</li><li>invoices</li></ul></body></html>";
    return {
        {"text", ".txt", "text/plain", std::string("x")},
        {"markdown", ".md", "text/markdown", demoFile("docs/getting-started.md")},
        {"html", ".html", "text/html", html},
        {"image", ".jpg", "image/jpeg", demoFile("images/mountain-lake.jpg")},
        {"pdf", ".pdf", "application/pdf", demoFile("docs/quick-guide.pdf")},
        {"audio", ".mp3", "audio/mpeg", demoFile("media/welcome.mp3")},
        {"video", ".mp4", "video/mp4", demoFile("media/bouncing-ball.mp4")},
        {"file", ".bin", "application/octet-stream", std::string(4096, '\x7f')},
        // Over the preview's limit: told without a download.
        {"too_large", ".log", "text/plain", std::nullopt, 64LL * 1024 * 1024},
        {"folder", "", "", std::nullopt},
    };
}

// The key of the folder's entry `index`; a folder's ends in "/".
std::string entryKey(int index, const Kind& kind) {
    char name[64];
    std::snprintf(name, sizeof name, "%03d-%s%s", index, kind.name, kind.extension);
    return kFolder + name + (std::string(kind.name) == "folder" ? "/" : "");
}

std::vector<tarn::bench::GeneratedBucketServer::Sample> samples(const std::vector<Kind>& kinds) {
    std::vector<tarn::bench::GeneratedBucketServer::Sample> made;
    for (int index = 0; index < kEntries; ++index) {
        const Kind& kind = kinds[static_cast<std::size_t>(index) % kinds.size()];
        const std::string key = entryKey(index, kind);
        if (key.ends_with('/')) {
            made.push_back({key + "inside.txt", std::string("inside"), "text/plain"});
        } else {
            made.push_back({key, kind.body, kind.contentType, kind.size});
        }
    }
    return made;
}

// Whether a preview view has what it shows in place.
bool viewLoaded(QWidget* view) {
    if (auto* text = qobject_cast<tarn::TextPreview*>(view)) return text->isLoaded();
    if (auto* image = qobject_cast<tarn::ImagePreview*>(view)) return image->isLoaded();
    if (auto* pdf = qobject_cast<tarn::PdfPreview*>(view)) return pdf->isLoaded();
    if (auto* web = qobject_cast<tarn::WebPreview*>(view)) return web->isLoaded();
    if (auto* media = qobject_cast<tarn::MediaPreview*>(view)) {
        const QMediaPlayer::MediaStatus status = media->player()->mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
               status == QMediaPlayer::InvalidMedia || !media->errorText().isEmpty();
    }
    return qobject_cast<tarn::FileCardPreview*>(view) != nullptr;
}

// Whether the inspector shows `key` in full: a folder's card, or an object's preview
// loaded (or the text that stands for it).
bool inspectorShows(const tarn::AppState& app, const tarn::InspectorView& inspector, const std::string& key) {
    if (key.ends_with('/')) {
        const std::optional<tarn::ObjectPrefix> prefix = app.inspectorPrefix();
        return prefix && prefix->prefix == key && inspector.currentLayout() == tarn::InspectorView::Layout::folder;
    }
    const std::optional<tarn::ObjectItem> object = app.inspectorObject();
    if (!object || object->key != key || inspector.currentLayout() != tarn::InspectorView::Layout::object) return false;
    using Preview = tarn::InlinePreviewState::Kind;
    QWidget* shown = inspector.previewContent();
    switch (app.inlinePreviewState().kind) {
    case Preview::ready:
        return shown != nullptr && shown == inspector.previews()->cachedPreview() && viewLoaded(shown);
    case Preview::unsupported:
    case Preview::failed:
        return qobject_cast<tarn::PreviewPlaceholder*>(shown) != nullptr;
    default:
        return false;
    }
}

void linger() {
    tarn::bench::waitInEventLoop([] { return false; }, kLinger);
}

}  // namespace

// One row selected at a time in a folder of a hundred rows of every kind the
// inspector shows (a text, Markdown, a web page, an image, a PDF, a sound, a video, a
// file without a preview, one over the preview's size limit, a folder), served by the
// generated bucket's stand-in: a click on a row of each kind in turn, each coming to
// an idle window and counted until its preview is in place and a moment after; twice,
// the first time being the first of its kind in the program. Then the keyboard arrows
// down through all hundred rows at a key's repeat pace and waits for the last one's
// preview. The inspector beside the table follows the selection, as in the window.
// Counters: max_step_<kind>_ms, the longest time the main thread spent away from its
// event wait while a row of the kind was selected and its preview came (goal: 16 ms,
// a frame), with _cpu_ms its own processor time, and _again_ms (_again_cpu_ms) the
// same for the second row of the kind alone; max_step_arrow_ms while arrowing;
// sleeps_select, how often the main thread went to sleep within such stretches.
void BM_SelectRow(benchmark::State& state) {
    std::vector<Kind> all;
    try {
        all = kinds();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    tarn::bench::GeneratedBucketServer server({"generated", "big/", 0, 0ms, samples(all)});
    tarn::bench::ScratchFolder folder("select-row");
    tarn::StorageProfile profile;
    profile.id = tarn::Uuid::random();
    profile.name = "Stand-in";
    profile.endpoint = *tarn::Url::parse(server.endpoint());
    profile.region = "us-east-1";
    profile.accessKeyID = "stand-in";
    profile.bucketNames = {server.options().bucket};

    std::map<std::string, Phase> byKind;
    std::map<std::string, Phase> againByKind;  // the second row of each kind
    Phase arrow;
    long sleeps = 0;
    for (auto _ : state) {
        tarn::bench::OneAccountState account(folder.path() / "config.json", "stand-in-secret", profile);
        tarn::AppState& app = account.app();
        tarn::bench::BrowserPanes panes(app);
        tarn::ObjectBrowserView& browser = panes.browser;
        tarn::InspectorView& inspector = panes.inspector;
        tarn::ObjectTableView* table = browser.table();
        const std::unique_ptr<tarn::MainThreadProbe> watching = tarn::bench::windowProbe();
        if (!watching) {
            state.SkipWithError(tarn::bench::kProbeBlind);
            return;
        }
        tarn::MainThreadProbe& probe = *watching;
        settle(probe);
        app.switchBucket(account.bucketID(), kFolder);
        // "..", the folders, the objects.
        if (!settle(probe, [&] { return !app.isLoading() && browser.model()->rowCount() == kEntries + 1; })) {
            state.SkipWithError("the folder did not list");
            return;
        }
        table->setFocus();
        const auto rowOf = [&](const std::string& key) { return browser.model()->findRow(key).value_or(-1); };

        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < all.size(); ++k) {
                const int index = static_cast<int>(k) + pass * static_cast<int>(all.size());
                const std::string key = entryKey(index, all[k]);
                const int row = rowOf(key);
                if (row < 0) {
                    state.SkipWithError(("no row for " + key).c_str());
                    return;
                }
                probe.reset();
                // With the spans written out (see windowProbe), what each one followed.
                if (qEnvironmentVariableIsSet("TARN_BENCH_SPANS")) {
                    std::fprintf(stderr, "select %s pass %d\n", key.c_str(), pass);
                }
                clickRow(table, row);
                if (!settle(probe, [&] { return inspectorShows(app, inspector, key); })) {
                    state.SkipWithError(("the inspector did not show " + key).c_str());
                    return;
                }
                linger();
                const Phase phase = take(probe);
                for (Phase* kept : {&byKind[all[k].name], pass > 0 ? &againByKind[all[k].name] : nullptr}) {
                    if (kept == nullptr) continue;
                    kept->longestMs = std::max(kept->longestMs, phase.longestMs);
                    kept->longestCpuMs = std::max(kept->longestCpuMs, phase.longestCpuMs);
                }
                sleeps += phase.sleeps;
            }
        }

        clickRow(table, 0);
        settle(probe);
        linger();
        probe.reset();
        for (int row = 1; row <= kEntries; ++row) {
            // The next key is due at the repeat's pace, whether or not anything else
            // wakes the window meanwhile.
            QTimer due;
            due.setSingleShot(true);
            due.start(kKeyRepeat);
            if (qEnvironmentVariableIsSet("TARN_BENCH_SPANS")) {
                std::fprintf(stderr, "arrow to %s\n", browser.rowKey(row).c_str());
            }
            pressKey(table, Qt::Key_Down);
            settle(probe);
            tarn::bench::waitInEventLoop([&] { return !due.isActive(); }, kKeyRepeat * 2);
        }
        const std::string last = browser.rowKey(kEntries);
        if (!settle(probe, [&] { return inspectorShows(app, inspector, last); })) {
            state.SkipWithError("the inspector did not show the last row");
            return;
        }
        linger();
        arrow = take(probe);
        sleeps += arrow.sleeps;
    }
    for (const auto& [name, phase] : byKind) {
        state.counters["max_step_" + name + "_ms"] = phase.longestMs;
        state.counters["max_step_" + name + "_cpu_ms"] = phase.longestCpuMs;
    }
    for (const auto& [name, phase] : againByKind) {
        state.counters["max_step_" + name + "_again_ms"] = phase.longestMs;
        state.counters["max_step_" + name + "_again_cpu_ms"] = phase.longestCpuMs;
    }
    state.counters["max_step_arrow_ms"] = arrow.longestMs;
    state.counters["max_step_arrow_cpu_ms"] = arrow.longestCpuMs;
    state.counters["sleeps_select"] = static_cast<double>(sleeps);
}
// One run: every counter is a maximum over the rows already.
BENCHMARK(BM_SelectRow)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
