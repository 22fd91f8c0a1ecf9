#include "AppStateTestAccess.h"
#include "InspectorFixture.h"

#include "app/text/L10n.h"
#include "core/LoopbackHttpServer.h"
#include "core/RgwUploadsStandIn.h"
#include "integration/FaultProxy.h"
#include "integration/S3TestBuckets.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <functional>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace tarn {
namespace {

QString text(const char* key) { return L10n::t(QString::fromLatin1(key)); }

std::string uploadsPage(const std::vector<std::pair<std::string, std::string>>& uploads, bool truncated,
                        const std::string& nextKey, const std::string& nextUploadId) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListMultipartUploadsResult>"
                      "<Bucket>stub-bucket</Bucket><MaxUploads>1000</MaxUploads>";
    xml += std::string("<IsTruncated>") + (truncated ? "true" : "false") + "</IsTruncated>";
    if (!nextKey.empty()) xml += "<NextKeyMarker>" + nextKey + "</NextKeyMarker>";
    if (!nextUploadId.empty()) xml += "<NextUploadIdMarker>" + nextUploadId + "</NextUploadIdMarker>";
    for (const auto& [key, id] : uploads) {
        xml += "<Upload><Key>" + key + "</Key><UploadId>" + id +
               "</UploadId><Initiated>2024-05-01T00:00:00.000Z</Initiated><StorageClass>STANDARD</StorageClass></Upload>";
    }
    return xml + "</ListMultipartUploadsResult>";
}

// A bucket's unfinished uploads on a server that pages their listing without end: the
// first page names "stuck.bin" (u-stuck), and each page names one more upload and a
// place further on to go on from. It answers every abort "no such upload" (and lists
// "stuck.bin" no more), and lists the bucket's objects as "a.txt".
class EndlessUploadsServer {
public:
    EndlessUploadsServer()
        : m_server([this](const test::RecordedRequest& request) { return answer(request); }) {
        // Its requests are counted, not kept: it may be asked for a great many pages.
        m_server.setRecording(false);
    }

    std::string endpoint() const { return m_server.endpoint(); }
    // Pages of unfinished uploads asked for, and aborts.
    int pages() const { return m_pages; }
    int aborts() const { return m_aborts; }

private:
    test::ScriptedAnswer answer(const test::RecordedRequest& request) {
        const std::vector<HttpHeader> xml{{"Content-Type", "application/xml"}};
        if (request.method == "DELETE") {
            ++m_aborts;
            return test::LoopbackHttpServer::answer(
                404, xml, "<Error><Code>NoSuchUpload</Code><Message>The specified upload does not exist.</Message></Error>");
        }
        if (request.target.find("list-type=2") != std::string::npos) {
            return test::LoopbackHttpServer::answer(
                200, xml,
                "<ListBucketResult><IsTruncated>false</IsTruncated><Contents><Key>a.txt</Key><Size>1</Size>"
                "</Contents></ListBucketResult>");
        }
        ++m_pages;
        // The page after "page-N" is N + 1; the first is 0.
        long page = 0;
        const std::string marker = "key-marker=page-";
        if (const std::size_t at = request.target.find(marker); at != std::string::npos) {
            page = std::stol(request.target.substr(at + marker.size(), 9)) + 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "page-%09ld", page);
        // Once it has been asked to abort it, "stuck.bin" is listed no more.
        std::vector<std::pair<std::string, std::string>> uploads{{"stuck.bin", "u-stuck"}};
        if (page > 0 || m_aborts > 0) uploads = {{name, "u-" + std::to_string(page)}};
        return test::LoopbackHttpServer::answer(200, xml,
                                                uploadsPage(uploads, true, name, "u-" + std::to_string(page)));
    }

    std::atomic<int> m_pages = 0;
    std::atomic<int> m_aborts = 0;
    test::LoopbackHttpServer m_server;
};

