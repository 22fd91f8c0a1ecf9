/*
 * Tests the URLs and signed requests that S3RequestBuilder builds, and the query encoding of
 * S3Signer. Buckets come from bucketAt, which fixes the region and names the bucket media unless
 * told otherwise. Fixed credentials and a fixed time make every signature repeatable. Named hosts
 * get the bucket prefixed to the host name, while IP literals get it as the first path segment.
 * Keys are percent-encoded with only unreserved characters and slashes kept. Endpoints or bucket
 * names that would name no server are refused as S3Error of kind invalidURL, which errorKindOf
 * pulls out. The request cases check which headers are sent and signed, and which header values
 * are refused before signing.
 */
#include "core/storage/S3RequestBuilder.h"

#include "core/storage/S3Error.h"
#include "core/storage/S3Signer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace tarn;

namespace {

// Credentials only feed the signature arithmetic; no request is ever sent.
const S3Credentials kCredentials{"AKIDEXAMPLE", "secret"};
// A fixed midnight time keeps X-Amz-Date and every signature the same on each run. This is why the
// presigned date below ends in T000000Z.
const TimePoint kTime = std::chrono::sys_days{std::chrono::year{2024} / 3 / 15};

// The endpoint text is dereferenced from Url::parse without a check, so it must be text Url::parse
// accepts. Endpoints that name no server are meant to be refused later, by the builder.
BucketConfig bucketAt(const std::string& endpoint, const std::string& name = "media") {
    BucketConfig bucket;
    bucket.bucketName = name;
    bucket.endpoint = *Url::parse(endpoint);
    bucket.region = "eu-central-1";
    return bucket;
}

// Returns the kind of the S3Error the call throws. If nothing is thrown, it records a test failure
// and returns unexpectedResponse so the caller's comparison still has a value. Exceptions of any
// other type pass straight out of the test.
S3Error::Kind errorKindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const S3Error& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no S3Error thrown";
    return S3Error::Kind::unexpectedResponse;
}

}  // namespace

// Each row is checked against both objectURL and virtualHostedObjectURL, so they must agree, IP
// rows included. The endpoint's path, query, fragment and user info are dropped, while its port is
// kept. An empty key yields just "/". A key starting with "/" gives a double slash. "%" in a key
// is encoded as %25, so a key is never taken as already encoded.
TEST(S3RequestBuilder, ObjectUrlsUseOnlySchemeHostAndPort) {
    struct Case {
        const char* endpoint;
        const char* key;
        const char* url;
    };
    const Case cases[] = {
        {"https://s3.example.com", "photos/a b.jpg", "https://media.s3.example.com/photos/a%20b.jpg"},
        {"https://s3.example.com:9000/base/path?x=1#f", "a.txt", "https://media.s3.example.com:9000/a.txt"},
        {"https://user:pw@s3.example.com/", "a.txt", "https://media.s3.example.com/a.txt"},
        {"http://localhost:9000", "a.txt", "http://media.localhost:9000/a.txt"},
        {"https://s3.example.com", "", "https://media.s3.example.com/"},
        {"https://s3.example.com", "dir/", "https://media.s3.example.com/dir/"},
        {"https://s3.example.com", "/a//b", "https://media.s3.example.com//a//b"},
        {"https://s3.example.com", "a~-._+=&?#%:@.txt",
         "https://media.s3.example.com/a~-._%2B%3D%26%3F%23%25%3A%40.txt"},
        {"https://s3.example.com", "a%20b", "https://media.s3.example.com/a%2520b"},
        // No host name "bucket.<address>" exists: IP endpoints are addressed path-style.
        {"http://127.0.0.1:9000/base", "a b.txt", "http://127.0.0.1:9000/media/a%20b.txt"},
        {"http://127.0.0.1:9000", "", "http://127.0.0.1:9000/media/"},
        {"https://10.1.2.3", "x", "https://10.1.2.3/media/x"},
        {"http://[2001:db8::1]:9000", "x", "http://[2001:db8::1]:9000/media/x"},
    };
    // The endpoint and key are streamed into the message because the rows share one loop.
    for (const Case& c : cases) {
        EXPECT_EQ(S3RequestBuilder::objectURL(bucketAt(c.endpoint), c.key), c.url) << c.endpoint << " " << c.key;
        EXPECT_EQ(S3RequestBuilder::virtualHostedObjectURL(bucketAt(c.endpoint), c.key), c.url);
    }
}

