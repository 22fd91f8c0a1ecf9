/*
 * Reads account secrets and credentials from the keychain on a background lane, and provides small
 * services: names relative to the current folder, desktop notifications, a shared rotating log
 * file and the choice of UI services.
 */
#include "app/state/AppState.h"

#include "app/state/DesktopNotifier.h"
#include "app/state/UiServices.h"
#include "core/config/KeychainSecretStore.h"
#include "core/files/RotatingLogFile.h"
#include "core/files/UserFolders.h"

namespace tarn {

QCoro::Task<std::optional<std::string>> AppState::resolvedSecret(BucketConfig bucket) {
    auto read = [&store = m_secretStore, bucket = std::move(bucket)] { return storedSecret(store, bucket); };
    co_return co_await inBackground(read);
}

QCoro::Task<S3Credentials> AppState::credentialsFor(BucketConfig bucket) {
    auto read = [&store = m_secretStore, bucket = std::move(bucket)] { return storedCredentials(store, bucket); };
    co_return co_await inBackground(read);
}

// An empty stored string counts as missing, the same as no entry.
std::optional<std::string> AppState::storedSecret(const KeychainSecretStore& store, const BucketConfig& bucket) {
    // Saved for another scheme or port (an imported configuration moved the account to
    // plain http, say): missing, so the user enters it again.
    std::optional<std::string> secret = store.secret(KeychainSecretStore::accountSecretAccount(bucket),
                                                     KeychainSecretStore::originOf(bucket.endpoint));
    if (secret && !secret->empty()) return secret;
    return std::nullopt;
}

std::string AppState::objectName(const std::string& key) const {
    // Example: with the folder "photos/", the key "photos/a.jpg" gives "a.jpg"; keys outside the
    // folder, or any key at the root, stay whole.
    if (m_currentPrefix.empty() || !key.starts_with(m_currentPrefix)) return key;
    return key.substr(m_currentPrefix.size());
}

void AppState::notify(const QString& title, const QString& body) { startDetached(m_notifier->post(title, body)); }

RotatingLogFile& AppState::logFile() {
    // The text tables tell the user it is ~/corvane.log.
    static RotatingLogFile file(UserFolders::home() / "corvane.log");
    return file;
}

S3Client::Logger AppState::makeFileLogger() {
    return [](std::string_view line) { logFile().write(line); };
}

// A null argument falls back to the object held by m_headlessUi rather than leaving m_ui null.
void AppState::setUiServices(UiServices* services) { m_ui = services != nullptr ? services : m_headlessUi.get(); }

}  // namespace tarn
