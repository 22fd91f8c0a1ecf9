/*
 * Tests the built-in table of storage providers and the sheet that adds or renames an account. The
 * fixture makes the sheet presenter build each AddBucketSheet on the built-in table, or on a
 * one-provider table that offer points at a test server, and it collects the state's toasts. Tests
 * open the sheet through the state's flags, type keys, press its buttons and wait on the event
 * loop. They read results back from the state's config, the secret store and the sheet's widgets.
 * The language is set through L10n and is global, so tests that change it set it back.
 */
#include "ui/SheetFixture.h"
#include "ui/UiTestSupport.h"

#include "app/text/L10n.h"
#include "core/LoopbackHttpServer.h"
#include "integration/FaultProxy.h"
#include "integration/S3TestBuckets.h"
#include "integration/TestEnvironment.h"
#include "ui/sheets/AddBucketSheet.h"
#include "ui/sheets/StorageProvider.h"
#include "ui/views/BusySpinner.h"
#include "ui/views/WrappingLabel.h"
#include "ui/window/WidgetUiServices.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarn::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::IsEmpty;

// The combo box's item texts in order; an empty box gives an empty list.
QStringList items(const QComboBox* popup)
{
    QStringList texts;
    for (int index = 0; index < popup->count(); ++index) {
        texts.append(popup->itemText(index));
    }
    return texts;
}


// The built-in table as both languages show it.
TEST(StorageProviderTable, NamesRegionsAndEndpoints)
{
    // The language is global, so it is saved here and set back after the loop for the checks and
    // tests that follow.
    const QString previous = L10n::languageCode();
    const std::span<const StorageProvider> table = StorageProvider::all();
    ASSERT_EQ(table.size(), 5U);
    std::vector<std::size_t> regionCounts;
    for (const StorageProvider& provider : table) {
        regionCounts.push_back(provider.regions.size());
    }
    // One count per provider, in table order; index 1 is the provider whose first region is
    // Hangzhou and whose regions hold Beijing.
    EXPECT_EQ(regionCounts, (std::vector<std::size_t>{1, 26, 18, 6, 17}));

    struct Case {
        const char* language;
        QStringList names;
        QString hangzhou;
    };
    // The "fr" case expects the same texts as "en"; only "zh" changes the provider names and the
    // region titles.
    const Case cases[] = {
        {"en",
         {QStringLiteral("Corvane Tarn"), QStringLiteral("Aliyun OSS"), QStringLiteral("Tencent COS"),
          QStringLiteral("Qiniu (S3)"), QStringLiteral("AWS S3")},
         QStringLiteral("China (Hangzhou)  oss-cn-hangzhou")},
        {"fr",
         {QStringLiteral("Corvane Tarn"), QStringLiteral("Aliyun OSS"), QStringLiteral("Tencent COS"),
          QStringLiteral("Qiniu (S3)"), QStringLiteral("AWS S3")},
         QStringLiteral("China (Hangzhou)  oss-cn-hangzhou")},
        {"zh",
         {QStringLiteral("Corvane Tarn"), QString::fromUtf8("阿里云 OSS"), QString::fromUtf8("腾讯云 COS"),
          QString::fromUtf8("七牛云（S3）"), QStringLiteral("AWS S3")},
         QString::fromUtf8("华东1（杭州）  oss-cn-hangzhou")},
    };
    for (const Case& c : cases) {
        L10n::setLanguageCode(QString::fromLatin1(c.language));
        QStringList names;
        for (const StorageProvider& provider : table) {
            names.append(provider.displayName());
        }
        EXPECT_EQ(names, c.names) << c.language;
        EXPECT_EQ(table[1].regions[0].title(), c.hangzhou) << c.language;
    }
    L10n::setLanguageCode(previous);

    // Checked after the language is set back, and expected the same under any language.
    EXPECT_EQ(table[3].defaultProfile, QString::fromUtf8("七牛云 Kodo")) << "whatever the language";
    // An endpoint is made from the provider's template and the region, so each provider's first
    // region gives a full https address.
    EXPECT_EQ(table[0].endpoint(table[0].regions[0]), QStringLiteral("https://s3.corvane.example"));
    EXPECT_EQ(table[0].regions[0].code, QStringLiteral("cn-east-1"));
    const auto beijing = std::find_if(table[1].regions.begin(), table[1].regions.end(),
                                      [](const RegionOption& r) { return r.code == QLatin1String("oss-cn-beijing"); });
    ASSERT_NE(beijing, table[1].regions.end());
    EXPECT_EQ(table[1].endpoint(*beijing), QStringLiteral("https://oss-cn-beijing.aliyuncs.com"));
    EXPECT_EQ(table[2].endpoint(table[2].regions[0]), QStringLiteral("https://cos.ap-guangzhou.myqcloud.com"));

    // One code under two providers is told apart by the endpoint.
    EXPECT_EQ(StorageProvider::locate(table, QStringLiteral("https://s3.cn-east-1.qiniucs.com"),
                                      QStringLiteral("cn-east-1")),
              (StorageProvider::Position{3, 0}));
    // The same region code as Qiniu's first region, told apart by the endpoint.
    EXPECT_EQ(StorageProvider::locate(table, QStringLiteral("https://s3.corvane.example"), QStringLiteral("cn-east-1")),
              (StorageProvider::Position{0, 0}));
    // A trailing slash is enough for no match.
    EXPECT_EQ(StorageProvider::locate(table, QStringLiteral("https://s3.corvane.example/"), QStringLiteral("cn-east-1")),
              std::nullopt)
        << "the text must be the template's exactly";
    // The host matches a provider's template, but that provider lists no eu-west-1, so there is no
    // position.
    EXPECT_EQ(StorageProvider::locate(table, QStringLiteral("https://s3.us-east-1.amazonaws.com"),
                                      QStringLiteral("eu-west-1")),
              std::nullopt);
}

