/*
 * Tests the values AppState derives from its configuration, listing, selection and transfer queue:
 * buckets, the selected bucket, selected objects and folders, selection summaries, the search
 * prefix, delete messages, favourites, breadcrumb and relative names. The fixture configures one
 * account whose bucket "media" has a display name and two public domains. AppStateTestAccess
 * injects listings, extra pages and transfer tasks directly, so each test can set up the state and
 * then read the derived getters. Selections are given either as keys through
 * setSelectedObjectKeys, or as listing positions through setSelection tagged with
 * listingGeneration.
 */
#include "AppStateFixture.h"
#include "AppStateTestAccess.h"
#include "TestRecords.h"

#include "app/state/Whitespace.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/BucketIdentity.h"

#include <gmock/gmock.h>

#include <functional>

using tarn::test::AppStateFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace tarn {

// Readable failures for the records compared below.
void PrintTo(const ObjectItem& item, std::ostream* out) { *out << "object " << item.key << " (" << item.size << ")"; }
// Folders print by their prefix, and breadcrumb items by title and target prefix, so failed
// ElementsAre checks stay readable.
void PrintTo(const ObjectPrefix& prefix, std::ostream* out) { *out << "folder " << prefix.prefix; }
void PrintTo(const PathItem& item, std::ostream* out) { *out << item.title.toStdString() << " -> " << item.prefix; }

namespace {

// Size defaults to 1 and the other fields keep their defaults, so expected rows compare on key and
// size only.
ObjectItem object(std::string key, std::int64_t size = 1) { return {std::move(key), size}; }

// A fixed bytesTotal of 42 makes task-derived rows recognisable: the tests expect a finished
// upload to appear as an object of size 42.
TransferTask task(TransferSpec spec, TransferState state, std::optional<Uuid> bucketID, std::string title = "t") {
    TransferTask result = test::transferTask(std::move(spec), state, bucketID, std::move(title));
    result.bytesTotal = 42;
    return result;
}

// One account with the buckets "media" (shown as "Media Library", with two CDN
// domains) and "logs", plus the state showing media/photos/.
class AppStateDerivedTest : public AppStateFixture {
protected:
    // The account from workAccount has region "eu-1" and access key "AKID", as the first test
    // checks. Only "media" gets settings; "logs" keeps its defaults.
    AppStateDerivedTest() {
        const test::WorkAccount account = test::workAccount();
        m_profile = account.profile;
        m_media = account.media;
        m_logs = account.logs;

        AppConfig config = m_state->config();
        config.profiles = {m_profile};
        BucketSettings settings;
        settings.displayName = "Media Library";
        // The first domain is https with no key and becomes the bucket's publicBaseURL; the second
        // is http with a key.
        settings.publicDomains = {{Uuid::random(), "https", "cdn.example.com", false},
                                  {Uuid::random(), "http", "second.example.com", true}};
        config.bucketSettings[m_media.toString()] = settings;
        m_state->setConfig(config);
    }

    // The listing always shows media's "photos/" folder, but it is tagged with listingBucket, so
    // tests can make it belong to another bucket or to none. It holds the folder markers "photos/"
    // and "photos/old/", two files of sizes 10 and 20, and two sub-folders.
    void showMedia(std::optional<Uuid> listingBucket) {
        AppStateTestAccess::showListing(*m_state, m_media, listingBucket, "photos/",
                                        {object("photos/"), object("photos/a.jpg", 10), object("photos/b.jpg", 20),
                                         object("photos/old/")},
                                        {{"photos/2024/"}, {"photos/2025/"}});
    }

    void setTasks(std::vector<TransferTask> tasks) { AppStateTestAccess::setTasks(m_state->transfers(), std::move(tasks)); }

    StorageProfile m_profile;
    Uuid m_media;
    Uuid m_logs;
};

TEST_F(AppStateDerivedTest, BucketsComeFromTheProfileAndTheBucketSettings) {
    const std::vector<BucketConfig> buckets = m_state->buckets(m_profile);
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].id, m_media);
    EXPECT_EQ(buckets[0].displayName, "Media Library");
    EXPECT_EQ(buckets[0].bucketName, "media");
    EXPECT_EQ(buckets[0].endpoint, m_profile.endpoint);
    EXPECT_EQ(buckets[0].region, "eu-1");
    EXPECT_EQ(buckets[0].accessKeyID, "AKID");
    ASSERT_TRUE(buckets[0].publicBaseURL);
    EXPECT_EQ(buckets[0].publicBaseURL->absoluteString(), "https://cdn.example.com");
    EXPECT_EQ(buckets[0].publicDomains.size(), 2u);
    EXPECT_EQ(buckets[1].displayName, "logs");
    // "logs" has no settings, so it is shown under its bucket name and has no base URL.
    EXPECT_FALSE(buckets[1].publicBaseURL);
    EXPECT_EQ(m_state->allBuckets(), buckets);

    // An empty display name is used as it is; no domains give no base URL.
    AppConfig config = m_state->config();
    // Unlike a saved form, an empty display name stored directly in the configuration is shown as
    // it is rather than replaced by the bucket name.
    config.bucketSettings[m_media.toString()] = BucketSettings{std::string(), {}};
    m_state->setConfig(config);
    EXPECT_EQ(m_state->buckets(m_profile)[0].displayName, "");
    EXPECT_FALSE(m_state->buckets(m_profile)[0].publicBaseURL);
}