// The list query always sends prefix, as "prefix=" when absent, and always ends with
// encoding-type=url. Delimiter is sent whenever it is given, even empty. Path-style listing has no
// slash before "?". Unlike prefix, empty or absent multipart markers are left out entirely.
// encoding-type=url there follows the flag. Upload IDs are fully encoded, slash included, as
// "id/+=" becomes "id%2F%2B%3D".
TEST(S3RequestBuilder, BucketUrlsAndTheirQueries) {
    const BucketConfig bucket = bucketAt("https://s3.example.com");
    const BucketConfig ip = bucketAt("http://127.0.0.1:9000");
    const std::string root = "https://media.s3.example.com/";
    EXPECT_EQ(S3RequestBuilder::listURL(bucket, std::nullopt, std::nullopt, std::nullopt),
              root + "?list-type=2&prefix=&encoding-type=url");
    EXPECT_EQ(S3RequestBuilder::listURL(bucket, "a b/", "", std::nullopt),
              root + "?list-type=2&prefix=a%20b%2F&delimiter=&encoding-type=url");
    EXPECT_EQ(S3RequestBuilder::listURL(bucket, "p", "/", "t+k=="),
              root + "?list-type=2&prefix=p&delimiter=%2F&continuation-token=t%2Bk%3D%3D&encoding-type=url");
    EXPECT_EQ(S3RequestBuilder::listURL(ip, "p", "/", std::nullopt),
              "http://127.0.0.1:9000/media?list-type=2&prefix=p&delimiter=%2F&encoding-type=url");
    EXPECT_EQ(S3RequestBuilder::deleteObjectsURL(bucket), root + "?delete");
    EXPECT_EQ(S3RequestBuilder::listMultipartUploadsURL(bucket, "", "", 1000, true),
              root + "?uploads&max-uploads=1000&encoding-type=url");
    EXPECT_EQ(S3RequestBuilder::listMultipartUploadsURL(bucket, "", "", 1000, false), root + "?uploads&max-uploads=1000");
    EXPECT_EQ(S3RequestBuilder::listMultipartUploadsURL(bucket, std::nullopt, "u1", 50, true),
              root + "?uploads&max-uploads=50&upload-id-marker=u1&encoding-type=url");
    EXPECT_EQ(S3RequestBuilder::listMultipartUploadsURL(bucket, "k/1", "u1", 50, true),
              root + "?uploads&max-uploads=50&key-marker=k%2F1&upload-id-marker=u1&encoding-type=url");
    EXPECT_EQ(S3RequestBuilder::createMultipartUploadURL(bucket, "a b"), root + "a%20b?uploads");
    EXPECT_EQ(S3RequestBuilder::uploadPartURL(bucket, "a b", 7, "id/+="),
              root + "a%20b?partNumber=7&uploadId=id%2F%2B%3D");
    EXPECT_EQ(S3RequestBuilder::abortMultipartUploadURL(bucket, "k", "id"), root + "k?uploadId=id");
    EXPECT_EQ(S3RequestBuilder::completeMultipartUploadURL(bucket, "k", "id"), root + "k?uploadId=id");
}

