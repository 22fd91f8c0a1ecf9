#include "AppStateFixture.h"
#include "AppStateTestAccess.h"
#include "ScriptedUiServices.h"

#include "app/state/MetadataPair.h"
#include "app/state/ShareLinkKind.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/LoopbackHttpServer.h"
#include "core/config/KeychainError.h"

#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

using namespace std::chrono_literals;
using tarn::test::finishWithin;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using ::testing::IsEmpty;

namespace tarn {
namespace {

namespace fs = std::filesystem;

// A keyring whose collection is locked: every read of a secret fails.
class LockedKeyring : public KeychainSecretStore {
public:
    using KeychainSecretStore::KeychainSecretStore;
    using KeychainSecretStore::secret;
    std::optional<std::string> secret(const std::string&) const override { throw locked(); }
    std::optional<std::string> secret(const std::string&, const Origin&) const override { throw locked(); }

    static KeychainError locked() { return {KeychainError::Kind::failed, "the collection is locked"}; }
};

QString text(const char* key) { return L10n::t(QString::fromLatin1(key)); }

// A state whose keyring cannot be read, over a bucket of a stand-in server that no
// request may reach: whatever needs the account's secret says that the keyring could
// not be read, never that the secret is missing (which would send the user to add the
// account again).
class UnreadableKeyringTest : public test::AppStateFixture {
protected:
    UnreadableKeyringTest()
        : m_keyring(m_secretStore.service(), 5s),
          m_server([](const RecordedRequest&) { return LoopbackHttpServer::answer(500, {}, ""); }),
          m_app(std::make_unique<AppState>(m_configStore, m_keyring, m_client)) {
        StorageProfile profile;
        profile.id = Uuid::random();
        profile.name = "Vault";
        profile.endpoint = *Url::parse(m_server.endpoint());
        profile.region = "us-east-1";
        profile.accessKeyID = "AKID";
        profile.bucketNames = {"vault"};
        AppConfig config = m_app->config();
        config.profiles = {profile};
        m_app->setConfig(config);
        m_bucket = m_app->buckets(profile).front();
        m_app->setUiServices(&m_ui);
        const TimePoint listedAt = std::chrono::system_clock::now();
        AppStateTestAccess::showListing(*m_app, m_bucket.id, m_bucket.id, "",
                                        {{"notes.txt", 5, listedAt}, {"song.mp3", 5, listedAt}}, {{"docs/"}});
    }
    ~UnreadableKeyringTest() override { m_app->setUiServices(nullptr); }

    // The texts of the toasts `action` sends, once `count` have come.
    std::vector<QString> toastsOf(const std::function<void()>& action, int count = 1) {
        QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
        action();
        EXPECT_TRUE(QTest::qWaitFor([&] { return toasts.count() >= count; }, 10000));
        std::vector<QString> texts;
        for (const QList<QVariant>& toast : toasts) texts.push_back(toast.at(0).value<ToastMessage>().text);
        return texts;
    }

    LockedKeyring m_keyring;
    LoopbackHttpServer m_server;
    std::unique_ptr<AppState> m_app;
    BucketConfig m_bucket;
    test::ScriptedUiServices m_ui;
    const QString m_locked = TransferCenter::describe(std::make_exception_ptr(LockedKeyring::locked()));
};

TEST_F(UnreadableKeyringTest, TransfersFailSayingTheKeyringCouldNotBeRead) {
    ASSERT_NE(m_locked, text("s3_missing_secret"));
    const fs::path file = m_folder.path() / "up.txt";
    test::writeFile(file, "up");
    TransferCenter& queue = m_app->transfers();
    std::vector<TransferTask> queued;
    for (TransferSpec spec : {TransferSpec{DownloadSpec{"notes.txt", m_folder.path() / "notes.txt", false}},
                              TransferSpec{DeleteSpec{{"notes.txt"}, {"docs/"}}},
                              TransferSpec{RenameSpec{"notes.txt", "kept.txt", false}},
                              TransferSpec{UploadSpec{file, "", UploadConflictMode::replace}}}) {
        TransferTask task;
        task.id = Uuid::random();
        task.title = "t";
        task.spec = std::move(spec);
        task.bucketID = m_bucket.id;
        queued.push_back(task);
        queue.append(std::move(task));
    }
    // Handed over as the upload command hands files: the check of existing keys cannot
    // read the keyring either, and the upload's task says why.
    m_app->uploadFiles({file}, UploadConflictMode::ask);
    queue.pumpIfIdle();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return queue.tasks().size() == queued.size() + 1 &&
                   std::all_of(queue.tasks().begin(), queue.tasks().end(),
                               [](const TransferTask& task) { return isFinished(task.state); });
        },
        10000));
    for (const TransferTask& task : queue.tasks()) {
        SCOPED_TRACE(static_cast<int>(task.kind()));
        EXPECT_EQ(task.state, TransferState::failed);
        EXPECT_EQ(task.errorText, m_locked);
    }
    EXPECT_THAT(m_server.requests(), IsEmpty());
}

