#include "AppStateFixture.h"
#include "AppStateTestAccess.h"
#include "ScriptedUiServices.h"
#include "FinishWithin.h"
#include "TestRecords.h"
#include "TransferRunnerFixture.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/LoopbackHttpServer.h"
#include "core/RetryPolicies.h"
#include "core/TestFiles.h"
#include "core/storage/DownloadOverrunError.h"
#include "core/storage/IncompleteDownloadError.h"
#include "core/storage/ListingOutsidePrefixError.h"
#include "core/text/ByteFormatter.h"
#include "integration/S3TestBuckets.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

#include <atomic>
#include <functional>

using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace tarn {
namespace {

namespace fs = std::filesystem;

bool isListing(const RecordedRequest& request) {
    return request.method == "GET" && request.target.find("list-type=2") != std::string::npos;
}

std::size_t listingsOf(const LoopbackHttpServer& server) {
    const std::vector<RecordedRequest> requests = server.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), isListing));
}

// Every request but the listings: what changed something or fetched an object.
std::vector<std::string> otherThanListings(const LoopbackHttpServer& server) {
    std::vector<std::string> lines;
    for (const RecordedRequest& request : server.requests()) {
        if (!isListing(request)) lines.push_back(request.method + " " + request.target);
    }
    return lines;
}

// A server that ignores "prefix": every listing names the whole bucket, so a folder of
// one object seems to hold all eight, the contract among them. Anything else it is
// asked (a delete, a copy, a download) it grants, as a real server would.
class PrefixIgnoringServer {
public:
    PrefixIgnoringServer()
        : m_server([](const RecordedRequest& request) {
              if (isListing(request)) {
                  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult>";
                  for (const char* key : {"a.txt", "b.txt", "docs/c.txt", "docs/d.txt", "important/",
                                          "important/contract.txt", "tmp/", "tmp/x.txt"}) {
                      xml += std::string("<Contents><Key>") + key + "</Key><Size>4</Size></Contents>";
                  }
                  xml += "<IsTruncated>false</IsTruncated></ListBucketResult>";
                  return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, xml);
              }
              if (request.method == "POST") {
                  return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                                    "<DeleteResult></DeleteResult>");
              }
              if (request.method == "GET" || request.method == "HEAD") {
                  return LoopbackHttpServer::answer(200, {{"ETag", "\"e\""}}, "data");
              }
              return LoopbackHttpServer::answer(request.method == "DELETE" ? 204 : 200, {}, "");
          }) {}

    std::string endpoint() const { return m_server.endpoint(); }

    std::vector<std::string> otherRequests() const { return otherThanListings(m_server); }
    std::vector<std::string> listings() const {
        std::vector<std::string> lines;
        for (const RecordedRequest& request : m_server.requests()) {
            if (request.target.find("list-type=2") != std::string::npos) lines.push_back(request.target);
        }
        return lines;
    }

private:
    LoopbackHttpServer m_server;
};

class HostileListingTest : public test::TransferRunnerFixture {
protected:
    // Every way the program brings an object to the disk, on a server that sends the
    // object's bytes wrong: each fails with `text` (the drag with Error) and keeps
    // nothing.
    template <class Error>
    void expectEveryDownloadFails(const BucketConfig& bucket, const std::string& stem, const QString& text) {
        const fs::path chosen = m_local.path() / ("chosen-" + stem);
        fs::create_directories(chosen);

        // Queued, as the download command makes them: the object, and the folder.
        const TransferTask object = runQueued(downloadTask(bucket, "docs/tiny.txt", chosen / "tiny.txt", false, 10));
        EXPECT_EQ(object.state, TransferState::failed);
        EXPECT_EQ(object.errorText.value_or(QString()), text);
        const TransferTask folder = runQueued(downloadTask(bucket, "docs/", chosen / "docs", true));
        EXPECT_EQ(folder.state, TransferState::failed);
        EXPECT_EQ(folder.errorText.value_or(QString()), text);
        // Dragged out of the window, or copied to the clipboard (the same download).
        const fs::path drop = m_local.path() / ("drop-" + stem);
        fs::create_directories(drop);
        QCoro::Task<> dragged = m_app->transfers().runDragDownload("docs/tiny.txt", drop / "tiny.txt", false, "tiny.txt",
                                                                   10, bucket, test::credentialsOf(*m_server));
        EXPECT_THROW(test::finishWithin(std::move(dragged)), Error);
        EXPECT_THAT(entriesIn(chosen), IsEmpty());
        EXPECT_THAT(entriesIn(drop), IsEmpty());

        // Previewed, and opened.
        m_app->switchBucket(bucket.id, "docs/");
        ASSERT_TRUE(waitUntilSettled());
        m_app->setSelectedObjectKeys({"docs/tiny.txt"});
        ASSERT_TRUE(test::finishWithin(m_app->refreshInspector()));
        EXPECT_EQ(m_app->inlinePreviewState().kind, InlinePreviewState::Kind::failed);
        EXPECT_EQ(m_app->inlinePreviewState().text, text);
        EXPECT_THAT(entriesIn(m_app->previewCacheFolder(bucket)), IsEmpty());
        QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
        ASSERT_TRUE(test::finishWithin(m_app->openSelectedObject()));
        ASSERT_EQ(toasts.count(), 1);
        EXPECT_EQ(toasts.at(0).at(0).value<ToastMessage>().text, text);
        const fs::path opened = m_app->privateFolder().openedObjectsFolder(bucket.id);
        EXPECT_THAT(entriesIn(opened), IsEmpty());
    }