// An account whose region a provider serves at the account's host is one the sheet
// adds, whatever the letter case, scheme or port of its endpoint: the secret the sheet
// takes goes to that account. Any other account's secret cannot come from the sheet,
// and the window layer tells the state so.
TEST(StorageProviderTable, ServesTheAccountsOfItsHostsAndRegions)
{
    // serves and the window layer's canAddAccount are expected to agree on every case. Host letter
    // case, scheme and port do not matter; the host must be the provider's and the region must be
    // one it lists.
    const std::span<const StorageProvider> table = StorageProvider::all();
    const struct {
        const char* endpoint;
        const char* region;
        bool served;
    } cases[] = {
        {"https://s3.us-east-1.amazonaws.com", "us-east-1", true},
        {"https://S3.US-EAST-1.AmazonAWS.com", "us-east-1", true},
        {"http://s3.us-east-1.amazonaws.com:8080", "us-east-1", true},
        {"https://oss-cn-beijing.aliyuncs.com", "oss-cn-beijing", true},
        {"https://s3.cn-east-1.qiniucs.com", "cn-east-1", true},
        {"https://s3.us-east-1.amazonaws.com", "eu-west-1", false},
        {"https://s3.amazonaws.com", "us-east-1", false},
        {"https://minio.example.com", "us-east-1", false},
        {"http://127.0.0.1:9000", "us-east-1", false},
        {"s3.us-east-1.amazonaws.com", "us-east-1", false},
    };
    // canAddAccount is checked on a WidgetUiServices of its own, with no window.
    const WidgetUiServices services;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + c.region);
        // Even the address without a scheme must parse, so the check below is about serving, not
        // parsing.
        const std::optional<Url> endpoint = Url::parse(c.endpoint);
        ASSERT_TRUE(endpoint);
        EXPECT_EQ(StorageProvider::serves(table, *endpoint, c.region), c.served);
        EXPECT_EQ(services.canAddAccount(*endpoint, c.region), c.served);
    }
}

