#include "app/state/AppState.h"

#include "app/state/Whitespace.h"
#include "app/text/L10n.h"
#include "core/storage/PrefixNavigator.h"

namespace tarn {

bool AppState::isValidEntryName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

void AppState::createFolder(const std::string& name) {
    std::string trimmed(Whitespace::trimmed(name));
    std::optional<BucketConfig> bucket = selectedBucket();
    if (!bucket || trimmed.empty()) return;
    if (!isValidEntryName(trimmed)) {
        sendToast({L10n::t(QStringLiteral("invalid_name")), ToastKind::error});
        return;
    }
    startDetached(createFolderIn(std::move(*bucket), std::move(trimmed), m_currentPrefix));
}

QCoro::Task<> AppState::createFolderIn(BucketConfig bucket, std::string name, std::string prefix) {
    const QPointer<AppState> self(this);
    bool sent = false;
    bool created = false;
    std::function<QCoro::Task<>()> operation = [this, &bucket, &name, &prefix, &sent, &created] {
        return putFolderMarker(bucket, name, prefix, &sent, &created);
    };
    const QString status = L10n::t(QStringLiteral("status_loading"));
    co_await run(status, std::move(operation));
    if (!self) co_return;
    if (!created) {
        // run() has shown why it failed. A marker whose answer was lost may be there
        // all the same: the listing and the usage show whether it is.
        if (sent) reloadAfterMutation(bucket.id);
        co_return;
    }
    // The bucket has one object more, wherever the user has gone meanwhile.
    recountBucketUsage(bucket.id);
    // The user has moved on (or is on the way): the folder shown is not the one
    // that changed, and a reload of it would compete with the move's own listing.
    if (m_selectedBucketID != bucket.id || m_currentPrefix != prefix || m_navigationTarget != prefix) co_return;
    m_pendingSelectKey = PrefixNavigator::folderKey(name, prefix);
    m_pendingSelectShouldReveal = true;
    co_await loadDirectory(prefix);
}

QCoro::Task<> AppState::putFolderMarker(BucketConfig bucket, std::string name, std::string prefix, bool* sent,
                                        bool* created) {
    const QPointer<AppState> self(this);
    QCoro::Task<S3Credentials> reading = credentialsFor(bucket);
    const S3Credentials credentials = co_await reading;
    if (!self) co_return;
    auto put = [&client = m_client, &bucket, &name, &prefix, &credentials, stop = m_lifetimeStop.get_token()] {
        client.createFolder(name, prefix, bucket, credentials, stop);
    };
    *sent = true;
    co_await inBackground(put);
    *created = true;
}

}  // namespace tarn