TEST_F(AppStateDerivedTest, TheSelectedBucketMustStillExist) {
    EXPECT_FALSE(m_state->selectedBucket());
    showMedia(m_media);
    ASSERT_TRUE(m_state->selectedBucket());
    EXPECT_EQ(m_state->selectedBucket()->bucketName, "media");

    // What the configuration says now, wherever the bucket has moved in it and
    // whatever took its old place.
    AppConfig config = m_state->config();
    // Same endpoint and bucket names but another access key, so this profile's "media" gets a
    // different derived ID. Putting it first and reversing the bucket order of the real profile
    // moves the selected bucket to a new position.
    StorageProfile other = m_profile;
    other.id = Uuid::random();
    other.accessKeyID = "OTHER";
    config.profiles = {other, m_profile};
    std::reverse(config.profiles[1].bucketNames.begin(), config.profiles[1].bucketNames.end());
    config.bucketSettings[m_media.toString()].displayName = "Renamed";
    m_state->setConfig(config);
    ASSERT_TRUE(m_state->selectedBucket());
    EXPECT_EQ(m_state->selectedBucket()->id, m_media);
    EXPECT_EQ(m_state->selectedBucket()->displayName, "Renamed");
    // "AKID" shows the selection is found by ID in the real profile, not by the position it had
    // before.
    EXPECT_EQ(m_state->selectedBucket()->accessKeyID, "AKID");
    config.profiles.erase(config.profiles.begin());
    m_state->setConfig(config);
    ASSERT_TRUE(m_state->selectedBucket());
    EXPECT_EQ(m_state->selectedBucket()->id, m_media);

    // With no profiles there are no buckets, and the selection resolves to nothing even though its
    // ID is still held.
    config.profiles.clear();
    m_state->setConfig(config);
    EXPECT_THAT(m_state->allBuckets(), IsEmpty());
    EXPECT_FALSE(m_state->selectedBucket());
}

TEST_F(AppStateDerivedTest, SelectionsAreEmptyWhileTheListingBelongsToAnotherBucket) {
    // The listing is tagged first with "logs", then with no bucket; either way the selected keys
    // must not resolve against rows that are not media's.
    for (const std::optional<Uuid>& listing : {std::optional<Uuid>(m_logs), std::optional<Uuid>()}) {
        showMedia(listing);
        m_state->setSelectedObjectKey("photos/a.jpg");
        m_state->setSelectedObjectKeys({"photos/a.jpg", "photos/2024/"});
        EXPECT_THAT(m_state->selectedObjects(), IsEmpty());
        EXPECT_THAT(m_state->selectedPrefixes(), IsEmpty());
        EXPECT_FALSE(m_state->inspectorObject());
        EXPECT_FALSE(m_state->inspectorPrefix());
    }
    // The keys chosen in the loop are still held; once the listing belongs to media again they
    // resolve to rows.
    showMedia(m_media);
    EXPECT_THAT(m_state->selectedObjects(), ElementsAre(object("photos/a.jpg", 10)));
    EXPECT_THAT(m_state->selectedPrefixes(), ElementsAre(ObjectPrefix{"photos/2024/"}));
}