    // A task that acts on the whole folder "tmp/" of a bucket.
    struct Case {
        const char* name;
        std::function<TransferTask(const BucketConfig&)> task;
    };
    // Its delete, its rename to "old/" and its download into `downloads`.
    static std::vector<Case> folderTasks(const fs::path& downloads) {
        return {
            {"delete", [](const BucketConfig& bucket) { return deleteTask(bucket, {}, {"tmp/"}); }},
            {"rename",
             [](const BucketConfig& bucket) {
                 return test::transferTask(TransferSpec{RenameSpec{"tmp/", "old/", true}}, TransferState::waiting,
                                           bucket.id, "old/", true);
             }},
            {"download",
             [downloads](const BucketConfig& bucket) {
                 return downloadTask(bucket, "tmp/", downloads / "tmp", true);
             }},
        };
    }
};

TEST_F(HostileListingTest, AFolderTaskGivenKeysOutsideItsFolderChangesAndFetchesNothing) {
    const QString refused = L10n::t(QStringLiteral("listing_outside_prefix"), QStringLiteral("tmp/"),
                                    QStringLiteral("a.txt"));
    const fs::path downloads = m_local.path() / "downloads";
    fs::create_directories(downloads);
    const std::vector<Case> cases = folderTasks(downloads);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefixIgnoringServer server;
        // Bucket IDs do not tell ports apart: each stand-in gets a bucket name of its own.
        const BucketConfig bucket = addBucket(server.endpoint(), "hostile-" + std::to_string(n++));
        const TransferTask ended = runQueued(c.task(bucket));
        EXPECT_EQ(ended.state, TransferState::failed);
        EXPECT_EQ(ended.errorText.value_or(QString()), refused);
        EXPECT_THAT(server.listings(), Each(::testing::HasSubstr("prefix=tmp%2F")));
        EXPECT_THAT(server.otherRequests(), IsEmpty());
        EXPECT_THAT(entriesIn(downloads), IsEmpty());
        EXPECT_FALSE(fs::exists(downloads / "tmp"));
    }

    // A folder dragged out of the window, beside the queue.
    PrefixIgnoringServer server;
    const BucketConfig bucket = addBucket(server.endpoint(), "hostile-drag");
    const fs::path drop = m_local.path() / "drop";
    fs::create_directories(drop);
    QCoro::Task<> dragged = m_app->transfers().runDragDownload("tmp/", drop / "tmp", true, "tmp", 0, bucket,
                                                               test::credentialsOf(*m_server));
    EXPECT_THROW(test::finishWithin(std::move(dragged)), ListingOutsidePrefixError);
    EXPECT_EQ(m_app->transfers().tasks().back().errorText.value_or(QString()), refused);
    EXPECT_THAT(server.otherRequests(), IsEmpty());
    EXPECT_THAT(entriesIn(drop), IsEmpty());
}

