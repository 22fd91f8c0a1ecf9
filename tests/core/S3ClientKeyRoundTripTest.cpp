/*
 * Drives S3Client's listing, download, move and batch delete against a loopback bucket, using keys
 * that URL encoding or XML would otherwise change or cannot carry. KeyedBucket stores objects in a
 * sorted map and answers each request from that map under one mutex. It can write listings encoded
 * and say so, encode them without saying so, or ignore the encoding request. The two tests compare
 * the keys the client reads back, and the keys left in the bucket, with the exact keys stored.
 * s3Encoded and xmlText play the server's part in encoding listed keys and reading batch-delete
 * bodies.
 */
#include "LoopbackHttpServer.h"
#include "MultipartTestSupport.h"
#include "TestFiles.h"

#include "core/storage/DownloadTarget.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Signer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

using tarn::S3Client;
using tarn::test::kMultipartCredentials;
using tarn::test::LoopbackHttpServer;
using tarn::test::RecordedRequest;
using tarn::test::ScriptedAnswer;
using testing::ElementsAre;

namespace fs = std::filesystem;

namespace {

// A key as S3 writes it in a listing asked for URL-encoded keys: every byte outside
// the unreserved set as %XX, a space as "+".
std::string s3Encoded(std::string_view key) {
    // Each character is passed to awsEncode alone as a one-byte view, so a multibyte UTF-8
    // character comes out as one escape per byte. For example, "a b" becomes "a+b".
    std::string encoded;
    for (const char c : key) {
        encoded += c == ' ' ? std::string("+") : tarn::S3Signer::awsEncode(std::string_view(&c, 1));
    }
    return encoded;
}

// What an XML reader makes of element text: line ends normalised, then the
// references the client writes replaced.
std::string xmlText(std::string text) {
    // First pass: "\r\n" and a lone "\r" both become "\n", so "a\r\nb" reads as "a\nb". Only the
    // escaped form "&#13;" can bring a real carriage return through.
    std::string normalised;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalised += '\n';
            // Skips the "\n" of a "\r\n" pair so the pair yields a single "\n".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            normalised += text[i];
        }
    }
    // The second pass runs after normalisation, so a "\r" decoded from "&#13;" is not turned into
    // "\n" again.
    std::string decoded;
    for (std::size_t i = 0; i < normalised.size();) {
        bool replaced = false;
        // The text is scanned once and decoded text is never scanned again, so "&amp;lt;" yields
        // "&lt;", not "<". References other than these four are copied through unchanged.
        for (const auto& [reference, character] : std::initializer_list<std::pair<std::string_view, char>>{
                 {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#13;", '\r'}}) {
            if (std::string_view(normalised).substr(i).starts_with(reference)) {
                decoded += character;
                i += reference.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) decoded += normalised[i++];
    }
    return decoded;
}

// How a listing asked for URL-encoded keys writes them.
enum class Encoding {
    saidSo,   // encoded, and <EncodingType> says so, as S3 does
    unsaid,   // encoded, without an <EncodingType>
    ignored,  // as stored, without an <EncodingType>
};

// A bucket "media" that keeps its objects by key and answers as S3 does: listings
// with keys URL-encoded only when they are asked for so (and then as `encoding`
// says); objects read, copied and deleted by the key their request names.
class KeyedBucket {
public:
    // m_server is declared last, so the objects and encoding that answer() reads are built before
    // the server and destroyed after it.
    explicit KeyedBucket(std::map<std::string, std::string> objects, Encoding encoding = Encoding::saidSo)
        : m_objects(std::move(objects)), m_encoding(encoding),
          m_server([this](const RecordedRequest& request) { return answer(request); }) {}

    tarn::BucketConfig bucket() const { return tarn::test::loopbackBucket(m_server); }
    // Takes the same lock as answer(), so the snapshot never shows a copy or delete half done.
    std::set<std::string> keys() const {
        const std::lock_guard lock(m_mutex);
        std::set<std::string> keys;
        for (const auto& entry : m_objects) keys.insert(entry.first);
        return keys;
    }
    std::vector<RecordedRequest> requests() const { return m_server.requests(); }

private:
    // Requests are path-style: the bucket root is "/media" and each object is "/media/<key>".
    static constexpr std::string_view kBucketPath = "/media";

    // The path is percent-decoded before the bucket prefix is cut off, so the key here is the raw
    // stored key. A query item without a value, such as "delete", is kept as nullopt, and
    // contains() still finds it.
    ScriptedAnswer answer(const RecordedRequest& request) {
        const std::size_t question = request.target.find('?');
        const std::string path = tarn::S3Signer::percentDecode(request.target.substr(0, question));
        std::map<std::string, std::optional<std::string>> query;
        if (question != std::string::npos) {
            for (tarn::QueryItem& item : tarn::S3Signer::decodeQuery(request.target.substr(question + 1))) {
                query[item.name] = std::move(item.value);
            }
        }
        const std::lock_guard lock(m_mutex);
        if (path == kBucketPath || path == std::string(kBucketPath) + "/") {
            // Only a ListObjectsV2 request, marked by "list-type", is listed. Any other GET or
            // POST on the bucket root gets 400 InvalidRequest.
            if (request.method == "GET" && query.contains("list-type")) return listing(query);
            if (request.method == "POST" && query.contains("delete")) return batchDelete(request.body);
            return LoopbackHttpServer::answer(400, {}, "<Error><Code>InvalidRequest</Code></Error>");
        }
        const std::string key = path.substr(kBucketPath.size() + 1);
        // PUT is only a copy. The decoded copy source is read as "/media/<key>", and the copy
        // overwrites any object already at the destination.
        if (request.method == "PUT") {
            const std::string* source = request.header("x-amz-copy-source");
            if (source == nullptr) return LoopbackHttpServer::answer(400, {}, "<Error><Code>InvalidRequest</Code></Error>");
            const std::string from = tarn::S3Signer::percentDecode(*source).substr(kBucketPath.size() + 1);
            if (!m_objects.contains(from)) return LoopbackHttpServer::answer(404, {}, "<Error><Code>NoSuchKey</Code></Error>");
            m_objects[key] = m_objects[from];
            return LoopbackHttpServer::answer(200, {}, "<CopyObjectResult><ETag>\"e\"</ETag></CopyObjectResult>");
        }
        // Deleting a missing key is still 204, as S3 answers.
        if (request.method == "DELETE") {
            m_objects.erase(key);
            return LoopbackHttpServer::answer(204, {}, "");
        }
        const auto found = m_objects.find(key);
        if (found == m_objects.end()) return LoopbackHttpServer::answer(404, {}, "<Error><Code>NoSuchKey</Code></Error>");
        // HEAD gets the same status and ETag as GET but an empty body.
        return LoopbackHttpServer::answer(200, {{"ETag", "\"e\""}}, request.method == "HEAD" ? "" : found->second);
    }

    ScriptedAnswer listing(const std::map<std::string, std::optional<std::string>>& query) const {
        // A missing prefix and a prefix given without a value both mean "".
        const std::string prefix = query.contains("prefix") ? query.at("prefix").value_or("") : "";
        const std::string delimiter = query.contains("delimiter") ? query.at("delimiter").value_or("") : "";
        // Keys are encoded only when the request asks for "url" and this bucket does not ignore
        // that request.
        const bool encoded = query.contains("encoding-type") && query.at("encoding-type") == "url" &&
                             m_encoding != Encoding::ignored;
        const auto shown = [encoded](const std::string& key) { return encoded ? s3Encoded(key) : key; };
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>media</Name>";
        std::set<std::string> folders;
        // m_objects is a std::map, so Contents come out in byte order of the stored keys, as S3
        // lists them.
        for (const auto& [key, content] : m_objects) {
            if (!key.starts_with(prefix)) continue;
            // The delimiter is searched for only after the prefix. With prefix "odd dir/" and key
            // "odd dir/sub dir/inside.txt", end is 15, so the folder is "odd dir/sub dir/".
            const std::size_t end = delimiter.empty() ? std::string::npos : key.find(delimiter, prefix.size());
            if (end != std::string::npos) {
                folders.insert(key.substr(0, end + delimiter.size()));
                continue;
            }
            // Key text is written without XML escaping. A readable page therefore needs encoded
            // keys, or keys free of '&', '<' and control characters.
            xml += "<Contents><Key>" + shown(key) + "</Key><Size>" + std::to_string(content.size()) +
                   "</Size></Contents>";
        }
        for (const std::string& folder : folders) xml += "<CommonPrefixes><Prefix>" + shown(folder) + "</Prefix></CommonPrefixes>";
        // Only saidSo adds <EncodingType>, whatever was asked.
        if (encoded && m_encoding == Encoding::saidSo) xml += "<EncodingType>url</EncodingType>";
        // The whole listing always fits on one page, so the client never pages here.
        xml += "<IsTruncated>false</IsTruncated></ListBucketResult>";
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, xml);
    }

    // Each <Key> text is decoded with xmlText, which undoes the references the client writes, and
    // the matching object is erased. The answer always reports no failures.
    ScriptedAnswer batchDelete(const std::string& body) {
        for (std::size_t open = body.find("<Key>"); open != std::string::npos; open = body.find("<Key>", open)) {
            const std::size_t start = open + 5;
            const std::size_t close = body.find("</Key>", start);
            m_objects.erase(xmlText(body.substr(start, close - start)));
            // The next search starts at this key's close tag, so it moves on to the following
            // <Key>.
            open = close;
        }
        return LoopbackHttpServer::answer(200, {{"Content-Type", "application/xml"}}, "<DeleteResult></DeleteResult>");
    }

    // Mutable so that the const keys() can lock it. answer() holds it while listing() and
    // batchDelete() run.
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_objects;
    const Encoding m_encoding;
    LoopbackHttpServer m_server;
};

}  // namespace

