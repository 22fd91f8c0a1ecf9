/*
 * Checks the texts TransferCenter::describe gives for the failures a transfer can end with. They
 * cover libcurl transport faults made real on loopback, cancellation, errno and filesystem errors,
 * part failures, refused requests and their bodies, the program's own refusals, and server answers
 * about region, clock and downloads. MisbehavingServer answers every request it reads with one
 * chosen fault on a background thread. failureOfGet and failureOf capture what a call throws as an
 * exception_ptr for describe to read. The fixture switches to English for each test and back to
 * Chinese afterwards, and several tests compare both languages.
 */
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/KeychainError.h"
#include "core/storage/AddressingUnsettledError.h"
#include "core/storage/CancelledError.h"
#include "core/storage/ClockSkewError.h"
#include "core/storage/DecompressedDownloadError.h"
#include "core/storage/DeleteObjectsError.h"
#include "core/storage/DownloadTarget.h"
#include "core/storage/FileChangedError.h"
#include "core/storage/FileTooLargeError.h"
#include "core/storage/HttpExchange.h"
#include "core/storage/IncompleteDownloadError.h"
#include "core/storage/PartStalledError.h"
#include "core/storage/PartUploadError.h"
#include "core/storage/RedirectRefusedError.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"
#include "core/storage/TransportError.h"
#include "core/storage/UserMetadata.h"
#include "core/storage/WrongRegionError.h"
#include "core/text/ByteFormatter.h"

#include "core/TestFiles.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace tarn {
namespace {

// A one-connection-at-a-time HTTP server on loopback that misbehaves as told once it
// has read a request: the faults a network or a broken server hands to libcurl.
class MisbehavingServer {
public:
    // Each fault makes libcurl end the exchange with a different error, as the test cases pair
    // them with curl codes.
    enum class Fault {
        closeWithoutAnswer,  // the connection ends before any answer
        cutBody,             // 100 bytes announced, 10 sent
        reset,               // the connection is reset
        silence,             // nothing is ever answered
        bodyOf64Bytes,       // a whole, well-formed answer of 64 bytes
    };

    // Binds port 0 on loopback so the system picks a free port, reads the port back with
    // getsockname, and starts the serving thread only once the socket listens, so a client can
    // connect as soon as construction returns.
    explicit MisbehavingServer(Fault fault) : m_fault(fault) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the test server cannot listen");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Setting m_stopping ends serve's 20 ms polls, so join returns; the listener is closed only
    // after the thread has stopped using it.
    ~MisbehavingServer() {
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/object"; }

private:
    // Waits for `fd` to become readable; false once the server is stopping.
    bool waitReadable(int fd) const {
        // Polls in 20 ms steps, so a stop is noticed even while nothing arrives.
        while (!m_stopping) {
            pollfd watched{fd, POLLIN, 0};
            if (::poll(&watched, 1, 20) > 0) return true;
        }
        return false;
    }

    void serve() {
        // Reads until the blank line that ends the headers, or until the peer stops sending, and
        // then answers; a request body is never read. Connections are handled one after another on
        // this single thread.
        while (waitReadable(m_listener)) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos && waitReadable(connection)) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            answer(connection);
            ::close(connection);
        }
    }