// A server that names every folder it lists as its own sub-folder ("f/" inside "f/"),
// and otherwise grants what it is asked.
class SelfNamingServer {
public:
    SelfNamingServer()
        : m_server([](const RecordedRequest& request) {
              if (request.method == "GET" && request.target.find("list-type=2") != std::string::npos) {
                  const bool levels = request.target.find("delimiter=") != std::string::npos;
                  std::string xml = "<ListBucketResult>";
                  if (request.target.find("prefix=f%2F") != std::string::npos) {
                      xml += "<Contents><Key>f/a.txt</Key><Size>4</Size></Contents>";
                      if (levels) xml += "<CommonPrefixes><Prefix>f/</Prefix></CommonPrefixes>";
                  }
                  xml += "<IsTruncated>false</IsTruncated></ListBucketResult>";
                  return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, xml);
              }
              if (request.method == "PUT") {
                  return LoopbackHttpServer::answer(
                      200, {}, "<CopyObjectResult><ETag>\"e\"</ETag></CopyObjectResult>");
              }
              return LoopbackHttpServer::answer(request.method == "DELETE" ? 204 : 200, {}, "");
          }) {}

    std::string endpoint() const { return m_server.endpoint(); }
    std::size_t requestCount() const { return m_server.requests().size(); }

private:
    LoopbackHttpServer m_server;
};

TEST_F(HostileListingTest, AFolderMoveEndsWhenTheListingNamesTheFolderAsItsOwnSubFolder) {
    SelfNamingServer server;
    const BucketConfig bucket = addBucket(server.endpoint(), "self-naming");
    const TransferTask ended = runQueued(
        test::transferTask(TransferSpec{RenameSpec{"f/", "g/", true}}, TransferState::waiting, bucket.id, "g/", true));
    EXPECT_EQ(ended.state, TransferState::failed);
    EXPECT_EQ(ended.errorText.value_or(QString()),
              L10n::t(QStringLiteral("listing_folder_not_below"), QStringLiteral("f/"), QStringLiteral("f/")));
    // The two counting listings, the destination's marker and one level's listing.
    EXPECT_LE(server.requestCount(), 4u);
}

// A server whose listings cannot be paged through: every page says more follow,
// without a token, or sends the same page again whatever token it is given, or is
// one of the first listing version (a marker, and, listed without a delimiter as a
// whole folder is, no next one).
class UnpageableServer {
public:
    enum class Shape { noToken, tokenIgnored, firstVersion };

    explicit UnpageableServer(Shape shape)
        : m_server([shape](const RecordedRequest& request) {
              if (isListing(request)) {
                  std::string xml = "<ListBucketResult><Contents><Key>tmp/a.txt</Key><Size>4</Size></Contents>"
                                    "<Contents><Key>tmp/b.txt</Key><Size>4</Size></Contents>"
                                    "<IsTruncated>true</IsTruncated>";
                  if (shape == Shape::tokenIgnored) xml += "<NextContinuationToken>again</NextContinuationToken>";
                  if (shape == Shape::firstVersion) xml += "<Marker></Marker>";
                  return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                                    xml + "</ListBucketResult>");
              }
              if (request.method == "POST") return LoopbackHttpServer::answer(200, {}, "<DeleteResult/>");
              if (request.method == "PUT") {
                  return LoopbackHttpServer::answer(200, {}, "<CopyObjectResult><ETag>\"e\"</ETag></CopyObjectResult>");
              }
              return LoopbackHttpServer::answer(request.method == "DELETE" ? 204 : 200, {{"ETag", "\"e\""}}, "data");
          }) {}

    const LoopbackHttpServer& server() const { return m_server; }

private:
    LoopbackHttpServer m_server;
};

// Whole-folder work acts on a folder listed whole, or not at all: a listing that
// cannot go on ends the task after the request that shows it, in words that say why.
TEST_F(HostileListingTest, AFolderTaskOnAServerThatCannotBePagedEndsWithTheReason) {
    const fs::path downloads = m_local.path() / "downloads";
    fs::create_directories(downloads);
    using Shape = UnpageableServer::Shape;
    struct Kind {
        Shape shape;
        const char* name;
        const char* reason;
    };
    int n = 0;
    for (const Kind kind : {Kind{Shape::noToken, "no token", "paging_no_token"},
                            Kind{Shape::tokenIgnored, "the token ignored", "paging_repeated"},
                            Kind{Shape::firstVersion, "the first listing version", "paging_older_version"}}) {
        const bool withToken = kind.shape == Shape::tokenIgnored;
        const QString told = L10n::t(QString::fromLatin1(kind.reason));
        for (const Case& c : folderTasks(downloads)) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
            UnpageableServer server(kind.shape);
            const BucketConfig bucket = addBucket(server.server().endpoint(), "unpageable-" + std::to_string(n++));
            const TransferTask ended = runQueued(c.task(bucket));
            EXPECT_EQ(ended.state, TransferState::failed);
            EXPECT_EQ(ended.errorText.value_or(QString()), told);
            EXPECT_EQ(listingsOf(server.server()), withToken ? 2u : 1u);
            EXPECT_THAT(otherThanListings(server.server()), IsEmpty());
            EXPECT_THAT(entriesIn(downloads), IsEmpty());
        }
    }
}