// The round trip must keep a value-less item distinct from an empty one: "delete" is written bare
// and "prefix=" keeps its "=". Names and values are percent-encoded as UTF-8, with "/" encoded and
// "~" kept, so "é" becomes "%C3%A9".
TEST(S3RequestBuilder, QueryItemsDecodeToWhatWasGiven) {
    const std::vector<QueryItem> items = {
        {"delete", std::nullopt}, {"prefix", ""}, {"a b", "c&d=e+f%g"}, {"é", "😀/~"}, {"x", "?#[]"}};
    const std::string text = S3Signer::encodeQuery(items);
    EXPECT_EQ(text, "delete&prefix=&a%20b=c%26d%3De%2Bf%25g&%C3%A9=%F0%9F%98%80%2F~&x=%3F%23%5B%5D");
    EXPECT_EQ(S3Signer::decodeQuery(text), items);
}

// The bucket name goes in untouched, dots included, while key bytes are encoded and slashes kept.
// The move flag adds a "?move=true" query.
TEST(S3RequestBuilder, CopySourceEscapesTheKeyButNotTheBucket) {
    EXPECT_EQ(S3RequestBuilder::copySource("media", "a b/c.txt", false), "/media/a%20b/c.txt");
    EXPECT_EQ(S3RequestBuilder::copySource("media", "a b/c.txt", true), "/media/a%20b/c.txt?move=true");
    EXPECT_EQ(S3RequestBuilder::copySource("my.bucket", "x/+?é", false), "/my.bucket/x/%2B%3F%C3%A9");
}

// Each row must be refused the same way by objectURL, listURL and presignedDownloadURL. A bucket
// name holding "/", "@", ":" or a space would change the URL's host or path. An empty name would
// address the endpoint itself. Even the path-style IP endpoint refuses "a/b".
TEST(S3RequestBuilder, EndpointsAndBucketNamesThatNameNoServer) {
    struct Case {
        const char* endpoint;
        const char* bucketName;
    };
    const Case cases[] = {
        {"s3.example.com", "media"},          // no scheme, so no host
        {"/just/a/path", "media"},            // no host
        {"ftp://s3.example.com", "media"},    // not spoken by the transport
        {"https://s3.example.com", ""},       // would name the endpoint itself
        {"https://s3.example.com", "evil.com/x"},
        {"https://s3.example.com", "a@b"},
        {"https://s3.example.com", "a:1"},
        {"https://s3.example.com", "a b"},
        {"http://127.0.0.1:9000", "a/b"},
    };
    for (const Case& c : cases) {
        const BucketConfig bucket = bucketAt(c.endpoint, c.bucketName);
        EXPECT_EQ(errorKindOf([&] { S3RequestBuilder::objectURL(bucket, "k"); }), S3Error::Kind::invalidURL)
            << c.endpoint << " " << c.bucketName;
        EXPECT_EQ(errorKindOf([&] { S3RequestBuilder::listURL(bucket, std::nullopt, std::nullopt, std::nullopt); }),
                  S3Error::Kind::invalidURL);
        EXPECT_EQ(errorKindOf([&] {
                      S3RequestBuilder::presignedDownloadURL(bucket, "k", kCredentials, 60, {}, kTime);
                  }),
                  S3Error::Kind::invalidURL);
    }
    // The user-facing message of the invalidURL error is fixed text.
    EXPECT_STREQ(S3Error::invalidURL().what(), "Invalid endpoint URL.");
}