    void answer(int connection) const {
        // MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE in the test
        // process; a short or failed send is ignored.
        auto send = [connection](const std::string& bytes) {
            [[maybe_unused]] const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        };
        switch (m_fault) {
        // Closing with nothing sent gives libcurl an empty reply.
        case Fault::closeWithoutAnswer:
            break;
        // The 10 bytes sent fall short of the 100 announced.
        case Fault::cutBody:
            send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
            break;
        // SO_LINGER on with a zero time makes the close that follows send a reset instead of an
        // orderly end.
        case Fault::reset: {
            const linger abortive{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            break;
        }
        // Reads and discards until the client goes or the server stops, never answering, so only
        // the client's idle limit ends the exchange.
        case Fault::silence:
            while (waitReadable(connection)) {
                char buffer[256];
                if (::recv(connection, buffer, sizeof buffer, 0) <= 0) break;
            }
            break;
        // A complete, valid answer; the body-size cap below 64 bytes is what makes it fail.
        case Fault::bodyOf64Bytes:
            send("HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'x'));
            break;
        }
    }

    Fault m_fault;
    int m_listener = -1;
    int m_port = 0;
    // Written by the thread that runs the destructor and read by the serving thread.
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// What a GET of `url` throws, with a short idle limit.
std::exception_ptr failureOfGet(const std::string& url, ExchangeOptions options = {}) {
    S3Request request;
    request.url = url;
    request.idleTimeout = 1s;
    options.connectTimeout = 5s;
    try {
        HttpExchange::perform(request, options);
    } catch (...) {
        return std::current_exception();
    }
    // The failure is recorded and an empty pointer returned.
    ADD_FAILURE() << "GET " << url << " did not fail";
    return {};
}

// A loopback port that nothing listens on.
int closedPort() {
    // Binding port 0 gets a free port; closing the probe leaves nothing listening there, so a
    // connection to it is refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Runs `work` and returns what it throws; if it returns normally, a test failure is recorded and
// the pointer is empty.
template <class Work>
std::exception_ptr failureOf(Work work) {
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "the call did not fail";
    return {};
}

// The interface in English, as the texts below are written.
class TransferFailureTextTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguageCode(QStringLiteral("en")); }
    void TearDown() override { L10n::setLanguageCode(QStringLiteral("zh")); }

    // Converted to std::string so the expected texts can be plain literals.
    static std::string described(const std::exception_ptr& error) {
        return TransferCenter::describe(error).toStdString();
    }
};

using Fault = MisbehavingServer::Fault;

TEST_F(TransferFailureTextTest, CurlFailuresReadAsTheNetworkFaultTheyAre) {
    // curl 7 is CURLE_COULDNT_CONNECT; the refused connection to the closed port gives the
    // connect-failure wording.
    EXPECT_EQ(described(failureOfGet("http://127.0.0.1:" + std::to_string(closedPort()) + "/")),
              "Could not connect to the server (curl 7)");
    // The .invalid top-level domain is reserved and never resolves, so curl 6 comes without any
    // network access.
    EXPECT_EQ(described(failureOfGet("http://tarn-unresolvable.invalid/")),
              "The server address could not be resolved (curl 6)");
    // The curl codes expected are 28 for the timeout, 52 for an empty reply, 18 for a body shorter
    // than announced, and 56 for a failure while receiving; the last three share one wording.
    const struct {
        Fault fault;
        const char* text;
    } cases[] = {
        {Fault::silence, "The request timed out (curl 28)"},
        {Fault::closeWithoutAnswer, "The network connection was lost (curl 52)"},
        {Fault::cutBody, "The network connection was lost (curl 18)"},
        {Fault::reset, "The network connection was lost (curl 56)"},
    };
    for (const auto& c : cases) {
        MisbehavingServer server(c.fault);
        EXPECT_EQ(described(failureOfGet(server.url())), c.text) << static_cast<int>(c.fault);
    }
}

// No route to the network: loopback always has one, so the failure libcurl reports
// for it is made here as the transport makes it.
TEST_F(TransferFailureTextTest, ANetworkWithoutRouteReadsAsOffline) {
    // An unreachable network or host turns the connect failure into the offline wording; a refused
    // connection keeps the connect-failure wording under the same curl code.
    for (int osErrno : {ENETUNREACH, EHOSTUNREACH}) {
        const auto error = std::make_exception_ptr(
            TransportError::failed(CURLE_COULDNT_CONNECT, "Failed to connect to 192.0.2.1 port 443", osErrno));
        EXPECT_EQ(described(error), "No internet connection (curl 7)") << osErrno;
    }
    const auto refused = std::make_exception_ptr(TransportError::failed(CURLE_COULDNT_CONNECT, "refused", ECONNREFUSED));
    EXPECT_EQ(described(refused), "Could not connect to the server (curl 7)");
    // A code of no network meaning keeps libcurl's own words.
    const auto other = std::make_exception_ptr(TransportError::failed(CURLE_SSL_CONNECT_ERROR, "handshake failed", 0));
    // Code 35 is CURLE_SSL_CONNECT_ERROR; the message given comes through unchanged, followed by
    // its code.
    EXPECT_EQ(described(other), "handshake failed (curl 35)");
}

TEST_F(TransferFailureTextTest, ACancellationIsNeverANetworkFailure) {
    // The token is stopped before the request, so even against a closed port the result reads as
    // Cancelled, not as a connect failure.
    std::stop_source stopped;
    stopped.request_stop();
    ExchangeOptions options;
    options.stopToken = stopped.get_token();
    EXPECT_EQ(described(failureOfGet("http://127.0.0.1:" + std::to_string(closedPort()) + "/", options)), "Cancelled");

    // Stopped while a silent server keeps it waiting, before the idle limit.
    MisbehavingServer server(Fault::silence);
    std::stop_source stop;
    ExchangeOptions waiting;
    waiting.stopToken = stop.get_token();
    // The stop comes after 200 ms, well inside the 1-second idle limit, so only the stop can end
    // the exchange.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const std::exception_ptr error = failureOfGet(server.url(), waiting);
    stopper.join();
    EXPECT_EQ(described(error), "Cancelled");
    EXPECT_EQ(described(std::make_exception_ptr(CancelledError())), "Cancelled");
}

TEST_F(TransferFailureTextTest, ErrnoFailuresKeepTheirTextAndNumber) {
    test::TemporaryFolder folder;
    { std::ofstream(folder.path() / "blocked") << "a file, not a folder"; }
    const std::exception_ptr error =
        failureOf([&] { DownloadTarget::file(folder.path() / "blocked" / "inside" / "a.txt").openParentFolder(); });
    const std::string text = described(error);
    int code = 0;
    // The errno is read back from the thrown system_error, so the test assumes no particular code.
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        code = failure.code().value();
    }
    ASSERT_NE(code, 0);
    EXPECT_TRUE(text.ends_with(" (errno " + std::to_string(code) + ")")) << text;
    EXPECT_NE(text.find("blocked"), std::string::npos) << text;
}

// The local causes a user can act on read in the interface language with the path;
// the system's own words (and errno) stay for the rest.
TEST_F(TransferFailureTextTest, LocalFileFailuresReadAsTheirCauseWithThePath) {
    const std::filesystem::path path = "/home/ann/照片/a b.jpg";
    const QString shown = QString::fromStdString(path.string());
    // Out of space and over quota both read as no space, and EACCES and EPERM both read as no
    // permission. Each text carries the path as given, including its non-ASCII characters and
    // space.
    const struct {
        int error;
        const char* key;
    } cases[] = {
        {ENOSPC, "local_no_space"},       {EDQUOT, "local_no_space"},  {EACCES, "local_no_permission"},
        {EPERM, "local_no_permission"},   {ENOENT, "local_not_found"}, {EROFS, "local_read_only"},
    };
    // Both languages are checked: the text of the key with the path, and never an errno.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        L10n::setLanguageCode(language);
        for (const auto& c : cases) {
            const auto error = std::make_exception_ptr(std::filesystem::filesystem_error(
                "Could not write the file", path, std::error_code(c.error, std::generic_category())));
            const QString text = TransferCenter::describe(error);
            EXPECT_EQ(text, L10n::t(QString::fromLatin1(c.key), shown)) << c.key;
            EXPECT_TRUE(text.contains(shown)) << c.key;
            EXPECT_FALSE(text.contains(QStringLiteral("errno"))) << c.key;
        }
        const QString changed = TransferCenter::describe(std::make_exception_ptr(FileChangedError(path)));
        EXPECT_EQ(changed, L10n::t(QStringLiteral("local_file_changed"), shown));
        EXPECT_FALSE(changed.contains(QStringLiteral("temporarily"))) << changed.toStdString();
    }
    L10n::setLanguageCode(QStringLiteral("zh"));
    // One exact Chinese text fixes the wording and the quoting of the full path.
    EXPECT_EQ(TransferCenter::describe(std::make_exception_ptr(std::filesystem::filesystem_error(
                  "Could not write the file", path, std::error_code(ENOSPC, std::generic_category())))),
              QStringLiteral("磁盘空间不足，无法写入“/home/ann/照片/a b.jpg”。"));
    L10n::setLanguageCode(QStringLiteral("en"));