// A server whose listings go round two pages under tokens it makes up afresh each
// time: A (two objects), B (one more), A, B... Each page differs from the one just
// before it, and each token is new; only what the pages hold shows the round. (Its
// fortieth page is the last, so that a loop blind to the round ends all the same.)
class RoundServer {
public:
    RoundServer()
        : m_server([](const RecordedRequest& request) {
              if (!isListing(request)) return LoopbackHttpServer::answer(request.method == "DELETE" ? 204 : 200, {}, "");
              const std::size_t at = request.target.find("continuation-token=r");
              const int page = at == std::string::npos ? 0 : std::stoi(request.target.substr(at + 20));
              std::string prefix;
              if (const std::size_t start = request.target.find("prefix="); start != std::string::npos) {
                  prefix = request.target.substr(start + 7, request.target.find('&', start) - start - 7);
                  if (prefix.ends_with("%2F")) prefix.replace(prefix.size() - 3, 3, "/");
              }
              std::string xml = "<ListBucketResult>";
              for (const char* name : page % 2 == 0 ? std::vector<const char*>{"a.txt", "b.txt"}
                                                     : std::vector<const char*>{"c.txt"}) {
                  xml += "<Contents><Key>" + prefix + name + "</Key><Size>4</Size></Contents>";
              }
              xml += page < 40 ? "<IsTruncated>true</IsTruncated><NextContinuationToken>r" + std::to_string(page + 1) +
                                     "</NextContinuationToken>"
                               : std::string("<IsTruncated>false</IsTruncated>");
              xml += "</ListBucketResult>";
              return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, xml);
          }) {}

    const LoopbackHttpServer& server() const { return m_server; }
    // The listings asked for with a delimiter (a folder's level, as the browser
    // lists), or without (a whole tree, as folder work and counts list).
    std::size_t listings(bool levels) const {
        const std::vector<RecordedRequest> requests = m_server.requests();
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest& r) {
            return isListing(r) && (r.target.find("delimiter=") != std::string::npos) == levels;
        }));
    }

private:
    LoopbackHttpServer m_server;
};

// Pages A, B, A: the third brings nothing past what the first two listed. Every loop
// that lists ends there, after the one repeated page, and says why.
TEST_F(HostileListingTest, AListingGoingRoundTwoPagesEndsAfterOneRepeatedPageInEveryLoop) {
    const QString repeated = L10n::t(QStringLiteral("paging_repeated"));
    const fs::path downloads = m_local.path() / "downloads";
    fs::create_directories(downloads);
    int n = 0;
    for (const Case& c : folderTasks(downloads)) {
        SCOPED_TRACE(c.name);
        RoundServer server;
        const BucketConfig bucket = addBucket(server.server().endpoint(), "round-" + std::to_string(n++));
        const TransferTask ended = runQueued(c.task(bucket));
        EXPECT_EQ(ended.state, TransferState::failed);
        EXPECT_EQ(ended.errorText.value_or(QString()), repeated);
        EXPECT_EQ(listingsOf(server.server()), 3u);
        EXPECT_THAT(otherThanListings(server.server()), IsEmpty());
        EXPECT_THAT(entriesIn(downloads), IsEmpty());
    }

    // The browser's paging, and the count of the bucket's usage beside it.
    RoundServer browsed;
    const BucketConfig bucket = addBucket(browsed.server().endpoint(), "round-browsed");
    m_app->switchBucket(bucket.id, "tmp/");
    ASSERT_TRUE(waitUntilSettled());
    for (int i = 0; i < 5 && m_app->hasMoreObjects(); ++i) {
        m_app->loadMoreObjects();
        ASSERT_TRUE(waitUntilSettled());
    }
    EXPECT_FALSE(m_app->hasMoreObjects());
    EXPECT_EQ(browsed.listings(true), 3u);
    EXPECT_THAT(shownKeys(), ::testing::ElementsAre("tmp/a.txt", "tmp/b.txt", "tmp/c.txt"));
    EXPECT_EQ(m_app->listingFailure(), L10n::t(QStringLiteral("listing_incomplete"), repeated, 3));
    ASSERT_TRUE(waitFor([&] { return m_app->usageCount() == AppState::UsageCount::failed; }));
    EXPECT_EQ(browsed.listings(false), 3u);

    // The count of a folder copied to the clipboard: the size is not known, so the
    // user is asked.
    RoundServer copied;
    const BucketConfig copiedBucket = addBucket(copied.server().endpoint(), "round-copied");
    test::ScriptedUiServices ui;
    m_app->setUiServices(&ui);
    m_app->switchBucket(copiedBucket.id, "");
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_TRUE(waitFor([&] { return m_app->usageCount() == AppState::UsageCount::failed; }));
    const std::size_t before = copied.listings(false);
    const std::optional<bool> offered = test::finishWithin(m_app->confirmClipboardCopy(copiedBucket, 0, 0, {"tmp/"}));
    ASSERT_TRUE(offered.has_value()) << "the count went round for ever";
    EXPECT_FALSE(*offered);
    ASSERT_EQ(ui.alertsShown.size(), 1u);
    EXPECT_EQ(ui.alertsShown[0].informativeText, L10n::t(QStringLiteral("copy_unknown_size_message"), repeated));
    EXPECT_EQ(copied.listings(false) - before, 3u);
    m_app->switchBucket(std::nullopt, "");
    m_app->setUiServices(nullptr);
}

