/*
 * Tests S3ListParser::parse on ListBucketResult XML. It checks which objects, folder prefixes and
 * paging fields are read, how odd sizes, dates and ETags are tolerated, and when keys are
 * URL-decoded. It also checks when a page is rejected with FaultyListingError or XmlParseError.
 * Helpers wrap a body in the listing root and pull the single object from a one-entry page, so
 * each case varies only one child element.
 */
#include "core/storage/FaultyListingError.h"
#include "core/storage/S3ListParser.h"
#include "core/storage/XmlParseError.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace tarn;
using namespace std::chrono;

namespace {

// Whole seconds only; sub-second parts are added with milliseconds().
TimePoint at(std::int64_t secondsSinceEpoch) { return TimePoint(seconds(secondsSinceEpoch)); }

constexpr std::int64_t k20240501T083000 = 1714552200;

// The body is inserted verbatim, so cases can carry malformed or escaped text.
std::string listing(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult "
           "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">" +
           body + "</ListBucketResult>";
}

// The one object of a listing whose single "Contents" entry has the given children.
ObjectItem onlyObject(const std::string& children) {
    // Key "k" comes first, with the children under test appended after it.
    const S3Listing page = S3ListParser::parse(listing("<Contents><Key>k</Key>" + children + "</Contents>"));
    // Throws rather than asserting, so the helper can return a value; the message names the
    // failing children.
    if (page.objects.size() != 1) throw std::runtime_error("expected one object for " + children);
    return page.objects.front();
}

}  // namespace

TEST(S3ListParser, ReadsObjectsFoldersAndPaging) {
    const S3Listing page = S3ListParser::parse(test::readTestData("xml/list-page.xml"));

    // Aggregate order matters: an ObjectItem gives key, size and date, then two strings, and
    // omitted trailing fields keep their defaults, as in the last entry.
    const S3Listing expected{
        {
            {"photos/a b+c%d.jpg", 1532, at(k20240501T083000) + milliseconds(250), "STANDARD",
             "9b2cf535f27731c974343645a3985328"},
            {"photos/日本語 ü.mov", 6442450944, at(k20240501T083000), "GLACIER",
             "d41d8cd98f00b204e9800998ecf8427e-3"},
            {"photos/a&b<c>", 42, std::nullopt, std::nullopt, "one-sided"},
            // An entry without a key is dropped; a key's own spaces are part of it.
            {" photos/spaced ", 0},
        },
        // The request's own "Prefix" is not a folder; an entry without "Prefix" is dropped.
        {{"photos/2023/"}, {"photos/2024 trip/"}},
        true,
        "1Mv3RG2dtkVTQoGXjgN+eS2mQQIg8xqlKxJUzuw3p+AQ=",
    };
    // Comparing objects and prefixes first gives a narrower failure message before the whole-page
    // comparison, which also covers the paging fields.
    EXPECT_EQ(page.objects, expected.objects);
    EXPECT_EQ(page.prefixes, expected.prefixes);
    EXPECT_EQ(page, expected);
}

TEST(S3ListParser, PagingFlags) {
    struct Case {
        std::string body;
        bool truncated;
        std::optional<std::string> token;
        // In the first listing version's shape: it names a marker.
        bool firstVersion = false;
    };
    // Only "true", in either tested capitalisation or padded with whitespace, counts as truncated;
    // "1" and "yes" do not. An empty or self-closing token gives "" rather than nullopt, and token
    // text is trimmed. Any Marker element, even an empty one, marks the first listing version,
    // while StartAfter and KeyCount do not.
    const Case cases[] = {
        {"<IsTruncated>true</IsTruncated>", true, std::nullopt},
        {"<Marker></Marker><IsTruncated>true</IsTruncated>", true, std::nullopt, true},
        {"<Marker>a</Marker><NextMarker>b</NextMarker><IsTruncated>true</IsTruncated>", true, std::nullopt, true},
        {"<StartAfter>a</StartAfter><KeyCount>0</KeyCount><IsTruncated>false</IsTruncated>", false, std::nullopt},
        {"<IsTruncated>True</IsTruncated>", true, std::nullopt},
        {"<IsTruncated>\n  true\n</IsTruncated>", true, std::nullopt},
        {"<IsTruncated>1</IsTruncated>", false, std::nullopt},
        {"<IsTruncated>yes</IsTruncated>", false, std::nullopt},
        {"<IsTruncated>false</IsTruncated><NextContinuationToken/>", false, ""},
        {"<NextContinuationToken></NextContinuationToken><IsTruncated>true</IsTruncated>", true, ""},
        {"<NextContinuationToken> tok/en+= </NextContinuationToken>", false, "tok/en+="},
        // A token-like element inside an object entry is not the page's token.
        {"<Contents><Key>k</Key><NextContinuationToken>x</NextContinuationToken></Contents>", false, std::nullopt},
    };
    // Each failure message carries the body, to show which case broke.
    for (const auto& c : cases) {
        const S3Listing page = S3ListParser::parse(listing(c.body));
        EXPECT_EQ(page.isTruncated, c.truncated) << c.body;
        EXPECT_EQ(page.nextContinuationToken, c.token) << c.body;
        EXPECT_EQ(page.isFirstListingVersion, c.firstVersion) << c.body;
    }
}

