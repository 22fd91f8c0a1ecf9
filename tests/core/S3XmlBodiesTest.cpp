/*
 * Tests S3XmlBodies: the Delete body sent for batch deletes, the check of which keys any XML
 * document can carry, and xmlValue, which pulls one element's text from a response. KeyCollector
 * reads a built body back through XmlEventReader, so keys that went in can be compared with keys
 * that come out. The built body must match exact strings: it starts with kDeleteHead and escapes
 * only &, < and >, leaving quotes and apostrophes as they are.
 */
#include "core/storage/S3XmlBodies.h"
#include "core/storage/XmlEventReader.h"

#include <gtest/gtest.h>

using namespace tarn;

namespace {

// What a server's XML reader makes of the keys in a delete body.
class KeyCollector final : public XmlEventReader {
public:
    // The Key texts in document order; duplicates stay as separate entries.
    std::vector<std::string> keys;

protected:
    // Clearing on every start tag keeps the Delete and Object text from running into the key.
    void startElement(std::string_view) override { m_text.clear(); }
    // Text may arrive in several pieces, such as around an entity, so it is appended rather than
    // replaced.
    void characters(std::string_view text) override { m_text.append(text); }
    // Only Key ends record text; the Quiet text is read and then dropped.
    void endElement(std::string_view name) override {
        if (name == "Key") keys.push_back(m_text);
    }

private:
    std::string m_text;
};

// The body always starts with this prolog and Quiet flag; its length is checked below so any
// change to it shows.
constexpr std::string_view kDeleteHead = R"(<?xml version="1.0" encoding="UTF-8"?><Delete><Quiet>true</Quiet>)";

}  // namespace

TEST(S3XmlBodies, DeleteBodyEscapesKeys) {
    EXPECT_EQ(kDeleteHead.size(), 65u);
    EXPECT_EQ(S3XmlBodies::buildDeleteXML({"a&b<c>"}),
              std::string(kDeleteHead) + "<Object><Key>a&amp;b&lt;c&gt;</Key></Object></Delete>");
    // With no keys the body is still a complete Delete document with no Object elements.
    EXPECT_EQ(S3XmlBodies::buildDeleteXML({}), std::string(kDeleteHead) + "</Delete>");
    EXPECT_EQ(S3XmlBodies::buildDeleteXML({"x", "it's \"q\""}),
              std::string(kDeleteHead) +
                  "<Object><Key>x</Key></Object><Object><Key>it's \"q\"</Key></Object></Delete>");
}

// These keys are ones an XML round trip could alter: line breaks, a carriage return, padding, text
// that already looks like an entity, a CDATA end, non-ASCII text and a repeat. All must come back
// byte for byte, in order.
TEST(S3XmlBodies, DeleteBodyKeepsEveryKeyExact) {
    const std::vector<std::string> keys{
        "photos/a b+c%d.jpg", "日本語/ü", " padded ", "a&amp;b", "line\nbreak", "carriage\rreturn", "tab\tbed",
        "]]>", "dup", "dup",
    };
    KeyCollector reader;
    reader.read(S3XmlBodies::buildDeleteXML(keys));
    EXPECT_EQ(reader.keys, keys);
}

// XML 1.0 allows tab, line feed and carriage return but no other control character, nor the
// noncharacters U+FFFE and U+FFFF. The replacement character U+FFFD passes. A lone 0xFF byte is
// not UTF-8 and fails.
TEST(S3XmlBodies, TellsTheKeysNoXmlDocumentCanCarry) {
    for (const std::string key : {"a", "tab\tline\nreturn\r", "日本語", "\xEF\xBF\xBD", "\xEF\xBF\xBDx"}) {
        EXPECT_TRUE(S3XmlBodies::canCarry(key)) << key;
    }
    for (const std::string& key : {std::string("a\x01b"), std::string("nul\0", 4), std::string("esc\x1B"),
                                  std::string("\xEF\xBF\xBE"), std::string("x\xEF\xBF\xBF"), std::string("\xFF")}) {
        EXPECT_FALSE(S3XmlBodies::canCarry(key)) << key;
    }
}

// xmlValue returns the first matching element's text raw, with no trimming or entity decoding. An
// empty element gives "" rather than absent. It returns absent for a prefixed name, an attribute,
// an unclosed element, a stray end tag first, a name differing in case, or invalid UTF-8.
TEST(S3XmlBodies, XmlValue) {
    struct Case {
        std::string body;
        std::string tag;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<InitiateMultipartUploadResult><Bucket>b</Bucket><Key>k</Key>"
         "<UploadId>VXBsb2FkIElE</UploadId></InitiateMultipartUploadResult>",
         "UploadId", "VXBsb2FkIElE"},
        // Exactly as it stands: no trimming, no entity decoding.
        {"<UploadId> a&amp;b\n</UploadId>", "UploadId", " a&amp;b\n"},
        {"<UploadId></UploadId>", "UploadId", ""},
        {"<UploadId>one</UploadId><UploadId>two</UploadId>", "UploadId", "one"},
        {"<s3:UploadId>x</s3:UploadId>", "UploadId", std::nullopt},
        {"<UploadId id=\"1\">x</UploadId>", "UploadId", std::nullopt},
        {"<UploadId>x", "UploadId", std::nullopt},
        {"</UploadId><UploadId>x</UploadId>", "UploadId", std::nullopt},
        {"<uploadid>x</uploadid>", "UploadId", std::nullopt},
        {"<UploadId>\xff</UploadId>", "UploadId", std::nullopt},
        {"<UploadId>日本</UploadId>", "UploadId", "日本"},
    };
    for (const auto& c : cases) EXPECT_EQ(S3XmlBodies::xmlValue(c.body, c.tag), c.value) << c.body;
}