// Keys may hold any UTF-8, characters that no XML document can carry among them (a
// control character), and characters that encodings read otherwise ("+", "%", a
// space, a line break, a carriage return): each is listed, downloaded, renamed and
// deleted as the very key it is.
TEST(S3ClientKeyRoundTrip, EveryKeyIsListedDownloadedRenamedAndDeletedAsItIs) {
    // Each name is one way of changing a key: a control character, line ends, '+', '%', an escape
    // that is already written, non-ASCII text, and outer spaces.
    const std::vector<std::string> names = {"a\x01" "b.txt",      "line\nbreak.txt",     "carriage\rreturn.txt",
                                            "plus+and space.txt", "100% done.txt",       "%2B already escaped",
                                            "tab\tand ü 日本.txt", " leading and trailing "};
    // The one object below a further '/' gives the listing its single CommonPrefix.
    std::map<std::string, std::string> objects{{"odd dir/sub dir/inside.txt", "inside"}};
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < names.size(); ++i) {
        keys.push_back("odd dir/" + names[i]);
        objects[keys.back()] = "content " + std::to_string(i);
    }
    KeyedBucket server(objects);
    const tarn::BucketConfig bucket = server.bucket();
    S3Client client;

    const tarn::S3Listing listed = client.list(bucket, kMultipartCredentials, "odd dir/", "/");
    std::vector<std::string> listedKeys;
    for (const tarn::ObjectItem& object : listed.objects) listedKeys.push_back(object.key);
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // The keys come back decoded, in the byte order the map lists them in.
    EXPECT_EQ(listedKeys, sorted);
    EXPECT_EQ(listed.prefixes, std::vector<tarn::ObjectPrefix>{{"odd dir/sub dir/"}});

    tarn::test::TemporaryFolder local;
    int n = 0;
    for (const tarn::ObjectItem& object : listed.objects) {
        SCOPED_TRACE(object.key);
        const std::string file = "file-" + std::to_string(n++);
        client.downloadToFile(object, tarn::DownloadTarget::inFolder(local.path(), file), bucket, kMultipartCredentials);
        EXPECT_EQ(tarn::test::readFile(local.path() / file), objects.at(object.key));
        // The part after the first '/' is the bare name, because none of the names holds a '/'. So
        // "odd dir/line\nbreak.txt" moves to "moved/line\nbreak.txt".
        client.moveObject(object, "moved/" + object.key.substr(object.key.find('/') + 1), bucket, kMultipartCredentials);
    }
    std::set<std::string> moved{"odd dir/sub dir/inside.txt"};
    for (const std::string& name : names) moved.insert("moved/" + name);
    EXPECT_EQ(server.keys(), moved);

    std::vector<std::string> movedKeys;
    // A listing without a delimiter, so every moved key is listed flat.
    for (const tarn::ObjectItem& object : client.listObjects(bucket, kMultipartCredentials, "moved/")) {
        movedKeys.push_back(object.key);
    }
    EXPECT_EQ(movedKeys.size(), names.size());
    // The keys travel in the XML delete body, so a "\r" in a key survives only if the client
    // writes it as "&#13;".
    client.deleteObjects(movedKeys, bucket, kMultipartCredentials);
    EXPECT_THAT(server.keys(), ElementsAre("odd dir/sub dir/inside.txt"));
}