    // Any other errno keeps the system's words and number.
    const std::string other = described(std::make_exception_ptr(std::filesystem::filesystem_error(
        "Could not write the file", path, std::error_code(EMFILE, std::generic_category()))));
    // EMFILE has no key of its own, so the system's words and the errno number are kept.
    EXPECT_TRUE(other.ends_with(" (errno " + std::to_string(EMFILE) + ")")) << other;
}

TEST_F(TransferFailureTextTest, PartFailuresNameThePartAndTheirCause) {
    MisbehavingServer server(Fault::silence);
    const auto timedOut = failureOfGet(server.url());
    // The part number 7 and the 3 attempts lead the text, and the cause's own description follows
    // the colon.
    EXPECT_EQ(described(std::make_exception_ptr(PartUploadError(7, 3, PartUploadError::Cause::transfer, timedOut))),
              "Part 7 failed after 3 attempt(s): The request timed out (curl 28)");

    // file_size on a missing path throws a filesystem error, which reads as the local not-found
    // text with the path.
    const auto unreadable = failureOf([] { return std::filesystem::file_size("/nonexistent/tarn-part"); });
    EXPECT_EQ(described(std::make_exception_ptr(PartUploadError(2, 0, PartUploadError::Cause::localFile, unreadable))),
              "Part 2: unable to read the local file: \"/nonexistent/tarn-part\" is no longer there; it may have been "
              "moved or deleted.");
    const auto other = std::make_exception_ptr(std::runtime_error("the cause's own words"));
    EXPECT_EQ(described(std::make_exception_ptr(PartUploadError(4, 0, PartUploadError::Cause::localFile, other))),
              "Part 4: unable to read the local file: the cause's own words");

    // The seconds are rounded to the nearest whole one: 29.5 gives 30, and 29.4 gives 29.
    EXPECT_EQ(described(std::make_exception_ptr(PartStalledError(29.5))),
              "No progress for 30 seconds, connection closed");
    EXPECT_EQ(described(std::make_exception_ptr(PartStalledError(29.4))),
              "No progress for 29 seconds, connection closed");
}

