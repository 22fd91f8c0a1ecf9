#include "ui/preview/MediaFramework.h"

#include "ui/preview/BackgroundLoad.h"
#include "ui/window/CoalescedCall.h"
#include "ui/window/StartupSetting.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QLibrary>
#include <QLibraryInfo>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <utility>
#include <vector>

namespace tarn::MediaFramework {

namespace {

enum class Stage { idle, starting, ready };

// Main thread only.
Stage stage = Stage::idle;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;

// The sound output a player puts together as a file is loaded, made once here and
// opened: its elements link (their formats are worked out once for the program), the
// sink finds a way to the sound device (a sound server's client connects, or without
// one each kind of output is tried in turn, which takes longest) and closes again.
// The first sound or video selected then finds all of that done.
void openSoundOutputOnce(QLibrary& gstreamer, void* (*make)(const char*, const char*), void* (*sink)(void*),
                         void (*release)(void*))
{
    using NewBin = void* (*)(const char*);
    using Add = int (*)(void*, void*);
    using Link = int (*)(void*, void*);
    using SetState = int (*)(void*, int);
    const auto newBin = reinterpret_cast<NewBin>(gstreamer.resolve("gst_bin_new"));
    const auto add = reinterpret_cast<Add>(gstreamer.resolve("gst_bin_add"));
    const auto link = reinterpret_cast<Link>(gstreamer.resolve("gst_element_link"));
    const auto setState = reinterpret_cast<SetState>(gstreamer.resolve("gst_element_set_state"));
    if (newBin == nullptr || add == nullptr || link == nullptr || setState == nullptr) {
        return;
    }
    constexpr int null = 1;   // GST_STATE_NULL
    constexpr int ready = 2;  // GST_STATE_READY
    void* bin = sink(newBin("tarn-sound-output"));
    if (bin == nullptr) {
        return;
    }
    void* previous = nullptr;
    bool whole = true;
    for (const char* kind : {"queue", "audioconvert", "audioresample", "volume", "autoaudiosink"}) {
        void* element = make(kind, nullptr);
        // The bin takes the element over.
        if (element == nullptr || add(bin, element) == 0 || (previous != nullptr && link(previous, element) == 0)) {
            whole = false;
            break;
        }
        previous = element;
    }
    if (whole) {
        setState(bin, ready);
    }
    setState(bin, null);
    release(bin);
}

// Reads what every element of the registry takes and gives, as the first player does
// on the interface thread to tell the formats it plays: a string per element's pad,
// parsed once for the program and kept, so that the player finds it parsed.
void readFormatsOnce(QLibrary& gstreamer)
{
    struct List {
        void* data;
        List* next;
        List* previous;
    };
    using Elements = List* (*)(quint64, int);
    using Templates = const List* (*)(void*);
    using TemplateCaps = void* (*)(void*);
    using Unref = void (*)(void*);
    using FreeList = void (*)(List*);
    const auto elements = reinterpret_cast<Elements>(gstreamer.resolve("gst_element_factory_list_get_elements"));
    const auto templates =
        reinterpret_cast<Templates>(gstreamer.resolve("gst_element_factory_get_static_pad_templates"));
    const auto templateCaps = reinterpret_cast<TemplateCaps>(gstreamer.resolve("gst_static_pad_template_get_caps"));
    const auto unref = reinterpret_cast<Unref>(gstreamer.resolve("gst_mini_object_unref"));
    const auto freeList = reinterpret_cast<FreeList>(gstreamer.resolve("gst_plugin_feature_list_free"));
    if (elements == nullptr || templates == nullptr || templateCaps == nullptr || unref == nullptr ||
        freeList == nullptr) {
        return;
    }
    constexpr quint64 anyElement = (quint64{1} << 49) - 1;  // GST_ELEMENT_FACTORY_TYPE_ANY
    constexpr int anyRank = 0;                              // GST_RANK_NONE
    List* factories = elements(anyElement, anyRank);
    for (List* factory = factories; factory != nullptr; factory = factory->next) {
        for (const List* pad = templates(factory->data); pad != nullptr; pad = pad->next) {
            if (void* caps = templateCaps(pad->data)) {
                unref(caps);
            }
        }
    }
    freeList(factories);
}

// Loads what the first player would load, from a worker thread: the backend's plugin
// with the libraries it links, and GStreamer, initialised, with its playback plugin.
// What cannot be found is left to the player, which reports it as it would have.
void start()
{
    QLibrary backend(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                     QStringLiteral("/multimedia/libgstreamermediaplugin"));
    backend.setLoadHints(QLibrary::PreventUnloadHint);
    backend.load();
    QLibrary gstreamer(QStringLiteral("gstreamer-1.0"), 0);
    gstreamer.setLoadHints(QLibrary::PreventUnloadHint);
    if (!gstreamer.load()) {
        return;
    }
    using Init = int (*)(int*, char***, void**);
    using Make = void* (*)(const char*, const char*);
    using Object = void* (*)(void*);
    using Release = void (*)(void*);
    const auto init = reinterpret_cast<Init>(gstreamer.resolve("gst_init_check"));
    const auto make = reinterpret_cast<Make>(gstreamer.resolve("gst_element_factory_make"));
    const auto sink = reinterpret_cast<Object>(gstreamer.resolve("gst_object_ref_sink"));
    const auto release = reinterpret_cast<Release>(gstreamer.resolve("gst_object_unref"));
    if (init == nullptr || init(nullptr, nullptr, nullptr) == 0 || make == nullptr || sink == nullptr ||
        release == nullptr) {
        return;
    }
    if (void* playbin = make("playbin", nullptr)) {
        release(sink(playbin));
    }
    // The plugins a player loads as it is made and set up on the interface thread
    // (its outputs, the device monitor's providers, the source of a link), and those
    // its pipeline loads as it reads the usual files; loaded here, the player finds
    // them loaded. Those missing here are missing for the player too.
    using Load = void* (*)(const char*);
    const auto load = reinterpret_cast<Load>(gstreamer.resolve("gst_plugin_load_by_name"));
    if (load == nullptr) {
        return;
    }
    for (const char* plugin :
         {"coreelements", "typefindfunctions", "autodetect", "pulseaudio", "alsa", "jack", "oss4", "ossaudio",
          "video4linux2", "soup", "app", "audioconvert", "audioresample", "volume", "videoconvertscale",
          "audioparsers", "id3demux", "isomp4", "matroska", "wavparse", "ogg", "vorbis", "opus", "libav"}) {
        if (void* loaded = load(plugin)) {
            release(loaded);
        }
    }
    readFormatsOnce(gstreamer);
    openSoundOutputOnce(gstreamer, make, sink, release);
}

}  // namespace

bool isReady()
{
    return stage == Stage::ready;
}

void prepare(QObject* context, std::function<void()> ready)
{
    if (stage == Stage::ready) {
        ready();
        return;
    }
    waiting.emplace_back(context, std::move(ready));
    if (stage == Stage::starting) {
        return;
    }
    stage = Stage::starting;
    previewLoadPool().start([] {
        start();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                // Qt's side of the framework starts with the first player and the
                // first sound output, on this thread only: each in a turn of the
                // event loop of its own, so that the view made next, in the turn
                // after, is a step of its own too.
                delete newPlayer(nullptr);
                // Once the event loop has rested, not in a posted call or on a timer
                // due at once, or one that falls due while this turn still runs.
                callAfterRest(QCoreApplication::instance(), std::chrono::milliseconds(1), [] {
                    // The sound devices' list, which the first output asks for.
                    delete new QAudioOutput();
                    callAfterRest(QCoreApplication::instance(), std::chrono::milliseconds(1), [] {
                        stage = Stage::ready;
                        for (auto& [receiver, call] : std::exchange(waiting, {})) {
                            if (receiver) {
                                call();
                            }
                        }
                    });
                });
            },
            Qt::QueuedConnection);
    });
}

QMediaPlayer* newPlayer(QObject* parent)
{
    static bool backendChosen = false;
    if (backendChosen) {
        return new QMediaPlayer(parent);
    }
    static StartupSetting gstreamer("QT_MEDIA_BACKEND", "gstreamer");
    gstreamer.apply();
    auto* player = new QMediaPlayer(parent);
    gstreamer.withdraw();
    backendChosen = true;
    return player;
}

}  // namespace tarn::MediaFramework
