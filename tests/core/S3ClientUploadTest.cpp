/*
 * Tests S3Client::upload against a loopback HTTP server that records every request it receives. A
 * single PUT must carry the file's exact bytes, with headers derived from those bytes. An
 * oversized or already stopped upload must fail before any request is sent. A file changed in
 * place while going up must be refused, and a file replaced by rename must go up as it was opened,
 * even across a retry. The progress callback passed to upload doubles as a hook that runs code
 * partway through the send.
 */
#include "LoopbackHttpServer.h"
#include "MultipartTestSupport.h"
#include "RetryPolicies.h"
#include "TestFiles.h"

#include "core/crypto/Crypto.h"
#include "core/storage/CancelledError.h"
#include "core/storage/FileTooLargeError.h"
#include "core/storage/S3Client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

using tarn::S3Client;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;

namespace fs = std::filesystem;

namespace {

// Byte i is i*13 mod 241 (bytes 0..3 are 0, 13, 26, 39), so a truncated, shifted or reordered body
// differs from the expected string.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 % 241);
    return bytes;
}

// Answers every request with 200 and an ETag, the reply a successful single PUT expects.
tarn::test::ScriptedAnswer stored(const RecordedRequest&) {
    return LoopbackHttpServer::answer(200, {{"ETag", "\"e\""}}, "");
}

}  // namespace

TEST(S3ClientUpload, SendsTheFileSignedWithTheHashOfItsBytes) {
    LoopbackHttpServer server(stored);
    tarn::test::TemporaryFolder folder;
    S3Client client;
    // The empty file checks that a zero-byte PUT is still signed and sent; the other size is
    // 5*1024*1024+3 = 5242883 bytes.
    for (const std::size_t size : {std::size_t{0}, std::size_t{5 * 1024 * 1024 + 3}}) {
        const std::string content = patterned(size);
        const fs::path path = folder.path() / "notes.txt";
        tarn::test::writeFile(path, content);

        std::vector<double> fractions;
        client.upload(path, tarn::test::loopbackBucket(server), tarn::test::kMultipartCredentials, "docs/notes.txt",
                      [&](double fraction) { fractions.push_back(fraction); });

        // back() is this round's request, since one server serves both sizes.
        const RecordedRequest request = server.requests().back();
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.target, "/media/docs/notes.txt");
        ASSERT_NE(request.header("x-amz-content-sha256"), nullptr);
        // The payload hash must be the lowercase hex SHA-256 of exactly the bytes sent, which the
        // body check below confirms.
        EXPECT_EQ(*request.header("x-amz-content-sha256"), tarn::Crypto::hexLower(tarn::Crypto::sha256(content)));
        ASSERT_NE(request.header("Content-Length"), nullptr);
        EXPECT_EQ(*request.header("Content-Length"), std::to_string(size));
        ASSERT_NE(request.header("Content-Type"), nullptr);
        // Expected from the ".txt" name of both the file and the key.
        EXPECT_EQ(*request.header("Content-Type"), "text/plain");
        EXPECT_TRUE(request.body == content) << size;
        ASSERT_FALSE(fractions.empty());
        // Exact equality: the final report must be exactly 1.0, and reports never go backwards.
        EXPECT_EQ(fractions.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    }
}