TEST_F(TransferFailureTextTest, RefusedRequestsShowTheirCodeOrOneShortLineOfTheirBody) {
    // Both bodies are 130 characters long, over the 120 kept. A CJK character is one UTF-16 unit,
    // so left(120) keeps 120 of them. Each emoji with its skin-tone modifier is two astral code
    // points, four UTF-16 units, so left(480) keeps 120 whole emoji: the cut counts visible
    // characters.
    QString longCjk;
    QString longEmoji;
    for (int i = 0; i < 130; ++i) {
        longCjk += QStringLiteral("表");
        longEmoji += QStringLiteral("👍🏽");
    }
    // With an XML error body, the Code goes beside the status and the Message follows the colon;
    // an empty body leaves nothing after the colon. A plain body has its blank lines and outer
    // spaces dropped and each line break turned into one space.
    const struct {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        {403, "<Error><Code>AccessDenied</Code></Error>", "Storage request failed (403 AccessDenied): "},
        {404, "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code><Message>The key does not exist.</Message></Error>",
         "Storage request failed (404 NoSuchKey): The key does not exist."},
        {404, "", "Storage request failed (404): "},
        {502, "\n\n  Bad gateway\nupstream down\r\nretry later  \n\n",
         "Storage request failed (502): Bad gateway upstream down retry later"},
        {500, longCjk.toStdString(), "Storage request failed (500): " + longCjk.left(120).toStdString()},
        {500, longEmoji.toStdString(), "Storage request failed (500): " + longEmoji.left(120 * 4).toStdString()},
        // A proxy's or a load balancer's error page, where the service would have
        // answered with its own document: its title, or else its first line of text,
        // never its markup.
        {500,
         "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>500 Internal Server Error</title>"
         "<style>body { color: red }</style></head><body><h1>Internal Server Error</h1></body></html>",
         "Storage request failed (500): 500 Internal Server Error"},
        {502,
         "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1>"
         "</center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
         "Storage request failed (502): 502 Bad Gateway"},
        {503, "  <HTML><HEAD><TITLE>\n   Service &amp; gateway &#8212; &lt;down&gt;\n  </TITLE></HEAD></HTML>",
         "Storage request failed (503): Service & gateway \u2014 <down>"},
        {500,
         "<html><head><script>document.write('x')</script></head><body><!-- node 7 -->\n<div><b>Access</b> "
         "refused&#10;by policy</div><p>Second line</p></body></html>",
         "Storage request failed (500): Access refused by policy"},
        {500, "<html><body><img src=\"x\"></body></html>", "Storage request failed (500): "},
        {500, "<html><title>" + std::string(300, 'T') + "</title></html>",
         "Storage request failed (500): " + std::string(120, 'T')},
    };
    // In the HTML pages the title wins. Without a title, the first line of visible text is used,
    // leaving out scripts, styles and comments, and treating &#10; as a space. Entities are
    // decoded, whitespace is collapsed, and a title is cut to 120 characters; a page with no text
    // leaves nothing after the colon.
    for (const auto& c : cases) {
        EXPECT_EQ(described(std::make_exception_ptr(S3Error::requestFailed(c.status, c.body))), c.text) << c.body;
    }
    // The other storage and keyring errors read in the interface's words; the
    // keyring's own text goes to the debug log only.
    EXPECT_EQ(described(std::make_exception_ptr(S3Error::invalidURL())), "Invalid endpoint URL.");
    EXPECT_EQ(described(std::make_exception_ptr(S3Error::missingSecret())), "Missing access secret.");
    const KeychainError locked(KeychainError::Kind::failed, "locked");
    EXPECT_EQ(described(std::make_exception_ptr(locked)), "The system keyring returned an error: locked");
    // The unavailable keyring reads the same whatever detail is passed; the name given here is not
    // shown.
    EXPECT_EQ(described(std::make_exception_ptr(KeychainError(KeychainError::Kind::unavailable, "org.freedesktop.DBus"))),
              "The system keyring (Secret Service) is not available.");
}

