/*
 * Tests how AppState keeps and saves its preferences: favourite buckets and folders, the language,
 * debug logging, the limits on transfer settings, and closing every sheet. The fixture's
 * constructor installs one storage profile and then clears the configChanged spy, so every count
 * in a test covers only that test's own changes. Most checks compare the in-memory config with
 * what reloaded() parses afresh from the saved file. m_saves counts configChanged emissions and
 * serves as the number of saves.
 */
#include "AppStateFixture.h"
#include "AppStateTestAccess.h"

#include "app/text/L10n.h"
#include "core/config/BucketIdentity.h"
#include "integration/S3TestBuckets.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

#include <filesystem>

using tarn::test::AppStateFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace tarn {

// Lets gmock print a FavoriteDirectory as its name, ID and prefix when an ElementsAre expectation
// fails, instead of raw bytes.
void PrintTo(const FavoriteDirectory& favorite, std::ostream* out) {
    *out << favorite.bucketName << " " << favorite.bucketID.toString() << " " << favorite.prefix;
}

namespace {

// One account with the buckets "media" and "logs"; every change is checked in memory
// and in what a fresh read of the configuration file finds.
class AppStatePreferencesTest : public AppStateFixture {
protected:
    // The spy is built in the initializer list, so it already records the setConfig below; that is
    // why the constructor clears it at the end.
    AppStatePreferencesTest() : m_saves(m_state.get(), &AppState::configChanged) {
        StorageProfile profile{Uuid::random(), "Work", *Url::parse("https://s3.example.com"), "eu-1", "AKID",
                               {"media", "logs"}};
        // Computed from the same endpoint, region, access key and bucket name as the profile
        // above, so tests can name each bucket without reading it back from the state.
        m_media = BucketIdentity::deterministicID(profile.endpoint, "eu-1", "AKID", "media");
        m_logs = BucketIdentity::deterministicID(profile.endpoint, "eu-1", "AKID", "logs");
        AppConfig config = m_state->config();
        config.profiles = {profile};
        m_state->setConfig(config);
        m_saves.clear();
    }
    // The text tables are shared by the whole process.
    ~AppStatePreferencesTest() override { L10n::setLanguageCode(QStringLiteral("zh")); }

    // std::get throws bad_variant_access if the saved file did not parse to an AppConfig, and the
    // test fails there.
    AppConfig reloaded() const { return std::get<AppConfig>(savedRaw()); }
    bool configFileExists() const { return savedFileExists(); }
    // Shows an empty listing at the bucket's root, which makes that bucket the selected one that
    // toggleFavoriteDirectory acts on.
    void select(const Uuid& bucket) { AppStateTestAccess::showListing(*m_state, bucket, bucket, "", {}); }
    // Builds the expected entry; any ID other than m_media is given the name "logs".
    FavoriteDirectory favorite(const Uuid& bucket, std::string prefix) const {
        return {bucket, bucket == m_media ? "media" : "logs", std::move(prefix)};
    }
    // Writes a list straight into the config, so tests can start from lists that toggles never
    // build, such as duplicates; clearing the spy keeps this save out of the counts.
    void setFavoriteDirectories(std::vector<FavoriteDirectory> favorites) {
        AppConfig config = m_state->config();
        config.favoriteDirectories = std::move(favorites);
        m_state->setConfig(config);
        m_saves.clear();
    }

    Uuid m_media;
    Uuid m_logs;
    QSignalSpy m_saves;
};

// Toggling adds an ID at the front: media then logs gives {logs, media}; toggling media again
// removes it, and a fourth toggle puts it back at the front, for four saves.
TEST_F(AppStatePreferencesTest, FavouriteBucketsToggleNewestFirstAndPersist) {
    m_state->toggleFavoriteBucket(m_media);
    m_state->toggleFavoriteBucket(m_logs);
    EXPECT_THAT(m_state->config().favoriteBucketIDs, ElementsAre(m_logs, m_media));
    EXPECT_THAT(reloaded().favoriteBucketIDs, ElementsAre(m_logs, m_media));

    m_state->toggleFavoriteBucket(m_media);
    EXPECT_THAT(reloaded().favoriteBucketIDs, ElementsAre(m_logs));
    m_state->toggleFavoriteBucket(m_media);
    EXPECT_THAT(reloaded().favoriteBucketIDs, ElementsAre(m_media, m_logs)) << "toggled on last, so first";
    EXPECT_EQ(m_saves.count(), 4);

    // A list that somehow holds a bucket twice loses every mention of it.
    AppConfig config = m_state->config();
    // The count was checked above, so the save from this uncounted setConfig does not matter.
    config.favoriteBucketIDs = {m_media, m_logs, m_media};
    m_state->setConfig(config);
    // A single toggle removes both mentions of media instead of adding it.
    m_state->toggleFavoriteBucket(m_media);
    EXPECT_THAT(reloaded().favoriteBucketIDs, ElementsAre(m_logs));
}

// The first toggle runs with no bucket selected and the second at the root prefix; neither may
// save.
TEST_F(AppStatePreferencesTest, FavouriteFoldersBelongToTheSelectedBucket) {
    // No bucket selected, or the bucket's root: nothing changes and nothing is saved.
    m_state->toggleFavoriteDirectory("photos/");
    select(m_media);
    m_state->toggleFavoriteDirectory("");
    EXPECT_EQ(m_saves.count(), 0);
    // The missing file shows that nothing was written at all, not merely that no signal fired.
    EXPECT_FALSE(configFileExists());
    EXPECT_THAT(m_state->config().favoriteDirectories, IsEmpty());

    m_state->toggleFavoriteDirectory("photos/");
    m_state->toggleFavoriteDirectory("docs/");
    select(m_logs);
    m_state->toggleFavoriteDirectory("photos/");
    EXPECT_THAT(reloaded().favoriteDirectories,
                ElementsAre(favorite(m_logs, "photos/"), favorite(m_media, "docs/"), favorite(m_media, "photos/")))
        << "the same prefix in another bucket is another favourite";

    // With logs still selected, "photos/" removes the logs entry and "Docs/" is added as a new
    // entry. Saves: two in media, one in logs, then these two, for 5.
    m_state->toggleFavoriteDirectory("photos/");
    m_state->toggleFavoriteDirectory("Docs/");
    EXPECT_THAT(reloaded().favoriteDirectories,
                ElementsAre(favorite(m_logs, "Docs/"), favorite(m_media, "docs/"), favorite(m_media, "photos/")))
        << "prefixes compare exactly";
    EXPECT_EQ(m_saves.count(), 5);
}

TEST_F(AppStatePreferencesTest, ToggleRemovesOneDuplicateAndRemoveRemovesThemAll) {
    const FavoriteDirectory photos = favorite(m_media, "photos/");
    // Same ID and prefix as photos but another stored name, so the list holds one favourite twice.
    FavoriteDirectory renamed = photos;
    renamed.bucketName = "media (old name)";
    setFavoriteDirectories({photos, favorite(m_logs, "photos/"), renamed});

    select(m_media);
    // The toggle removes only the first match, photos, and keeps renamed.
    m_state->toggleFavoriteDirectory("photos/");
    EXPECT_THAT(reloaded().favoriteDirectories, ElementsAre(favorite(m_logs, "photos/"), renamed));

    setFavoriteDirectories({photos, favorite(m_logs, "photos/"), renamed});
    // Remove matches on bucket ID and prefix alone, so both photos and renamed go.
    m_state->removeFavoriteDirectory({photos, *m_state->selectedBucket()});
    EXPECT_THAT(reloaded().favoriteDirectories, ElementsAre(favorite(m_logs, "photos/")))
        << "the stored bucket name plays no part";

    // Saved even when there was nothing to remove.
    m_state->waitForConfigWrites();
    // Waiting for pending writes first means a write still in flight cannot recreate the file and
    // pass the check below.
    std::filesystem::remove(m_configStore.configURL());
    m_state->removeFavoriteDirectory({photos, *m_state->selectedBucket()});
    EXPECT_TRUE(configFileExists());
    // The spy was last cleared by the second seeding, so it holds only the two removes.
    EXPECT_EQ(m_saves.count(), 2);
}

// The connected lambda reads a translated text during each save, which shows that L10n has already
// switched when configChanged fires.
TEST_F(AppStatePreferencesTest, TheLanguageSwitchesBeforeTheSaveNotifiesEveryTimeAndPersists) {
    QSignalSpy notifications(m_state.get(), &AppState::languageCodeChanged);
    QStringList textsSeenBySave;
    QObject::connect(m_state.get(), &AppState::configChanged, m_state.get(),
                     [&] { textsSeenBySave << L10n::t(QStringLiteral("cancel")); });

    m_state->setLanguage("en");
    // Setting the same language again still notifies and saves, hence two notifications and two
    // texts.
    m_state->setLanguage("en");
    EXPECT_EQ(notifications.count(), 2);
    EXPECT_EQ(m_state->languageCode(), "en");
    EXPECT_EQ(L10n::languageCode(), QStringLiteral("en"));
    EXPECT_EQ(textsSeenBySave, QStringList({QStringLiteral("Cancel"), QStringLiteral("Cancel")}));
    EXPECT_EQ(reloaded().languageCode, "en");

    m_state->setLanguage("zh");
    EXPECT_EQ(notifications.count(), 3);
    EXPECT_TRUE(L10n::isChinese());
    EXPECT_EQ(reloaded().languageCode, "zh");
}

TEST_F(AppStatePreferencesTest, DebugLoggingAttachesAndDetachesTheFileLogger) {
    TARN_REQUIRE_S3_SERVER(server);
    const test::ScopedLogHome home;
    const Url endpoint = *Url::parse(server.endpoint);
    const S3Credentials credentials = test::credentialsOf(server);

    m_state->setDebugLogging(true);
    EXPECT_TRUE(m_client.logger());
    EXPECT_TRUE(reloaded().debugLogging);
    const std::string before = home.text();
    m_client.listBuckets(endpoint, server.region, credentials);
    const std::string during = home.text();
    // The search starts at the old end of the log, so only text written by this listing can hold
    // the "GET".
    ASSERT_GT(during.size(), before.size());
    EXPECT_NE(during.find("GET", before.size()), std::string::npos) << during.substr(before.size());

    m_state->setDebugLogging(false);
    EXPECT_FALSE(m_client.logger());
    EXPECT_FALSE(reloaded().debugLogging);
    m_client.listBuckets(endpoint, server.region, credentials);
    // The log must stay byte for byte as it was, proving the client no longer has a logger.
    EXPECT_EQ(home.text(), during) << "a request after the switch was turned off reached the log";
    EXPECT_EQ(m_saves.count(), 2);
}

// The preview limit is kept between 1 and 2048 MiB; the part size goes from 10 up to 1020. For
// example, given 17, the preview limit is 17 × 1048576 = 17825792 bytes while the part size
// becomes 15.
TEST_F(AppStatePreferencesTest, TransferSettingsAreHeldToTheirRangesAndSaved) {
    constexpr std::int64_t mib = 1048576;
    const struct {
        std::int64_t given;
        std::int64_t previewLimitBytes;
        std::int64_t partSizeMB;
    } cases[] = {
        {-5, 1 * mib, 10},       {0, 1 * mib, 10},         {1, 1 * mib, 10},      {12, 12 * mib, 10},
        {15, 15 * mib, 15},      {17, 17 * mib, 15},       {1024, 1024 * mib, 1020}, {2048, 2048 * mib, 1020},
        {5000, 2048 * mib, 1020},
    };
    for (const auto& c : cases) {
        m_state->setPreviewSizeLimitMB(c.given);
        m_state->setMultipartPartSizeMB(c.given);
        const AppConfig stored = reloaded();
        EXPECT_EQ(stored.previewSizeLimitBytes, c.previewLimitBytes) << "given " << c.given;
        EXPECT_EQ(stored.multipartPartSizeMB, c.partSizeMB) << "given " << c.given;
        // The whole in-memory config must equal the reloaded one, not just the two fields.
        EXPECT_EQ(stored, m_state->config());
    }
    // 9 cases × 2 setters = 18 saves: 5000 comes out at the same values as 2048 before it, yet is
    // saved again.
    EXPECT_EQ(m_saves.count(), 2 * static_cast<int>(std::size(cases))) << "one publication per change";
}

TEST_F(AppStatePreferencesTest, ClosingAllSheetsHidesEachAndDropsTheParkedUploadOnly) {
    using Setter = void (AppState::*)(bool);
    using Getter = bool (AppState::*)() const;
    // Pairs of member-function pointers, so one loop opens all twelve sheets and another checks
    // that each is closed.
    const std::vector<std::pair<Setter, Getter>> sheets = {
        {&AppState::setShowingAppSettings, &AppState::showingAppSettings},
        {&AppState::setShowingBucketEditor, &AppState::showingBucketEditor},
        {&AppState::setShowingAddBucketEditor, &AppState::showingAddBucketEditor},
        {&AppState::setShowingDeleteConfirm, &AppState::showingDeleteConfirm},
        {&AppState::setShowingNewFolder, &AppState::showingNewFolder},
        {&AppState::setShowingRenameMove, &AppState::showingRenameMove},
        {&AppState::setShowingShareSheet, &AppState::showingShareSheet},
        {&AppState::setShowingEditMetadata, &AppState::showingEditMetadata},
        {&AppState::setShowingHistory, &AppState::showingHistory},
        {&AppState::setShowingTempFiles, &AppState::showingTempFiles},
        {&AppState::setShowingUploadConflict, &AppState::showingUploadConflict},
        {&AppState::setShowingAbortConfirm, &AppState::showingAbortConfirm},
    };
    for (const auto& [set, get] : sheets) (m_state.get()->*set)(true);
    select(m_media);
    m_state->setSelectedObjectKey("photos/cat.jpg");
    m_state->setMoveDestinationKey("pets/cat.jpg");
    m_state->setMetadataDraft({MetadataPair{Uuid::random(), "owner", "ann"}});
    AppStateTestAccess::parkUpload(*m_state, {"/tmp/a.txt"}, "docs/", {"docs/a.txt"}, m_media);
    // Created after parking, so it sees only the change made by closing.
    QSignalSpy uploads(m_state.get(), &AppState::pendingUploadURLsChanged);

    m_state->closeAllSheets();
    for (std::size_t i = 0; i < sheets.size(); ++i) EXPECT_FALSE((m_state.get()->*sheets[i].second)()) << "sheet " << i;
    EXPECT_EQ(uploads.count(), 1);
    EXPECT_THAT(m_state->pendingUploadURLs(), IsEmpty());
    EXPECT_EQ(m_state->pendingUploadDirectory(), "");
    EXPECT_THAT(m_state->pendingUploadExistingKeys(), IsEmpty());
    EXPECT_EQ(m_state->pendingUploadBucketID(), std::nullopt);

    // Closing leaves the selection, destination key and metadata draft as they were, and saves
    // nothing.
    EXPECT_EQ(m_state->selectedBucketID(), m_media);
    EXPECT_EQ(m_state->selectedObjectKey(), "photos/cat.jpg");
    EXPECT_EQ(m_state->moveDestinationKey(), "pets/cat.jpg");
    EXPECT_EQ(m_state->metadataDraft().size(), 1u);
    EXPECT_EQ(m_saves.count(), 0);
}

}  // namespace
}  // namespace tarn