// Each sheet is built by the factory installed here, so every open goes through the presenter just
// as the window's would.
class AddBucketSheetTest : public SheetFixture {
protected:
    AddBucketSheetTest()
    {
        makePresenter();
        presenter().setFactory(SheetKind::addBucket, [this](SheetPresenter& presenter, std::function<void()> close) {
            AppState& state = presenter.state();
            // An empty m_table means the sheet's own built-in providers; after offer the sheet
            // gets the test's one-provider table.
            return m_table.empty() ? new AddBucketSheet(state, state.editingProfileID(), std::move(close))
                                   : new AddBucketSheet(state, state.editingProfileID(), std::move(close), m_table);
        });
        // Toasts are kept so that tests can expect none where a failure belongs only to the sheet.
        QObject::connect(&state(), &AppState::toastRequested,
                         [this](const ToastMessage& toast) { m_toasts.push_back(toast); });
    }

    // Every secret a test stored is deleted, so the store is left empty for the next test.
    ~AddBucketSheetTest() override
    {
        for (const std::string& account : m_secretStore.allAccounts()) {
            m_secretStore.deleteSecret(account);
        }
    }

    // The presenter's sheets offer one provider: a server of the test's, at `endpoint`.
    void offer(const std::string& endpoint, const std::string& region)
    {
        // One provider with one region, its endpoint given as is. The third text is the account
        // name a blank name field gives, as the good-keys test expects.
        m_table = {{QStringLiteral("Test"), QStringLiteral("Test"), QStringLiteral("Test account"),
                    QString::fromStdString(endpoint),
                    {{QStringLiteral("test"), QStringLiteral("test"), QString::fromStdString(region)}}}};
    }

    // A stand-in that takes the request and never answers, offered as the provider.
    void offerSilence(std::optional<LoopbackHttpServer>& silent)
    {
        // The caller owns the server in an optional, so the test can destroy it to drop the
        // connection while a check is waiting.
        silent.emplace([](const RecordedRequest&) {
            ScriptedAnswer answer;
            answer.hangAfter = 0;
            return answer;
        });
        offer(silent->endpoint(), "us-east-1");
    }

    AddBucketSheet* open(std::optional<Uuid> editing = std::nullopt)
    {
        // The editing id is set before the sheet is shown, because the factory reads it when the
        // sheet is built.
        state().setEditingProfileID(editing);
        state().setShowingAddBucketEditor(true);
        // The presenter builds the sheet while events are processed; the cast gives null when no
        // add-bucket sheet came up.
        settle();
        return qobject_cast<AddBucketSheet*>(presenter().sheet(SheetKind::addBucket));
    }

    // An empty `name` clears the account-name field.
    void type(AddBucketSheet* sheet, const QString& key, const QString& secret, const QString& name = {})
    {
        sheet->keyField()->setText(key);
        sheet->secretField()->setText(secret);
        sheet->profileField()->setText(name);
    }

    void setProfiles(std::vector<StorageProfile> profiles)
    {
        AppConfig config = state().config();
        config.profiles = std::move(profiles);
        state().setConfig(config);
    }

    // Secrets are stored under an account made from endpoint, region and access key; nullopt when
    // none is there.
    std::optional<std::string> storedSecret(const StorageProfile& profile) const
    {
        return m_secretStore.secret(
            KeychainSecretStore::accountSecretAccount(profile.endpoint, profile.region, profile.accessKeyID));
    }

    // Events are processed while polling, so network answers arrive meanwhile; false after the
    // time runs out, 20 seconds unless given.
    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000)
    {
        return QTest::qWaitFor(condition, milliseconds);
    }

    std::vector<StorageProvider> m_table;
    std::vector<ToastMessage> m_toasts;
};