class AppStateMultipartTest : public test::InspectorFixture {
protected:
    // Starts an upload of each key on the server; their IDs, in key order.
    std::vector<std::string> startUploads(const std::vector<std::string>& keys) {
        std::vector<std::string> ids;
        for (const std::string& key : keys) {
            ids.push_back(m_client.createMultipartUpload(key, m_made, test::credentialsOf(*m_server), std::nullopt));
        }
        return ids;
    }
    std::vector<std::string> listedIDs() const {
        std::vector<std::string> ids;
        for (const MultipartUpload& upload : m_app->multipartUploads()) ids.push_back(upload.uploadId);
        return ids;
    }
    std::vector<std::string> serverIDs() {
        std::vector<std::string> ids;
        const MultipartUploadListing page =
            m_client.listMultipartUploads(m_made, test::credentialsOf(*m_server), std::nullopt, std::nullopt);
        for (const MultipartUpload& upload : page.uploads) ids.push_back(upload.uploadId);
        return ids;
    }
    // The listed uploads of these IDs, each by its key and ID.
    UploadSelection listedOf(const KeySet& ids) const {
        UploadSelection chosen;
        for (const MultipartUpload& upload : m_app->multipartUploads()) {
            if (ids.contains(upload.uploadId)) chosen.insert(UploadIdentity::of(upload));
        }
        return chosen;
    }
    KeySet selectedIDs() const {
        KeySet ids;
        for (const UploadIdentity& upload : m_app->selectedUploadIDs()) ids.insert(upload.uploadId);
        return ids;
    }
    void openSheet() {
        m_app->openMultipartUploads();
        EXPECT_TRUE(m_app->showingTempFiles());
        ASSERT_TRUE(waitFor([&] { return !m_app->isLoadingUploads(); }));
    }
    const OperationHistoryEntry& lastHistory() {
        m_app->flushHistory();
        return m_app->config().history.front();
    }
};

TEST_F(AppStateMultipartTest, UnfinishedUploadsAreListedAndAborted) {
    openBucket("parts");
    openSheet();
    EXPECT_THAT(listedIDs(), IsEmpty());
    EXPECT_FALSE(m_app->hasMoreUploads());

    const std::vector<std::string> ids = startUploads({"a.bin", "b.bin", "c.bin"});
    m_app->reloadMultipartUploads();
    ASSERT_TRUE(waitFor([&] { return m_app->multipartUploads().size() == 3; }));
    EXPECT_EQ(listedIDs(), ids);
    EXPECT_FALSE(m_app->hasMoreUploads());

    // Nothing selected: nothing happens, not even a history entry.
    m_app->abortSelectedUploads();
    EXPECT_FALSE(m_app->isLoading());
    m_app->flushHistory();
    EXPECT_THAT(m_app->config().history, IsEmpty());

    m_app->setSelectedUploadIDs(listedOf({ids[0], ids[2]}));
    m_app->abortSelectedUploads();
    ASSERT_TRUE(waitFor([&] { return m_app->multipartUploads().size() == 1; }));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(listedIDs(), std::vector<std::string>{ids[1]});
    EXPECT_THAT(m_app->selectedUploadIDs(), IsEmpty());
    EXPECT_EQ(serverIDs(), std::vector<std::string>{ids[1]});
    EXPECT_EQ(lastHistory().action, text("abort_upload").toStdString());
    EXPECT_EQ(lastHistory().detail, L10n::t(QStringLiteral("abort_upload_count"), 2).toStdString());
    EXPECT_TRUE(lastHistory().succeeded);
    EXPECT_EQ(lastHistory().bucketName, m_made.bucketName);
}