// Rows of a folder that came in many pages are found by key, in listing order,
// whether a few rows are selected or all of them; a first page that repeats a key
// gives every copy, as the listing holds them.
TEST_F(AppStateDerivedTest, SelectionsFindTheObjectsOfEveryPageInListingOrder) {
    // Adding 10000 gives every key five digits, so text order matches number order; key(3) is
    // "photos/k-10003".
    const auto key = [](int i) { return "photos/k-" + std::to_string(10000 + i); };
    std::vector<ObjectItem> first;
    for (int i = 0; i < 1000; ++i) first.push_back(object(key(i), i));
    AppStateTestAccess::showListing(*m_state, m_media, m_media, "photos/", first);
    for (int page = 1; page < 20; ++page) {
        S3Listing next;
        // Each later page starts 100 keys back, so page 1 covers 900 to 1999 and repeats 900 to
        // 999. The total of 20000 shows repeats are dropped, and the nullopt ETag of key(999)
        // shows the first page's copy is the one kept.
        for (int i = page * 1000 - 100; i < page * 1000 + 1000; ++i) {
            next.objects.push_back({key(i), -1, std::nullopt, std::nullopt, "etag-" + std::to_string(i)});
        }
        AppStateTestAccess::appendPage(*m_state, std::move(next));
    }
    ASSERT_EQ(m_state->objects().size(), 20000u);

    // Two of the keys match nothing and are left out; the three matches come back in listing
    // order, not the order they were given.
    m_state->setSelectedObjectKeys({key(19999), key(3), key(10500), "photos/none", "upload:nothing"});
    const std::vector<ObjectItem> few = m_state->selectedObjects();
    ASSERT_EQ(few.size(), 3u);
    EXPECT_EQ(few[0], object(key(3), 3));
    EXPECT_EQ(few[1].key, key(10500));
    EXPECT_EQ(few[2].key, key(19999));
    EXPECT_EQ(m_state->knownETag(key(10500)), "etag-10500");
    EXPECT_EQ(m_state->knownETag(key(999)), std::nullopt) << "the first page's copy has none";

    KeySet all;
    for (const ObjectItem& item : m_state->objects()) all.insert(item.key);
    m_state->setSelectedObjectKeys(all);
    const std::vector<ObjectItem> every = m_state->selectedObjects();
    ASSERT_EQ(every.size(), 20000u);
    EXPECT_EQ(every.front().key, key(0));
    EXPECT_EQ(every.back().key, key(19999));

    // Duplicates inside one listing are kept, so selecting the key yields both rows, sizes 1 and
    // 3.
    AppStateTestAccess::showListing(*m_state, m_media, m_media, "photos/",
                                    {object("photos/a.jpg", 1), object("photos/b.jpg", 2), object("photos/a.jpg", 3)});
    m_state->setSelectedObjectKeys({"photos/a.jpg"});
    EXPECT_THAT(m_state->selectedObjects(), ElementsAre(object("photos/a.jpg", 1), object("photos/a.jpg", 3)));
}

TEST_F(AppStateDerivedTest, ASingleSelectionNamesAnObjectButNeverAFolder) {
    showMedia(m_media);
    m_state->setSelectedObjectKey("photos/b.jpg");
    EXPECT_THAT(m_state->selectedObjects(), ElementsAre(object("photos/b.jpg", 20)));
    EXPECT_EQ(m_state->inspectorObject(), object("photos/b.jpg", 20));

    // A single key ending in "/" is not treated as a folder selection, so no prefix and no
    // inspector folder result.
    m_state->setSelectedObjectKey("photos/2024/");
    EXPECT_THAT(m_state->selectedPrefixes(), IsEmpty());
    EXPECT_FALSE(m_state->inspectorPrefix());

    // One object and one folder: the inspector shows neither.
    m_state->setSelectedObjectKeys({"photos/a.jpg", "photos/2025/"});
    EXPECT_FALSE(m_state->inspectorObject());
    EXPECT_FALSE(m_state->inspectorPrefix());
    // Only a selection of exactly one folder and nothing else fills inspectorPrefix.
    m_state->setSelectedObjectKeys({"photos/2025/"});
    EXPECT_EQ(m_state->inspectorPrefix(), ObjectPrefix{"photos/2025/"});
}