TEST_F(AddBucketSheetTest, PopupsFollowTheLanguageAndTheProvider)
{
    // The sheet is opened once per language and cancelled at the end of each pass, so each pass
    // sees a fresh one.
    for (const char* language : {"en", "zh"}) {
        L10n::setLanguageCode(QString::fromLatin1(language));
        AddBucketSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        QStringList names;
        for (const StorageProvider& provider : StorageProvider::all()) {
            names.append(provider.displayName());
        }
        EXPECT_EQ(items(sheet->providerPopup()), names);
        EXPECT_EQ(sheet->regionPopup()->currentText(), StorageProvider::all()[0].regions[0].title());
        EXPECT_EQ(sheet->chosenEndpoint(), QStringLiteral("https://s3.corvane.example"));
        EXPECT_FALSE(sheet->errorLabel()->isVisible());
        EXPECT_EQ(sheet->addButton()->text(), L10n::t(QStringLiteral("add_bucket")));
        EXPECT_TRUE(sheet->secretField()->echoMode() == QLineEdit::Password);
        // The key field has the focus on open, so the first typing goes into it.
        EXPECT_TRUE(sheet->keyField()->hasFocus()) << "typing starts at the key";
        saveGrab(window(), QString::fromLatin1(language));

        // The user picks Aliyun: its regions, the first chosen.
        sheet->providerPopup()->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which QComboBox emits only for a user's choice,
        // so the test emits it to stand for the pick; the sheet is expected to refill the regions
        // on it.
        emit sheet->providerPopup()->activated(1);
        EXPECT_EQ(sheet->regionPopup()->count(), 26);
        EXPECT_EQ(sheet->regionPopup()->currentIndex(), 0);
        // Index 6 of this provider's regions is Beijing, as the endpoint check that follows
        // expects.
        sheet->regionPopup()->setCurrentIndex(6);
        EXPECT_EQ(sheet->chosenEndpoint(), QStringLiteral("https://oss-cn-beijing.aliyuncs.com"));
        if (QString::fromLatin1(language) == QLatin1String("zh")) {
            EXPECT_EQ(sheet->regionPopup()->currentText(), QString::fromUtf8("华北2（北京）  oss-cn-beijing"));
        } else {
            EXPECT_EQ(sheet->regionPopup()->currentText(), QStringLiteral("China (Beijing)  oss-cn-beijing"));
        }

        // Cancelling clears the state's flag, which closes the sheet.
        sheet->cancelButton()->click();
        settle();
        EXPECT_FALSE(state().showingAddBucketEditor());
    }
}

TEST_F(AddBucketSheetTest, MissingKeysBeepAndCheckNothing)
{
    AddBucketSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // A key of only spaces counts as missing. One attempt is made by the button and one by Return
    // in the key field, so the expected count of beeps is 2, with no check started.
    type(sheet, QStringLiteral("   "), QStringLiteral("secret"));
    sheet->addButton()->click();
    type(sheet, QStringLiteral("AKID"), QString());
    QTest::keyClick(sheet->keyField(), Qt::Key_Return);
    EXPECT_EQ(m_ui.beeps, 2);
    EXPECT_FALSE(sheet->isChecking());
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    EXPECT_TRUE(state().showingAddBucketEditor());
}

