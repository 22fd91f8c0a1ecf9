/*
 * Drives renames and moves through the application state and its transfer queue against the S3
 * test server. It checks three things: what the state refuses at once with an error toast, what
 * the queue's rename runner refuses by itself, and what the server holds afterwards. Each test
 * makes a bucket with showNewBucket, then either selects keys and calls renameInPlace or
 * moveSelectedObject, or builds a task with renameTask and hands it straight to the queue through
 * runQueued, so no check in the state runs. FaultProxy and loopback servers stall or fail chosen
 * requests so that races and failure texts can be produced on demand.
 */
#include "AppStateTestAccess.h"
#include "UploadFixture.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/ArchivedObjectStandIn.h"
#include "core/LoopbackHttpServer.h"
#include "core/preview/PreviewCache.h"
#include "integration/FaultProxy.h"
#include "integration/S3TestBuckets.h"

#include <QTest>

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarn::test::FaultProxy;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace tarn {
namespace {

// Every toast the state raises is collected in m_toasts in arrival order, so a test can compare
// the exact error texts and their sequence with ElementsAre.
class RenameMoveTest : public test::UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        // Nothing is connected once the base setup has skipped the test.
        if (IsSkipped()) return;
        QObject::connect(m_app.get(), &AppState::toastRequested,
                         [this](const ToastMessage& message) { m_toasts.push_back(message); });
    }

    // Builds a rename task as the runner receives it, without the state's checks and without the
    // fields renameInPlace fills, such as subtitle, bytesTotal and sourceETag. The title is the
    // whole destination key, and the id is fresh so several tasks can sit in one queue.
    static TransferTask renameTask(const BucketConfig& bucket, std::string source, std::string destination,
                                   bool isFolder) {
        TransferTask task;
        task.id = Uuid::random();
        task.title = destination;
        task.isFolder = isFolder;
        task.spec.value = RenameSpec{std::move(source), std::move(destination), isFolder};
        task.bucketID = bucket.id;
        return task;
    }

    // Queues the task as the state would and waits until it has ended.
    TransferTask runQueued(TransferTask task) {
        // The count taken before appending tells waitForFinishedTasks which total to wait for; the
        // task that ended is then the last in the list.
        const std::size_t before = tasks().size();
        m_app->transfers().append(std::move(task));
        m_app->transfers().pumpIfIdle();
        // A failed wait is only recorded, and the last task is still returned, so the caller's
        // expectations report the state that task reached.
        EXPECT_TRUE(waitForFinishedTasks(before + 1));
        return tasks().back();
    }

    // The toast the state is expected to raise: the localized text for `key` with `value` as its
    // one argument, of error kind, so the comparison follows the current interface language.
    static ToastMessage errorToast(const char* key, const std::string& value) {
        return {L10n::t(QString::fromLatin1(key), QString::fromStdString(value)), ToastKind::error};
    }

    // Writes `content` under `key` on the server directly, past the application's state, which
    // therefore does not list the object until it asks the server.
    void putObject(const std::string& key, const std::string& content) {
        test::putObjects(*m_server, m_serverBucket, {key}, content);
    }

    std::vector<ToastMessage> m_toasts;
};

