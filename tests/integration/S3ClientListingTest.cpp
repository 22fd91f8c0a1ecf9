/*
 * Integration tests that run S3Client's listing calls against a live S3-compatible server. Each
 * test gets the server through TARN_REQUIRE_S3_SERVER, makes its own bucket and objects with the
 * test helpers, and then checks bucket lists, paged and delimited object listings, keys that need
 * escaping, unfinished multipart uploads and the error for a missing bucket. keysOf and prefixesOf
 * reduce listings to plain strings for the gmock matchers. CapturedLines collects the client's log
 * lines so a test can count them by their opening text.
 */
#include "S3TestBuckets.h"
#include "TestEnvironment.h"

#include "core/storage/CancelledError.h"
#include "core/storage/HttpExchange.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"
#include "core/storage/S3RequestBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

using tarn::S3Client;
using testing::ElementsAre;
using testing::MatchesRegex;

namespace {

// Copies only the keys, in listing order, so a whole listing can be compared with a plain vector
// of strings.
std::vector<std::string> keysOf(const std::vector<tarn::ObjectItem>& objects) {
    std::vector<std::string> keys;
    for (const tarn::ObjectItem& object : objects) keys.push_back(object.key);
    return keys;
}

// Does the same for the common prefixes that a delimiter listing reports as folders.
std::vector<std::string> prefixesOf(const tarn::S3Listing& listing) {
    std::vector<std::string> prefixes;
    for (const tarn::ObjectPrefix& prefix : listing.prefixes) prefixes.push_back(prefix.prefix);
    return prefixes;
}

// The keys of a folder of 2,500 objects: more than two of the server's 1,000-key pages.
std::vector<std::string> manyKeys() {
    std::vector<std::string> keys;
    char name[32];
    for (int i = 0; i < 2500; ++i) {
        // Zero-padding keeps byte order equal to numeric order, so obj-00999 sorts before
        // obj-01000; the page checks rely on keys[1000] being the first key of the second page.
        std::snprintf(name, sizeof name, "many/obj-%05d", i);
        keys.emplace_back(name);
    }
    return keys;
}

// The logger closure captures this, so the struct must outlive the client's use of the logger; the
// mutex serializes appends and counts.
struct CapturedLines {
    std::mutex mutex;
    std::vector<std::string> lines;

    S3Client::Logger logger() {
        return [this](std::string_view line) {
            const std::lock_guard lock(mutex);
            lines.emplace_back(line);
        };
    }
    // Counts lines that begin with the given text; for example, "← 200 " counts successful
    // responses.
    std::size_t count(std::string_view start) {
        const std::lock_guard lock(mutex);
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); }));
    }
};

}  // namespace

TEST(S3ClientListing, ListsTheBucketsOfTheAccount) {
    TARN_REQUIRE_S3_SERVER(server);
    const tarn::BucketConfig first = tarn::test::createBucket(server, "buckets-a");
    const tarn::BucketConfig second = tarn::test::createBucket(server, "buckets-b");
    S3Client client;
    CapturedLines log;
    client.setLogger(log.logger());

    const auto buckets = client.listBuckets(first.endpoint, server.region, tarn::test::credentialsOf(server));
    for (const auto& name : {first.bucketName, second.bucketName}) {
        // A server without the maker's totals reports none, read as 0 and 0.
        EXPECT_THAT(buckets, testing::Contains(tarn::S3BucketInfo{name, 0, 0})) << name;
    }
    // Expects exactly one summary line with the endpoint host and the number of buckets returned.
    EXPECT_EQ(log.count("listBuckets(" + first.endpoint.host().value() + ") → " + std::to_string(buckets.size()) +
                        " 个桶 ["),
              1u);
    // On success no response body is logged; the 404 test below shows a body line only on failure.
    EXPECT_EQ(log.count("  body: "), 0u);
}