// Keys that prove good on the test server: the key is sent and kept without the
// spaces around it, the secret exactly as typed, and a blank name gives the
// provider's own.
TEST_F(AddBucketSheetTest, GoodKeysAddTheAccountWithItsBuckets)
{
    TARN_REQUIRE_S3_SERVER(server);
    // A bucket is made first so the listing has one to return.
    const BucketConfig bucket = createBucket(server, "addsheet");
    offer(server.endpoint, server.region);
    AddBucketSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Both as pasted, with white space around them: the keys are taken without it.
    const QString secret = QStringLiteral("  ") + QString::fromStdString(server.secretKey) + QStringLiteral(" \t");
    type(sheet, QStringLiteral(" ") + QString::fromStdString(server.accessKey) + QStringLiteral("\t "), secret);
    // Return in the secret field starts the check, as the button does.
    QTest::keyClick(sheet->secretField(), Qt::Key_Return);
    // While the check runs, adding is disabled but cancelling is not.
    EXPECT_TRUE(sheet->isChecking());
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    saveGrab(window(), QStringLiteral("checking"));

    // The profile appears only once the check has answered; a timeout fails here and not in the
    // lines after it.
    ASSERT_TRUE(waitFor([&] { return !state().config().profiles.empty(); }));
    settle();
    const StorageProfile profile = state().config().profiles.front();
    EXPECT_EQ(profile.name, "Test account");
    EXPECT_EQ(profile.endpoint.absoluteString(), server.endpoint);
    EXPECT_EQ(profile.region, server.region);
    EXPECT_EQ(profile.accessKeyID, server.accessKey);
    EXPECT_THAT(profile.bucketNames, Contains(bucket.bucketName));
    EXPECT_EQ(storedSecret(profile), server.secretKey);
    // Writes may still be pending, so the test waits for them before reading the file back and
    // comparing it with the state's profiles.
    state().waitForConfigWrites();
    EXPECT_EQ(std::get<AppConfig>(ConfigStore(m_configStore.configURL()).loadRaw()).profiles, state().config().profiles);
    EXPECT_FALSE(state().showingAddBucketEditor());
    EXPECT_EQ(presenter().sheet(SheetKind::addBucket), nullptr);
    // Success is shown by the sheet closing, with no toast.
    EXPECT_THAT(m_toasts, IsEmpty());
}

// A server that answers but lists nothing, and one that refuses the keys: the
// sheet says so, stores nothing and can try again.
TEST_F(AddBucketSheetTest, KeysWithoutBucketsOrRefusedStoreNothing)
{
    struct Case {
        int status;
        std::string body;
        QString shown;
    };
    const Case cases[] = {
        {200,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListAllMyBucketsResult><Owner><ID>x</ID></Owner>"
         "<Buckets></Buckets></ListAllMyBucketsResult>",
         QStringLiteral("No buckets found for these credentials.")},
        {403,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>InvalidAccessKeyId</Code>"
         "<Message>The key is unknown.</Message></Error>",
         QStringLiteral("Storage request failed (403 InvalidAccessKeyId): The key is unknown.")},
    };
    for (const Case& c : cases) {
        // A fresh server per case, which lives until the end of the pass, after the sheet has been
        // cancelled.
        LoopbackHttpServer stand([&](const RecordedRequest&) {
            return LoopbackHttpServer::answer(c.status, {{"Content-Type", "application/xml"}}, c.body);
        });
        offer(stand.endpoint(), "us-east-1");
        AddBucketSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        type(sheet, QStringLiteral("AKID"), QStringLiteral("secret"), QStringLiteral("Mine"));
        sheet->addButton()->click();
        ASSERT_TRUE(waitFor([&] { return !sheet->isChecking(); }));
        EXPECT_TRUE(sheet->errorLabel()->isVisible());
        EXPECT_EQ(sheet->errorLabel()->text(), c.shown);
        EXPECT_TRUE(sheet->addButton()->isEnabled());
        EXPECT_TRUE(state().showingAddBucketEditor());
        EXPECT_THAT(state().config().profiles, IsEmpty());
        EXPECT_THAT(m_secretStore.allAccounts(), IsEmpty());
        // The check is exactly one GET, whatever the answer.
        ASSERT_EQ(stand.requests().size(), 1U);
        EXPECT_EQ(stand.requests().front().method, "GET");
        saveGrab(window(), QString::number(c.status));

        // Another provider hides the message again.
        emit sheet->providerPopup()->activated(0);
        // The pick of another provider through activated must hide the error again.
        EXPECT_FALSE(sheet->errorLabel()->isVisible());
        sheet->cancelButton()->click();
        settle();
    }
}