TEST_F(RenameMoveTest, ARenamedObjectIsOneObjectWithItsBytesTypeMetadataAndCachedPreview) {
    const BucketConfig bucket = showNewBucket("rn-object", {"docs/a.txt"}, "docs/");
    m_client.updateMetadata("docs/a.txt", {{"owner", "me"}}, "text/x-note", m_serverBucket,
                            test::credentialsOf(*m_server));
    // A preview cached under the old name is found under the new one.
    const std::optional<std::string> eTag = m_app->knownETag("docs/a.txt");
    ASSERT_TRUE(eTag.has_value());
    const fs::path cache = m_app->previewCacheFolder(bucket);
    // The preview is written under the name the cache derives from the key, the size 3 (the bytes
    // of "old") and the ETag, so the rename can be seen to carry it over.
    std::ofstream(cache / PreviewCache::fileName("docs/a.txt", 3, std::nullopt, eTag)) << "preview";

    // The new name comes with a leading space and a trailing newline; the queued spec shows it
    // trimmed and joined to the current folder, giving docs/b.txt.
    m_app->renameInPlace(" b.txt\n", "docs/a.txt", std::nullopt);
    ASSERT_EQ(tasks().size(), 1u);
    const TransferTask queued = tasks().front();
    EXPECT_EQ(*queued.spec.rename(), (RenameSpec{"docs/a.txt", "docs/b.txt", false}));
    EXPECT_EQ(queued.title, "b.txt");
    EXPECT_EQ(queued.subtitle, QStringLiteral("docs/b.txt"));
    EXPECT_EQ(queued.bytesTotal, 3);
    EXPECT_EQ(queued.sourceETag, eTag);
    // Once the task is queued, the selection moves to the task's placeholder key, so the renamed
    // row stays selected while the copy runs.
    EXPECT_EQ(m_app->selectedObjectKeys(), KeySet{queued.placeholderKey()});
    // The same file under the new name, made off the main thread.
    const fs::path renamedPreview = cache / PreviewCache::fileName("docs/b.txt", 3, std::nullopt, eTag);
    EXPECT_TRUE(waitFor([&] { return fs::exists(renamedPreview); }));
    // equivalent shows that the new name refers to the same file as the old one, not to a second
    // copy of its bytes.
    EXPECT_TRUE(fs::equivalent(renamedPreview, cache / PreviewCache::fileName("docs/a.txt", 3, std::nullopt, eTag)));
    EXPECT_EQ(test::readFile(renamedPreview), "preview");

    ASSERT_TRUE(waitForFinishedTasks(1));
    EXPECT_EQ(tasks().front().state, TransferState::succeeded) << tasks().front().errorText.value_or(QString()).toStdString();
    // Only the new key remains, and it keeps the bytes, the content type and the user metadata set
    // before the rename.
    EXPECT_THAT(serverKeys(), ElementsAre("docs/b.txt"));
    EXPECT_EQ(serverObject("docs/b.txt"), "old");
    const ObjectDetails details = m_client.details(ObjectItem{"docs/b.txt"}, m_serverBucket, test::credentialsOf(*m_server));
    EXPECT_EQ(details.contentType, "text/x-note");
    EXPECT_EQ(details.metadata, (std::map<std::string, std::string>{{"owner", "me"}}));
    ASSERT_FALSE(history().empty());
    EXPECT_EQ(history().back().detail, "docs/a.txt -> docs/b.txt");
}

TEST_F(RenameMoveTest, AnExistingDestinationIsNeverReplaced) {
    const BucketConfig bucket = showNewBucket("rn-taken", {"docs/a.txt", "docs/b.txt"}, "docs/");
    putObject("other/b.txt", "theirs");

    // Listed in the folder shown.
    m_app->renameInPlace("b.txt", "docs/a.txt", std::nullopt);
    // Not listed: the server is asked.
    m_app->setSelectedObjectKeys({"docs/a.txt"});
    m_app->moveSelectedObject("other/b.txt");
    // Both refusals arrive as toasts before any task is queued; the second one needs an answer
    // from the server, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return m_toasts.size() == 2; }));
    EXPECT_THAT(m_toasts, ElementsAre(errorToast("rename_destination_exists", "docs/b.txt"),
                                      errorToast("rename_destination_exists", "other/b.txt")));
    EXPECT_THAT(tasks(), IsEmpty());

    // A task that reaches the runner all the same fails there.
    const TransferTask ended = runQueued(renameTask(bucket, "docs/a.txt", "other/b.txt", false));
    EXPECT_EQ(ended.state, TransferState::failed);
    EXPECT_EQ(ended.errorText, L10n::t(QStringLiteral("rename_destination_exists"), QStringLiteral("other/b.txt")));
    // The runner's refusal comes before any write: all three keys remain, and the object already
    // at the destination keeps its own bytes.
    EXPECT_THAT(serverKeys(), ElementsAre("docs/a.txt", "docs/b.txt", "other/b.txt"));
    EXPECT_EQ(serverObject("other/b.txt"), "theirs");
}