TEST_F(AppStateDerivedTest, SelectedRowsOfTheTransferQueueStandForTheirObjectsAndFolders) {
    showMedia(m_media);
    // Succeeded, with succeededObjectKey set, so it stands for "photos/c 2.jpg" with size 42 and
    // its completion time.
    TransferTask uploaded = task({TransferSpec::Upload{"/tmp/c.jpg", "photos/", UploadConflictMode::rename}},
                                 TransferState::succeeded, m_media, "c.jpg");
    uploaded.succeededObjectKey = "photos/c 2.jpg";
    uploaded.completedAt = std::chrono::system_clock::now();
    const TransferTask stillUploading =
        task({TransferSpec::Upload{"/tmp/d.jpg", "photos/", UploadConflictMode::ask}}, TransferState::running, m_media);
    // A copy with a new ID but tied to "logs", so it must not count for media.
    TransferTask uploadedElsewhere = uploaded;
    uploadedElsewhere.id = Uuid::random();
    uploadedElsewhere.bucketID = m_logs;
    // Still waiting, yet expected to stand for its target "archive/a.jpg" and to carry sourceETag
    // as its ETag.
    TransferTask moving = task({TransferSpec::Rename{"photos/a.jpg", "archive/a.jpg", false}}, TransferState::waiting,
                               m_media, "a.jpg");
    moving.sourceETag = "\"etag-a\"";
    const TransferTask failedMove =
        task({TransferSpec::Rename{"photos/b.jpg", "archive/b.jpg", false}}, TransferState::failed, m_media);
    TransferTask uploadedFolder = task({TransferSpec::Upload{"/tmp/trip", "photos/", UploadConflictMode::ask}},
                                       TransferState::succeeded, m_media, "trip");
    uploadedFolder.isFolder = true;
    // A folder rename whose target lacks the trailing slash; the test expects it reported as
    // "archive/2024/".
    TransferTask movedFolder =
        task({TransferSpec::Rename{"photos/2024/", "archive/2024", true}}, TransferState::succeeded, m_media);
    movedFolder.isFolder = true;
    const std::vector<TransferTask> tasks = {uploaded, stillUploading, uploadedElsewhere, moving,
                                             failedMove, uploadedFolder, movedFolder};
    setTasks(tasks);
    KeySet keys = {"photos/a.jpg"};
    // Each task is selected through its placeholder key, as a queue row would be.
    for (const TransferTask& t : tasks) keys.insert(t.placeholderKey());
    m_state->setSelectedObjectKeys(keys);

    const std::vector<ObjectItem> objects = m_state->selectedObjects();
    // The running upload, the upload to "logs" and the failed move give nothing; listed rows come
    // first, then tasks in queue order.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0], object("photos/a.jpg", 10));
    EXPECT_EQ(objects[1], (ObjectItem{"photos/c 2.jpg", 42, uploaded.completedAt, std::nullopt, std::nullopt}));
    EXPECT_EQ(objects[2], (ObjectItem{"archive/a.jpg", 42, std::nullopt, std::nullopt, "\"etag-a\""}));
    EXPECT_THAT(m_state->selectedPrefixes(), ElementsAre(ObjectPrefix{"photos/trip/"}, ObjectPrefix{"archive/2024/"}));
}