// Closed while the server is slow to answer: the sheet goes at once and nothing is
// stored; the keys that then prove good still become the account, and the sheet
// opened meanwhile stays open with what was typed into it.
TEST_F(AddBucketSheetTest, ACheckAnsweringAfterCancelAddsWithoutClosingANewerSheet)
{
    TARN_REQUIRE_S3_SERVER(server);
    const BucketConfig bucket = createBucket(server, "latecheck");
    FaultProxy proxy(server.endpoint);
    const std::string endpoint = proxy.start();
    // The proxy holds the listing request, so the check stays open while the sheet is closed.
    proxy.addRule({"GET", "/", FaultProxy::Action::Stall, 1});
    offer(endpoint, server.region);

    AddBucketSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    type(sheet, QString::fromStdString(server.accessKey), QString::fromStdString(server.secretKey));
    sheet->addButton()->click();
    // The test waits until the request is held, so the Escape below falls inside the check.
    ASSERT_TRUE(proxy.waitForStalls(1, 10s));
    QTest::keyClick(sheet->secretField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(state().showingAddBucketEditor());
    EXPECT_EQ(presenter().sheet(SheetKind::addBucket), nullptr);
    EXPECT_THAT(state().config().profiles, IsEmpty());
    EXPECT_THAT(m_secretStore.allAccounts(), IsEmpty());

    // A second sheet is opened before the held answer is let through.
    AddBucketSheet* newer = open();
    ASSERT_NE(newer, nullptr);
    newer->keyField()->setText(QStringLiteral("typed meanwhile"));
    // Once the request is let go, the keys prove good: the account is added and its secret stored,
    // though its sheet is gone.
    proxy.releaseStalls();
    ASSERT_TRUE(waitFor([&] { return !state().config().profiles.empty(); }));
    settle();
    EXPECT_THAT(state().config().profiles.front().bucketNames, Contains(bucket.bucketName));
    EXPECT_EQ(storedSecret(state().config().profiles.front()), server.secretKey);
    EXPECT_TRUE(state().showingAddBucketEditor());
    // The old check must neither close the newer sheet nor put another in its place.
    ASSERT_EQ(presenter().sheet(SheetKind::addBucket), newer);
    EXPECT_EQ(newer->keyField()->text(), QStringLiteral("typed meanwhile"));
    // The newer sheet's own state is untouched: the text typed into it stays, and it starts no
    // check.
    EXPECT_FALSE(newer->isChecking());
}

TEST_F(AddBucketSheetTest, ACheckFailingAfterCancelStoresAndShowsNothing)
{
    std::optional<LoopbackHttpServer> silent;
    offerSilence(silent);
    AddBucketSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    type(sheet, QStringLiteral("AKID"), QStringLiteral("secret"));
    sheet->addButton()->click();
    // The test waits until the request has reached the server, so the check is in flight when the
    // sheet is cancelled.
    ASSERT_TRUE(waitFor([&] { return silent->requests().size() == 1; }));
    sheet->cancelButton()->click();
    settle();
    AddBucketSheet* newer = open();
    ASSERT_NE(newer, nullptr);

    // The failure arrives on its own with nothing to poll for, so a fixed wait of 300 ms lets it
    // come.
    silent.reset();  // the connection drops: the check fails
    QTest::qWait(300);
    settle();
    EXPECT_THAT(state().config().profiles, IsEmpty());
    EXPECT_THAT(m_secretStore.allAccounts(), IsEmpty());
    EXPECT_THAT(m_toasts, IsEmpty());
    // The failed check must neither close nor mark the sheet opened after it, and must raise no
    // toast.
    ASSERT_EQ(presenter().sheet(SheetKind::addBucket), newer);
    EXPECT_FALSE(newer->errorLabel()->isVisible()) << "the failure belonged to the closed sheet";
}

// A failure is told in the interface's language, as the transfer queue tells it.
TEST_F(AddBucketSheetTest, AFailedCheckIsToldInTheInterfacesLanguage)
{
    std::string endpoint;
    {
        // The server is destroyed at the end of the block, so its endpoint has nothing listening
        // and every check to it fails.
        LoopbackHttpServer gone([](const RecordedRequest&) { return ScriptedAnswer{}; });
        endpoint = gone.endpoint();
    }
    offer(endpoint, "us-east-1");
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        AddBucketSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        type(sheet, QStringLiteral("AKID"), QStringLiteral("secret"));
        sheet->addButton()->click();
        ASSERT_TRUE(waitFor([&] { return !sheet->isChecking(); }));
        // The message starts with the program's own text for a failed connection in the current
        // language.
        EXPECT_TRUE(sheet->errorLabel()->text().startsWith(L10n::t(QStringLiteral("net_cannot_connect"))))
            << sheet->errorLabel()->text().toStdString();
        // In both passes the message must not contain the English "Couldn't".
        EXPECT_FALSE(sheet->errorLabel()->text().contains(QStringLiteral("Couldn't")));
        saveGrab(window(), QString::fromLatin1(language) + QStringLiteral("-refused"));
        sheet->cancelButton()->click();
        settle();
    }
}