TEST_F(RenameMoveTest, ASelectionMadeWhileTheServerIsAskedStaysSelected) {
    // Requests go through a proxy, so the destination check can be held open while the selection
    // changes.
    FaultProxy proxy(m_server->endpoint);
    const std::string proxied = proxy.start();
    showNewBucket("rn-select", {"docs/a.txt", "docs/b.txt"}, "docs/", proxied);
    // Only the selection counts here: the queue ends each rename at once, moving nothing.
    AppStateTestAccess::setRunner(m_app->transfers(), TransferKind::rename,
                                  [this](Uuid id, TransferTask, std::stop_token) -> QCoro::Task<> {
                                      m_app->transfers().finishFailed(id, QStringLiteral("not moved"));
                                      co_return;
                                  });
    // A search leaves the folder's listing incomplete: an in-place rename asks too.
    m_app->setSearchText("a");
    // The search for "a" leaves one object shown out of the folder's two, which is what makes an
    // in-place rename ask the server as well.
    ASSERT_TRUE(waitFor([&] { return !m_app->isSearching() && m_app->objects().size() == 1; }));

    struct Case {
        const char* what;
        bool inPlace;
        bool userSelects;
    };
    int n = 0;
    // Four rounds cover a move and an in-place rename, each with and without the user selecting
    // something else while the check is held.
    for (const Case c : {Case{"move", false, true}, Case{"in place", true, true}, Case{"move", false, false},
                         Case{"in place", true, false}}) {
        SCOPED_TRACE(std::string(c.what) + (c.userSelects ? ", the user selects" : ""));
        // A fresh destination each round keeps one round's stall rule from catching another
        // round's request, and keeps every destination free.
        const std::string destination = "new-" + std::to_string(n++) + ".txt";
        // The check of the destination (a ranged GET of the key) waits until the test
        // lets it go.
        proxy.addRule({"GET", destination, FaultProxy::Action::Stall, 1});
        m_app->setSelectedObjectKeys({"docs/a.txt"});
        const std::size_t before = tasks().size();
        if (c.inPlace) {
            m_app->renameInPlace(destination, "docs/a.txt", std::nullopt);
        } else {
            m_app->moveSelectedObject("other/" + destination);
        }
        // A zero wait only polls the proxy; waitFor repeats the poll until the check is actually
        // held.
        ASSERT_TRUE(waitFor([&] { return proxy.waitForStalls(1, std::chrono::milliseconds(0)); }));
        // Changing the selection while the check is held is the race under test.
        if (c.userSelects) m_app->setSelectedObjectKeys({"docs/b.txt"});
        proxy.releaseStalls();
        ASSERT_TRUE(waitFor([&] { return tasks().size() == before + 1; }));
        // The user's choice wins. Otherwise an in-place rename selects its task's placeholder key,
        // and a move to another folder clears the selection.
        if (c.userSelects) {
            EXPECT_EQ(m_app->selectedObjectKeys(), KeySet{"docs/b.txt"});
        } else if (c.inPlace) {
            EXPECT_EQ(m_app->selectedObjectKeys(), KeySet{tasks().back().placeholderKey()});
        } else {
            EXPECT_TRUE(m_app->selectedObjectKeys().empty());
        }
        // Waiting for the task to end keeps each round's task from overlapping the next round's.
        ASSERT_TRUE(waitForFinishedTasks(before + 1));
    }
    // None of the four destination checks refused, and the tasks failed by the replaced runner
    // raised no toast either.
    EXPECT_THAT(m_toasts, IsEmpty());
}

TEST_F(RenameMoveTest, AnObjectMovedToAFolderGoesInsideItUnderItsOwnName) {
    showNewBucket("rn-into", {"a.txt", "x/"});
    m_app->setSelectedObjectKeys({"a.txt"});
    // The destination ends in / and names an existing folder, so the object goes inside it under
    // its own name.
    m_app->moveSelectedObject("x/");
    ASSERT_TRUE(waitForFinishedTasks(1));
    EXPECT_EQ(*tasks().front().spec.rename(), (RenameSpec{"a.txt", "x/a.txt", false}));
    EXPECT_EQ(tasks().front().state, TransferState::succeeded);
    EXPECT_THAT(serverKeys(), ElementsAre("x/", "x/a.txt"));
    EXPECT_EQ(serverObject("x/a.txt"), "old");
}