// What the inspector tells of several rows is counted from the listing as
// selectedObjects() and selectedPrefixes() would list it, and whether a folder is
// among them is known as well from a few keys as from a whole folder's.
TEST_F(AppStateDerivedTest, ASelectionIsSummedUpAsItsObjectsAndFoldersWouldBeListed) {
    const auto key = [](int i) { return "photos/k-" + std::to_string(10000 + i); };
    std::vector<ObjectItem> page;
    // Every row has size 2 except row 7, whose size is unknown (-1) and is left out of the byte
    // total: 2 * 2999.
    for (int i = 0; i < 3000; ++i) page.push_back(object(key(i), i == 7 ? -1 : 2));
    const auto listMany = [&] {
        AppStateTestAccess::showListing(*m_state, m_media, m_media, "photos/", page, {{"photos/2024/"}});
    };
    const auto listRepeating = [this] {
        AppStateTestAccess::showListing(*m_state, m_media, m_media, "photos/",
                                        {object("photos/a.jpg", 1), object("photos/b.jpg", 2), object("photos/a.jpg", 3)},
                                        {{"photos/2024/"}, {"photos/2025/"}});
    };
    KeySet every;
    for (const ObjectItem& item : page) every.insert(item.key);
    KeySet everyAndAFolder = every;
    everyAndAFolder.insert("photos/2024/");
    TransferTask uploaded = task({TransferSpec::Upload{"/tmp/c.jpg", "photos/", UploadConflictMode::rename}},
                                 TransferState::succeeded, m_media, "c.jpg");
    uploaded.succeededObjectKey = "photos/c.jpg";
    TransferTask uploadedFolder = task({TransferSpec::Upload{"/tmp/trip", "photos/", UploadConflictMode::ask}},
                                       TransferState::succeeded, m_media, "trip");
    uploadedFolder.isFolder = true;

    // Each case lists the folder, loads its tasks, selects keys and expects the summary as object
    // count, folder count and bytes. The counts must agree with selectedObjects and
    // selectedPrefixes.
    const struct {
        const char* name;
        std::function<void()> list;
        KeySet keys;
        std::vector<TransferTask> tasks;
        AppState::SelectionSummary expected;
        bool folder;
    } cases[] = {
        {"nothing", listMany, {}, {}, {0, 0, 0}, false},
        {"two rows", listMany, {key(3), key(2999)}, {}, {2, 0, 4}, false},
        {"a whole folder, a size unknown", listMany, every, {}, {3000, 0, 2 * 2999}, false},
        {"a whole folder and its sub-folder", listMany, everyAndAFolder, {}, {3000, 1, 2 * 2999}, true},
        {"rows that are no more", listMany, {"photos/gone", "photos/2023/"}, {}, {0, 0, 0}, false},
        {"a key listed twice", listRepeating, {"photos/a.jpg", "photos/2025/"}, {}, {2, 1, 4}, true},
        {"finished uploads", listRepeating,
         {"photos/b.jpg", uploaded.placeholderKey(), uploadedFolder.placeholderKey()},
         {uploaded, uploadedFolder}, {2, 1, 2 + 42}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.list();
        setTasks(c.tasks);
        m_state->setSelectedObjectKeys(c.keys);
        EXPECT_EQ(m_state->selectionSummary(), c.expected);
        EXPECT_EQ(m_state->hasSelectedPrefix(), c.folder);
        EXPECT_EQ(m_state->selectedObjects().size(), c.expected.objects);
        EXPECT_EQ(m_state->selectedPrefixes().size(), c.expected.folders);
    }
}

// The browser selects listed rows by their positions: what a selection of a whole
// folder holds is read from the packed listing (counts, sizes, the first entry, the
// keys only when asked), together with rows chosen by key, each entry once; positions
// taken from another listing select nothing.
TEST_F(AppStateDerivedTest, ASelectionByPositionIsReadFromTheListingItWasTakenFrom) {
    const auto key = [](int i) { return "photos/k-" + std::to_string(10000 + i); };
    std::vector<ObjectItem> first;
    for (int i = 0; i < 1000; ++i) first.push_back(object(key(i), 1));
    AppStateTestAccess::showListing(*m_state, m_media, m_media, "photos/", first, {{"photos/2024/"}, {"photos/2025/"}});
    S3Listing next;
    for (int i = 1000; i < 2500; ++i) next.objects.push_back(object(key(i), 2));
    AppStateTestAccess::appendPage(*m_state, std::move(next));
    TransferTask uploaded = task({TransferSpec::Upload{"/tmp/c.jpg", "photos/", UploadConflictMode::rename}},
                                 TransferState::succeeded, m_media, "c.jpg");
    uploaded.succeededObjectKey = "photos/c.jpg";
    AppStateTestAccess::setTasks(m_state->transfers(), {uploaded});

    ListingSelection all;
    all.generation = m_state->listingGeneration();
    // All 2500 listed rows by position, and the second prefix, "photos/2025/", by position 1.
    all.objects.insert(0, 2500);
    all.prefixes.insert(1);
    // key(5) is also covered by position and is counted once; the placeholder adds "photos/c.jpg".
    // ".." matches no row, so 2501 objects and 1000 * 1 + 1500 * 2 + 42 bytes.
    all.keys = {key(5), uploaded.placeholderKey(), ".."};
    m_state->setSelection(all);
    EXPECT_EQ(m_state->selectionSummary(), (AppState::SelectionSummary{2501, 1, 1000 + 3000 + 42}));
    EXPECT_EQ(m_state->selectedObjectCount(5000), 2501u);
    EXPECT_TRUE(m_state->hasSelectedPrefix());
    EXPECT_EQ(m_state->firstSelectedObject(), object(key(0), 1));
    EXPECT_EQ(m_state->firstSelectedPrefix(), ObjectPrefix{"photos/2025/"});
    EXPECT_EQ(m_state->inspectorObject(), std::nullopt);
    const std::vector<ObjectItem> objects = m_state->selectedObjects();
    ASSERT_EQ(objects.size(), 2501u);
    EXPECT_EQ(objects[999].key, key(999));
    EXPECT_EQ(objects[1000], object(key(1000), 2));
    EXPECT_EQ(objects.back().key, "photos/c.jpg");
    const AppState::SelectedItems items = m_state->selectedItems();
    EXPECT_EQ(items.objectCount(), 2501u);
    EXPECT_EQ(items.folderCount(), 1u);
    // Reading three rows from position 998 crosses the page boundary and ends at key(1000).
    EXPECT_EQ(items.listed.objects(998, 3).back().key, key(1000));
    const KeySet keys = m_state->selectedObjectKeys();
    // 2500 listed keys, plus "photos/2025/", plus the placeholder and ".", which are both kept as
    // given.
    EXPECT_EQ(keys.size(), 2500u + 1 + 2);
    EXPECT_TRUE(keys.contains(key(2499)) && keys.contains("photos/2025/") && keys.contains(".."));

    // One row of many, by position: the inspector shows it.
    ListingSelection one;
    one.generation = m_state->listingGeneration();
    one.objects.insert(1500);
    m_state->setSelection(one);
    EXPECT_EQ(m_state->inspectorObject(), object(key(1500), 2));
    EXPECT_EQ(m_state->selectedObjectKeys(), KeySet{key(1500)});

    // Another listing: the positions were of the one before.
    AppStateTestAccess::showListing(*m_state, m_media, m_media, "photos/", first);
    EXPECT_EQ(m_state->selectionSummary(), AppState::SelectionSummary{});
    EXPECT_FALSE(m_state->firstSelectedObject());
    EXPECT_TRUE(m_state->selectedObjectKeys().empty());
}

TEST_F(AppStateDerivedTest, FolderMarkersAreNeverShownAsObjects) {
    showMedia(m_media);
    // "photos/" and "photos/old/" end in "/", so they are hidden; only the two files remain.
    EXPECT_THAT(m_state->displayedObjects(), ElementsAre(object("photos/a.jpg", 10), object("photos/b.jpg", 20)));
}

TEST_F(AppStateDerivedTest, TheSearchIsAPrefixInsideTheFolderTrimmedOfWhiteSpace) {
    AppStateTestAccess::setSuppressSearchReload(*m_state, true);
    // The effective prefix is the folder followed by the trimmed search text. Text that trims to
    // nothing leaves the folder itself, and then no search is active.
    const struct {
        const char* search;
        const char* effective;
    } cases[] = {
        {"", "a/"},
        {"   ", "a/"},
        {"\xE3\x80\x80\t\n", "a/"},  // ideographic space, tab, line feed
        {"  IMG_\n", "a/IMG_"},
        {"\xE3\x80\x80" "\xE7\x85\xA7\xE7\x89\x87 x\xC2\xA0", "a/\xE7\x85\xA7\xE7\x89\x87 x"},
    };
    for (const auto& c : cases) {
        m_state->setSearchText(c.search);
        EXPECT_EQ(m_state->effectivePrefix("a/"), c.effective) << c.search;
        EXPECT_EQ(m_state->isSearchingActive(), std::string(c.effective) != "a/") << c.search;
    }
    EXPECT_EQ(Whitespace::trimmed("\xE2\x80\xA8x\xE2\x80\x83"), "x");  // line separator, em space
    EXPECT_EQ(Whitespace::trimmed("\xFF x \xFF"), "\xFF x \xFF");      // broken bytes are kept
    // Within a line: every space and tab goes, line breaks stay.
    EXPECT_EQ(Whitespace::trimmedWithinLine("\xC2\xA0\t\xE3\x80\x80x \xE2\x80\x8A"), "x");
    // Line breaks at either end survive trimming within a line.
    EXPECT_EQ(Whitespace::trimmedWithinLine("\n x\xE2\x80\xA8"), "\n x\xE2\x80\xA8");
    EXPECT_EQ(Whitespace::trimmedWithinLine(" \r\n\x0B\x0C\xC2\x85 "), "\r\n\x0B\x0C\xC2\x85");
}

TEST_F(AppStateDerivedTest, TheDeleteMessageFollowsTheCountsOfFilesAndFolders) {
    showMedia(m_media);
    const struct {
        KeySet selection;
        QString message;
    } cases[] = {
        {{}, L10n::t(QStringLiteral("delete_file_message"))},
        {{"photos/a.jpg"}, L10n::t(QStringLiteral("delete_file_message"))},
        {{"photos/a.jpg", "photos/b.jpg"}, L10n::t(QStringLiteral("batch_delete_files_message"), 2)},
        {{"photos/2024/"}, L10n::t(QStringLiteral("delete_folder_message"))},
        {{"photos/2024/", "photos/2025/"}, L10n::t(QStringLiteral("batch_delete_folders_message"), 2)},
        // Either count of a mixed selection may be one, and is said so.
        {{"photos/2024/", "photos/a.jpg", "photos/b.jpg"},
         L10n::t(QStringLiteral("batch_delete_mixed_message_one_folder"), 3, 2, 1)},
        {{"photos/2024/", "photos/2025/", "photos/a.jpg"},
         L10n::t(QStringLiteral("batch_delete_mixed_message_one_file"), 3, 1, 2)},
        {{"photos/2024/", "photos/a.jpg"}, L10n::t(QStringLiteral("batch_delete_mixed_message_one_each"), 2, 1, 1)},
        {{"photos/2024/", "photos/2025/", "photos/a.jpg", "photos/b.jpg"},
         L10n::t(QStringLiteral("batch_delete_mixed_message"), 4, 2, 2)},
    };
    for (const auto& c : cases) {
        m_state->setSelectedObjectKeys(c.selection);
        EXPECT_EQ(m_state->deleteConfirmationMessage(), c.message) << c.message.toStdString();
    }
}

// The bucket and folder under an unknown ID are skipped; the rest keep the order the configuration
// gives.
TEST_F(AppStateDerivedTest, FavouritesSkipWhatNoLongerExistsAndKeepTheirOrder) {
    const Uuid gone = Uuid::random();
    AppConfig config = m_state->config();
    config.favoriteBucketIDs = {m_logs, gone, m_media};
    config.favoriteDirectories = {{m_media, "media", "photos/"}, {gone, "gone", "x/"}, {m_logs, "logs", ""}};
    m_state->setConfig(config);

    const std::vector<BucketConfig> buckets = m_state->favoriteBuckets();
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].id, m_logs);
    EXPECT_EQ(buckets[1].id, m_media);
    const std::vector<FavoriteDirectoryItem> folders = m_state->favoriteDirectoryItems();
    ASSERT_EQ(folders.size(), 2u);
    // A favourite folder's id joins the bucket ID and the prefix with ":".
    EXPECT_EQ(folders[0].id(), m_media.toString() + ":photos/");
    EXPECT_EQ(folders[0].bucket.displayName, "Media Library");
    EXPECT_EQ(folders[1].bucket.id, m_logs);
}