// The program ends while a check waits for a server that never answers: the state
// goes at once, the check stopped, instead of waiting for the network.
TEST_F(AddBucketSheetTest, AStateEndingDuringACheckStopsIt)
{
    std::optional<LoopbackHttpServer> silent;
    offerSilence(silent);
    // The test makes its own AppState, apart from the fixture's, so that it can destroy it during
    // the check.
    auto own = std::make_unique<AppState>(m_configStore, m_secretStore, m_client);
    own->setUiServices(&m_ui);
    // Built directly, without the presenter, with a close that does nothing, on the silent
    // server's table.
    auto sheet = std::make_unique<AddBucketSheet>(*own, std::nullopt, [] {}, m_table);
    type(sheet.get(), QStringLiteral("AKID"), QStringLiteral("secret"));
    sheet->add();
    ASSERT_TRUE(waitFor([&] { return silent->requests().size() == 1; }));

    // Should the state wait for the server, the server's going ends the wait.
    std::mutex mutex;
    std::condition_variable ended;
    bool stateGone = false;
    bool waitedForTheServer = false;
    // If the state is not gone within 15 seconds, the watchdog destroys the silent server to end
    // the wait, and records that it had to.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, 15s, [&] { return stateGone; })) {
            waitedForTheServer = true;
            silent.reset();
        }
    });
    // The sheet goes first, then the state's link to the UI services, then the state; each step
    // must return without an answer from the server.
    sheet.reset();
    own->setUiServices(nullptr);
    own.reset();
    {
        // The flag is set under the lock, so the watchdog's predicate sees it whether it wakes by
        // notify or on its own.
        const std::lock_guard lock(mutex);
        stateGone = true;
    }
    ended.notify_one();
    watchdog.join();
    EXPECT_FALSE(waitedForTheServer);
    settle();
}