TEST_F(AppStateMultipartTest, AFailedAbortLeavesWhatWasNotAbortedAndIsReported) {
    test::FaultProxy proxy(m_server->endpoint);
    const std::string endpoint = proxy.start();
    openBucket("abortfail", endpoint);
    const std::vector<std::string> ids = startUploads({"a.bin", "b.bin", "c.bin"});
    proxy.addRule({"DELETE", "uploadId=" + ids[1], test::FaultProxy::Action::InternalError,
                   test::FaultProxy::kAlways});
    openSheet();
    ASSERT_EQ(listedIDs(), ids);
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);

    m_app->setSelectedUploadIDs(listedOf({ids.begin(), ids.end()}));
    m_app->abortSelectedUploads();
    ASSERT_TRUE(waitFor([&] { return toasts.count() > 0; }));
    ASSERT_TRUE(waitUntilSettled());

    // The first was aborted; the second failed, so the third was not tried.
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{ids[1], ids[2]}));
    EXPECT_EQ(selectedIDs(), (KeySet{ids[1], ids[2]}));
    EXPECT_EQ(serverIDs(), (std::vector<std::string>{ids[1], ids[2]}));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.front().front().value<ToastMessage>().kind, ToastKind::error);
    EXPECT_EQ(lastHistory().detail, L10n::t(QStringLiteral("abort_upload_count"), 1).toStdString());
    EXPECT_FALSE(lastHistory().succeeded);
}

TEST_F(AppStateMultipartTest, FurtherPagesAreAppendedWithoutRepeatingAnUpload) {
    test::LoopbackHttpServer standIn([](const test::RecordedRequest& request) {
        std::string page;
        if (request.target.find("key-marker=b.bin") != std::string::npos) {
            // Repeats u2, and says more follow without saying where: paging ends.
            page = uploadsPage({{"b.bin", "u2"}, {"c.bin", "u3"}}, true, "", "");
        } else {
            page = uploadsPage({{"a.bin", "u1"}, {"b.bin", "u2"}}, true, "b.bin", "u2");
        }
        return test::LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, page);
    });
    const BucketConfig bucket = addBucket(standIn.endpoint(), "stub-bucket");
    AppStateTestAccess::showListing(*m_app, bucket.id, bucket.id, "", {});

    openSheet();
    EXPECT_THAT(listedIDs(), ElementsAre("u1", "u2"));
    ASSERT_TRUE(m_app->hasMoreUploads());

    m_app->loadMoreMultipartUploads();
    ASSERT_TRUE(waitFor([&] { return !m_app->isLoadingUploads() && listedIDs().size() == 3; }));
    EXPECT_THAT(listedIDs(), ElementsAre("u1", "u2", "u3"));
    EXPECT_FALSE(m_app->hasMoreUploads());
    const std::vector<test::RecordedRequest> requests = standIn.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests.back().target, ::testing::HasSubstr("upload-id-marker=u2"));

    // A reload starts again from the first page.
    m_app->reloadMultipartUploads();
    ASSERT_TRUE(waitFor([&] { return !m_app->isLoadingUploads() && listedIDs().size() == 2; }));
    EXPECT_TRUE(m_app->hasMoreUploads());
}

// On a server that encodes the keys it lists without saying so (Ceph RGW), the sheet
// shows an upload under its key, and its abort drops it; an abort answered "no such
// upload" while the server still lists the upload leaves its row, and says why.
TEST_F(AppStateMultipartTest, AnAbortIsReportedOnlyForAnUploadThatIsGone) {
    test::RgwUploadsStandIn standIn({{"unfinished big.iso", "u1"}, {"z.bin", "u2"}});
    const BucketConfig bucket = addBucket(standIn.endpoint(), "media");
    AppStateTestAccess::showListing(*m_app, bucket.id, bucket.id, "", {});
    openSheet();
    ASSERT_EQ(m_app->multipartUploads().size(), 2u);
    EXPECT_EQ(m_app->multipartUploads().front().key, "unfinished big.iso");

    m_app->setSelectedUploadIDs(listedOf({"u1"}));
    m_app->abortSelectedUploads();
    ASSERT_TRUE(waitFor([&] { return m_app->multipartUploads().size() == 1; }));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_THAT(standIn.uploads(), ElementsAre(test::RgwUploadsStandIn::Upload{"z.bin", "u2"}));
    EXPECT_TRUE(lastHistory().succeeded);

    standIn.refuseAborts();
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    m_app->setSelectedUploadIDs(listedOf({"u2"}));
    m_app->abortSelectedUploads();
    ASSERT_TRUE(waitFor([&] { return toasts.count() > 0; }));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_THAT(listedIDs(), ElementsAre("u2"));
    EXPECT_EQ(selectedIDs(), KeySet{"u2"});
    const ToastMessage toast = toasts.front().front().value<ToastMessage>();
    EXPECT_EQ(toast.kind, ToastKind::error);
    EXPECT_EQ(toast.text, L10n::t(QStringLiteral("abort_upload_still_listed"), QStringLiteral("z.bin")));
    EXPECT_EQ(lastHistory().detail, L10n::t(QStringLiteral("abort_upload_count"), 0).toStdString());
    EXPECT_FALSE(lastHistory().succeeded);
}