TEST_F(AppStateDerivedTest, TheBreadcrumbSplitsTheFolderIntoItsPieces) {
    EXPECT_THAT(m_state->pathItems(), ElementsAre(PathItem{L10n::t(QStringLiteral("root")), ""}));
    // Leading, doubled and trailing slashes give no empty pieces. The first item is titled with
    // the bucket's display name, points at "", and keeps the id "root".
    AppStateTestAccess::showListing(*m_state, m_media, m_media, "/a//b/", {});
    EXPECT_THAT(m_state->pathItems(),
                ElementsAre(PathItem{QStringLiteral("Media Library"), ""}, PathItem{QStringLiteral("a"), "a/"},
                            PathItem{QStringLiteral("b"), "a/b/"}));
    EXPECT_EQ(m_state->pathItems().front().id(), "root");
}

TEST_F(AppStateDerivedTest, ObjectNamesAreRelativeToTheCurrentFolder) {
    // With no folder shown the key is returned whole; once "photos/" is shown, only keys under it
    // are shortened, and folders keep their slash.
    EXPECT_EQ(m_state->objectName("photos/a.jpg"), "photos/a.jpg");
    AppStateTestAccess::showListing(*m_state, m_media, m_media, "photos/", {});
    EXPECT_EQ(m_state->objectName("photos/a.jpg"), "a.jpg");
    EXPECT_EQ(m_state->objectName("photos/sub/"), "sub/");
    EXPECT_EQ(m_state->objectName("docs/b.txt"), "docs/b.txt");
}

}  // namespace
}  // namespace tarn