// The refusals the program makes itself, each in words of its own.
TEST_F(TransferFailureTextTest, RefusalsSayWhatWasRefused) {
    test::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "downloads");
    // The symbolic link inside the download folder points back at the temporary folder, so
    // following it would leave the download folder.
    std::filesystem::create_symlink(folder.path(), folder.path() / "downloads" / "elsewhere");
    // A default bucket and empty credentials are enough here, since every refusal checked happens
    // before any request.
    const BucketConfig bucket;
    const S3Credentials credentials;
    S3Client client;

    const struct {
        std::function<void()> refused;
        std::string text;
    } cases[] = {
        {[&] { DownloadTarget::inFolder(folder.path() / "downloads", "../escape.txt"); },
         "\"../escape.txt\" cannot be saved: it is not a usable file name here"},
        {[&] { DownloadTarget::inFolder(folder.path() / "downloads", "elsewhere/a.txt").checkExistingPieces(); },
         "\"elsewhere/a.txt\" cannot be saved: a symbolic link in the download folder is not followed"},
        {[] { UserMetadata::check({{"bad name", "v"}}); },
         "The metadata name \"bad name\" is not allowed: use only ASCII letters, digits, hyphens and a few symbols, "
         "without spaces"},
        {[] { UserMetadata::check({{"note", "line\nbreak"}}); },
         "The value of the metadata \"note\" is not allowed: use only printable ASCII characters, without line breaks "
         "or tabs"},
        {[] { UserMetadata::check({{"Tag", "a"}, {"tag", "b"}}); },
         "The metadata name \"tag\" is given twice (letter case does not count)"},
        {[&] { client.createFolder("..", "", bucket, credentials); },
         "\"..\" cannot be used: \".\" and \"..\" are not allowed as names"},
        {[&] { client.createFolder("", "", bucket, credentials); }, "A name cannot be empty"},
        {[] { throw DeleteObjectsError({{"a.txt", "AccessDenied", std::nullopt}, {"b.txt", std::nullopt, std::nullopt}},
                                       2500); },
         "2 of 2500 objects were not deleted, including: a.txt (AccessDenied), b.txt"},
        {[] {
             // At most three keys are listed before an ellipsis. A key's code is shown in
             // brackets, or else its message; the second argument is the number of objects asked
             // for.
             throw DeleteObjectsError({{"a", std::nullopt, "Busy"}, {"b", "AccessDenied", std::nullopt},
                                       {"c", std::nullopt, std::nullopt}, {"d", std::nullopt, std::nullopt}},
                                      4);
         },
         "4 of 4 objects were not deleted, including: a (Busy), b (AccessDenied), c …"},
        {[] { throw FileTooLargeError(6LL << 30, 5LL << 30, FileTooLargeError::Limit::singleRequest); },
         "The file is too large to upload in one request (" + ByteFormatter::string(6LL << 30) +
             "); one request carries at most " + ByteFormatter::string(5LL << 30)},
        {[] { throw FileTooLargeError(6LL << 40, 5LL << 40); },
         "The file is too large to upload (" + ByteFormatter::string(6LL << 40) + "); an object holds at most " +
             ByteFormatter::string(5LL << 40)},
    };
    // 6LL << 30 is 6 GiB against a 5 GiB single-request limit, and 6LL << 40 is 6 TiB against 5
    // TiB per object; the sizes go through ByteFormatter, so the texts follow its units.
    for (const auto& c : cases) EXPECT_EQ(described(failureOf(c.refused)), c.text);

    // A 64-byte body against a 16-byte cap is refused without being read.
    MisbehavingServer server(Fault::bodyOf64Bytes);
    ExchangeOptions capped;
    capped.maxBodyBytes = 16;
    EXPECT_EQ(described(failureOfGet(server.url(), capped)),
              "The storage answer is larger than " + ByteFormatter::string(16) + " and was not read");
}

