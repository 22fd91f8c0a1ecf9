/*
 * Serves remote objects to a drag or clipboard receiver as local files: the first request for one
 * of the two URL formats starts stageItems, which downloads every item into a new staging folder,
 * while the requesting call runs a nested event loop until it ends. The Staging record is shared
 * by the mime object, the coroutine and the dialog's cancel handler, so each may outlive the
 * others. Its phase goes from idle to running to done once, so later requests get the same URLs. A
 * process-wide Waits record counts nested waits, blocks user input outside their progress dialogs
 * and holds afterWaiting callbacks until the outermost wait ends.
 */
#include "ui/browser/RemoteObjectsMimeData.h"

#include "ui/browser/DragOutStaging.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QProgressDialog>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stop_token>
#include <system_error>
#include <utility>
#include <vector>

namespace tarn {

namespace fs = std::filesystem;

const QString RemoteObjectsMimeData::uriListFormat = QStringLiteral("text/uri-list");
const QString RemoteObjectsMimeData::gnomeCopiedFilesFormat = QStringLiteral("x-special/gnome-copied-files");

// stageItems pairs names[i] with items[i]. Phase never returns to idle, so runs is at most 1 and a
// failed staging is not retried.
struct RemoteObjectsMimeData::Staging {
    enum class Phase { idle, running, done };

    QPointer<AppState> state;
    BucketConfig bucket;
    std::vector<Item> items;
    std::vector<std::string> names;
    QPointer<QWidget> dialogParent;

    Phase phase = Phase::idle;
    int runs = 0;
    QList<QUrl> urls;
    // Requested by the destructor, the cancel button and stopWaiting. A failure after a stop
    // request is treated as a cancel and gets no toast.
    std::stop_source stop;
    QPointer<QProgressDialog> dialog;
};

namespace {

using Staging = std::shared_ptr<RemoteObjectsMimeData::Staging>;

// The receivers waiting now, each in an event loop inside its own request.
struct Waits {
    // stagings is a stack kept in step with depth: each Wait pushes on construction and pops on
    // destruction. This holds because waits are locals of nested event loops and end in reverse
    // order.
    int depth = 0;
    std::vector<std::weak_ptr<RemoteObjectsMimeData::Staging>> stagings;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> after;
    // The input filter exists only while depth is above zero.
    std::unique_ptr<QObject> hold;
};

Waits& waits()
{
    static Waits shared;
    return shared;
}

// Only these events are swallowed. Paints, timers and network events still pass, so the window
// keeps drawing and downloads keep running.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Whether an event for `receiver` (a widget, or the window that hands events to its
// widgets) goes to the progress dialog of a wait.
bool isForAWaitsDialog(const QObject* receiver)
{
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    const auto* window = qobject_cast<const QWindow*>(receiver);
    for (const auto& weak : waits().stagings) {
        const std::shared_ptr<RemoteObjectsMimeData::Staging> staging = weak.lock();
        if (!staging || !staging->dialog) {
            continue;
        }
        // Comparing window() accepts any widget inside the dialog, such as its cancel button.
        if ((widget != nullptr && widget->window() == staging->dialog.data()) ||
            (window != nullptr && window == staging->dialog->windowHandle())) {
            return true;
        }
    }
    return false;
}

// Keeps the user's input from everything but the progress dialogs of the waits: a
// command of the window (a copy, a delete, a language switch) must not run inside a
// request that is still being answered.
class InputHold : public QObject {
protected:
    // Returning true drops the event before it reaches its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return isUserInput(event->type()) && !isForAWaitsDialog(watched);
    }
};

// One receiver's wait, from its start to its end.
class Wait {
public:
    explicit Wait(const Staging& staging)
    {
        Waits& all = waits();
        // Only the first of nested waits installs the filter; the inner ones share it.
        if (all.depth++ == 0) {
            all.hold = std::make_unique<InputHold>();
            qApp->installEventFilter(all.hold.get());
        }
        all.stagings.push_back(staging);
    }