// A server that does not say how it wrote a listing's keys either ignored the request
// to encode them or encoded them unsaid: each key is still read as the very key it is,
// so that a folder delete removes it and nothing else ("a%20b" and "a b" both there).
TEST(S3ClientKeyRoundTrip, KeysOfAListingThatDoesNotSayHowItWroteThemAreReadAsTheyAre) {
    // "dir/a b.txt" and "dir/a%20b.txt" are both stored, so a reading that decoded one listed key
    // into the other would merge two objects. "other/a b.txt" sits outside the prefix and must
    // never be listed.
    const std::map<std::string, std::string> objects{{"dir/a b.txt", "1"},       {"dir/a%20b.txt", "2"},
                                                     {"dir/plus+.txt", "3"},     {"dir/100%.txt", "4"},
                                                     {"dir/sub dir/x.txt", "5"}, {"other/a b.txt", "6"}};
    for (const Encoding encoding : {Encoding::unsaid, Encoding::ignored}) {
        SCOPED_TRACE(encoding == Encoding::unsaid ? "encoded unsaid" : "request ignored");
        // A fresh bucket for each encoding, so nothing carries over between the two runs.
        KeyedBucket server(objects, encoding);
        S3Client client;
        const tarn::S3Listing listed = client.list(server.bucket(), kMultipartCredentials, "dir/", "/");
        std::vector<std::string> keys;
        for (const tarn::ObjectItem& object : listed.objects) keys.push_back(object.key);
        // Byte order decides this sequence: '1' (0x31) comes before 'a' (0x61) and 'p', and in "a
        // b" against "a%20b" a space (0x20) comes before '%' (0x25).
        EXPECT_THAT(keys, ElementsAre("dir/100%.txt", "dir/a b.txt", "dir/a%20b.txt", "dir/plus+.txt"));
        EXPECT_EQ(listed.prefixes, std::vector<tarn::ObjectPrefix>{{"dir/sub dir/"}});

        std::vector<std::string> everything;
        // Without a delimiter, the key under "sub dir/" is listed as an object too.
        for (const tarn::ObjectItem& object : client.listObjects(server.bucket(), kMultipartCredentials, "dir/")) {
            everything.push_back(object.key);
        }
        EXPECT_THAT(everything, ElementsAre("dir/100%.txt", "dir/a b.txt", "dir/a%20b.txt", "dir/plus+.txt",
                                            "dir/sub dir/x.txt"));
    }
}