TEST(S3ClientListing, ListsAFolderOfManyObjectsAcrossPagesInOrder) {
    TARN_REQUIRE_S3_SERVER(server);
    const tarn::BucketConfig bucket = tarn::test::createBucket(server, "many");
    const std::vector<std::string> keys = manyKeys();
    std::vector<std::string> stored = keys;
    // These keys share the text "many" but not the "many/" prefix, so listing "many/" must leave
    // them out.
    stored.insert(stored.end(), {"many-sibling.txt", "other/x"});
    tarn::test::putObjects(server, bucket, stored);
    const tarn::S3Credentials credentials = tarn::test::credentialsOf(server);
    S3Client client;
    CapturedLines log;
    client.setLogger(log.logger());

    EXPECT_EQ(keysOf(client.listObjects(bucket, credentials, "many/")), keys);
    // 2,500 keys at 1,000 per page make pages of 1,000, 1,000 and 500, which gives three 200
    // responses.
    EXPECT_EQ(log.count("← 200 "), 3u);

    const tarn::S3Listing first = client.listPage(bucket, credentials, "many/", "/", std::nullopt);
    ASSERT_EQ(first.objects.size(), 1000u);
    ASSERT_TRUE(first.isTruncated);
    ASSERT_TRUE(first.nextContinuationToken);
    // Passing the first page's continuation token back to listPage returns the next page, which
    // starts at keys[1000].
    const tarn::S3Listing second = client.listPage(bucket, credentials, "many/", "/", first.nextContinuationToken);
    ASSERT_FALSE(second.objects.empty());
    EXPECT_EQ(second.objects.front().key, keys[1000]);
    EXPECT_EQ(second.objects.front().size, 1);
    EXPECT_TRUE(second.objects.front().lastModified);

    // A stop request that arrives while the first page is answered ends the listing
    // before the next page is asked for.
    std::stop_source stop;
    // Drops the earlier lines so the counts below cover only the cancelled run.
    log.lines.clear();
    // Wraps the capturing logger so that stop is requested right after the first 200 response is
    // logged; listObjects must check the token before it asks for the next page.
    client.setLogger([&, write = log.logger()](std::string_view line) {
        write(line);
        if (line.starts_with("← 200 ")) stop.request_stop();
    });
    EXPECT_THROW(client.listObjects(bucket, credentials, "many/", stop.get_token()), tarn::CancelledError);
    // A single response line shows that no second page was requested, and the last line reports
    // the cancellation with its elapsed milliseconds.
    EXPECT_EQ(log.count("← "), 1u);
    EXPECT_THAT(log.lines.back(), MatchesRegex("✗ \\[[0-9]+ms\\] The operation was cancelled\\."));
}

TEST(S3ClientListing, ListsFoldersWithTheDelimiter) {
    TARN_REQUIRE_S3_SERVER(server);
    const tarn::BucketConfig bucket = tarn::test::createBucket(server, "folders");
    // "z/" is stored as an object, so it is both a root prefix and an object inside its own
    // folder.
    tarn::test::putObjects(server, bucket, {"a.txt", "docs/x.md", "docs/deep/y.md", "photos/2024/p.jpg", "z/"});
    const tarn::S3Credentials credentials = tarn::test::credentialsOf(server);
    S3Client client;

    // With the "/" delimiter at the root, only a.txt is a direct object; deeper keys collapse into
    // their first-level prefixes.
    const tarn::S3Listing root = client.list(bucket, credentials, "", "/");
    EXPECT_THAT(keysOf(root.objects), ElementsAre("a.txt"));
    EXPECT_THAT(prefixesOf(root), ElementsAre("docs/", "photos/", "z/"));
    EXPECT_FALSE(root.isTruncated);

    const tarn::S3Listing docs = client.listPage(bucket, credentials, "docs/", "/", std::nullopt);
    EXPECT_THAT(keysOf(docs.objects), ElementsAre("docs/x.md"));
    EXPECT_THAT(prefixesOf(docs), ElementsAre("docs/deep/"));

    // A folder marker lists as an object inside its own folder.
    EXPECT_THAT(keysOf(client.list(bucket, credentials, "z/", "/").objects), ElementsAre("z/"));
}

TEST(S3ClientListing, KeysWithSpacesPlusPercentAndNonAsciiLettersRoundTrip) {
    TARN_REQUIRE_S3_SERVER(server);
    const tarn::BucketConfig bucket = tarn::test::createBucket(server, "keys");
    // Percent, plus, equals, ampersand, runs of spaces and non-ASCII letters all need escaping in
    // a URL, so each must reach the server and come back unchanged.
    const std::vector<std::string> keys = {"100% done/a+b=c&d.txt", "sp ace/two  spaces .txt", "ünï/日本語 ファイル.txt",
                                           "ünï/résumé.pdf"};
    tarn::test::putObjects(server, bucket, keys);
    const tarn::S3Credentials credentials = tarn::test::credentialsOf(server);
    S3Client client;

    std::vector<std::string> sorted = keys;
    // std::sort compares bytes, which matches the server's order for UTF-8 keys; "ünï/" sorts last
    // because its first byte is above the ASCII range.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keysOf(client.listObjects(bucket, credentials, "")), sorted);
    for (const std::string folder : {"100% done/", "sp ace/", "ünï/"}) {
        const tarn::S3Listing page = client.listPage(bucket, credentials, folder, "/", std::nullopt);
        ASSERT_FALSE(page.objects.empty()) << folder;
        // Every key on the page must start with the folder that was sent, which shows the prefix
        // parameter was encoded correctly.
        for (const tarn::ObjectItem& object : page.objects) EXPECT_TRUE(object.key.starts_with(folder)) << object.key;
    }
    EXPECT_THAT(prefixesOf(client.list(bucket, credentials, "", "/")), ElementsAre("100% done/", "sp ace/", "ünï/"));
}