    ~Wait()
    {
        Waits& all = waits();
        all.stagings.pop_back();
        // Inner waits end here, so deferred callbacks wait for the outermost one.
        if (--all.depth > 0) {
            return;
        }
        qApp->removeEventFilter(all.hold.get());
        all.hold.reset();
        // Each callback is queued, so it runs from the event loop after the request has returned,
        // not inside this destructor. Callbacks whose context was destroyed are dropped.
        for (auto& [context, then] : std::exchange(all.after, {})) {
            if (context) {
                QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
            }
        }
    }

    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
};

// Downloads every entry into a new staging folder and publishes the URLs (none after
// a failure, which is an error toast unless the user cancelled).
QCoro::Task<> stageItems(std::shared_ptr<RemoteObjectsMimeData::Staging> staging)
{
    using Phase = RemoteObjectsMimeData::Staging::Phase;
    // Each co_await may outlive the application state, so it is checked after every one.
    const QPointer<AppState> state = staging->state;
    QString failureText;
    QList<QUrl> urls;
    std::optional<fs::path> folder;

    const std::vector<BucketConfig> buckets = state ? state->allBuckets() : std::vector<BucketConfig>();
    const bool bucketKnown = std::any_of(buckets.begin(), buckets.end(),
                                         [&](const BucketConfig& bucket) { return bucket.id == staging->bucket.id; });
    // With no state there is nothing to report to. Marking done with no URLs still ends the
    // receiver's wait.
    if (!state) {
        staging->phase = Phase::done;
        co_return;
    }
    if (!bucketKnown) {
        failureText = L10n::t(QStringLiteral("no_bucket"));
    } else {
        std::optional<S3Credentials> credentials;
        try {
            QCoro::Task<S3Credentials> reading = state->credentialsFor(staging->bucket);
            credentials = co_await reading;
        } catch (...) {
            // No secret stored, or a keyring that cannot be read: each told as it is.
            failureText = TransferCenter::describe(std::current_exception());
        }
        if (!state) {
            staging->phase = Phase::done;
            co_return;
        }
        if (credentials) {
            std::exception_ptr failure;
            try {
                folder = DragOutStaging::makeFolder(state->privateFolder());
            } catch (...) {
                failure = std::current_exception();
            }
            // Stops at the first failure; the remaining items are not downloaded.
            for (std::size_t i = 0; folder && !failure && i < staging->items.size(); ++i) {
                const RemoteObjectsMimeData::Item& item = staging->items[i];
                const fs::path destination = *folder / staging->names[i];
                // The stop token lets a cancel, stopWaiting or the mime object's destruction reach
                // the running download.
                QCoro::Task<> download = state->transfers().runDragDownload(
                    item.key, destination, item.isFolder, staging->names[i], item.size, staging->bucket, *credentials,
                    item.lastModified, staging->stop.get_token());
                try {
                    co_await download;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!state) {
                    staging->phase = Phase::done;
                    co_return;
                }
                if (!failure) {
                    urls.append(QUrl::fromLocalFile(QFile::decodeName(destination.c_str())));
                    if (staging->dialog) {
                        // Range is 0 to the item count: after the second of three items the bar
                        // shows 2 of 3.
                        staging->dialog->setValue(static_cast<int>(i) + 1);
                    }
                }
            }
            if (failure && !staging->stop.get_token().stop_requested()) {
                failureText = TransferCenter::describe(failure);
            }
            // All or nothing: a partial set of files is never published.
            if (failure) {
                urls.clear();
            }
        }
    }
    // Also covers an empty item list and a cancel: a folder with nothing published is removed, and
    // removal errors are ignored.
    if (urls.isEmpty() && folder) {
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
    }
    if (!failureText.isEmpty()) {
        const ToastMessage toast{failureText, ToastKind::error};
        state->sendToast(toast);
    }
    // URLs are stored before phase becomes done, so the waiting loop in stagedUrls sees both when
    // it wakes.
    staging->urls = std::move(urls);
    staging->phase = Phase::done;
}

}  // namespace

RemoteObjectsMimeData::RemoteObjectsMimeData(AppState& state, BucketConfig bucket, std::vector<Item> items,
                                             QWidget* dialogParent)
    : m_staging(std::make_shared<Staging>())
{
    // Entries are built before items is moved into the staging, so it must stay in this order.
    std::vector<DragOutStaging::Entry> entries;
    entries.reserve(items.size());
    for (const Item& item : items) {
        entries.push_back({DragOutStaging::fileName(item.key, item.isFolder ? "folder" : "download"), item.isFolder});
    }
    m_staging->state = &state;
    m_staging->bucket = std::move(bucket);
    m_staging->items = std::move(items);
    m_staging->names = DragOutStaging::uniqueNames(entries);
    m_staging->dialogParent = dialogParent;
}

RemoteObjectsMimeData::~RemoteObjectsMimeData()
{
    // Nobody can receive the files any more: a download still running is not needed.
    if (m_staging->phase == Staging::Phase::running) {
        // The coroutine holds its own reference to the staging, so the stop still reaches it after
        // this object is gone.
        m_staging->stop.request_stop();
    }
}

