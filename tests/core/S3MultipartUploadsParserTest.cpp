/*
 * Tests how S3MultipartUploadsParser::parse turns a ListMultipartUploadsResult page into a
 * MultipartUploadListing, which holds the uploads, the truncation flag and the next key and
 * upload-ID markers. Pages are either read from a fixture through test::readTestData or built
 * inline by uploadsPage. The cases fix three things. They show which markers count as absent and
 * which malformed documents throw XmlParseError. They also show when keys are URL-decoded: when
 * the page itself says EncodingType url, or when the caller passes true to say it asked for
 * encoded keys.
 */
#include "core/storage/S3MultipartUploadsParser.h"
#include "core/storage/XmlParseError.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace tarn;

namespace {

// Wraps a fragment in the result root so each case spells out only the children it tests. The
// fragment goes in verbatim, so it must already be valid XML text.
std::string uploadsPage(const std::string& body) {
    return "<ListMultipartUploadsResult>" + body + "</ListMultipartUploadsResult>";
}

}  // namespace

TEST(S3MultipartUploadsParser, ReadsUploadsAndMarkers) {
    // Compared whole by operator== in this order: the upload entries (key, upload ID, then
    // optional initiation time and storage class), then isTruncated, nextKeyMarker and
    // nextUploadIdMarker. The second entry leaves its later fields defaulted.
    const MultipartUploadListing expected{
        {
            {"videos/my-divisor", "XMgbGlrZSBlbHZpbmcncyBub3QgaGF2aW5nIG11Y2ggbHVjaw",
             TimePoint(std::chrono::seconds(1289422113)), "STANDARD"},
            // Entries without a key or an upload ID are dropped; an unreadable date is absent;
            // a key's own trailing space is part of it.
            {"videos/my-movie.m2ts ", "VXBsb2FkIElEIGZvciBlbHZpbmcncyBteS1tb3ZpZS5tMnRzIHVwbG9hZA"},
        },
        true,
        "videos/my-movie.m2ts",
        "YW55IGlkZWEgd2h5IGVsdmluZydzIHVwbG9hZCBmYWlsZWQ",
    };
    EXPECT_EQ(S3MultipartUploadsParser::parse(test::readTestData("xml/multipart-uploads.xml")), expected);
}

// Key marker and upload-ID marker are treated differently. An empty element in either spelling is
// absent for both. The upload ID is trimmed, so " id " becomes "id" and two spaces become absent.
// The key marker is kept untrimmed.
TEST(S3MultipartUploadsParser, EmptyMarkersAreAbsent) {
    struct Case {
        std::string body;
        std::optional<std::string> keyMarker;
        std::optional<std::string> uploadIdMarker;
    };
    // The last row has no marker elements at all, so both markers must come out absent rather than
    // empty.
    const Case cases[] = {
        {"<NextKeyMarker></NextKeyMarker><NextUploadIdMarker/>", std::nullopt, std::nullopt},
        {"<NextKeyMarker>k</NextKeyMarker><NextUploadIdMarker> id </NextUploadIdMarker>", "k", "id"},
        // A key made of one space is a real key to page from.
        {"<NextKeyMarker> </NextKeyMarker><NextUploadIdMarker>  </NextUploadIdMarker>", " ", std::nullopt},
        {"<IsTruncated>TRUE</IsTruncated>", std::nullopt, std::nullopt},
    };
    // Each failure message carries the body that produced it, since the cases share one loop.
    for (const auto& c : cases) {
        const MultipartUploadListing page = S3MultipartUploadsParser::parse(uploadsPage(c.body));
        EXPECT_EQ(page.nextKeyMarker, c.keyMarker) << c.body;
        EXPECT_EQ(page.nextUploadIdMarker, c.uploadIdMarker) << c.body;
    }
    // The last row again, now for its flag: the uppercase TRUE still reads as true.
    EXPECT_TRUE(S3MultipartUploadsParser::parse(uploadsPage("<IsTruncated>TRUE</IsTruncated>")).isTruncated);
}