// What the server's answer says of where the bucket is, of the clock, and of a
// download that is not the object: in the user's words, in both languages.
TEST_F(TransferFailureTextTest, AServerElsewhereAClockOffAndAnIncompleteDownloadAreNamed) {
    const S3Error redirect = S3Error::requestFailed(301, "<Error><Code>PermanentRedirect</Code></Error>");
    const S3Error skewed = S3Error::requestFailed(403, "<Error><Code>RequestTimeTooSkewed</Code></Error>");
    // A positive skew means the server's clock is ahead, so this computer is behind. 1210 seconds
    // reads as 20 minutes, with the 10 extra seconds dropped, and -60 reads as 1 minute ahead, in
    // the singular. A skew of 20 seconds gives no clock text, only the refusal as it came.
    const struct {
        std::exception_ptr error;
        std::string english;
        std::string chinese;
    } cases[] = {
        {std::make_exception_ptr(WrongRegionError(redirect, "eu-west-1", "us-east-1")),
         "The bucket is in region eu-west-1, but the account's requests are signed for region us-east-1: the "
         "account's region must be eu-west-1.",
         "该存储桶位于区域 eu-west-1，但账号的请求按区域 us-east-1 签名：账号的区域必须是 eu-west-1。"},
        {std::make_exception_ptr(RedirectRefusedError(redirect, "https://media.s3.eu-west-1.amazonaws.com/")),
         "The server asked to be reached at https://media.s3.eu-west-1.amazonaws.com/ instead. Requests are not sent "
         "on to another address: check the account's endpoint.",
         "服务器要求改为通过 https://media.s3.eu-west-1.amazonaws.com/ 访问。请求不会被转发到其他地址：请检查账号的服务地址。"},
        {std::make_exception_ptr(RedirectRefusedError(redirect, "")),
         "The server asked to be reached at another address, which it did not name. Requests are not sent on to "
         "another address: check the account's endpoint.",
         "服务器要求改为通过另一个地址访问，但未指明地址。请求不会被转发到其他地址：请检查账号的服务地址。"},
        // The server's clock ahead: this computer's is behind, by whole minutes.
        {std::make_exception_ptr(ClockSkewError(skewed, std::chrono::seconds(20 * 60 + 10))),
         "This computer's clock is 20 minutes behind the server's, and the server refuses requests signed at that "
         "time. Set the clock right (automatic date and time) and try again.",
         "本机时钟比服务器慢 20 分钟，服务器拒绝按该时间签名的请求。请校正时钟（开启自动设置日期和时间）后重试。"},
        {std::make_exception_ptr(ClockSkewError(skewed, std::chrono::seconds(-60))),
         "This computer's clock is 1 minute ahead of the server's, and the server refuses requests signed at that "
         "time. Set the clock right (automatic date and time) and try again.",
         "本机时钟比服务器快 1 分钟，服务器拒绝按该时间签名的请求。请校正时钟（开启自动设置日期和时间）后重试。"},
        // A server time no clock can be off by: the server's clock, not this one.
        {std::make_exception_ptr(ClockSkewError::implausible(skewed, std::chrono::seconds(253402300799LL))),
         "The server refused the request's time, but the time it gives for its own clock cannot be right (more than a "
         "year from this computer's clock), so requests were not signed by it. The server's clock is wrong: tell "
         "whoever runs the server.",
         "服务器拒绝了请求的时间，但它给出的自身时间不可能正确（与本机时钟相差一年以上），因此没有按该时间签名。这是服务器的时钟有误，请联系服务器的管理者。"},
        // No difference to speak of: the refusal as it came.
        {std::make_exception_ptr(ClockSkewError(skewed, std::chrono::seconds(20))),
         "Storage request failed (403 RequestTimeTooSkewed): ", "存储请求失败（403 RequestTimeTooSkewed）："},
        // A write held back, with what the question of how the server finds a bucket met.
        {std::make_exception_ptr(AddressingUnsettledError(
             "media.example.com", std::make_exception_ptr(S3Error::requestFailed(
                                      503, "<Error><Code>SlowDown</Code><Message>Slow down</Message></Error>")))),
         "Nothing was written: the server media.example.com did not show whether it finds a bucket by its host name, "
         "and a write could have reached another bucket. Try again. The check got: Storage request failed (503 "
         "SlowDown): Slow down",
         "未写入任何内容：服务器 media.example.com 没有表明它是否按主机名找到存储桶，写入可能会落到另一个存储桶中。请重试。"
         "检查得到的回答：存储请求失败（503 SlowDown）：Slow down"},
        {std::make_exception_ptr(IncompleteDownloadError("docs/report.pdf", 60, 100)),
         "\"docs/report.pdf\" arrived incomplete: 60 B of the 100 B announced came before the connection ended, so "
         "nothing was kept. Try again.",
         "“docs/report.pdf”未完整收到：连接结束前只收到 60 B（应为 100 B），因此未保留任何内容。请重试。"},
        {std::make_exception_ptr(DecompressedDownloadError("site/app.js", "gzip", 100)),
         "The server decompressed \"site/app.js\" as it sent it (the object is stored with Content-Encoding gzip), so "
         "what arrived is not the stored 100 B and nothing was kept.",
         "服务器在发送“site/app.js”时将其解压了（该对象以 Content-Encoding gzip 存储），收到的内容不是存储的 100 B，"
         "因此未保留任何内容。"},
    };
    // Each case is checked in English and then in Chinese, and the language goes back to English
    // before the next case.
    for (const auto& c : cases) {
        EXPECT_EQ(described(c.error), c.english);
        L10n::setLanguageCode(QStringLiteral("zh"));
        EXPECT_EQ(described(c.error), c.chinese);
        L10n::setLanguageCode(QStringLiteral("en"));
    }
}