bool RemoteObjectsMimeData::isWaiting()
{
    return waits().depth > 0;
}

void RemoteObjectsMimeData::stopWaiting()
{
    // Every nested wait is told to stop, not only the innermost one.
    for (const auto& weak : waits().stagings) {
        if (const std::shared_ptr<Staging> staging = weak.lock()) {
            staging->stop.request_stop();
        }
    }
}

void RemoteObjectsMimeData::afterWaiting(QObject* context, std::function<void()> then)
{
    if (waits().depth == 0) {
        // Even with no wait running, the callback is queued rather than called, so the caller sees
        // the same timing either way.
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
        return;
    }
    waits().after.emplace_back(context, std::move(then));
}

const BucketConfig& RemoteObjectsMimeData::bucket() const
{
    return m_staging->bucket;
}

const std::vector<RemoteObjectsMimeData::Item>& RemoteObjectsMimeData::items() const
{
    return m_staging->items;
}

const std::vector<std::string>& RemoteObjectsMimeData::fileNames() const
{
    return m_staging->names;
}

int RemoteObjectsMimeData::stagingRuns() const
{
    return m_staging->runs;
}

QStringList RemoteObjectsMimeData::formats() const
{
    return {uriListFormat, gnomeCopiedFilesFormat};
}

bool RemoteObjectsMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == uriListFormat || mimeType == gnomeCopiedFilesFormat;
}

QList<QUrl> RemoteObjectsMimeData::stagedUrls() const
{
    using Phase = Staging::Phase;
    // This local reference keeps the staging alive if the nested loop deletes this object.
    const std::shared_ptr<Staging> staging = m_staging;
    // A request while running joins the wait; a request after done returns the stored URLs, which
    // are empty after a failure.
    if (staging->phase == Phase::idle) {
        staging->phase = Phase::running;
        ++staging->runs;
        startDetached(stageItems(staging));
    }
    if (staging->phase == Phase::running) {
        // The receiver waits for the answer; the window goes on painting meanwhile
        // and the dialog (shown when it takes a moment) offers to give up.
        std::unique_ptr<QProgressDialog> dialog;
        // A nested request for the same staging reuses the dialog; only the first request owns it
        // and deletes it when its wait ends.
        if (!staging->dialog) {
            QWidget* parent = staging->dialogParent ? staging->dialogParent->window() : nullptr;
            dialog = std::make_unique<QProgressDialog>(parent);
            // Every window waits with the receiver, the transfer panel too.
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setLabelText(L10n::t(L10n::countKey(QStringLiteral("drag_out_preparing"), static_cast<qint64>(staging->items.size())),
                                        staging->items.size()));
            dialog->setCancelButtonText(L10n::t(QStringLiteral("cancel")));
            dialog->setRange(0, static_cast<int>(staging->items.size()));
            // The dialog stays open at full value; only the end of the wait removes it.
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            // It is shown only once the wait lasts longer than 300 ms.
            dialog->setMinimumDuration(300);
            dialog->setValue(0);
            QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(),
                             [weak = std::weak_ptr<Staging>(staging)] {
                                 if (const std::shared_ptr<Staging> running = weak.lock()) {
                                     running->stop.request_stop();
                                 }
                             });
            staging->dialog = dialog.get();
        }
        // The Wait is declared after the dialog, so input is unblocked before the dialog is
        // destroyed.
        const Wait wait(staging);
        QEventLoop loop;
        while (staging->phase == Phase::running) {
            // Blocks until events arrive; the download coroutine moves on through those events,
            // and the phase is checked after each batch.
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    return staging->urls;
}

QVariant RemoteObjectsMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType)) {
        return {};
    }
    // The receiver may destroy this object during the nested loop, so it is checked before
    // answering.
    const QPointer<RemoteObjectsMimeData> alive(const_cast<RemoteObjectsMimeData*>(this));
    const QList<QUrl> urls = stagedUrls();
    if (!alive || urls.isEmpty()) {
        return {};
    }
    if (mimeType == gnomeCopiedFilesFormat) {
        // For two files the text is "copy", a newline, the first URL, a newline, the second URL.
        QByteArray text("copy");
        for (const QUrl& url : urls) {
            text += '\n' + url.toEncoded();
        }
        return text;
    }
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        QByteArray text;
        for (const QUrl& url : urls) {
            // text/uri-list ends each line with CR LF; for other requested types a list of QUrl
            // values is returned.
            text += url.toEncoded() + "\r\n";
        }
        return text;
    }
    QVariantList list;
    for (const QUrl& url : urls) {
        list.append(url);
    }
    return list;
}

}  // namespace tarn