// Keys may hold any UTF-8, characters that no XML document can carry among them: the
// listings are asked for URL-encoded keys, and every key is listed, read, moved and
// deleted as it is.
TEST(S3ClientListing, KeysWithControlCharactersAndEscapesRoundTrip) {
    TARN_REQUIRE_S3_SERVER(server);
    const tarn::BucketConfig bucket = tarn::test::createBucket(server, "odd-keys");
    // No line break: moto's router finds no object in a path that holds one (a line
    // break in a listed key is read in the parser's tests).
    const std::vector<std::string> names = {"a\x01" "b.txt", "bell\x07.txt", "plus+percent%25 space.txt",
                                            "tab\tand ü 日本.txt", "%2B already escaped"};
    std::vector<std::string> keys;
    for (const std::string& name : names) keys.push_back("odd dir/" + name);
    tarn::test::putObjects(server, bucket, keys, "content");
    const tarn::S3Credentials credentials = tarn::test::credentialsOf(server);
    S3Client client;

    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keysOf(client.listObjects(bucket, credentials, "odd dir/")), sorted);
    EXPECT_THAT(prefixesOf(client.list(bucket, credentials, "", "/")), ElementsAre("odd dir/"));
    for (const std::string& key : keys) {
        const std::vector<std::uint8_t> bytes = client.downloadData(key, bucket, credentials);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "content") << key;
        // The names hold no '/', so the first slash is the one after "odd dir", and the rest of
        // the key moves under "moved/".
        client.moveObject(key, "moved/" + key.substr(key.find('/') + 1), bucket, credentials);
    }
    // The source folder is empty afterwards, so each move removed its source object.
    EXPECT_TRUE(client.listObjects(bucket, credentials, "odd dir/").empty());
    std::vector<std::string> moved;
    for (const std::string& name : names) moved.push_back("moved/" + name);
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(keysOf(client.listObjects(bucket, credentials, "moved/")), moved);
    // Deletes all moved keys in one batch call; the bucket must then be empty.
    client.deleteObjects(moved, bucket, credentials);
    EXPECT_TRUE(client.listObjects(bucket, credentials, "").empty());
}

TEST(S3ClientListing, UnfinishedMultipartUploadsAreListed) {
    TARN_REQUIRE_S3_SERVER(server);
    const tarn::BucketConfig bucket = tarn::test::createBucket(server, "uploads");
    const tarn::S3Credentials credentials = tarn::test::credentialsOf(server);
    for (const std::string key : {"big one.iso", "video.mp4"}) {
        // Starts each upload with a raw signed request that is never completed, so both stay
        // listed as unfinished.
        const tarn::S3Request start = tarn::S3RequestBuilder::request(
            "POST", tarn::S3RequestBuilder::createMultipartUploadURL(bucket, key), bucket, credentials, {},
            std::nullopt, {}, std::chrono::system_clock::now());
        ASSERT_EQ(tarn::HttpExchange::perform(start).statusCode, 200);
    }
    S3Client client;
    const tarn::MultipartUploadListing listing =
        client.listMultipartUploads(bucket, credentials, std::nullopt, std::nullopt);
    ASSERT_EQ(listing.uploads.size(), 2u);
    // "big one.iso" comes first because it sorts before "video.mp4".
    EXPECT_EQ(listing.uploads[0].key, "big one.iso");
    EXPECT_FALSE(listing.uploads[0].uploadId.empty());
    EXPECT_TRUE(listing.uploads[0].initiated);
    EXPECT_FALSE(listing.isTruncated);
}

TEST(S3ClientListing, MissingBucketIsAStorageErrorWithStatusAndCode) {
    TARN_REQUIRE_S3_SERVER(server);
    // The config is only filled in and the bucket is never created on the server, so the request
    // names a bucket that does not exist.
    tarn::BucketConfig missing;
    missing.bucketName = tarn::test::uniqueBucketName("missing");
    missing.endpoint = *tarn::Url::parse(server.endpoint);
    missing.region = server.region;
    S3Client client;
    CapturedLines log;
    client.setLogger(log.logger());
    try {
        client.listPage(missing, tarn::test::credentialsOf(server), "", "/", std::nullopt);
        FAIL() << "listed a bucket that does not exist";
    } catch (const tarn::S3Error& error) {
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_EQ(error.errorCode(), "NoSuchBucket");
    }
    // The signature is cut short in the log; the credential scope before it stays readable.
    const std::string listURL =
        tarn::S3RequestBuilder::listURL(missing, std::string(), std::string("/"), std::nullopt);
    // A failed call logs four lines in order: the request URL, the status with elapsed time, the
    // request headers with the Credential value cut to 20 characters and an ellipsis, and the
    // error body.
    EXPECT_THAT(log.lines, ElementsAre("→ GET " + listURL,
                                       MatchesRegex("← 404 \\[[0-9]+ms\\] .*"),
                                       MatchesRegex("  request headers: Authorization: AWS4-HMAC-SHA256 "
                                                    "Credential=[^;]{20}…; Host: .*; x-amz-content-sha256: "
                                                    "e3b0c442[0-9a-f]{56}; x-amz-date: [0-9]{8}T[0-9]{6}Z"),
                                       testing::HasSubstr("<Code>NoSuchBucket</Code>")));
}
