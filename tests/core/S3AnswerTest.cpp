#include "core/storage/FaultyListingError.h"
#include "core/storage/PathStyleServerError.h"
#include "core/storage/S3Answer.h"
#include "core/storage/S3BucketListParser.h"
#include "core/storage/S3DeleteResultParser.h"
#include "core/storage/S3Error.h"
#include "core/storage/S3ListParser.h"
#include "core/storage/S3MultipartUploadsParser.h"
#include "core/storage/XmlParseError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarn;

namespace {

// The spaces and line breaks S3 sends at once with a long copy's or completion's 200,
// until the document is ready, and the same after the declaration, as other servers
// send them.
std::string beforeDeclaration(const std::string& document) {
    return "   \n\n \r\n\t" + std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + document;
}
std::string afterDeclaration(const std::string& document) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n   \n\n" + document;
}

}  // namespace

TEST(S3Answer, WhiteSpaceBeforeOrAfterTheDeclarationIsPartOfTheAnswer) {
    const std::string copied = "<CopyObjectResult><ETag>\"e\"</ETag></CopyObjectResult>";
    const std::string completed =
        "<CompleteMultipartUploadResult><Key>a.bin</Key><ETag>\"x-3\"</ETag></CompleteMultipartUploadResult>";
    for (const auto& shape : {beforeDeclaration, afterDeclaration}) {
        EXPECT_FALSE(S3Error::fromResultDocument(200, shape(copied), "CopyObjectResult")) << shape(copied);
        EXPECT_FALSE(S3Error::fromResultDocument(200, shape(completed), "CompleteMultipartUploadResult"))
            << shape(completed);
    }
    // A byte-order mark with spaces on either side, and spaces before a document
    // without a declaration.
    EXPECT_FALSE(S3Error::fromResultDocument(200, " \xEF\xBB\xBF\n<?xml version=\"1.0\"?>" + copied, "CopyObjectResult"));
    EXPECT_FALSE(S3Error::fromResultDocument(200, "\n\n" + copied, "CopyObjectResult"));
    EXPECT_EQ(S3Answer::rootName(beforeDeclaration(copied)), "CopyObjectResult");
}

TEST(S3Answer, AnErrorSentWithSuccessCarriesItsCodeWhateverComesBeforeIt) {
    const std::string error =
        "<Error><Code>InternalError</Code><Message>We encountered an internal error.</Message></Error>";
    const std::string slowDown = "<Error><Code>SlowDown</Code><Message>Reduce your request rate.</Message></Error>";
    for (const std::string& body : {beforeDeclaration(error), afterDeclaration(error), "  \n" + error}) {
        const std::optional<S3Error> failure = S3Error::fromResultDocument(200, body, "CopyObjectResult");
        ASSERT_TRUE(failure) << body;
        EXPECT_EQ(failure->kind(), S3Error::Kind::requestFailed);
        EXPECT_EQ(failure->statusCode(), 200);
        EXPECT_EQ(failure->errorCode(), "InternalError");
        EXPECT_EQ(S3Error::fromErrorDocument(200, body)->errorCode(), "InternalError");
    }
    // Every parse refuses it the same way, with its code.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> parses{
        {"listing", [](const std::string& body) { S3ListParser::parse(body); }},
        {"bucket list", [](const std::string& body) { S3BucketListParser::parse(body); }},
        {"unfinished uploads", [](const std::string& body) { S3MultipartUploadsParser::parse(body); }},
        {"batch delete", [](const std::string& body) { S3DeleteResultParser::failures(body); }},
    };
    for (const auto& [name, parse] : parses) {
        try {
            parse(beforeDeclaration(slowDown));
            ADD_FAILURE() << name << " read an error as its answer";
        } catch (const S3Error& failure) {
            EXPECT_EQ(failure.errorCode(), "SlowDown") << name;
            EXPECT_EQ(failure.statusCode(), 200) << name;
        }
    }
}

// A server that fails once its document has begun writes the error into it: inside
// a result it is a failure with its code, not an empty listing or a copy made.
TEST(S3Answer, AnErrorInsideADocumentIsAFailureButInABatchDeletesResult) {
    const std::string error = "<Error><Code>InternalError</Code><Message>We encountered an internal error.</Message>"
                              "</Error>";
    const std::vector<std::pair<const char*, std::function<void()>>> parses{
        {"listing",
         [&] {
             S3ListParser::parse("<ListBucketResult><Name>media</Name><Contents><Key>a</Key></Contents>" + error +
                                 "<IsTruncated>false</IsTruncated></ListBucketResult>");
         }},
        {"listing, the error first",
         [&] { S3ListParser::parse("<ListBucketResult>" + error + "</ListBucketResult>"); }},
        {"bucket list",
         [&] {
             S3BucketListParser::parse("<ListAllMyBucketsResult><Buckets>" + error + "</Buckets></ListAllMyBucketsResult>");
         }},
        {"unfinished uploads",
         [&] {
             S3MultipartUploadsParser::parse("<ListMultipartUploadsResult>" + error + "</ListMultipartUploadsResult>");
         }},
        {"a copy's result",
         [&] {
             if (auto failure = S3Error::fromResultDocument(200, "<CopyObjectResult>" + error + "</CopyObjectResult>",
                                                            "CopyObjectResult")) {
                 throw *failure;
             }
         }},
    };
    for (const auto& [name, parse] : parses) {
        try {
            parse();
            ADD_FAILURE() << name << ": the error inside was not seen";
        } catch (const S3Error& failure) {
            EXPECT_EQ(failure.kind(), S3Error::Kind::requestFailed) << name;
            EXPECT_EQ(failure.statusCode(), 200) << name;
            EXPECT_EQ(failure.errorCode(), "InternalError") << name;
        }
    }
    // A batch delete's errors are the keys it did not delete.
    const std::vector<DeleteFailure> refused =
        S3DeleteResultParser::failures("<DeleteResult><Error><Key>a</Key><Code>AccessDenied</Code></Error></DeleteResult>");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].key, "a");
}