TEST(S3ClientUpload, RefusesBeforeSendingAFileBeyondOneRequestOrAStoppedUpload) {
    LoopbackHttpServer server(stored);
    tarn::test::TemporaryFolder folder;
    S3Client client;
    const fs::path huge = folder.path() / "huge.bin";
    tarn::test::writeFile(huge, "");
    // One byte more than a request may carry, as holes: nothing is read to refuse it.
    fs::resize_file(huge, static_cast<std::uintmax_t>(S3Client::kMaxUploadRequestSize) + 1);
    // try/catch rather than EXPECT_THROW, so the error's kind and limit can be inspected.
    try {
        client.upload(huge, tarn::test::loopbackBucket(server), tarn::test::kMultipartCredentials);
        FAIL() << "a file beyond 5 GiB went up in one request";
    } catch (const tarn::FileTooLargeError& error) {
        EXPECT_EQ(error.kind(), tarn::FileTooLargeError::Limit::singleRequest);
        // 5 GiB is 5368709120 bytes, the single-request limit the file exceeds by one byte.
        EXPECT_EQ(error.limit(), 5LL * 1024 * 1024 * 1024);
    }

    const fs::path small = folder.path() / "small.bin";
    tarn::test::writeFile(small, "small");
    // A token already stopped before the call must yield CancelledError.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(client.upload(small, tarn::test::loopbackBucket(server), tarn::test::kMultipartCredentials,
                               std::nullopt, {}, stop.get_token()),
                 tarn::CancelledError);
    // Neither refusal may reach the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST(S3ClientUpload, FileWrittenToWhileItGoesUpIsNotStored) {
    LoopbackHttpServer server(stored);
    tarn::test::TemporaryFolder folder;
    const fs::path path = folder.path() / "growing.log";
    // The rewrite below keeps the file's size, so only the content changes.
    const std::string content = patterned(32 * 1024 * 1024);
    tarn::test::writeFile(path, content);
    S3Client client;

    // Once the first bytes are out, another program rewrites the end of the file.
    bool written = false;
    const auto rewriteTheEnd = [&](double) {
        // The flag limits the rewrite to the first progress report; later reports change nothing.
        if (written) return;
        written = true;
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites the last 4 bytes in place, without changing the length.
        file.seekp(static_cast<std::streamoff>(content.size() - 4));
        file.write("edit", 4);
    };
    EXPECT_THROW(client.upload(path, tarn::test::loopbackBucket(server), tarn::test::kMultipartCredentials,
                               std::nullopt, rewriteTheEnd),
                 fs::filesystem_error);
    // Confirms that the edit really happened during the upload, not after it.
    EXPECT_TRUE(written);
    // Neither the old bytes nor a mix of old and new reached the server whole.
    EXPECT_TRUE(server.requests().empty());
}

// Another file saved over the one going up (written beside it and renamed over it):
// what was opened goes up whole, the old file, however often the request is sent. The
// first time while it goes out, then between two attempts of the request (the server
// was too busy the first time). The size told is the size of what was stored.
TEST(S3ClientUpload, AFileSavedOverItWhileItGoesUpIsStoredWholeAsItWasOpened) {
    tarn::test::TemporaryFolder folder;
    const fs::path path = folder.path() / "report.pdf";
    const std::string old = patterned(8 * 1024 * 1024);
    // One KiB longer than old, so a body or returned size taken from the new file would show.
    const std::string saved = std::string(old.size() + 1024, 'n');
    tarn::test::writeFile(path, old);
    // The first request saves a second file over the path and answers 503 SlowDown; every later
    // request succeeds.
    std::atomic<int> attempts = 0;
    LoopbackHttpServer server([&](const RecordedRequest&) {
        if (attempts++ == 0) {
            tarn::test::saveOver(path, saved, tarn::test::SavedDate::kept);
            return LoopbackHttpServer::answer(503, {{"Retry-After", "0"}},
                                              "<Error><Code>SlowDown</Code><Message>busy</Message></Error>");
        }
        return LoopbackHttpServer::answer(200, {{"ETag", "\"e\""}}, "");
    });
    S3Client client;
    // Retries without waiting, so the 503 leads straight to a second attempt.
    client.setRetryPolicy(tarn::test::retriesWithoutWaits());

    bool savedWhileSent = false;
    const auto saveOnce = [&](double) {
        if (savedWhileSent) return;
        savedWhileSent = true;
        // Same size as old but different bytes, with SavedDate::kept, so neither the size nor the
        // date distinguishes it; only the handle opened first still yields old.
        tarn::test::saveOver(path, std::string(old.size(), 'm'), tarn::test::SavedDate::kept);
    };
    const std::int64_t stored = client.upload(path, tarn::test::loopbackBucket(server),
                                              tarn::test::kMultipartCredentials, "report.pdf", saveOnce);
    EXPECT_TRUE(savedWhileSent);
    const std::vector<RecordedRequest> requests = server.requests();
    // Exactly one failed attempt and one retry, and both bodies must be the old bytes.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].body == old);
    EXPECT_TRUE(requests[1].body == old);
    // The returned count is the old size, not the larger size of the file now at the path.
    EXPECT_EQ(stored, std::ssize(old));
}
