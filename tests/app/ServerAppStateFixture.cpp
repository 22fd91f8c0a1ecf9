/*
 * Gives each test a real application state wired to the S3 test server, and adds accounts to the
 * state's configuration. Each account's secret is saved in the test keyring, and the secrets saved
 * are deleted again after the test. The waiting helpers run the Qt event loop until a condition
 * holds, so the state's signals and queued work go on while a test waits.
 */
#include "ServerAppStateFixture.h"

#include "core/RetryPolicies.h"

#include <QTest>

namespace tarn::test {

// Skips before the state is made when the server or the keyring is missing. Retries stay on but
// without waits, so failing requests end quickly.
void ServerAppStateFixture::SetUp() {
    m_server = s3TestServer();
    if (!m_server) GTEST_SKIP() << "TARN_TEST_S3_ENDPOINT is not set; run scripts/test";
    if (!hasTestKeyring()) GTEST_SKIP() << "TARN_TEST_KEYRING is not set; run scripts/test";
    m_client.setRetryPolicy(retriesWithoutWaits());
    m_app = std::make_unique<AppState>(m_configStore, m_secretStore, m_client);
}

void ServerAppStateFixture::TearDown() {
    m_app.reset();
    // Only the secrets this fixture saved are deleted; anything else in the keyring is left alone.
    for (const std::string& account : m_secretAccounts) m_secretStore.deleteSecret(account);
}

std::vector<BucketConfig> ServerAppStateFixture::addAccount(const std::string& endpoint,
                                                             const std::vector<std::string>& bucketNames) {
    StorageProfile profile;
    profile.id = Uuid::random();
    profile.name = "Test " + endpoint;
    profile.endpoint = *Url::parse(endpoint);
    profile.region = m_server->region;
    profile.accessKeyID = m_server->accessKey;
    profile.bucketNames = bucketNames;
    // The secret is saved under the account name the keychain store derives from endpoint, region
    // and access key ID, and that name is remembered for TearDown.
    const std::string account =
        KeychainSecretStore::accountSecretAccount(profile.endpoint, profile.region, profile.accessKeyID);
    m_secretStore.save(m_server->secretKey, account);
    m_secretAccounts.push_back(account);

    AppConfig config = m_app->config();
    config.profiles.push_back(profile);
    m_app->setConfig(std::move(config));
    // The buckets come back as the state builds them from the new profile, after setConfig has
    // taken it in.
    return m_app->buckets(profile);
}

BucketConfig ServerAppStateFixture::addBucket(const std::string& endpoint, const std::string& bucketName) {
    // front is the one bucket asked for.
    return addAccount(endpoint, {bucketName}).front();
}

BucketConfig ServerAppStateFixture::addBucketWithoutSecret(const std::string& endpoint,
                                                           const std::string& bucketName) {
    StorageProfile profile;
    profile.id = Uuid::random();
    profile.endpoint = *Url::parse(endpoint);
    profile.region = m_server->region;
    // Nothing is ever saved for this access key, so the state finds no secret for the account; it
    // is not remembered for TearDown either.
    profile.accessKeyID = "no-secret-stored";
    profile.bucketNames = {bucketName};
    AppConfig config = m_app->config();
    config.profiles.push_back(profile);
    m_app->setConfig(std::move(config));
    return m_app->buckets(profile).front();
}

bool ServerAppStateFixture::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    // qWaitFor takes its limit in whole milliseconds as an int.
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

bool ServerAppStateFixture::waitUntilSettled(std::chrono::milliseconds limit) const {
    return waitFor([this] { return !m_app->isLoading() && !m_app->isLoadingMore(); }, limit);
}

std::vector<std::string> ServerAppStateFixture::shownKeys() const {
    std::vector<std::string> keys;
    for (const ObjectItem& item : m_app->objects()) keys.push_back(item.key);
    return keys;
}

std::vector<std::string> ServerAppStateFixture::shownPrefixes() const {
    std::vector<std::string> prefixes;
    for (const ObjectPrefix& prefix : m_app->prefixes()) prefixes.push_back(prefix.prefix);
    return prefixes;
}

}  // namespace tarn::test