TEST(S3MultipartUploadsParser, MalformedDocumentsFail) {
    // The Key element is never closed before Upload ends, so the end tags do not match.
    EXPECT_THROW(S3MultipartUploadsParser::parse(uploadsPage("<Upload><Key>k</Upload>")), XmlParseError);
    // The root is opened but never closed, so the document ends early.
    EXPECT_THROW(S3MultipartUploadsParser::parse("<ListMultipartUploadsResult>"), XmlParseError);
}

// Worked decoding: "a%0Ab+c%2B.iso" becomes "a\nb c+.iso". %0A gives a newline, + gives a space
// and %2B gives a literal plus. The same decoding applies to the key marker but not to the
// upload-ID marker.
TEST(S3MultipartUploadsParser, KeysAreDecodedWhenThePageSaysTheyAreUrlEncoded) {
    const std::string uploads = "<Upload><Key>a%0Ab+c%2B.iso</Key><UploadId>u1</UploadId></Upload>"
                                "<IsTruncated>true</IsTruncated><NextKeyMarker>a%0Ab+c%2B.iso</NextKeyMarker>"
                                "<NextUploadIdMarker>u1</NextUploadIdMarker>";
    const MultipartUploadListing encoded = S3MultipartUploadsParser::parse(
        uploadsPage(uploads + "<EncodingType>url</EncodingType>"));
    ASSERT_EQ(encoded.uploads.size(), 1u);
    EXPECT_EQ(encoded.uploads[0].key, "a\nb c+.iso");
    EXPECT_EQ(encoded.nextKeyMarker, "a\nb c+.iso");
    EXPECT_EQ(encoded.nextUploadIdMarker, "u1");
    // The same uploads without EncodingType leave the key exactly as the page wrote it.
    const MultipartUploadListing raw = S3MultipartUploadsParser::parse(uploadsPage(uploads));
    EXPECT_EQ(raw.uploads.at(0).key, "a%0Ab+c%2B.iso");
}

// Asked for URL-encoded keys, Ceph RGW encodes them but says nothing of it, and leaves
// its next key marker as it is; another server may encode that as well.
TEST(S3MultipartUploadsParser, KeysAskedForEncodedAreDecodedWhenThePageSaysNothing) {
    struct Case {
        const char* name;
        std::string marker;
        std::string expectedMarker;
    };
    // Both marker spellings must end as the decoded last key. The stored form contains %41, which
    // must not be decoded into a letter. The encoded form, %09 %20 %2541, decodes to tab, space
    // and "%41".
    const Case cases[] = {
        {"marker as stored", "a\tb %41.iso", "a\tb %41.iso"},
        {"marker encoded as the last key", "a%09b%20%2541.iso", "a\tb %41.iso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = uploadsPage("<IsTruncated>true</IsTruncated><NextKeyMarker>" + c.marker +
                                             "</NextKeyMarker><NextUploadIdMarker>u2</NextUploadIdMarker>"
                                             "<Upload><Key>a%20.iso</Key><UploadId>u1</UploadId></Upload>"
                                             "<Upload><Key>a%09b%20%2541.iso</Key><UploadId>u2</UploadId></Upload>");
        // The true argument says the request asked for URL-encoded keys, so keys are decoded even
        // though the page names no encoding.
        const MultipartUploadListing listing = S3MultipartUploadsParser::parse(page, true);
        ASSERT_EQ(listing.uploads.size(), 2u);
        // "%20" decodes to a space. In the next key, "%25" decodes to a single percent sign, which
        // is not decoded again.
        EXPECT_EQ(listing.uploads[0].key, "a .iso");
        EXPECT_EQ(listing.uploads[1].key, "a\tb %41.iso");
        EXPECT_EQ(listing.nextKeyMarker, c.expectedMarker);
        // Not asked so, a page that says nothing is taken as it is.
        EXPECT_EQ(S3MultipartUploadsParser::parse(page).uploads[1].key, "a%09b%20%2541.iso");
    }
}
