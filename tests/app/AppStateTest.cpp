/*
 * Tests AppState through a fixture-built RecordingAppState. The first group covers its defaults
 * before any file is touched, change signals that fire even for equal values, the single kept
 * transfer queue, and configuration saves that run in the background and report failure as a
 * toast. The second group drives the debounced search. Changes that come close together list once,
 * and unchanged or suppressed text lists nothing. A running listing is not stopped by newer text,
 * and a destroyed state is neither listed nor written to. The recorder behind `record` is held by
 * shared_ptr, so tests can still read it after the state is gone.
 */
#include "AppStateFixture.h"
#include "AppStateTestAccess.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/ConfigJson.h"

#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using tarn::test::AppStateFixture;
using tarn::test::RecordingAppState;
using tarn::test::writeFile;
using ::testing::ElementsAre;

namespace tarn {
namespace {

// Long enough for any wait in these tests to have fired had it been scheduled.
constexpr int quietMs = 700;

class AppStateTest : public AppStateFixture {};

TEST_F(AppStateTest, StartsWithTheDefaultsAndTheStatusOfTheTextTables) {
    EXPECT_EQ(m_state->config(), ConfigStore::defaultConfig());
    EXPECT_EQ(m_state->config().schemaVersion, 2);
    EXPECT_EQ(m_state->languageCode(), "zh");
    EXPECT_EQ(m_state->statusText(), L10n::t(QStringLiteral("status_ready")));
    EXPECT_TRUE(m_state->showingPreview());
    EXPECT_FALSE(m_state->selectedBucketID());
    EXPECT_EQ(m_state->inlinePreviewState(), InlinePreviewState::empty());
    EXPECT_EQ(m_state->privateFolder().root(), m_folder.path() / "cache" / "TarnManager");
    // The missing config folder is the proof that constructing the state wrote nothing to disk.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "config")) << "the state must read and write nothing yet";
}

TEST_F(AppStateTest, RepublishingTheSameLanguageCodeNotifiesEveryTime) {
    QSignalSpy changes(m_state.get(), &AppState::languageCodeChanged);
    m_state->setLanguageCode("zh");
    m_state->setLanguageCode("zh");
    // Two assignments of the same code give two signals, so the count is 2, not 1.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(m_state->languageCode(), "zh");
    EXPECT_EQ(L10n::languageCode(), QStringLiteral("zh"));
}

TEST_F(AppStateTest, EveryAssignmentPublishesEvenAnEqualValue) {
    QSignalSpy history(m_state.get(), &AppState::showingHistoryChanged);
    QSignalSpy keys(m_state.get(), &AppState::selectedObjectKeysChanged);
    QSignalSpy config(m_state.get(), &AppState::configChanged);
    m_state->setShowingHistory(false);
    m_state->setSelectedObjectKeys({});
    m_state->setConfig(m_state->config());
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(keys.count(), 1);
    EXPECT_EQ(config.count(), 1);
    // The meta-object system sees the same values as the getters.
    EXPECT_EQ(m_state->property("languageCode").value<std::string>(), "zh");
    EXPECT_EQ(m_state->property("config").value<AppConfig>(), m_state->config());
}

TEST_F(AppStateTest, TheTransferQueueIsMadeOnceAndKept) {
    TransferCenter& first = m_state->transfers();
    // Comparing addresses shows a second call returns the same TransferCenter rather than a new
    // one.
    EXPECT_EQ(&m_state->transfers(), &first);
    EXPECT_TRUE(first.tasks().empty());
}

TEST_F(AppStateTest, SavingWritesTheConfigurationAndPublishesIt) {
    AppConfig config = m_state->config();
    config.languageCode = "en";
    m_state->setConfig(config);
    // The spies start after setConfig, so the single configChanged counted here comes from
    // saveConfig itself.
    QSignalSpy changes(m_state.get(), &AppState::configChanged);
    QSignalSpy toasts(m_state.get(), &AppState::toastRequested);
    m_state->saveConfig();
    EXPECT_EQ(changes.count(), 1);
    // Written in the background, in order: the last save is what the file keeps.
    config.languageCode = "zh";
    m_state->setConfig(config);
    m_state->saveConfig();
    // This blocks until every queued write has finished. The processEvents call then delivers any
    // toast still queued, so the zero count can be trusted.
    m_state->waitForConfigWrites();
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts.count(), 0);
    EXPECT_EQ(std::get<AppConfig>(savedRaw()).languageCode, "zh");
}

TEST_F(AppStateTest, AFailedSaveBecomesAnErrorToastAndKeepsTheChange) {
    // A file where the configuration's folder should be: no user can write there.
    writeFile(m_folder.path() / "blocked", "x");
    // The parent "blocked" is a regular file, so creating the config's folder under it must fail.
    ConfigStore blocked(m_folder.path() / "blocked" / "config.json");
    AppState state(blocked, m_secretStore, m_client);
    AppConfig config = state.config();
    config.debugLogging = true;
    state.setConfig(config);
    QSignalSpy toasts(&state, &AppState::toastRequested);
    state.saveConfig();
    // The failure toast arrives asynchronously from the background write, hence the wait of up to
    // 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.count() == 1; }, 5000));
    const auto toast = toasts.front().front().value<ToastMessage>();
    EXPECT_EQ(toast.kind, ToastKind::error);
    EXPECT_FALSE(toast.text.isEmpty());
    // The in-memory config still holds debugLogging after the write failed.
    EXPECT_TRUE(state.config().debugLogging);
}

// ---- The debounced search ----

TEST_F(AppStateTest, AQuickRunOfChangesListsOnceForTheLastText) {
    // Sets the current prefix to "photos/" so the listing's prefix can be checked below.
    AppStateTestAccess::showListing(*m_state, std::nullopt, std::nullopt, "photos/", {});
    m_state->listingTakes = 100ms;
    QSignalSpy searching(m_state.get(), &AppState::isSearchingChanged);
    for (const char* text : {"a", "ab", "abc"}) {
        m_state->setSearchText(text);
        // Three changes 60 ms apart: no listing may start between them, which shows each change
        // restarts the wait.
        QTest::qWait(60);
        EXPECT_TRUE(m_state->record->listings.empty()) << "listed while the user was still typing";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_state->record->listings.empty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_state->isSearching(); }, 5000));
    // The extra quiet wait lets any second, late-scheduled listing show up before the count is
    // checked.
    QTest::qWait(quietMs);

    ASSERT_EQ(m_state->record->listings.size(), 1u);
    EXPECT_EQ(m_state->record->listings.front().prefix, "photos/");
    EXPECT_EQ(m_state->record->listings.front().searchText, "abc");
    EXPECT_TRUE(m_state->record->listings.front().isSearching);
    // isSearching goes true for the one listing and back to false, which makes two signals.
    EXPECT_EQ(searching.count(), 2);
    EXPECT_FALSE(m_state->isSearching());
}