TEST_F(RenameMoveTest, DestinationsInsideTheFolderOrWithBadPiecesAreRefused) {
    const BucketConfig bucket = showNewBucket("rn-refuse", {"a/", "a/f.txt"});
    // Moving the folder a/ to a key beneath itself, or to a key with an empty, leading-slash, dot
    // or dot-dot piece, is refused with a toast. The toast names the folder in the first case and
    // the destination as given in the second.
    const struct Case {
        std::string destination;
        ToastMessage toast;
    } cases[] = {
        {"a/b", errorToast("move_into_itself", "a/")},
        {"a/b/c/", errorToast("move_into_itself", "a/")},
        {"x//y", errorToast("invalid_move_destination", "x//y")},
        {"/x", errorToast("invalid_move_destination", "/x")},
        {"x/../y", errorToast("invalid_move_destination", "x/../y")},
        {"./x", errorToast("invalid_move_destination", "./x")},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so each case's single toast is checked on its own.
        m_toasts.clear();
        m_app->setSelectedObjectKeys({"a/"});
        m_app->moveSelectedObject(c.destination);
        EXPECT_THAT(m_toasts, ElementsAre(c.toast)) << c.destination;
    }
    EXPECT_THAT(tasks(), IsEmpty());

    // The runner refuses such a task too, before any request.
    const TransferTask ended = runQueued(renameTask(bucket, "a/", "a/b/", true));
    EXPECT_EQ(ended.state, TransferState::failed);
    EXPECT_EQ(ended.errorText, errorToast("move_into_itself", "a/").text);
    // The server still holds both original keys after the runner's refusal.
    EXPECT_THAT(serverKeys(), ElementsAre("a/", "a/f.txt"));
}

TEST_F(RenameMoveTest, AFolderOfNestedLevelsMovesWithMarkersWrittenTopDownAndDeletedBottomUp) {
    FaultProxy proxy(m_server->endpoint);
    const std::string proxied = proxy.start();
    showNewBucket("rn-tree",
                  {"top/", "top/a.txt", "top/sub/", "top/sub/b.txt", "top/sub/deep/", "top/sub/deep/c.txt",
                   "top/sub/deep/d.txt", "topper.txt"},
                  "", proxied);
    m_app->setSelectedObjectKeys({"top/"});
    // A folder destination given without a trailing slash gets one: the spec reads moved/top2/.
    m_app->moveSelectedObject("moved/top2");
    ASSERT_TRUE(waitForFinishedTasks(1));
    const TransferTask ended = tasks().front();
    EXPECT_EQ(*ended.spec.rename(), (RenameSpec{"top/", "moved/top2/", true}));
    EXPECT_EQ(ended.state, TransferState::succeeded) << ended.errorText.value_or(QString()).toStdString();
    // There are four units for the four files under top/ (a.txt, sub/b.txt, sub/deep/c.txt,
    // sub/deep/d.txt); the three markers are not counted.
    EXPECT_EQ(ended.unitsTotal, 4);
    EXPECT_EQ(ended.unitsDone, 4);
    // moved/top2/ did not exist before, so the task records that it wrote that marker itself.
    EXPECT_TRUE(ended.wroteDestinationMarker);
    // topper.txt starts with "top" but not with the prefix top/, so it stays where it was.
    EXPECT_THAT(serverKeys(), ElementsAre("moved/top2/", "moved/top2/a.txt", "moved/top2/sub/", "moved/top2/sub/b.txt",
                                          "moved/top2/sub/deep/", "moved/top2/sub/deep/c.txt",
                                          "moved/top2/sub/deep/d.txt", "topper.txt"));
    EXPECT_EQ(serverObject("moved/top2/sub/deep/d.txt"), "old");

    std::vector<std::string> markers;
    // Only marker writes and deletes are kept from the proxy's log, that is PUT or DELETE lines
    // whose path ends in /.
    for (const std::string& line : proxy.forwardedRequests()) {
        if (line.ends_with("/") && (line.starts_with("PUT ") || line.starts_with("DELETE "))) markers.push_back(line);
    }
    // Markers are written parent first and deleted child first, so a nested marker at the
    // destination never comes before its parent, and none outlives its parent at the source.
    EXPECT_THAT(markers, ElementsAre("PUT /moved/top2/", "PUT /moved/top2/sub/", "PUT /moved/top2/sub/deep/",
                                     "DELETE /top/sub/deep/", "DELETE /top/sub/", "DELETE /top/"));

    // Renamed in place onto a folder that exists: refused. Moved there all the same,
    // its marker is left alone, so dismissing could not take it for the move's own.
    putObject("moved/kept/", "");
    m_app->setSelectedObjectKeys({});
    // An in-place rename stays inside the folder moved/, so the name kept becomes moved/kept/,
    // which already exists.
    m_app->renameInPlace("kept", "moved/top2/", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !m_toasts.empty(); }));
    EXPECT_THAT(m_toasts, ElementsAre(errorToast("rename_destination_exists", "moved/kept/")));
    const TransferTask again =
        runQueued(renameTask(m_app->selectedBucket().value(), "moved/top2/", "moved/kept/", true));
    EXPECT_EQ(again.state, TransferState::succeeded) << again.errorText.value_or(QString()).toStdString();
    // The destination marker existed before the move, so the task records that it did not write
    // it.
    EXPECT_FALSE(again.wroteDestinationMarker);
    EXPECT_THAT(serverKeys(), ElementsAre("moved/kept/", "moved/kept/a.txt", "moved/kept/sub/", "moved/kept/sub/b.txt",
                                          "moved/kept/sub/deep/", "moved/kept/sub/deep/c.txt",
                                          "moved/kept/sub/deep/d.txt", "topper.txt"));
}