// The builder adds exactly four headers, in this order, for a body-less GET with no content type
// and no extras. Lookup by header() ignores case, as "host" finds "Host". The Host value carries
// both the bucket and the port. The content hash is the one expected for an empty body. The idle
// timeout defaults to 60 seconds.
TEST(S3RequestBuilder, RequestCarriesExactlyWhatIsSigned) {
    const BucketConfig bucket = bucketAt("http://localhost:9000");
    const std::string url = S3RequestBuilder::objectURL(bucket, "a.txt");

    const S3Request empty = S3RequestBuilder::request("GET", url, bucket, kCredentials, {}, std::nullopt, {}, kTime);
    EXPECT_TRUE(empty.body.empty());
    EXPECT_EQ(empty.idleTimeout, std::chrono::seconds(60));
    EXPECT_EQ(empty.method, "GET");
    EXPECT_EQ(empty.url, url);
    EXPECT_EQ(empty.header("Content-Type"), nullptr);
    EXPECT_EQ(*empty.header("host"), "media.localhost:9000");
    EXPECT_EQ(*empty.header("x-amz-content-sha256"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Order matters here, not just presence, so the names are compared as a list.
    std::vector<std::string> names;
    for (const HttpHeader& header : empty.headers) names.push_back(header.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "x-amz-date", "x-amz-content-sha256", "Authorization"}));

    // An empty content type is still sent; an extra header replaces one of the same
    // name whatever its case, and the replacement is what gets signed.
    const S3Request put = S3RequestBuilder::request(
        "PUT", url, bucket, kCredentials, {'a', 'b'}, "", {{"content-type", "text/plain"}, {"X-Amz-Meta-A", "1"}},
        kTime);
    EXPECT_EQ(put.body, (std::vector<std::uint8_t>{'a', 'b'}));
    ASSERT_NE(put.header("Content-Type"), nullptr);
    EXPECT_EQ(*put.header("Content-Type"), "text/plain");
    // Only one content-type header survives, whichever case its name was given in.
    EXPECT_EQ(std::count_if(put.headers.begin(), put.headers.end(),
                            [](const HttpHeader& h) { return h.name == "content-type" || h.name == "Content-Type"; }),
              1);
    // SignedHeaders lists lower-cased names in sorted order. The trailing comma in the searched
    // text proves x-amz-meta-a is the last signed name.
    EXPECT_NE(put.header("Authorization")->find("SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;"
                                                "x-amz-meta-a,"),
              std::string::npos);
}

// Each value or name here could not be sent as one header line exactly as signed. This covers CR
// or LF that would start a new line, a NUL byte, a space or colon in a name, and an empty name.
// These are refused with std::invalid_argument rather than S3Error.
TEST(S3RequestBuilder, HeadersThatCannotBeSentAsSignedAreRefused) {
    const BucketConfig bucket = bucketAt("https://s3.example.com");
    const std::string url = S3RequestBuilder::objectURL(bucket, "a.txt");
    const std::vector<std::vector<HttpHeader>> bad = {
        {{"x-amz-meta-a", "one\r\nx-amz-acl: public-read"}},
        {{"x-amz-meta-a", "trailing newline\n"}},
        {{"x-amz-meta-a", std::string("nul\0byte", 8)}},
        {{"bad name", "v"}},
        {{"", "v"}},
        {{"x-amz-meta-a:", "v"}},
    };
    // The first header's name is logged to tell the rows apart.
    for (const auto& headers : bad) {
        EXPECT_THROW(S3RequestBuilder::request("PUT", url, bucket, kCredentials, {}, std::nullopt, headers, kTime),
                     std::invalid_argument)
            << headers[0].name;
    }
}

// Extra query items come first, in the order given, and a value-less one stays bare. The X-Amz
// items follow, with the signature last. In the credential scope the slashes are encoded as %2F,
// and only host is signed.
TEST(S3RequestBuilder, PresignedDownloadKeepsExtraItemsFirst) {
    const BucketConfig bucket = bucketAt("https://s3.example.com");
    const std::string url = S3RequestBuilder::presignedDownloadURL(
        bucket, "a b.png", kCredentials, 600, {{"x-oss-process", "image/resize,w_200"}, {"torrent", std::nullopt}},
        kTime);
    const std::string prefix = "https://media.s3.example.com/a%20b.png?x-oss-process=image%2Fresize%2Cw_200&torrent&"
                               "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIDEXAMPLE%2F20240315%2F"
                               "eu-central-1%2Fs3%2Faws4_request&X-Amz-Date=20240315T000000Z&X-Amz-Expires=600&"
                               "X-Amz-SignedHeaders=host&X-Amz-Signature=";
    // The signature itself is only checked for length: 64 characters, the hex form of a 32-byte
    // HMAC-SHA256.
    ASSERT_EQ(url.substr(0, prefix.size()), prefix);
    EXPECT_EQ(url.size(), prefix.size() + 64);
}