// Listings ask for names URL-encoded, as a key may hold what XML 1.0 cannot carry. A
// server that ignores it sends such a name as it is, and the page cannot be read:
// that is what is said, not the XML reader's words.
TEST(S3Answer, AListingWithANameXmlCannotCarryIsToldAsAServerThatIgnoredTheEncoding) {
    const std::vector<std::pair<const char*, std::function<void()>>> unreadable{
        {"a reference in a key",
         [] { S3ListParser::parse("<ListBucketResult><Contents><Key>a&#1;b</Key></Contents></ListBucketResult>"); }},
        {"a control character in a key",
         [] { S3ListParser::parse("<ListBucketResult><Contents><Key>a\x01b</Key></Contents></ListBucketResult>"); }},
        {"a reference in a folder",
         [] {
             S3ListParser::parse(
                 "<ListBucketResult><CommonPrefixes><Prefix>a&#x1F;/</Prefix></CommonPrefixes></ListBucketResult>");
         }},
        {"a key of an unfinished upload",
         [] {
             S3MultipartUploadsParser::parse(
                 "<ListMultipartUploadsResult><Upload><Key>&#2;</Key><UploadId>u</UploadId></Upload>"
                 "</ListMultipartUploadsResult>");
         }},
    };
    for (const auto& [name, parse] : unreadable) {
        try {
            parse();
            ADD_FAILURE() << name << ": read";
        } catch (const FaultyListingError& error) {
            EXPECT_EQ(error.fault(), FaultyListingError::Fault::nameNotEncoded) << name;
        }
    }
    // Anything else that is not XML is that, with the reader's words.
    const std::vector<std::pair<const char*, std::function<void()>>> malformed{
        {"a reference elsewhere in a listing",
         [] { S3ListParser::parse("<ListBucketResult><IsTruncated>&#1;</IsTruncated></ListBucketResult>"); }},
        {"a listing cut short in a key",
         [] { S3ListParser::parse("<ListBucketResult><Contents><Key>a"); }},
        {"a reference in a batch delete's key",
         [] { S3DeleteResultParser::failures("<DeleteResult><Error><Key>&#1;</Key></Error></DeleteResult>"); }},
    };
    for (const auto& [name, parse] : malformed) EXPECT_THROW(parse(), XmlParseError) << name;
}

TEST(S3Answer, EveryParseRefusesARootItsRequestDoesNotExpect) {
    const std::string bucketList =
        "<ListAllMyBucketsResult><Owner><ID>o</ID></Owner><Buckets><Bucket><Name>docs</Name>"
        "<CreationDate>2024-05-01T08:30:00.000Z</CreationDate></Bucket></Buckets></ListAllMyBucketsResult>";
    const std::string listing = "<ListBucketResult><Contents><Key>a</Key></Contents></ListBucketResult>";
    // The account's bucket list where a bucket's answer was expected: a server that
    // reads the bucket from the path only.
    EXPECT_THROW(S3ListParser::parse(beforeDeclaration(bucketList)), PathStyleServerError);
    EXPECT_THROW(S3MultipartUploadsParser::parse(bucketList), PathStyleServerError);
    EXPECT_THROW(S3DeleteResultParser::failures(bucketList), PathStyleServerError);
    EXPECT_THROW(S3ListParser::parse(" "), XmlParseError);

    struct Case {
        const char* name;
        std::function<void()> parse;
    };
    const Case others[] = {
        {"bucket list given a listing", [&] { S3BucketListParser::parse(listing); }},
        {"uploads given a listing", [&] { S3MultipartUploadsParser::parse(listing); }},
        {"listing given a proxy's page", [] { S3ListParser::parse("<html><body>Gateway</body></html>"); }},
        {"listing given uploads", [] { S3ListParser::parse("<ListMultipartUploadsResult/>"); }},
        {"listing with a prefixed root", [] { S3ListParser::parse("<s3:ListBucketResult xmlns:s3=\"x\"/>"); }},
        {"delete result given a listing", [&] { S3DeleteResultParser::failures(listing); }},
    };
    for (const Case& c : others) {
        try {
            c.parse();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const S3Error& error) {
            EXPECT_EQ(error.kind(), S3Error::Kind::unexpectedResponse) << c.name;
        }
    }
    // The roots they expect, also after white space.
    EXPECT_EQ(S3BucketListParser::parse(afterDeclaration(bucketList)).size(), 1u);
    EXPECT_EQ(S3ListParser::parse(beforeDeclaration(listing)).objects.size(), 1u);
}