TEST_F(RenameMoveTest, AFolderMoveWithOneCollidingObjectFailsAndLosesNothing) {
    const BucketConfig bucket =
        showNewBucket("rn-collide", {"src/1.txt", "src/sub/2.txt", "src/sub/3.txt", "dest/sub/2.txt"});
    putObject("dest/sub/2.txt", "theirs");

    // The state refuses a folder that exists; the runner refuses its colliding objects.
    m_app->setSelectedObjectKeys({"src/"});
    // The destination "dest" becomes dest/, which already exists as the prefix of dest/sub/2.txt,
    // so the state refuses it.
    m_app->moveSelectedObject("dest");
    ASSERT_TRUE(waitFor([&] { return !m_toasts.empty(); }));
    EXPECT_THAT(m_toasts, ElementsAre(errorToast("rename_destination_exists", "dest/")));

    const TransferTask ended = runQueued(renameTask(bucket, "src/", "dest/", true));
    EXPECT_EQ(ended.state, TransferState::failed);
    // The text gives the number of collisions, 1, and the colliding key. Zero units done shows
    // that not one object was copied before the check refused the move.
    EXPECT_EQ(ended.errorText, L10n::t(QStringLiteral("move_destinations_exist"), 1, QStringLiteral("dest/sub/2.txt")));
    EXPECT_EQ(ended.unitsDone, 0);
    EXPECT_THAT(serverKeys(), ElementsAre("dest/sub/2.txt", "src/1.txt", "src/sub/2.txt", "src/sub/3.txt"));
    EXPECT_EQ(serverObject("dest/sub/2.txt"), "theirs");
    EXPECT_EQ(serverObject("src/sub/2.txt"), "old");
}