TEST_F(AppStateTest, TheSameTextOrASuppressedChangeListsNothing) {
    QSignalSpy texts(m_state.get(), &AppState::searchTextChanged);
    // An empty string equals the initial text. It still emits searchTextChanged but must not list.
    m_state->setSearchText("");
    AppStateTestAccess::setSuppressSearchReload(*m_state, true);
    m_state->setSearchText("cleared by navigation");
    QTest::qWait(quietMs);
    EXPECT_TRUE(m_state->record->listings.empty());
    EXPECT_EQ(texts.count(), 2) << "the views still see every assignment";

    AppStateTestAccess::setSuppressSearchReload(*m_state, false);
    // Lifting suppression and assigning the text already held still lists nothing, because the
    // text has not changed.
    m_state->setSearchText("cleared by navigation");
    QTest::qWait(quietMs);
    EXPECT_TRUE(m_state->record->listings.empty());
}

TEST_F(AppStateTest, ALaterChangeDoesNotStopAListingThatHasBegun) {
    // A 500 ms listing is still running when "ab" arrives. A second listing is recorded instead of
    // the first being cut short.
    m_state->listingTakes = 500ms;
    m_state->setSearchText("a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state->record->listings.size() == 1; }, 5000));
    m_state->setSearchText("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state->record->listings.size() == 2; }, 5000));
    EXPECT_EQ(m_state->record->listings.back().searchText, "ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_state->isSearching(); }, 5000));
}

TEST_F(AppStateTest, ASearchOfAStateThatIsGoneNeitherListsNorTouchesIt) {
    // The shared recorder is copied so it can still be read after the state is reset.
    const auto waiting = m_state->record;
    m_state->setSearchText("waiting");
    m_state.reset();
    QTest::qWait(quietMs);
    EXPECT_TRUE(waiting->listings.empty());

    // Gone while its listing runs: the listing ends, and the search, resumed after
    // it, must not write to the state any more.
    m_state = std::make_unique<RecordingAppState>(m_configStore, m_secretStore, m_client);
    const auto listing = m_state->record;
    m_state->listingTakes = 200ms;
    m_state->setSearchText("listing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listing->listings.empty(); }, 5000));
    m_state.reset();
    // finished reaching 1 shows the listing ran to its end even though its state was destroyed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listing->finished == 1; }, 5000));
}

}  // namespace
}  // namespace tarn