TEST(S3ListParser, ToleratesOddValues) {
    // Sizes accept one leading sign and surrounding whitespace, up to the int64 maximum. A
    // fraction, overflow by one, empty text, an inner space, a double sign or hex all read as 0
    // rather than failing the page.
    const std::pair<std::string, std::int64_t> sizes[] = {
        {"5368709120", 5368709120},
        {"9223372036854775807", 9223372036854775807},
        {"+7", 7},
        {"-0", 0},
        {" 12\n", 12},
        {"1.5", 0},
        {"9223372036854775808", 0},
        {"", 0},
        {"1 2", 0},
        {"+-1", 0},
        {"0x10", 0},
    };
    for (const auto& [text, size] : sizes) {
        EXPECT_EQ(onlyObject("<Size>" + text + "</Size>").size, size) << text;
    }

    // ISO dates need a zone, and an offset is converted: 10:30+02:00 is 08:30Z. Fractions are kept
    // to the millisecond. HTTP dates need a weekday and GMT.
    const std::pair<std::string, std::optional<TimePoint>> dates[] = {
        {"2024-05-01T08:30:00.000Z", at(k20240501T083000)},
        {"2024-05-01T08:30:00Z", at(k20240501T083000)},
        {"2024-05-01T10:30:00.5+02:00", at(k20240501T083000) + milliseconds(500)},
        {"2024-05-01T08:30:00", std::nullopt},
        // As some servers list dates: an HTTP date.
        {"Wed, 01 May 2024 08:30:00 GMT", at(k20240501T083000)},
        {"Tue, 01 Dec 2020 10:00:00 GMT", at(1606816800)},
        {"Wed, 01 May 2024 08:30:00 CET", std::nullopt},
        {"01 May 2024 08:30:00 GMT", std::nullopt},
        {"", std::nullopt},
        // Dates no clock here holds are no dates, rather than others (1816 for 9999).
        {"9999-12-31T23:59:59.000Z", std::nullopt},
        {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
    };
    for (const auto& [text, date] : dates) {
        EXPECT_EQ(onlyObject("<LastModified>" + text + "</LastModified>").lastModified, date) << text;
    }

    // Quotes around the tag are stripped, whether written as &quot; or doubled, along with
    // surrounding whitespace; a quote inside stays, so "a"b" gives a"b.
    const std::pair<std::string, std::string> eTags[] = {
        {"&quot;abc&quot;", "abc"}, {"\"\"abc\"\"", "abc"}, {"abc\"", "abc"},
        {"\"a\"b\"", "a\"b"},       {"\"\"", ""},            {" \"abc\" ", "abc"},
    };
    for (const auto& [text, eTag] : eTags) {
        EXPECT_EQ(onlyObject("<ETag>" + text + "</ETag>").eTag, eTag) << text;
    }
}

TEST(S3ListParser, ANegativeSizeRefusesThePage) {
    // A 90 GiB object beside one listed at -90 GiB would make a large copy look empty,
    // and a preview limit would let anything through.
    for (const std::string& size : {std::string("-96636764160"), std::string("-1"), std::string(" -3\n"),
                                    std::string("-9223372036854775808")}) {
        // The negative entry puts Size before Key, yet the error must still name minus.iso, so the
        // name is taken once the whole entry has been read.
        const std::string page = listing("<Contents><Key>big.iso</Key><Size>96636764160</Size></Contents>"
                                         "<Contents><Size>" + size + "</Size><Key>minus.iso</Key></Contents>");
        try {
            S3ListParser::parse(page);
            ADD_FAILURE() << size << " was taken";
        } catch (const FaultyListingError& error) {
            // Every tested negative value, down to the int64 minimum, fails the whole page rather
            // than reading as 0.
            EXPECT_EQ(error.fault(), FaultyListingError::Fault::negativeSize) << size;
            EXPECT_EQ(error.name(), "minus.iso") << size;
        }
    }
}

TEST(S3ListParser, ElementsOfAnotherShapeAreIgnored) {
    const std::string documents[] = {
        // Element names are matched exactly, without namespace processing.
        listing("<s3:Contents xmlns:s3=\"urn:x\"><s3:Key>k</s3:Key></s3:Contents><contents><Key>k</Key></contents>"),
        listing(""),
    };
    // Both parse to a default S3Listing: no objects or prefixes, not truncated, no token.
    for (const auto& document : documents) EXPECT_EQ(S3ListParser::parse(document), S3Listing{}) << document;
}

TEST(S3ListParser, KeysAreDecodedWhenAndOnlyWhenThePageSaysTheyAreUrlEncoded) {
    // A control character, a line feed, "+", "%", a space and letters beyond ASCII, as
    // S3 encodes them (a space as "+") and as others do (as "%20").
    const std::string encoded = "<Contents><Key>dir/a%01b%0Ac%2B+d%2525%20%E6%97%A5.txt</Key><Size>1</Size></Contents>"
                                "<CommonPrefixes><Prefix>dir/sub+%E2%82%AC/</Prefix></CommonPrefixes>";
    // "+" becomes a space and "%2B" becomes "+", while "%2525" becomes "%25": each key is decoded
    // exactly once.
    const std::string decodedKey = "dir/a\x01" "b\nc+ d%25 \xE6\x97\xA5.txt";
    // EncodingType appears either before or after the entries, and decoding applies either way, so
    // the page's encoding decides for all of its keys, prefixes and markers.
    for (const bool encodingTypeFirst : {true, false}) {
        const std::string type = "<EncodingType>url</EncodingType>";
        const S3Listing page = S3ListParser::parse(listing(
            (encodingTypeFirst ? type : "") + encoded +
            "<IsTruncated>true</IsTruncated><NextMarker>dir/z%2Bz</NextMarker>" + (encodingTypeFirst ? "" : type)));
        ASSERT_EQ(page.objects.size(), 1u);
        EXPECT_EQ(page.objects[0].key, decodedKey);
        EXPECT_EQ(page.prefixes, std::vector<ObjectPrefix>{{"dir/sub \xE2\x82\xAC/"}});
        // The paging marker is decoded along with the keys.
        EXPECT_EQ(page.nextMarker, "dir/z+z");
    }
    // Sent as they are by a server that ignored the request: taken as they are.
    const S3Listing raw = S3ListParser::parse(listing("<Contents><Key>a+b%20c</Key></Contents>"));
    EXPECT_EQ(raw.objects.at(0).key, "a+b%20c");
    // A "%" without two hex digits after it stays.
    const S3Listing odd =
        S3ListParser::parse(listing("<EncodingType>URL</EncodingType><Contents><Key>100%zz%4</Key></Contents>"));
    EXPECT_EQ(odd.objects.at(0).key, "100%zz%4");
}

// CDATA contributes nothing: a key made only of CDATA is empty, and text around it joins, so "a"
// and "b" give "ab" and the size reads 3, not 93.
TEST(S3ListParser, CdataIsNotCollected) {
    const S3Listing page = S3ListParser::parse(
        listing("<Contents><Key><![CDATA[hidden]]></Key></Contents>"
                "<Contents><Key>a<![CDATA[hidden]]>b</Key><Size><![CDATA[9]]>3</Size></Contents>"));
    ASSERT_EQ(page.objects.size(), 2u);
    EXPECT_EQ(page.objects[0].key, "");
    EXPECT_EQ(page.objects[1].key, "ab");
    EXPECT_EQ(page.objects[1].size, 3);
}

// Each document must throw XmlParseError: half of a valid page, empty input, non-XML, an unclosed
// Key and a bare "&".
TEST(S3ListParser, MalformedDocumentsFail) {
    const std::string page = test::readTestData("xml/list-page.xml");
    const std::string documents[] = {
        page.substr(0, page.size() / 2),
        "",
        "not xml at all",
        listing("<Contents><Key>a</Contents>"),
        listing("<Contents><Key>a & b</Key></Contents>"),
    };
    for (const auto& document : documents) {
        try {
            S3ListParser::parse(document);
            ADD_FAILURE() << "accepted: " << document;
        } catch (const XmlParseError& error) {
            EXPECT_FALSE(error.reason().empty());
            // Lines are counted from 1, and what() must contain the reason.
            EXPECT_GE(error.line(), 1u);
            EXPECT_NE(std::string(error.what()).find(error.reason()), std::string::npos);
        }
    }
}