// A server that fails after it has begun its document writes the error into it: a
// listing that holds one is no empty folder, and a copy's result that holds one, with
// no ETag, no copy, so a rename keeps its source.
TEST_F(HostileListingTest, AnErrorInsideAListingOrACopysResultIsAFailureThatKeepsTheSource) {
    const std::string error = "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>";
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        if (isListing(request)) {
            const bool folder = request.target.find("prefix=docs%2F") != std::string::npos;
            return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                              "<ListBucketResult><Name>b</Name>" + (folder ? error : std::string()) +
                                                  "<IsTruncated>false</IsTruncated></ListBucketResult>");
        }
        if (request.method == "PUT") {
            return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                              "<CopyObjectResult>" + error + "</CopyObjectResult>");
        }
        // The rename's destination is not there yet.
        if (request.target.ends_with("/b.txt")) return LoopbackHttpServer::answer(404, {}, "");
        return LoopbackHttpServer::answer(request.method == "DELETE" ? 204 : 200, {{"ETag", "\"e\""}}, "");
    });
    const BucketConfig bucket = addBucket(server.endpoint(), "error-inside");
    const QString told = L10n::t(QStringLiteral("request_failed_detail"), QStringLiteral("200 AccessDenied"),
                                 QStringLiteral("Access Denied"));

    m_app->switchBucket(bucket.id, "docs/");
    ASSERT_TRUE(waitFor([&] { return !m_app->listingFailure().isEmpty(); }));
    EXPECT_EQ(m_app->listingFailure(), L10n::t(QStringLiteral("listing_failed"), told));
    ASSERT_TRUE(waitUntilSettled());

    const TransferTask renamed = runQueued(test::transferTask(TransferSpec{RenameSpec{"a.txt", "b.txt", false}},
                                                              TransferState::waiting, bucket.id, "b.txt", false));
    EXPECT_EQ(renamed.state, TransferState::failed);
    EXPECT_EQ(renamed.errorText.value_or(QString()), told);
    for (const std::string& line : otherThanListings(server)) EXPECT_FALSE(line.starts_with("DELETE")) << line;
}

// A server that ignores the request for URL-encoded names, in a folder whose key
// holds a control character: the folder is told as unreadable for that, in the
// interface's words.
TEST_F(HostileListingTest, AFolderWithANameTheServerDidNotEncodeSaysSoInTheInterfacesWords) {
    LoopbackHttpServer server([](const RecordedRequest& request) {
        if (!isListing(request)) return LoopbackHttpServer::answer(200, {}, "");
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}},
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>b</Name>"
                                          "<Contents><Key>docs/bell&#7;.txt</Key><Size>1</Size></Contents>"
                                          "<IsTruncated>false</IsTruncated></ListBucketResult>");
    });
    const BucketConfig bucket = addBucket(server.endpoint(), "not-encoded");
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        m_app->switchBucket(std::nullopt, "");
        m_app->switchBucket(bucket.id, "docs/");
        ASSERT_TRUE(waitFor([&] { return !m_app->listingFailure().isEmpty(); }));
        EXPECT_EQ(m_app->listingFailure(),
                  L10n::t(QStringLiteral("listing_failed"), L10n::t(QStringLiteral("listing_name_not_encoded"))));
        EXPECT_FALSE(m_app->listingFailure().contains(QStringLiteral("XML in storage response")));
        ASSERT_TRUE(waitUntilSettled());
    }
    L10n::setLanguageCode(QStringLiteral("zh"));
}