TEST_F(RenameMoveTest, DismissingBetweenObjectsLeavesEachObjectAtItsSourceOrItsDestination) {
    std::vector<std::string> keys;
    for (int i = 0; i < 100; ++i) keys.push_back("many/k" + std::to_string(i));
    const BucketConfig bucket = showNewBucket("rn-dismiss", keys);
    TransferCenter& queue = m_app->transfers();
    const TransferTask task = renameTask(bucket, "many/", "moved/", true);
    queue.append(task);
    queue.pumpIfIdle();
    ASSERT_TRUE(waitFor([&] {
        const auto& now = queue.tasks();
        // Waiting for at least two units makes the dismissal fall between objects, not before the
        // first one.
        return !now.empty() && now.front().unitsDone >= 2;
    }));
    queue.dismiss(task.id);
    ASSERT_TRUE(waitFor([&] { return !queue.runningID(); }));
    // The extra wait lets a request still on its way reach the server before the listing is taken.
    QTest::qWait(300);

    const std::vector<std::string> left = serverKeys();
    int moved = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "k" + std::to_string(i);
        // binary_search relies on serverKeys being sorted, as the ordered listings in the other
        // tests show.
        const bool atSource = std::binary_search(left.begin(), left.end(), "many/" + name);
        const bool atDestination = std::binary_search(left.begin(), left.end(), "moved/" + name);
        // Exactly one of the two places holds each name, so no object is lost or duplicated.
        EXPECT_NE(atSource, atDestination) << name;
        moved += atDestination ? 1 : 0;
    }
    EXPECT_GE(moved, 2);
    EXPECT_LT(moved, 100) << "the move did not stop";
}

// Renames and moves are copies on this server: every object keeps its storage class.
TEST_F(RenameMoveTest, RenamesAndMovesKeepTheStorageClass) {
    TARN_REQUIRE_STORAGE_CLASS(*m_server, "STANDARD_IA");
    const BucketConfig bucket = showNewBucket("rn-class", {"plain.txt"});
    const S3Credentials credentials = test::credentialsOf(*m_server);
    for (const char* key : {"ia.txt", "box/one.txt", "box/sub/two.txt"}) {
        // These three objects are written directly with the STANDARD_IA class; plain.txt, made by
        // showNewBucket, keeps STANDARD.
        test::putObject(*m_server, m_serverBucket, key, key, {{"x-amz-storage-class", "STANDARD_IA"}});
    }

    EXPECT_EQ(runQueued(renameTask(bucket, "ia.txt", "renamed.txt", false)).state, TransferState::succeeded);
    EXPECT_EQ(runQueued(renameTask(bucket, "box/", "moved/", true)).state, TransferState::succeeded);

    std::map<std::string, std::string> classes;
    for (const ObjectItem& item : m_client.listObjects(m_serverBucket, credentials, "")) {
        // A question mark stands where the listing names no class.
        classes[item.key] = item.storageClass.value_or("?");
    }
    // Folder markers the move writes come out as STANDARD, while every copied object keeps
    // STANDARD_IA.
    EXPECT_EQ(classes, (std::map<std::string, std::string>{{"moved/", "STANDARD"},
                                                           {"moved/one.txt", "STANDARD_IA"},
                                                           {"moved/sub/", "STANDARD"},
                                                           {"moved/sub/two.txt", "STANDARD_IA"},
                                                           {"plain.txt", "STANDARD"},
                                                           {"renamed.txt", "STANDARD_IA"}}));
}

// An archived object, whose copy the server refuses, is not renamed: the task fails
// with a text of its own, and the object stays at its source.
TEST_F(RenameMoveTest, AnArchivedObjectIsNotRenamed) {
    test::ArchivedObjectStandIn standIn;
    const BucketConfig bucket = addBucket(standIn.endpoint(), "cold");
    // English is set so the text can be compared word for word; the language goes back to zh
    // afterwards, as the fixture leaves it.
    L10n::setLanguageCode(QStringLiteral("en"));
    const TransferTask cold = runQueued(renameTask(bucket, "cold.txt", "warm.txt", false));
    EXPECT_EQ(cold.state, TransferState::failed);
    EXPECT_EQ(cold.errorText, L10n::t(QStringLiteral("archived_object_not_copied"), QStringLiteral("cold.txt"),
                                      QStringLiteral("GLACIER")));
    EXPECT_EQ(cold.errorText, QStringLiteral("\"cold.txt\" is archived (GLACIER): it must be restored before it can be "
                                             "copied, so it was not renamed, moved or changed."));
    L10n::setLanguageCode(QStringLiteral("zh"));
    // The only change recorded is the PUT to warm.txt: no delete of cold.txt followed the refused
    // copy.
    EXPECT_THAT(standIn.changes(), ElementsAre(::testing::StartsWith("PUT /cold/warm.txt")));
}

