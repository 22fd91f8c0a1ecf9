/*
 * Tests how AppState reaches its outside services: account secrets from the keyring, the per-line
 * file logger, the user-interface services and desktop notifications. Each test works on the
 * fixture's state m_state and its secret store m_secretStore. The helper builds buckets that
 * differ only in access key ID and random id. Tests that need a real keyring skip without one, and
 * those that save items delete them again before they end.
 */
#include "AppStateFixture.h"
#include "ScriptedUiServices.h"

#include "core/config/KeychainError.h"
#include "core/config/KeychainSecretStore.h"
#include "core/files/RotatingLogFile.h"
#include "core/storage/S3Error.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tarn::test::finishWithin;
using tarn::test::ScriptedUiServices;

namespace tarn {
namespace {

class AppStateServicesTest : public test::AppStateFixture {
protected:
    // Fills every field but the secret. Each call gets a fresh random id, so two buckets with the
    // same access key ID are still distinct buckets.
    static BucketConfig bucketOfAccount(const std::string& accessKeyID) {
        BucketConfig bucket;
        bucket.id = Uuid::random();
        bucket.bucketName = "media";
        bucket.endpoint = *Url::parse("https://s3.example.com");
        bucket.region = "eu-1";
        bucket.accessKeyID = accessKeyID;
        return bucket;
    }
};

TEST_F(AppStateServicesTest, TheSecretComesFromTheKeyringAndAnEmptyOneIsNone) {
    if (!test::hasTestKeyring()) GTEST_SKIP() << "TARN_TEST_KEYRING is not set; run scripts/test";
    const BucketConfig stored = bucketOfAccount("AKID-STORED");
    const BucketConfig empty = bucketOfAccount("AKID-EMPTY");
    const BucketConfig missing = bucketOfAccount("AKID-MISSING");
    m_secretStore.save("s3cr3t", KeychainSecretStore::accountSecretAccount(stored));
    // An item saved with an empty secret must read back as none, the same as an account whose item
    // was never saved.
    m_secretStore.save("", KeychainSecretStore::accountSecretAccount(empty));

    EXPECT_EQ(finishWithin(m_state->resolvedSecret(stored)).value(), "s3cr3t");
    EXPECT_EQ(finishWithin(m_state->resolvedSecret(empty)).value(), std::nullopt);
    EXPECT_EQ(finishWithin(m_state->resolvedSecret(missing)).value(), std::nullopt);

    // Removes the two items this test saved so the shared keyring keeps nothing of it; the missing
    // account was never saved.
    for (const BucketConfig* bucket : {&stored, &empty}) {
        m_secretStore.deleteSecret(KeychainSecretStore::accountSecretAccount(*bucket));
    }
}

// A keyring that cannot be read is no missing secret: the user can do something else
// about it (unlock or start the keyring) than add the account again.
TEST_F(AppStateServicesTest, AnUnreadableKeyringIsToldApartFromAMissingSecret) {
    // Both overloads of secret throw as a locked keyring would. The using declaration brings back
    // any other secret overloads of the base, which these overrides would otherwise hide.
    class BrokenStore : public KeychainSecretStore {
    public:
        BrokenStore() : KeychainSecretStore("app.TarnManager.test.broken") {}
        std::optional<std::string> secret(const std::string&) const override {
            throw KeychainError(KeychainError::Kind::failed, "locked");
        }
        std::optional<std::string> secret(const std::string&, const Origin&) const override {
            throw KeychainError(KeychainError::Kind::failed, "locked");
        }
        using KeychainSecretStore::secret;
    };
    BrokenStore broken;
    const BucketConfig bucket = bucketOfAccount("AKID");
    // The static lookup and both tasks of a state built on the broken store let the KeychainError
    // through instead of turning it into no secret.
    EXPECT_THROW(AppState::storedSecret(broken, bucket), KeychainError);
    AppState locked(m_configStore, broken, m_client);
    EXPECT_THROW(finishWithin(locked.resolvedSecret(bucket)), KeychainError);
    EXPECT_THROW(finishWithin(locked.credentialsFor(bucket)), KeychainError);

    // The rest needs a real keyring: an absent secret gives none, and asking for credentials then
    // fails with an S3Error of kind missingSecret, not a KeychainError.
    if (!test::hasTestKeyring()) GTEST_SKIP() << "TARN_TEST_KEYRING is not set; run scripts/test";
    const BucketConfig missing = bucketOfAccount("AKID-MISSING");
    EXPECT_EQ(finishWithin(m_state->resolvedSecret(missing)).value(), std::nullopt);
    try {
        finishWithin(m_state->credentialsFor(missing));
        ADD_FAILURE() << "credentials without a secret";
    } catch (const S3Error& error) {
        EXPECT_EQ(error.kind(), S3Error::Kind::missingSecret);
    }
}

TEST_F(AppStateServicesTest, TheFileLoggerWritesEachLineToTheHomeFolderLog) {
    const test::ScopedLogHome home;
    const S3Client::Logger logger = AppState::makeFileLogger();
    logger("GET https://bucket.example.com/ 200");
    logger("PUT https://bucket.example.com/a.txt 200");

    EXPECT_EQ(home.log().filename(), "corvane.log");
    const std::string lines = home.text();
    // Each line is matched from the closing bracket of its prefix through its newline, so whatever
    // the logger writes before the bracket does not matter.
    EXPECT_NE(lines.find("] GET https://bucket.example.com/ 200\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] PUT https://bucket.example.com/a.txt 200\n"), std::string::npos) << lines;
}

TEST_F(AppStateServicesTest, WithoutAWindowLayerEveryQuestionIsAnsweredNo) {
    // With no UI services set, the state declines everything: false for an alert, no folder, no
    // files, an empty clipboard.
    EXPECT_EQ(finishWithin(m_state->ui().showAlert({})), false);
    EXPECT_EQ(finishWithin(m_state->ui().chooseFolder(QStringLiteral("Download to"))).value(), std::nullopt);
    EXPECT_TRUE(finishWithin(m_state->ui().chooseFiles({})).value().empty());
    EXPECT_TRUE(m_state->ui().clipboard().files.empty());

    ScriptedUiServices scripted;
    scripted.alertAnswers.push_back(true);
    // The scripted services answer the alert with the queued true and record what was shown;
    // setting nullptr afterwards brings back the declining defaults.
    m_state->setUiServices(&scripted);
    EXPECT_EQ(finishWithin(m_state->ui().showAlert({UiServices::Alert::Style::warning, QStringLiteral("Import?")})),
              true);
    ASSERT_EQ(scripted.alertsShown.size(), 1u);
    EXPECT_EQ(scripted.alertsShown.front().message, QStringLiteral("Import?"));
    m_state->setUiServices(nullptr);
    EXPECT_EQ(finishWithin(m_state->ui().showAlert({})), false);
}

TEST_F(AppStateServicesTest, NotifyReturnsAtOnceWhateverTheBusHolds) {
    // Whether or not this bus has a notification server, the call only sends; the
    // answer may come after the state is gone.
    m_state->notify(QStringLiteral("Tarn"), QStringLiteral("done"));
    // The state is destroyed right after the call, then the event loop runs for 200 ms so that any
    // late reply arrives with no state left to reach.
    m_state.reset();
    QTest::qWait(200);
}

}  // namespace
}  // namespace tarn