TEST_F(UnreadableKeyringTest, OperationsAndPreviewsSayTheKeyringCouldNotBeRead) {
    m_app->setSelectedObjectKeys({"notes.txt"});
    EXPECT_THAT(toastsOf([&] { startDetached(m_app->openSelectedObject()); }), ::testing::ElementsAre(m_locked));
    EXPECT_THAT(toastsOf([&] { m_app->createFolder("new"); }), ::testing::ElementsAre(m_locked));
    // A move into another folder asks the server whether its destination is free.
    EXPECT_THAT(toastsOf([&] { m_app->moveSelectedObject("elsewhere/notes.txt"); }), ::testing::ElementsAre(m_locked));
    EXPECT_THAT(m_app->transfers().tasks(), IsEmpty());
    // The metadata of the object, saved back.
    AppStateTestAccess::setObjectDetails(*m_app, ObjectDetails{*m_app->inspectorObject()});
    m_app->startEditMetadata();
    ASSERT_TRUE(m_app->showingEditMetadata());
    // Saving no change sends nothing: the draft holds a new entry.
    m_app->setMetadataDraft({MetadataPair{Uuid::random(), "owner", "bob"}});
    EXPECT_THAT(toastsOf([&] { m_app->saveMetadata(); }), ::testing::ElementsAre(m_locked));
    // A folder copied to the clipboard is counted first.
    EXPECT_THAT(toastsOf([&] {
                    startDetached(m_app->confirmClipboardCopy(m_bucket, 0, 0, {"docs/"}));
                }),
                ::testing::ElementsAre(L10n::t(QStringLiteral("copy_not_made"), m_locked)));
    EXPECT_THAT(m_ui.alertsShown, IsEmpty());

    // Previews of a downloaded copy and of a stream.
    for (const char* key : {"notes.txt", "song.mp3"}) {
        SCOPED_TRACE(key);
        m_app->setSelectedObjectKeys({key});
        ASSERT_TRUE(finishWithin(m_app->refreshInspector()));
        EXPECT_EQ(m_app->inlinePreviewState().kind, InlinePreviewState::Kind::failed);
        EXPECT_EQ(m_app->inlinePreviewState().text, m_locked);
    }

    // Presigned and CDN token share links: the sheet shows the keyring's words in place
    // of the link.
    PublicDomain domain{Uuid::random(), "https", "cdn.example.com", true};
    AppConfig config = m_app->config();
    config.bucketSettings[m_bucket.id.toString()].publicDomains = {domain};
    m_app->setConfig(config);
    for (const ShareLinkKind kind : {ShareLinkKind::presigned, ShareLinkKind::cdnToken}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_THROW(finishWithin(m_app->shareLink(kind, *m_app->inspectorObject(), domain.id, 3600, 0, 0)),
                     KeychainError);
    }
    EXPECT_THAT(m_server.requests(), IsEmpty());
}

// A further page fails as the first one would: paging ends at once, and the folder
// says in the interface's language that the keyring could not be read, and how much
// of it is shown, instead of asking the keyring again every couple of seconds.
TEST_F(UnreadableKeyringTest, AFurtherPageEndsPagingSayingTheKeyringCouldNotBeRead) {
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        const QString locked = TransferCenter::describe(std::make_exception_ptr(LockedKeyring::locked()));
        AppStateTestAccess::setListingFailure(*m_app, {});
        AppStateTestAccess::setHasMoreObjects(*m_app, true);
        QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
        m_app->loadMoreObjects();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_app->isLoadingMore(); }, 10000));
        EXPECT_FALSE(m_app->hasMoreObjects());
        const QString told = L10n::t(QStringLiteral("listing_incomplete"), locked, 3);
        EXPECT_EQ(m_app->listingFailure(), told);
        ASSERT_EQ(toasts.count(), 1);
        EXPECT_EQ(toasts.front().front().value<ToastMessage>().text, told);
    }
    L10n::setLanguageCode(QStringLiteral("zh"));
    EXPECT_THAT(m_server.requests(), IsEmpty());
}

// The closing report of an import names the accounts whose secret this computer
// lacks: with a keyring that cannot be read, that is not known, and it says so.
TEST_F(UnreadableKeyringTest, AnImportSaysTheKeyringCouldNotBeReadRatherThanThatSecretsAreMissing) {
    const fs::path file = m_folder.path() / "chosen.json";
    test::writeFile(file, test::readTestData("config/schema2.json"));
    m_ui.fileChoices.push_back({file});
    m_ui.alertAnswers = {true, true};
    ASSERT_TRUE(finishWithin(m_app->importConfig(), 30s));
    ASSERT_EQ(m_ui.alertsShown.size(), 2u);
    EXPECT_EQ(m_ui.alertsShown[1].message.toStdString(), text("import_keyring_unread_title").toStdString());
    // In the language the file chose.
    const QString locked = TransferCenter::describe(std::make_exception_ptr(LockedKeyring::locked()));
    EXPECT_EQ(m_ui.alertsShown[1].informativeText.toStdString(),
              L10n::t(QStringLiteral("import_keyring_unreadable"), locked).toStdString());
    L10n::setLanguageCode(QStringLiteral("zh"));
}

}  // namespace
}  // namespace tarn