// Two unfinished uploads of one ID under the keys "a b" and "a%20b" (a server that
// encodes keys without saying so can make them): Abort of one sends one abort, of its
// own key, and takes its row alone away.
TEST_F(AppStateMultipartTest, AnUploadIsItsKeyAndItsIDTogether) {
    test::RgwUploadsStandIn standIn({{"a b", "same"}, {"a%20b", "same"}});
    const BucketConfig bucket = addBucket(standIn.endpoint(), "media");
    AppStateTestAccess::showListing(*m_app, bucket.id, bucket.id, "", {});
    openSheet();
    ASSERT_EQ(m_app->multipartUploads().size(), 2u);
    for (const std::size_t chosen : {std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(m_app->multipartUploads()[chosen].key);
        const MultipartUpload upload = m_app->multipartUploads()[chosen];
        const std::size_t rows = m_app->multipartUploads().size();
        const std::size_t requestsBefore = standIn.server().requests().size();
        m_app->setSelectedUploadIDs({UploadIdentity::of(upload)});
        m_app->abortSelectedUploads();
        ASSERT_TRUE(waitFor([&] { return m_app->multipartUploads().size() == rows - 1; }));
        ASSERT_TRUE(waitUntilSettled());

        std::vector<std::string> aborts;
        const std::vector<test::RecordedRequest> requests = standIn.server().requests();
        for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
            if (requests[i].method == "DELETE") aborts.push_back(requests[i].target);
        }
        EXPECT_EQ(aborts.size(), 1u);
        for (const MultipartUpload& left : m_app->multipartUploads()) EXPECT_NE(left, upload);
        EXPECT_THAT(m_app->selectedUploadIDs(), IsEmpty());
        EXPECT_EQ(standIn.uploads().size(), rows - 1);
        for (const test::RgwUploadsStandIn::Upload& left : standIn.uploads()) EXPECT_NE(left.key, upload.key);
    }
    EXPECT_THAT(m_app->multipartUploads(), IsEmpty());
}

