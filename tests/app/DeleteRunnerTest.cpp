#include "TransferRunnerFixture.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/LoopbackHttpServer.h"
#include "core/RetryPolicies.h"
#include "core/storage/S3Error.h"
#include "integration/FaultProxy.h"
#include "integration/S3TestBuckets.h"

#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>
#include <set>

using namespace std::chrono_literals;
using tarn::test::FaultProxy;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using tarn::test::ScriptedAnswer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace tarn {
namespace {

// Scripted answers carry an XML content type so the client reads the body as an S3 XML answer; an
// empty body is allowed, as for 204.
ScriptedAnswer xmlAnswer(int status, const std::string& body) {
    return LoopbackHttpServer::answer(status, {{"Content-Type", "application/xml"}}, body);
}

// Each recorded request becomes "METHOD target", in the order the server received them; tests
// compare this against an exact list or against an empty one.
std::vector<std::string> requestLines(const LoopbackHttpServer& server) {
    std::vector<std::string> lines;
    for (const RecordedRequest& request : server.requests()) lines.push_back(request.method + " " + request.target);
    return lines;
}

using DeleteRunnerTest = test::TransferRunnerFixture;

// The keys hold four folder markers (top/, top/a/, top/a/b/, top/c/) and 445 plain objects under
// top/, plus loose.txt and kept.txt outside it.
TEST_F(DeleteRunnerTest, DeletesEveryKeyUnderNestedFoldersInBatchesWithTheMarkersLast) {
    std::vector<std::string> keys{"top/", "top/a/", "top/a/b/", "top/c/", "loose.txt", "kept.txt"};
    for (int i = 0; i < 150; ++i) keys.push_back("top/a/k" + std::to_string(i));
    for (int i = 0; i < 150; ++i) keys.push_back("top/a/b/k" + std::to_string(i));
    for (int i = 0; i < 145; ++i) keys.push_back("top/c/k" + std::to_string(i));
    const BucketConfig made = test::createBucket(*m_server, "nested");
    test::putObjects(*m_server, made, keys);
    // The bucket is made and filled directly on the server, but the app reaches it through the
    // proxy, whose forwarded request lines show how the delete was split up.
    FaultProxy proxy(m_server->endpoint);
    const BucketConfig bucket = addBucket(proxy.start(), made.bucketName);

    // 445 objects below top/, its four markers and one selected object: 450 keys.
    const TransferTask ended = runQueued(deleteTask(bucket, {"loose.txt", "top/a/k3"}, {"top/"}));
    // top/a/k3 is both selected and under top/, yet the total is 450: a key reached both ways
    // counts once.
    EXPECT_EQ(ended.state, TransferState::succeeded) << ended.errorText.value_or(QString()).toStdString();
    EXPECT_EQ(ended.unitsTotal, 450);
    EXPECT_EQ(ended.unitsDone, 450);
    std::vector<std::string> left;
    for (const ObjectItem& item : m_client.listObjects(made, test::credentialsOf(*m_server), "")) {
        left.push_back(item.key);
    }
    EXPECT_THAT(left, ElementsAre("kept.txt"));

    // Three batches (200, 200, 46), then the markers one by one, deepest first.
    std::vector<std::string> deletes;
    // A POST is a batch delete; for a DELETE, the text after the first space is the marker's path.
    for (const std::string& line : proxy.forwardedRequests()) {
        if (line.starts_with("POST")) deletes.push_back("batch");
        if (line.starts_with("DELETE")) deletes.push_back(line.substr(line.find(' ') + 1));
    }
    // 446 non-marker keys in batches of at most 200 give 200, 200 and 46, so three POSTs, then
    // four single DELETEs, seven in all.
    ASSERT_EQ(deletes.size(), 7u);
    EXPECT_THAT(std::vector(deletes.begin(), deletes.begin() + 3), ElementsAre("batch", "batch", "batch"));
    EXPECT_EQ(deletes[3], "/top/a/b/");
    // top/a/ and top/c/ are equally deep, so only the set of the two is fixed, not their order.
    EXPECT_THAT(std::vector(deletes.begin() + 4, deletes.begin() + 6),
                ::testing::UnorderedElementsAre("/top/a/", "/top/c/"));
    EXPECT_EQ(deletes[6], "/top/");

    // Flushing first makes the finished task's history entry readable from the config; its detail
    // is the localized subtitle with the 450 keys counted.
    m_app->flushHistory();
    ASSERT_FALSE(m_app->config().history.empty());
    EXPECT_EQ(m_app->config().history.front().detail,
              L10n::t(QStringLiteral("transfer_delete_subtitle"), 450).toStdString());
}

// A selection of listed rows goes to the queue as positions in the listing as it was:
// the delete reads the keys of those positions, across the listing's pages, and of
// the folders, and of the rows named by key, and nothing else.
TEST_F(DeleteRunnerTest, EntriesChosenByPositionInAListingAreDeletedAsListed) {
    // k10 to k39 are the 30 listed rows, at positions 0 to 29; sub/a and sub/b are reached only
    // through the folder, and named.txt only by key.
    std::vector<std::string> keys{"sub/a", "sub/b", "named.txt"};
    std::vector<ObjectItem> listed;
    for (int i = 0; i < 30; ++i) {
        keys.push_back("k" + std::to_string(10 + i));
        listed.push_back({keys.back(), 1});
    }
    const BucketConfig made = test::createBucket(*m_server, "by-position");
    test::putObjects(*m_server, made, keys);
    const BucketConfig bucket = addBucket(m_server->endpoint, made.bucketName);

    ObjectList objects;
    // Three blocks of ten, so the chosen range spans more than one page of the listing.
    for (std::size_t first = 0; first < listed.size(); first += 10) {
        objects.append(ObjectList::Block::pack(std::span(listed).subspan(first, 10)));
    }
    ChunkedList<ObjectPrefix> prefixes(std::vector<ObjectPrefix>{{"other/"}, {"sub/"}});
    PositionRanges chosen;
    // The range covers positions 2 to 24, that is k12 to k34, 23 rows, which leaves k10, k11 and
    // k35 to k39 behind.
    chosen.insert(2, 25);
    PositionRanges folders;
    // Position 1 of the prefixes is "sub/"; "other/" at position 0 is not chosen.
    folders.insert(1);
    TransferTask task = deleteTask(bucket, {"named.txt"}, {});
    std::get<DeleteSpec>(task.spec.value).listed = ListedEntries(objects, chosen, prefixes.snapshot(), folders);
    // The source listing is emptied before the run, so the delete can work only from what
    // ListedEntries kept.
    objects.clear();

    const TransferTask ended = runQueued(std::move(task));
    EXPECT_EQ(ended.state, TransferState::succeeded) << ended.errorText.value_or(QString()).toStdString();
    // 23 chosen rows, named.txt, the two keys under sub/, and one unit more for the folder itself.
    EXPECT_EQ(ended.unitsTotal, 23 + 1 + 2 + 1);
    std::vector<std::string> left;
    for (const ObjectItem& item : m_client.listObjects(made, test::credentialsOf(*m_server), "")) {
        left.push_back(item.key);
    }
    EXPECT_THAT(left, ElementsAre("k10", "k11", "k35", "k36", "k37", "k38", "k39"));
}

TEST_F(DeleteRunnerTest, KeysTheServerRefusesFailTheTaskNamingThemAndKeepTheDeletedOnesCounted) {
    // Every POST gets the same multi-delete result: a.txt and c.txt deleted, b.txt refused; any
    // other request would get 204.
    LoopbackHttpServer standIn([](const RecordedRequest& request) {
        if (request.method == "POST") {
            return xmlAnswer(200,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeleteResult>"
                             "<Deleted><Key>a.txt</Key></Deleted>"
                             "<Error><Key>b.txt</Key><Code>AccessDenied</Code><Message>Access Denied</Message></Error>"
                             "<Deleted><Key>c.txt</Key></Deleted></DeleteResult>");
        }
        return xmlAnswer(204, "");
    });
    const BucketConfig bucket = addBucket(standIn.endpoint(), "stub-bucket");
    QSignalSpy bubbles(m_app.get(), &AppState::bubbleRequested);

    const TransferTask ended = runQueued(deleteTask(bucket, {"a.txt", "b.txt", "c.txt", "folder/"}, {}));
    EXPECT_EQ(ended.state, TransferState::failed);
    EXPECT_THAT(ended.errorText.value_or(QString()).toStdString(), HasSubstr("b.txt (AccessDenied)"));
    // The text counts one refused key out of the three sent and names it with the server's code.
    EXPECT_EQ(*ended.errorText, L10n::t(QStringLiteral("delete_objects_refused"), 1, 3,
                                        QStringLiteral("b.txt (AccessDenied)")));
    // Four units (three keys and the folder/ marker), of which only the two deleted keys are done.
    EXPECT_EQ(ended.unitsTotal, 4);
    EXPECT_EQ(ended.unitsDone, 2);
    // The marker stays: its folder may still hold what was refused.
    EXPECT_THAT(requestLines(standIn), ElementsAre("POST /stub-bucket?delete"));
    // The failure raises exactly one bubble, with the generic delete-failed text.
    ASSERT_EQ(bubbles.count(), 1);
    EXPECT_EQ(bubbles.front().front().toString(), L10n::t(QStringLiteral("delete_failed")));
}

// The server deletes one key and refuses the other: the task fails, and the listing
// and the usage show what is left, not what was there before.
TEST_F(DeleteRunnerTest, ADeleteRefusedInPartLeavesTheListingAndUsageAsTheServerHasThem) {
    std::mutex mutex;
    std::set<std::string> stored{"gone.txt", "kept.txt"};
    LoopbackHttpServer standIn([&](const RecordedRequest& request) {
        const std::lock_guard lock(mutex);
        if (request.method == "POST") {
            // The batch removes only gone.txt, and every other request is a listing of what is
            // still stored, so a reload after the delete reflects the server's state.
            stored.erase("gone.txt");
            return xmlAnswer(200,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeleteResult>"
                             "<Deleted><Key>gone.txt</Key></Deleted>"
                             "<Error><Key>kept.txt</Key><Code>AccessDenied</Code><Message>Access Denied</Message></Error>"
                             "</DeleteResult>");
        }
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult>";
        for (const std::string& key : stored) xml += "<Contents><Key>" + key + "</Key><Size>10</Size></Contents>";
        return xmlAnswer(200, xml + "<IsTruncated>false</IsTruncated></ListBucketResult>");
    });
    const BucketConfig bucket = addBucket(standIn.endpoint(), "partly");
    m_app->switchBucket(bucket.id, "");
    // Each listed object has size 10: two objects give the usage {2, 20}, and one left gives {1,
    // 10}.
    ASSERT_TRUE(waitFor([&] { return !m_app->isLoading() && m_app->bucketUsage() == BucketUsage{2, 20}; }));
    ASSERT_THAT(shownKeys(), ElementsAre("gone.txt", "kept.txt"));

    const TransferTask ended = runQueued(deleteTask(bucket, {"gone.txt", "kept.txt"}, {}));
    ASSERT_EQ(ended.state, TransferState::failed);
    EXPECT_TRUE(waitFor([&] { return shownKeys() == std::vector<std::string>{"kept.txt"}; }))
        << "the deleted object is still listed";
    EXPECT_TRUE(waitFor([&] { return !m_app->isLoading() && m_app->bucketUsage() == BucketUsage{1, 10}; }))
        << "the usage still counts the deleted object";
}

// Only 409 and 403 lead the marker to be sent again; 404 and 500 end the task after one request.
TEST_F(DeleteRunnerTest, AMarkerIsAskedForAgainOnlyAfter409Or403) {
    // The marker's own rule, without the transport's attempts at a server error.
    m_client.setRetryPolicy(test::singleAttempt());
    const struct Case {
        std::vector<int> answers;
        int requests;
        TransferState ending;
    } cases[] = {
        {{409, 403, 204}, 3, TransferState::succeeded},
        {{404}, 1, TransferState::failed},
        {{500}, 1, TransferState::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front());
        std::mutex lock;
        std::size_t next = 0;
        LoopbackHttpServer standIn([&](const RecordedRequest&) {
            const std::lock_guard guard(lock);
            // The answers are given in turn; once the script runs out, the last one repeats. For
            // {409, 403, 204} that means three requests and success.
            const int status = c.answers[std::min(next++, c.answers.size() - 1)];
            return xmlAnswer(status, status == 204 ? "" : "<Error><Code>Busy</Code><Message>m</Message></Error>");
        });
        // Bucket IDs do not tell ports apart: each stand-in gets a bucket name of its own.
        const BucketConfig bucket = addBucket(standIn.endpoint(), "stub-" + std::to_string(c.answers.front()));

        // A selected key ending in "/" is a marker, sent alone and retried.
        const TransferTask marker = runQueued(deleteTask(bucket, {"f/"}, {}), 10s);
        EXPECT_EQ(marker.state, c.ending);
        EXPECT_EQ(standIn.requests().size(), static_cast<std::size_t>(c.requests));
        if (c.ending == TransferState::failed) {
            // The failing status (404 or 500) appears in the task's error text.
            EXPECT_THAT(marker.errorText.value_or(QString()).toStdString(), HasSubstr(std::to_string(c.answers[0])));
        }
    }
}

TEST_F(DeleteRunnerTest, DismissingTheTaskDuringABackOffEndsItsRun) {
    // Always 409, so the marker keeps backing off; waiting for the second request puts the
    // dismissal inside a back-off.
    LoopbackHttpServer standIn([](const RecordedRequest&) {
        return xmlAnswer(409, "<Error><Code>Busy</Code><Message>m</Message></Error>");
    });
    const BucketConfig bucket = addBucket(standIn.endpoint(), "stub-bucket");
    TransferCenter& queue = m_app->transfers();
    const TransferTask task = deleteTask(bucket, {"f/"}, {});
    queue.append(task);
    queue.pumpIfIdle();
    ASSERT_TRUE(waitFor([&] { return standIn.requests().size() == 2; }, 5s));

    queue.dismiss(task.id);
    // The run must end within 300 ms, not after the back-off. A further second with no third
    // request shows the retry was dropped along with the task.
    EXPECT_TRUE(waitFor([&] { return !queue.runningID(); }, 300ms)) << "the back-off did not end";
    QTest::qWait(1000);
    EXPECT_EQ(standIn.requests().size(), 2u);
    EXPECT_THAT(queue.tasks(), IsEmpty());
}

TEST_F(DeleteRunnerTest, WithoutTheAccountsSecretDeletesAndDownloadsFailBeforeAnyRequest) {
    LoopbackHttpServer standIn([](const RecordedRequest&) { return xmlAnswer(500, ""); });
    const BucketConfig bucket = addBucketWithoutSecret(standIn.endpoint(), "stub-bucket");

    for (TransferTask task : {deleteTask(bucket, {"a.txt"}, {"f/"}),
                              downloadTask(bucket, "a.txt", m_local.path() / "a.txt", false, 1)}) {
        const TransferTask ended = runQueued(std::move(task));
        EXPECT_EQ(ended.state, TransferState::failed);
        EXPECT_EQ(*ended.errorText, L10n::t(QStringLiteral("s3_missing_secret")));
    }
    EXPECT_THAT(requestLines(standIn), IsEmpty());
}

TEST_F(DeleteRunnerTest, NothingToDeleteSucceedsAtOnce) {
    LoopbackHttpServer standIn([](const RecordedRequest&) { return xmlAnswer(500, ""); });
    const BucketConfig bucket = addBucket(standIn.endpoint(), "stub-bucket");
    // An empty selection still reports one unit, done at once, without contacting the server.
    const TransferTask ended = runQueued(deleteTask(bucket, {}, {}));
    EXPECT_EQ(ended.state, TransferState::succeeded);
    EXPECT_EQ(ended.unitsTotal, 1);
    EXPECT_EQ(ended.unitsDone, 1);
    EXPECT_THAT(requestLines(standIn), IsEmpty());
}

// The delete counts its own bucket again, not the one on screen when it ends: the
// user may have moved on to another bucket while it waited.
TEST_F(DeleteRunnerTest, ADeleteCountsItsOwnBucketAgainWhicheverIsShown) {
    const BucketConfig madeA = test::createBucket(*m_server, "usage-a");
    test::putObjects(*m_server, madeA, {"x", "y"});
    const BucketConfig madeB = test::createBucket(*m_server, "usage-b");
    const std::vector<BucketConfig> buckets = addAccount(m_server->endpoint, {madeA.bucketName, madeB.bucketName});
    const BucketConfig& a = buckets[0];
    const BucketConfig& b = buckets[1];
    m_app->switchBucket(a.id, "");
    // Bucket a holds x and y, so its usage reads {2, 2}. Switching to b before the delete means a
    // is not on screen when the delete ends.
    ASSERT_TRUE(waitFor([&] { return m_app->bucketUsage() == BucketUsage{2, 2}; }));
    m_app->switchBucket(b.id, "");
    ASSERT_TRUE(waitFor([&] { return m_app->bucketUsage() == BucketUsage{0, 0}; }));

    const TransferTask ended = runQueued(deleteTask(a, {"x"}, {}));
    ASSERT_EQ(ended.state, TransferState::succeeded) << ended.errorText.value_or(QString()).toStdString();
    m_app->switchBucket(a.id, "");
    // Only the recount of a done by the delete itself can give {1, 1} here.
    EXPECT_TRUE(waitFor([&] { return m_app->bucketUsage() == BucketUsage{1, 1}; }))
        << "the figures of before the delete stayed";
}

// The shown folder is another bucket's: it is not listed again, so the user's
// selection in it stays.
TEST_F(DeleteRunnerTest, ADeleteInAnotherBucketLeavesTheShownFolderAndItsSelection) {
    const BucketConfig madeA = test::createBucket(*m_server, "elsewhere-a");
    test::putObjects(*m_server, madeA, {"x"});
    const BucketConfig madeB = test::createBucket(*m_server, "elsewhere-b");
    test::putObjects(*m_server, madeB, {"kept"});
    const std::vector<BucketConfig> buckets = addAccount(m_server->endpoint, {madeA.bucketName, madeB.bucketName});
    const BucketConfig& a = buckets[0];
    const BucketConfig& b = buckets[1];
    m_app->switchBucket(b.id, "");
    ASSERT_TRUE(waitFor([&] { return !m_app->isLoading() && m_app->objects().size() == 1; }));
    m_app->setSelectedObjectKeys({"kept"});

    const TransferTask ended = runQueued(deleteTask(a, {"x"}, {}));
    ASSERT_EQ(ended.state, TransferState::succeeded) << ended.errorText.value_or(QString()).toStdString();
    // Checked right after the task ends: a reload of bucket b's folder would show as loading and
    // could drop the selection.
    EXPECT_FALSE(m_app->isLoading()) << "the shown folder of another bucket was listed again";
    EXPECT_EQ(m_app->selectedObjectKeys(), KeySet{"kept"});
}

}  // namespace
}  // namespace tarn