// A server that lists one object of 10 bytes ("docs/tiny.txt", also as the only file
// of "docs/") and, asked for it, sends what it is told: a megabyte, a body that never
// ends, or 6 of the 10 bytes without a length, ended by closing the connection as an
// HTTP/1.0 server or proxy does.
class OverrunningServer {
public:
    enum class Body { megabyte, endless, cutShort };

    explicit OverrunningServer(Body body)
        : m_server([body](const RecordedRequest& request) {
              if (request.target.find("list-type=2") != std::string::npos) {
                  return LoopbackHttpServer::answer(
                      200, {{"Content-Type", "application/xml"}},
                      "<ListBucketResult><Contents><Key>docs/tiny.txt</Key><Size>10</Size><ETag>\"t\"</ETag>"
                      "</Contents><IsTruncated>false</IsTruncated></ListBucketResult>");
              }
              if (request.method == "HEAD" || request.target.find("docs/tiny.txt") == std::string::npos) {
                  return LoopbackHttpServer::answer(200, {{"Content-Type", "text/plain"}}, "");
              }
              const std::string megabyte(1 << 20, 'x');
              switch (body) {
              case Body::megabyte:
                  return test::ScriptedAnswer{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" +
                                                  megabyte,
                                              std::nullopt, true};
              case Body::endless:
                  break;
              case Body::cutShort:
                  return test::ScriptedAnswer{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n123456", std::nullopt,
                                              true};
              }
              const std::string bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        "100000\r\n" + megabyte + "\r\n";
              return test::ScriptedAnswer{bytes, bytes.size()};
          }) {}

    std::string endpoint() const { return m_server.endpoint(); }

private:
    LoopbackHttpServer m_server;
};

TEST_F(HostileListingTest, EveryDownloadStopsAtTheSizeTheObjectWasListedWith) {
    const QString overrun = L10n::t(QStringLiteral("download_overrun"), QStringLiteral("docs/tiny.txt"),
                                    QString::fromStdString(ByteFormatter::string(10)));
    for (const OverrunningServer::Body body : {OverrunningServer::Body::megabyte, OverrunningServer::Body::endless}) {
        const bool endless = body == OverrunningServer::Body::endless;
        SCOPED_TRACE(endless ? "a body without end" : "a megabyte");
        OverrunningServer server(body);
        const std::string stem = endless ? "endless" : "megabyte";
        expectEveryDownloadFails<DownloadOverrunError>(addBucket(server.endpoint(), "overrun-" + stem), stem, overrun);
    }
}

TEST_F(HostileListingTest, EveryDownloadCutShortWithoutALengthKeepsNothing) {
    OverrunningServer server(OverrunningServer::Body::cutShort);
    const QString incomplete = L10n::t(QStringLiteral("download_incomplete"), QStringLiteral("docs/tiny.txt"),
                                       QString::fromStdString(ByteFormatter::string(6)),
                                       QString::fromStdString(ByteFormatter::string(10)));
    expectEveryDownloadFails<IncompleteDownloadError>(addBucket(server.endpoint(), "cut-short"), "cut-short",
                                                      incomplete);
}

TEST_F(HostileListingTest, ARefusalWithoutACodeKeepsTheSignatureItEchoesOutOfLogAndWords) {
    const test::ScopedLogHome logHome;
    AppConfig withLog = m_app->config();
    withLog.debugLogging = true;
    m_app->setConfig(withLog);
    // A gateway's refusal: no <Code>, but the echoes of the signature S3 sends.
    const std::string signature(64, 'f');
    const std::string stringToSign = "AWS4-HMAC-SHA256\n20240501T000000Z\n20240501/us-east-1/s3/aws4_request\n" +
                                     std::string(64, 'c');
    const std::string body = "<Refused><StringToSign>" + stringToSign + "</StringToSign><SignatureProvided>" +
                             signature + "</SignatureProvided></Refused>";
    LoopbackHttpServer server([&](const RecordedRequest&) {
        return LoopbackHttpServer::answer(403, {{"Content-Type", "application/xml"}}, body);
    });
    const BucketConfig bucket = addBucket(server.endpoint(), "echoing");
    const fs::path chosen = m_local.path() / "echo";
    fs::create_directories(chosen);

    const TransferTask download = runQueued(downloadTask(bucket, "docs/", chosen / "docs", true));
    EXPECT_EQ(download.state, TransferState::failed);
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    m_app->switchBucket(bucket.id, "");
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_GE(toasts.count(), 1);

    const std::string secretPart = signature.substr(0, 16);
    const std::string signedPart(16, 'c');
    std::vector<std::string> words{download.errorText.value_or(QString()).toStdString()};
    for (const QList<QVariant>& toast : toasts) words.push_back(toast.at(0).value<ToastMessage>().text.toStdString());
    words.push_back(logHome.text());
    ASSERT_THAT(logHome.text(), ::testing::HasSubstr("403"));
    for (const std::string& text : words) {
        EXPECT_EQ(text.find(secretPart), std::string::npos) << text;
        EXPECT_EQ(text.find(signedPart), std::string::npos) << text;
    }
}