TEST_F(TransferFailureTextTest, TheSameRulesSpeakChinese) {
    // The Chinese texts keep the curl code and round the stalled seconds the same way as the
    // English ones.
    L10n::setLanguageCode(QStringLiteral("zh"));
    EXPECT_EQ(described(failureOfGet("http://127.0.0.1:" + std::to_string(closedPort()) + "/")),
              "无法连接到服务器 (curl 7)");
    EXPECT_EQ(described(std::make_exception_ptr(PartStalledError(29.5))), "连续 30 秒没有进展，已断开连接");
    EXPECT_EQ(described(std::make_exception_ptr(CancelledError())), "已取消");
}

TEST_F(TransferFailureTextTest, AnUploadsFailureTextNamesItsFirstFailedFile) {
    // The arguments are the failed count, the total and the first failure. With 2 of 5 and a first
    // file, the text gives the count and that file with its reason. With 1 of 1 it gives only the
    // reason. Without a first file it gives only the count.
    const TransferCenter::FailedItem first{QStringLiteral("a.txt"), QStringLiteral("R")};
    EXPECT_EQ(TransferCenter::uploadFailureText(2, 5, first), QStringLiteral("2 upload(s) failed, first: a.txt — R"));
    EXPECT_EQ(TransferCenter::uploadFailureText(1, 1, first), QStringLiteral("R"));
    EXPECT_EQ(TransferCenter::uploadFailureText(2, 5, std::nullopt), QStringLiteral("2 uploads failed"));
    // One of several: said in the singular.
    EXPECT_EQ(TransferCenter::uploadFailureText(1, 5, first), QStringLiteral("1 upload failed: a.txt — R"));
    EXPECT_EQ(TransferCenter::uploadFailureText(1, 5, std::nullopt), QStringLiteral("1 upload failed"));
}

}  // namespace
}  // namespace tarn
