/*
 * A test fixture for the accounts side of the application state. It collects every toast the state
 * requests into m_toasts and skips each test unless a test keyring is configured. Teardown sets
 * the interface language back to Chinese, drops the state and deletes every secret left in the
 * keyring. Helpers build a profile, replace the configured profiles, and read back the saved
 * configuration or one stored secret.
 */
#include "AccountsFixture.h"

#include "app/text/L10n.h"

#include <variant>

namespace tarn::test {

AccountsFixture::AccountsFixture() {
    QObject::connect(m_state.get(), &AppState::toastRequested,
                     [this](const ToastMessage& toast) { m_toasts.push_back(toast); });
}

AccountsFixture::~AccountsFixture() {
    L10n::setLanguageCode(QStringLiteral("zh"));
    if (!hasTestKeyring()) return;
    m_state.reset();
    try {
        // Best effort: a failing keyring must not make the destructor throw.
        for (const std::string& account : m_secretStore.allAccounts()) m_secretStore.deleteSecret(account);
    } catch (const std::exception&) {
        // The keyring goes with the test run anyway.
    }
}

void AccountsFixture::SetUp() {
    if (!hasTestKeyring()) GTEST_SKIP() << "TARN_TEST_KEYRING is not set; run scripts/test";
}

StorageProfile AccountsFixture::makeProfile(std::string name, const std::string& endpoint, std::string region,
                                            std::string accessKeyID, std::vector<std::string> bucketNames) {
    // The endpoint is dereferenced after parsing without a check, so callers must pass a URL that
    // parses.
    return {Uuid::random(), std::move(name), *Url::parse(endpoint), std::move(region), std::move(accessKeyID),
            std::move(bucketNames)};
}

void AccountsFixture::setProfiles(std::vector<StorageProfile> profiles) {
    AppConfig config = m_state->config();
    config.profiles = std::move(profiles);
    m_state->setConfig(std::move(config));
}

AppConfig AccountsFixture::reloaded() const {
    // std::get throws std::bad_variant_access when the saved file does not read back as an
    // AppConfig.
    return std::get<AppConfig>(savedRaw());
}

std::optional<std::string> AccountsFixture::stored(const std::string& account) const {
    return m_secretStore.secret(account);
}

}  // namespace tarn::test