TEST_F(AddBucketSheetTest, EditingShowsTheAccountAndRenamesIt)
{
    // Three accounts: one on a built-in provider's endpoint and region, one on a host of no
    // provider, and one on a provider's host with a region it does not list.
    const StorageProfile templated = makeProfile("Beijing", "https://oss-cn-beijing.aliyuncs.com", "oss-cn-beijing", "AK1");
    const StorageProfile other = makeProfile("Lab", "http://minio.lab:9000", "us-east-1", "AK2");
    // The right provider's host, but a region code the provider does not list there.
    const StorageProfile offGrid = makeProfile("Odd", "https://s3.us-east-1.amazonaws.com", "eu-west-1", "AK3");
    setProfiles({templated, other, offGrid});

    struct Case {
        StorageProfile profile;
        QString provider;
        QStringList regions;
        int providerCount;
    };
    // The templated account selects its provider among the 5 built-in; each of the others adds a
    // sixth entry named after its host, whose region list is only its own region.
    const Case cases[] = {
        {templated, QStringLiteral("Aliyun OSS"), {}, 5},
        {other, QStringLiteral("minio.lab"), {QStringLiteral("us-east-1")}, 6},
        {offGrid, QStringLiteral("s3.us-east-1.amazonaws.com"), {QStringLiteral("eu-west-1")}, 6},
    };
    for (const Case& c : cases) {
        AddBucketSheet* sheet = open(c.profile.id);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isEditing());
        EXPECT_EQ(sheet->providerPopup()->currentText(), c.provider);
        EXPECT_EQ(sheet->providerPopup()->count(), c.providerCount);
        if (c.regions.isEmpty()) {
            EXPECT_EQ(sheet->regionPopup()->currentText(), QStringLiteral("China (Beijing)  oss-cn-beijing"));
            EXPECT_EQ(sheet->regionPopup()->count(), 26);
        } else {
            EXPECT_EQ(items(sheet->regionPopup()), c.regions);
        }
        // While editing, provider and region are fixed, the key is read-only, no secret is asked
        // for, and the name field has the focus.
        EXPECT_FALSE(sheet->providerPopup()->isEnabled());
        EXPECT_FALSE(sheet->regionPopup()->isEnabled());
        EXPECT_EQ(sheet->keyField()->text(), QString::fromStdString(c.profile.accessKeyID));
        EXPECT_TRUE(sheet->keyField()->isReadOnly());
        EXPECT_FALSE(sheet->secretField()->isVisible());
        EXPECT_EQ(sheet->profileField()->text(), QString::fromStdString(c.profile.name));
        EXPECT_EQ(sheet->addButton()->text(), QStringLiteral("Save"));
        EXPECT_TRUE(sheet->profileField()->hasFocus());
        if (c.profile.id == templated.id) {
            saveGrab(window());
        }
        sheet->cancelButton()->click();
        settle();
        // Cancelling also clears the editing id, so the next open starts fresh.
        EXPECT_EQ(state().editingProfileID(), std::nullopt);
    }

    // The provider's name follows the language while editing too; the language is set back after.
    L10n::setLanguageCode(QStringLiteral("zh"));
    AddBucketSheet* chinese = open(templated.id);
    ASSERT_NE(chinese, nullptr);
    EXPECT_EQ(chinese->providerPopup()->currentText(), QString::fromUtf8("阿里云 OSS"));
    saveGrab(window(), QStringLiteral("zh"));
    chinese->cancelButton()->click();
    settle();
    L10n::setLanguageCode(QStringLiteral("en"));

    AddBucketSheet* sheet = open(other.id);
    ASSERT_NE(sheet, nullptr);
    // A name of only white space is refused with a beep, and the sheet stays.
    sheet->profileField()->setText(QStringLiteral(" \t "));
    sheet->addButton()->click();
    EXPECT_EQ(m_ui.beeps, 1);
    EXPECT_TRUE(state().showingAddBucketEditor());

    // "  Beijing " trims to the templated account's name, so a number is added to keep it apart:
    // "Beijing (2)". profiles[1] is the edited account.
    sheet->profileField()->setText(QStringLiteral("  Beijing "));
    QTest::keyClick(sheet->profileField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(state().showingAddBucketEditor());
    EXPECT_EQ(state().editingProfileID(), std::nullopt);
    EXPECT_EQ(state().config().profiles[1].name, "Beijing (2)") << "trimmed and unique among the others";
    // Renaming changes the name only; the key stays.
    EXPECT_EQ(state().config().profiles[1].accessKeyID, "AK2");
}

TEST_F(AddBucketSheetTest, EditingAnAccountThatIsGoneRenamesNothing)
{
    const StorageProfile kept = makeProfile("Kept", "https://s3.example.com", "r1", "AK1");
    setProfiles({kept});
    // An id that matches no account: the sheet comes up with the provider popup enabled and the
    // secret field present, but the button reads Save.
    AddBucketSheet* sheet = open(Uuid::random());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->providerPopup()->isEnabled());
    EXPECT_TRUE(sheet->secretField()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->addButton()->text(), QStringLiteral("Save"));
    sheet->profileField()->setText(QStringLiteral("New"));
    // Saving closes the sheet and leaves the stored accounts as they were, with nothing added or
    // renamed.
    sheet->addButton()->click();
    settle();
    EXPECT_FALSE(state().showingAddBucketEditor());
    EXPECT_EQ(state().config().profiles, std::vector<StorageProfile>{kept});
}

}  // namespace
}  // namespace tarn::test