// An abort answered "no such upload" looks for the upload in the listing of unfinished
// uploads, which this server pages without end: it gives up at its bound of pages, or
// of time, keeps the row and the choice, and says that the upload's state is unknown.
TEST_F(AppStateMultipartTest, AnAbortWhoseCheckPagesWithoutEndEndsWithinItsBoundAndKeepsTheRow) {
    struct Case {
        const char* name;
        S3Client::UploadSearchBounds bounds;
        std::optional<int> pages;  // asked for by the check, when it ends at the bound of pages
    };
    const Case cases[] = {
        {"endless-pages", {}, S3Client::kUploadSearchPages},
        {"endless-time", {1'000'000'000, 300ms}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_client.setUploadSearchBounds(c.bounds);
        EndlessUploadsServer standIn;
        const BucketConfig bucket = addBucket(standIn.endpoint(), c.name);
        AppStateTestAccess::showListing(*m_app, bucket.id, bucket.id, "", {});
        openSheet();
        ASSERT_THAT(listedIDs(), ElementsAre("u-stuck"));
        const int listed = standIn.pages();
        QSignalSpy toasts(m_app.get(), &AppState::toastRequested);

        m_app->setSelectedUploadIDs(listedOf({"u-stuck"}));
        m_app->abortSelectedUploads();
        ASSERT_TRUE(waitFor([&] { return toasts.count() > 0; }));
        ASSERT_TRUE(waitUntilSettled());
        EXPECT_EQ(standIn.aborts(), 1);
        if (c.pages) {
            EXPECT_EQ(standIn.pages() - listed, *c.pages);
        }
        EXPECT_THAT(listedIDs(), ElementsAre("u-stuck"));
        EXPECT_EQ(selectedIDs(), KeySet{"u-stuck"});
        ASSERT_EQ(toasts.count(), 1);
        const ToastMessage toast = toasts.front().front().value<ToastMessage>();
        EXPECT_EQ(toast.kind, ToastKind::error);
        EXPECT_EQ(toast.text, L10n::t(QStringLiteral("abort_upload_state_unknown"), QStringLiteral("stuck.bin")));
        EXPECT_FALSE(lastHistory().succeeded);
    }
}

// Closing the sheet, or leaving the bucket, stops an abort whose check is still
// paging, without a word; the row stays for a later try.
TEST_F(AppStateMultipartTest, ClosingTheSheetOrLeavingTheBucketStopsAnAbortStillLooking) {
    m_client.setUploadSearchBounds({1'000'000'000, 10min});
    openBucket("elsewhere");
    const BucketConfig elsewhere = m_bucket;
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    const Case cases[] = {
        {"closing-the-sheet", [&] { m_app->setShowingTempFiles(false); }},
        {"leaving-the-bucket", [&] { m_app->switchBucket(elsewhere.id, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessUploadsServer standIn;
        const BucketConfig bucket = addBucket(standIn.endpoint(), c.name);
        AppStateTestAccess::showListing(*m_app, bucket.id, bucket.id, "", {});
        openSheet();
        ASSERT_THAT(listedIDs(), ElementsAre("u-stuck"));
        const int listed = standIn.pages();
        QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
        m_app->setSelectedUploadIDs(listedOf({"u-stuck"}));
        m_app->abortSelectedUploads();
        ASSERT_TRUE(waitFor([&] { return standIn.pages() > listed + 10; }));

        c.stop();
        EXPECT_TRUE(waitUntilSettled(5s)) << "the abort went on";
        EXPECT_EQ(toasts.count(), 0);
        if (m_app->selectedBucketID() == bucket.id) {
            EXPECT_THAT(listedIDs(), ElementsAre("u-stuck"));
        }
        EXPECT_EQ(standIn.aborts(), 1);
    }
}

// Eight aborts whose checks page without end hold no thread that listings need: the
// folder is listed again beside them, and another bucket's listing is shown once the
// user goes there (which stops them).
TEST_F(AppStateMultipartTest, EightAbortsStillLookingLeaveListingsTheirThreads) {
    // Each within a bound far below what the aborts would take: they go on for minutes.
    constexpr auto listingBound = 3s;
    m_client.setUploadSearchBounds({1'000'000'000, 10min});
    openBucket("beside");
    put("shown.txt", "x");
    const BucketConfig elsewhere = m_bucket;
    EndlessUploadsServer standIn;
    const BucketConfig bucket = addBucket(standIn.endpoint(), "endless-eight");
    AppStateTestAccess::showListing(*m_app, bucket.id, bucket.id, "", {});
    openSheet();
    ASSERT_THAT(listedIDs(), ElementsAre("u-stuck"));
    const int listed = standIn.pages();
    for (int i = 0; i < 8; ++i) m_app->abort(m_app->multipartUploads());
    ASSERT_TRUE(waitFor([&] { return standIn.pages() > listed + 10; }));

    m_app->refreshDirectory();
    EXPECT_TRUE(waitFor([&] { return shownKeys() == std::vector<std::string>{"a.txt"}; }, listingBound));
    m_app->switchBucket(elsewhere.id, "");
    EXPECT_TRUE(waitFor([&] { return shownKeys() == std::vector<std::string>{"shown.txt"}; }, listingBound));
    EXPECT_TRUE(waitUntilSettled(5s)) << "the aborts went on";
}

}  // namespace
}  // namespace tarn