// A move that fails half-way has changed the bucket all the same: the listing and the
// usage show what the server holds, not what it held before.
TEST_F(RenameMoveTest, AFailedMoveLeavesTheListingAndUsageAsTheServerHasThem) {
    const struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string source;
        std::string destination;
        bool isFolder;
        FaultProxy::Rule fault;
        std::vector<std::string> shownKeys;
        std::vector<std::string> shownPrefixes;
    } cases[] = {
        {"an object copied whose source could not be deleted", {"a.txt"}, "a.txt", "b.txt", false,
         {"DELETE", "/a.txt", FaultProxy::Action::InternalError, FaultProxy::kAlways}, {"a.txt", "b.txt"}, {}},
        {"a folder of which one object moved", {"f/1.txt", "f/2.txt"}, "f/", "g/", true,
         {"PUT", "/g/2.txt", FaultProxy::Action::InternalError, FaultProxy::kAlways}, {}, {"f/", "g/"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultProxy proxy(m_server->endpoint);
        // Each case has a bucket and a proxy of its own, so one case's fault rule never reaches
        // the other case.
        const BucketConfig bucket = showNewBucket("failed-move-" + std::to_string(n++), c.keys, "", proxy.start());
        proxy.addRule(c.fault);
        const TransferTask ended = runQueued(renameTask(bucket, c.source, c.destination, c.isFolder));
        ASSERT_EQ(ended.state, TransferState::failed);
        // The usage computed from the server's own listing is the value the state must reach.
        const BucketUsage held =
            BucketUsage::of(m_client.listObjects(m_serverBucket, test::credentialsOf(*m_server), ""));
        // The shown keys and prefixes must match the server's contents, not the state before the
        // move: for the object case both keys are shown; for the folder case, both folders.
        EXPECT_TRUE(waitFor([&] { return shownKeys() == c.shownKeys && shownPrefixes() == c.shownPrefixes; }));
        EXPECT_TRUE(waitFor([&] { return !m_app->isLoading() && m_app->bucketUsage() == held; }))
            << "usage counts " << held.objectCount << " objects on the server";
    }
}

TEST_F(RenameMoveTest, AnObjectMoveFailureReadsAsItsCause) {
    // A 404, an empty 404, and a 400 whose message says the copy source must exist all read as a
    // missing source. A 404 with another code keeps its status, code and message. A 409
    // InvalidMoveDest names the destination as a folder.
    const struct Case {
        int status;
        std::string body;
        QString text;
    } cases[] = {
        {404, "<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>",
         L10n::t(QStringLiteral("rename_source_missing"), QStringLiteral("a.txt"))},
        {404, "", L10n::t(QStringLiteral("rename_source_missing"), QStringLiteral("a.txt"))},
        {400, "<Error><Code>InvalidArgument</Code><Message>Copy Source must exist</Message></Error>",
         L10n::t(QStringLiteral("rename_source_missing"), QStringLiteral("a.txt"))},
        {404, "<Error><Code>InvalidArgument</Code><Message>other</Message></Error>",
         L10n::t(QStringLiteral("request_failed_detail"), QStringLiteral("404 InvalidArgument"), QStringLiteral("other"))},
        {409, "<Error><Code>InvalidMoveDest</Code><Message>folder</Message></Error>",
         L10n::t(QStringLiteral("move_dest_is_folder"), QStringLiteral("d/b.txt"))},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LoopbackHttpServer standIn([&](const RecordedRequest& request) {
            // The source is there (its head names no storage class), the destination
            // is free; the move itself fails as scripted.
            if (request.method == "HEAD") return LoopbackHttpServer::answer(200, {}, "");
            if (request.method != "PUT") return LoopbackHttpServer::answer(404, {}, "");
            return LoopbackHttpServer::answer(c.status, {{"Content-Type", "application/xml"}}, c.body);
        });
        // Bucket IDs do not tell ports apart: each stand-in gets a bucket name of its own.
        const BucketConfig bucket = addBucket(standIn.endpoint(), "stub-" + std::to_string(n++));
        const TransferTask ended = runQueued(renameTask(bucket, "a.txt", "d/b.txt", false));
        EXPECT_EQ(ended.state, TransferState::failed);
        EXPECT_EQ(ended.errorText, c.text);
    }
}

}  // namespace
}  // namespace tarn