// A proxy in front of the server answers everything with its own error page. Every
// place the server's words reach the user (a task's row, the listing's failure in the
// status and the table, a toast, the connection test's sheet) shows the status and
// the page's title, never its markup.
TEST_F(HostileListingTest, AnErrorPageReachesTheUserAsItsTitleNeverAsMarkup) {
    const std::string page =
        "<!DOCTYPE html>\n<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
        "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
    LoopbackHttpServer server([&](const RecordedRequest&) {
        return LoopbackHttpServer::answer(502, {{"Content-Type", "text/html"}}, page);
    });
    // Tried again as every passing failure is, at once.
    m_client.setRetryPolicy(test::retriesWithoutWaits());
    const BucketConfig bucket = addBucket(server.endpoint(), "proxied");
    const QString expected = L10n::t(QStringLiteral("request_failed_detail"), QStringLiteral("502"),
                                     QStringLiteral("502 Bad Gateway"));
    const fs::path chosen = m_local.path() / "proxied";
    fs::create_directories(chosen);

    std::vector<QString> words;
    const TransferTask download = runQueued(downloadTask(bucket, "docs/tiny.txt", chosen / "tiny.txt", false, 10));
    EXPECT_EQ(download.state, TransferState::failed);
    words.push_back(download.errorText.value_or(QString()));
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    m_app->switchBucket(bucket.id, "");
    ASSERT_TRUE(waitUntilSettled());
    words.push_back(m_app->listingFailure());
    const qsizetype before = toasts.count();
    m_app->createFolder("new");
    ASSERT_TRUE(waitFor([&] { return toasts.count() > before; }));
    for (const QList<QVariant>& toast : toasts) words.push_back(toast.at(0).value<ToastMessage>().text);
    const std::optional<ConnectionTestOutcome> tested = test::finishWithin(m_app->testConnection(bucket));
    ASSERT_TRUE(tested);
    EXPECT_EQ(tested->status, ConnectionTestOutcome::Status::failed);
    words.push_back(tested->message);
    for (const QString& text : words) {
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('<'))) << text.toStdString();
    }
}

// A server that reads the bucket from the path only (MinIO without MINIO_DOMAIN,
// Garage, SeaweedFS, Ceph RGW as installed), reached by a host name: a listing of
// "docs.localhost" is one of the server itself, which lists its buckets, and a PUT of
// "/report.txt" would store a key of another bucket, or make one.
test::ScriptedAnswer pathStyleAnswer(const RecordedRequest& request) {
    if (request.method == "GET" && request.target.starts_with("/?")) {
        return LoopbackHttpServer::answer(
            200, {{"Content-Type", "application/xml"}},
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListAllMyBucketsResult><Owner><ID>o</ID></Owner>"
            "<Buckets><Bucket><Name>docs</Name><CreationDate>2024-05-01T08:30:00.000Z</CreationDate></Bucket>"
            "</Buckets></ListAllMyBucketsResult>");
    }
    return LoopbackHttpServer::answer(200, {{"ETag", "\"e\""}}, "");
}

