#include "app/state/AppState.h"

#include "app/state/DesktopNotifier.h"
#include "app/state/HeadlessUiServices.h"
#include "app/state/PoolThreads.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/ConfigStore.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QThread>

#include <algorithm>
#include <future>

namespace tarn {

namespace {

// Whole-pool waits are for blocking calls (network, keyring), not for processor time,
// so the pool is not limited to the number of cores.
constexpr int minimumWorkerThreads = 8;
// Walks of whole folders at once (the clipboard's counts, the keys an upload would
// meet); more wait their turn.
constexpr int folderWalkThreads = 2;
// Opens at once, and metadata rewrites at once; more wait their turn.
constexpr int openThreads = 2;
constexpr int metadataWriteThreads = 2;
// The inspector's work at once: the object inspected now, and the calls of those left
// behind that are still on their way out (a decode cannot be stopped half-way).
constexpr int previewThreads = 3;

// Property and signal types by name, for code that reaches them through the
// meta-object system (QObject::property, queued connections).
void registerMetaTypes() {
    static const bool registered = [] {
        qRegisterMetaType<ToastMessage>();
        qRegisterMetaType<AppConfig>();
        qRegisterMetaType<std::string>();
        qRegisterMetaType<std::optional<std::string>>();
        qRegisterMetaType<std::optional<Uuid>>();
        qRegisterMetaType<std::vector<ObjectItem>>();
        qRegisterMetaType<std::vector<ObjectPrefix>>();
        qRegisterMetaType<std::optional<BucketUsage>>();
        qRegisterMetaType<BucketUsageCache>();
        qRegisterMetaType<KeySet>();
        qRegisterMetaType<UploadSelection>();
        qRegisterMetaType<std::optional<ObjectDetails>>();
        qRegisterMetaType<InlinePreviewState>();
        qRegisterMetaType<std::optional<BucketConfig>>();
        qRegisterMetaType<std::vector<MetadataPair>>();
        qRegisterMetaType<std::vector<std::filesystem::path>>();
        qRegisterMetaType<std::vector<MultipartUpload>>();
        qRegisterMetaType<std::vector<TransferTask>>();
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace

AppState::AppState(ConfigStore& configStore, KeychainSecretStore& secretStore, S3Client& client, QObject* parent)
    : QObject(parent),
      m_configStore(configStore),
      m_secretStore(secretStore),
      m_client(client),
      m_config(ConfigStore::defaultConfig()),
      m_languageCode(L10n::languageCode().toStdString()),
      m_statusText(L10n::t(QStringLiteral("status_ready"))),
      m_privateFolder(PrivateFolder::forCurrentUser()),
      m_notifier(std::make_unique<DesktopNotifier>()),
      m_headlessUi(std::make_unique<HeadlessUiServices>()),
      m_ui(m_headlessUi.get()) {
    registerMetaTypes();
    m_workers.setMaxThreadCount(std::max(minimumWorkerThreads, QThread::idealThreadCount()));
    m_keyringWrites.setMaxThreadCount(1);
    m_configWrites.setMaxThreadCount(1);
    m_folderWalks.setMaxThreadCount(folderWalkThreads);
    m_openWork.setMaxThreadCount(openThreads);
    m_metadataWrites.setMaxThreadCount(metadataWriteThreads);
    m_previewWork.setMaxThreadCount(previewThreads);
    // Work a click starts is handed over on the interface thread, and a thread made for
    // it there (its stack mapped and touched) costs that step about a millisecond; a
    // thread left waiting costs nothing. Those that serve clicks are made now and kept.
    for (QThreadPool* pool : {&m_workers, &m_previewWork, &m_configWrites}) {
        pool->setExpiryTimeout(-1);
        makeThreadsAhead(*pool);
    }
    // Entries recorded in the last moments before quitting would otherwise wait for
    // a flush that never comes.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &AppState::flushHistory);
    }
    // Every change of the configuration, the accounts and buckets among them.
    connect(this, &AppState::configChanged, this, [this] {
        m_keyringReferences.follow(m_config, allBuckets());
        // An account changed may have a new secret.
        m_pagingSecret.reset();
    });
    m_keyringReferences.follow(m_config, allBuckets());
}

AppState::~AppState() {
    for (std::stop_source* stop : {&m_searchStop, &m_listingStop, &m_loadMoreStop, &m_usageStop, &m_syncStop,
                                      &m_historyFlushStop, &m_inspectorStop, &m_openStop, &m_multipartStop,
                                      &m_lifetimeStop}) {
        stop->request_stop();
    }
    if (m_transfers) {
        m_transfers->stopAll();
        m_transfers->waitForWork();
    }
    m_keyringWrites.waitForDone();
    m_folderWalks.waitForDone();
    m_openWork.waitForDone();
    m_metadataWrites.waitForDone();
    m_previewWork.waitForDone();
    m_workers.waitForDone();
    m_furtherPages.waitForDone();
    m_multipartWork.waitForDone();
    flushHistoryAtExit();
    m_configWrites.waitForDone();
}

void AppState::setConfig(AppConfig config) { publish(m_config, std::move(config), &AppState::configChanged); }

void AppState::saveConfig() {
    // A write ends with the file and its folder flushed to the disk: a millisecond on a
    // quiet disk, seconds behind a large download to the same one, and choosing a
    // bucket or a setting writes. The writes go to a thread of their own, one after
    // the other, each the configuration as it was when asked for; memory has it at once.
    startDetached(writeConfig(std::make_shared<const AppConfig>(m_config)));
    emit configChanged();
}

QCoro::Task<> AppState::writeConfig(std::shared_ptr<const AppConfig> config) {
    const QPointer<AppState> self(this);
    auto write = [&store = m_configStore, config] { store.save(*config); };
    try {
        co_await tarn::inBackground(m_configWrites, write);
    } catch (const std::exception&) {
        if (self) sendFailureToast("saveConfig", std::current_exception());
    }
}

void AppState::waitForConfigWrites() {
    // Not waitForDone(), which also ends the pool's thread, for the next write to make
    // anew on this one. The writes run one after the other: once a piece of work handed
    // over after them has run, so have they.
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    m_configWrites.start([&reached] { reached.set_value(); });
    done.wait();
}

void AppState::setLanguageCode(std::string languageCode) {
    m_languageCode = std::move(languageCode);
    L10n::setLanguageCode(QString::fromStdString(m_languageCode));
    emit languageCodeChanged();
}

TransferCenter& AppState::transfers() {
    if (!m_transfers) m_transfers = std::make_unique<TransferCenter>(*this);
    return *m_transfers;
}

const std::vector<TransferTask>& AppState::transferTasks() const {
    static const std::vector<TransferTask> none;
    return m_transfers ? m_transfers->tasks() : none;
}

void AppState::setIsSyncingBuckets(bool isSyncingBuckets) {
    publish(m_isSyncingBuckets, isSyncingBuckets, &AppState::isSyncingBucketsChanged);
}

void AppState::sendToast(const ToastMessage& message) { emit toastRequested(message); }

void AppState::sendBubble(const QString& text) { emit bubbleRequested(text); }

QString AppState::reportFailure(const char* operation, const std::exception_ptr& error) const {
    std::string detail = "unknown error";
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        detail = caught.what();
    } catch (...) {
    }
    debugLog(std::string(operation) + " 失败 — " + detail);
    return TransferCenter::describe(error);
}

void AppState::sendFailureToast(const char* operation, const std::exception_ptr& error) {
    sendToast({reportFailure(operation, error), ToastKind::error});
}

}  // namespace tarn