TEST_F(HostileListingTest, APathStyleServerByHostNameIsToldAndTakesNoUpload) {
    LoopbackHttpServer server(pathStyleAnswer);
    const std::string port = server.endpoint().substr(server.endpoint().rfind(':') + 1);
    const BucketConfig bucket = addBucket("http://localhost:" + port, "docs");
    const QString told = L10n::t(QStringLiteral("path_style_server"), QStringLiteral("localhost:") + QString::fromStdString(port));

    m_app->switchBucket(bucket.id, "");
    ASSERT_TRUE(waitFor([&] { return !m_app->listingFailure().isEmpty(); }));
    EXPECT_EQ(m_app->listingFailure(), L10n::t(QStringLiteral("listing_failed"), told));
    ASSERT_TRUE(waitUntilSettled());

    // Dropped on the window: the upload fails with the same words and sends nothing.
    const fs::path file = m_local.path() / "report.txt";
    test::writeFile(file, "report");
    m_app->uploadFiles({file}, UploadConflictMode::ask);
    ASSERT_TRUE(waitFor([&] {
        const std::vector<TransferTask>& tasks = m_app->transfers().tasks();
        return !tasks.empty() && isFinished(tasks.back().state);
    }));
    const TransferTask upload = m_app->transfers().tasks().back();
    EXPECT_EQ(upload.state, TransferState::failed);
    EXPECT_EQ(upload.errorText.value_or(QString()), told);
    EXPECT_THAT(otherThanListings(server), IsEmpty());

    // The words name the setting of each server that is commonly met so, in both languages.
    for (const char* language : {"zh", "en"}) {
        L10n::setLanguageCode(QString::fromLatin1(language));
        const QString words = L10n::t(QStringLiteral("path_style_server"), QStringLiteral("localhost"));
        EXPECT_TRUE(words.contains(QStringLiteral("MINIO_DOMAIN"))) << words.toStdString();
        EXPECT_TRUE(words.contains(QStringLiteral("rgw dns name"))) << words.toStdString();
    }
    L10n::setLanguageCode(QStringLiteral("zh"));
}

// The same server before anything has listed it: an upload is the first request of
// the session. It asks how the server finds the bucket, and stores nothing.
TEST_F(HostileListingTest, AFirstUploadToAPathStyleServerByHostNameAsksFirstAndTakesNothing) {
    LoopbackHttpServer server(pathStyleAnswer);
    const std::string port = server.endpoint().substr(server.endpoint().rfind(':') + 1);
    const BucketConfig bucket = addBucket("http://localhost:" + port, "docs");
    const fs::path file = m_local.path() / "report.txt";
    test::writeFile(file, "report");

    const TransferTask upload = runQueued(test::transferTask(
        TransferSpec{UploadSpec{file, "", UploadConflictMode::replace}}, TransferState::waiting, bucket.id, "report.txt"));
    EXPECT_EQ(upload.state, TransferState::failed);
    EXPECT_EQ(upload.errorText.value_or(QString()),
              L10n::t(QStringLiteral("path_style_server"), QStringLiteral("localhost:") + QString::fromStdString(port)));
    for (const std::string& line : otherThanListings(server)) {
        EXPECT_TRUE(line.starts_with("GET ") || line.starts_with("HEAD ")) << line;
    }
}

// The list of unfinished uploads of a server that sends the same page whatever
// markers it is given ends after the one further page that shows it, and says so.
TEST_F(HostileListingTest, UnfinishedUploadsThatCannotBePagedEndAfterOneFurtherPage) {
    std::atomic<int> pages = 0;
    LoopbackHttpServer server([&](const RecordedRequest&) {
        ++pages;
        return LoopbackHttpServer::answer(
            200, {{"Content-Type", "application/xml"}},
            "<ListMultipartUploadsResult><IsTruncated>true</IsTruncated><NextKeyMarker>a.bin</NextKeyMarker>"
            "<NextUploadIdMarker>u1</NextUploadIdMarker><Upload><Key>a.bin</Key><UploadId>u1</UploadId></Upload>"
            "</ListMultipartUploadsResult>");
    });
    const BucketConfig bucket = addBucket(server.endpoint(), "stub-uploads");
    AppStateTestAccess::showListing(*m_app, bucket.id, bucket.id, "", {});
    m_app->openMultipartUploads();
    ASSERT_TRUE(waitFor([&] { return !m_app->isLoadingUploads(); }));
    ASSERT_TRUE(m_app->hasMoreUploads());

    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    m_app->loadMoreMultipartUploads();
    ASSERT_TRUE(waitFor([&] { return !m_app->isLoadingUploads() && pages == 2; }));
    EXPECT_FALSE(m_app->hasMoreUploads());
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.front().front().value<ToastMessage>().text,
              L10n::t(L10n::countKey(QStringLiteral("uploads_incomplete"), 1),
                      L10n::t(QStringLiteral("paging_repeated")), 1));
    m_app->loadMoreMultipartUploads();
    EXPECT_FALSE(m_app->isLoadingUploads());
    EXPECT_EQ(pages, 2);
}

}  // namespace
}  // namespace tarn
