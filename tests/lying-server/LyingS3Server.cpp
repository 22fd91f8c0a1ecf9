/*
 * Runs an in-memory S3-style HTTP server for tests: it stores buckets, objects and multipart
 * uploads and, while lying is on, picks a misbehaviour per request from the Lie set. Each request
 * goes through handle, which turns the target and Host header into an Event, names the operation,
 * asks chooseLie for a lie, then either refuses or calls act (which hands listings to listObjects
 * and listUploads). shaped then turns the resulting Answer into a ScriptedAnswer whose headers,
 * byte timing and connection closing carry the lie. Buckets, uploads, copy records, per-request
 * counters and the event log all sit behind m_mutex, which handle holds for its whole run and the
 * accessors take briefly. Lies and upload IDs come from hashing the seed with the request text and
 * how often it has been seen, so with the same options the same request sequence meets the same
 * lies.
 */
#include "LyingS3Server.h"

#include "core/crypto/Crypto.h"
#include "core/text/PercentEscapes.h"
#include "core/storage/XmlText.h"

#include <algorithm>
#include <cstdio>

namespace tarn::test {

namespace {

// Scrambles a 64-bit value with add, xor-shift and multiply rounds so that neighbouring inputs
// such as counts 1 and 2 give unrelated outputs.
std::uint64_t mixed(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27U)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31U);
}

// Folds each byte of text into a hash that starts from the mixed seed, then mixes in count. The
// same text seen for the n-th time under the same seed therefore always gives the same number, and
// chooseLie and newUploadId depend on that.
std::uint64_t hashed(std::uint64_t seed, std::string_view text, std::uint64_t count) {
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ mixed(seed);
    for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
    return mixed(hash ^ mixed(count));
}

// Lowercase hex MD5 of the bytes; this is the ETag of every stored object and part, and the base
// of a multipart ETag.
std::string md5Hex(std::string_view bytes) { return Crypto::hexLower(Crypto::md5(bytes)); }

// Escapes the characters that would break element text or a quoted attribute; apostrophes pass
// through unchanged.
std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Reverses the named entities, including apos, and decimal or "#x"/"#X" hex numeric references,
// each becoming one char; entity names it does not know are dropped from the output.
std::string xmlUnescaped(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            plain += text[i];
            continue;
        }
        // The entity runs up to the next ';', and i is set to that ';' so the loop's ++i resumes
        // after it. For "a&lt;b", at i=1 end is 4, the entity is "lt", '<' is appended, i becomes
        // 4 and the next pass reads 'b'.
        const std::size_t end = text.find(';', i);
        const std::string_view entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp") plain += '&';
        else if (entity == "lt") plain += '<';
        else if (entity == "gt") plain += '>';
        else if (entity == "quot") plain += '"';
        else if (entity == "apos") plain += '\'';
        else if (!entity.empty() && entity[0] == '#') {
            // A second character of 'x' or 'X' means hex digits start at index 2; otherwise
            // decimal digits start at index 1, so "&#38;" gives '&'.
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            plain += static_cast<char>(std::stoi(std::string(entity.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10));
        }
        i = end;
    }
    return plain;
}

// Every byte but the unreserved ones and "/" as %XX, as servers write an encoded key.
std::string percentEncoded(std::string_view text) {
    std::string encoded;
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            // "%%%02X" writes a percent sign and two uppercase hex digits, so a space becomes
            // "%20"; the four-byte buffer holds those three characters and the terminator.
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

// Splits a query on '&'. The name is the text before the first '=' and is not decoded, while the
// value after it is url-decoded. An item without '=' maps to an empty string, so flags such as
// "uploads" or "delete" still show up through contains. A repeated name keeps its last value, so
// "uploads&prefix=x" gives {"prefix":"x","uploads":""}.
std::map<std::string, std::string> parsedQuery(std::string_view query) {
    std::map<std::string, std::string> items;
    std::size_t start = 0;
    while (start < query.size()) {
        // find returns npos for the last item, and min turns that into the query's size so the
        // substring stops at the end.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        const std::size_t equals = item.find('=');
        const std::string name(item.substr(0, equals));
        items[name] = equals == std::string_view::npos ? std::string() : XmlText::urlDecoded(item.substr(equals + 1));
        start = end + 1;
    }
    return items;
}

// Collects the text of each <name>…</name> pair in document order by plain text search, with no
// handling of nesting or attributes. It stops at the first opening tag that has no closing tag.
// act uses it to read Key from a batch delete body, and PartNumber and ETag from a completion
// body.
std::vector<std::string> elements(std::string_view xml, std::string_view name) {
    std::vector<std::string> values;
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    std::size_t at = 0;
    while ((at = xml.find(open, at)) != std::string_view::npos) {
        const std::size_t end = xml.find(close, at);
        if (end == std::string_view::npos) break;
        values.push_back(xmlUnescaped(xml.substr(at + open.size(), end - at - open.size())));
        at = end + close.size();
    }
    return values;
}

// Every XML body built here starts with this declaration, and shaped checks for this exact prefix
// before it slips spaces into a reply.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Builds an S3-style error body carrying the given code; the request ID is fixed, while the
// x-amz-request-id header holds the real number.
std::string errorDocument(std::string_view code) {
    return std::string(kDeclaration) + "<Error><Code>" + std::string(code) +
           "</Code><Message>stand-in</Message><RequestId>r</RequestId></Error>";
}

}  // namespace

// Gives a readable label for each Lie for test output; a value outside the listed enumerators
// falls through to "?".
const char* lieName(Lie lie) {
    switch (lie) {
        case Lie::none: return "none";
        case Lie::lostAnswer: return "lost answer";
        case Lie::slowDown: return "503 SlowDown";
        case Lie::internalError: return "500 InternalError";
        case Lie::spacesBeforeBody: return "spaces before the body";
        case Lie::spacesAfterDeclaration: return "spaces after the XML declaration";
        case Lie::errorInside200: return "<Error> inside a 200";
        case Lie::dateBehind: return "Date ten minutes behind";
        case Lie::date1970: return "Date of 1970";
        case Lie::noDate: return "no Date";
        case Lie::closeAfterAnswer: return "connection closed after the answer";
        case Lie::lateAnswer: return "answer after the bound";
        case Lie::ignoreEncoding: return "encoding request ignored";
        case Lie::encodeUnsaid: return "keys encoded unsaid";
        case Lie::encodeUnasked: return "keys encoded unasked";
        case Lie::repeatPage: return "page repeated";
        case Lie::cyclePage: return "pages cycle to the first";
        case Lie::pageWithoutToken: return "truncated page without a token";
        case Lie::opaqueETag: return "opaque ETag";
        case Lie::forgetUpload: return "upload forgotten";
        case Lie::longSpacesBeforeBody: return "spaces past the bound before the body";
        case Lie::longSpacesAfterDeclaration: return "spaces past the bound after the XML declaration";
    }
    return "?";
}

// What an operation answers, before the lie shapes how it arrives.
struct LyingS3Server::Answer {
    int status = 200;
    std::vector<HttpHeader> headers;
    std::string body;
    // Marks the answer to a HEAD. shaped never sends the body of such an answer, but when the
    // status is below 300 it still reports the body's size in Content-Length.
    bool headOnly = false;
};

// Every request the loopback server receives goes to handle. Recording is turned off on the
// underlying server because this class keeps its own Event log.
LyingS3Server::LyingS3Server(Options options)
    : m_options(std::move(options)), m_server([this](const RecordedRequest& request) { return handle(request); }) {
    m_server.setRecording(false);
}

std::string LyingS3Server::endpoint(bool byName) const {
    const std::string ip = m_server.endpoint();
    return byName ? "http://localhost" + ip.substr(ip.rfind(':')) : ip;
}

void LyingS3Server::createBucket(const std::string& name) {
    const std::lock_guard lock(m_mutex);
    // operator[] creates an empty bucket when the name is new and leaves an existing bucket and
    // its objects untouched.
    m_buckets[name];
}

// Seeds an object straight into storage, with no Event logged and no lie; the ETag is the MD5 hex
// of the bytes, as for a PUT.
void LyingS3Server::putObject(const std::string& bucket, const std::string& key, std::string bytes,
                              TimePoint lastModified) {
    const std::lock_guard lock(m_mutex);
    const std::string eTag = md5Hex(bytes);
    m_buckets[bucket][key] = Object{std::move(bytes), eTag, lastModified};
}

void LyingS3Server::putUpload(const std::string& bucket, const std::string& key, const std::string& uploadId) {
    const std::lock_guard lock(m_mutex);
    // Registers a pending upload under the caller's ID with no parts and a start 30 hours back.
    // The map key "id\nbucket/key" matches the one act builds, so later part, listParts, abort and
    // complete requests find it.
    m_uploads[uploadId + "\n" + bucket + "/" + key] =
        Upload{bucket, key, uploadId, std::chrono::system_clock::now() - std::chrono::hours(30), {}};
}

// While off, chooseLie still counts each request before returning none, so turning lying on later
// continues the same counters rather than restarting them.
void LyingS3Server::setLying(bool lying) {
    const std::lock_guard lock(m_mutex);
    m_lying = lying;
}

// Returns a copy of the stored object, or nullopt when either the bucket or the key is absent.
std::optional<LyingS3Server::Object> LyingS3Server::object(const std::string& bucket, const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_buckets.find(bucket);
    if (found == m_buckets.end()) return std::nullopt;
    const auto object = found->second.find(key);
    if (object == found->second.end()) return std::nullopt;
    return object->second;
}

std::map<std::string, LyingS3Server::Object> LyingS3Server::objects(const std::string& bucket,
                                                                    const std::string& prefix) const {
    const std::lock_guard lock(m_mutex);
    std::map<std::string, Object> found;
    const auto named = m_buckets.find(bucket);
    if (named == m_buckets.end()) return found;
    // lower_bound starts at the first key not less than prefix, and keys sharing a prefix sit
    // together in map order, so the loop can stop at the first key without it. An empty prefix
    // returns the whole bucket.
    for (auto it = named->second.lower_bound(prefix); it != named->second.end() && it->first.starts_with(prefix); ++it) {
        found.insert(*it);
    }
    return found;
}

std::vector<LyingS3Server::Upload> LyingS3Server::uploads() const {
    const std::lock_guard lock(m_mutex);
    std::vector<Upload> all;
    // Copies come out in the order of the map key, that is by upload ID first and then bucket/key.
    for (const auto& [name, upload] : m_uploads) all.push_back(upload);
    return all;
}

std::vector<LyingS3Server::Event> LyingS3Server::events() const {
    const std::lock_guard lock(m_mutex);
    return m_events;
}

std::size_t LyingS3Server::eventCount() const {
    const std::lock_guard lock(m_mutex);
    return m_events.size();
}

// Called from act while m_mutex is held. The per-bucket/key counter gives each repeat create for
// the same key a different hash, so IDs differ yet repeat across runs with the same seed; the
// result is "up-" and 16 hex digits, well within the buffer.
std::string LyingS3Server::newUploadId(const std::string& bucket, const std::string& key) {
    const int nth = ++m_creates[bucket + "/" + key];
    char id[40];
    std::snprintf(id, sizeof id, "up-%016llx",
                  static_cast<unsigned long long>(hashed(m_options.seed, bucket + "/" + key, static_cast<std::uint64_t>(nth))));
    return id;
}

// Each exact "METHOD target" string has its own counter. One roll serves two purposes: roll %
// 10000 scaled to [0,1) is compared with lieRate to decide whether to lie at all, and roll / 10000
// picks a lie from a weighted menu built for the operation.
Lie LyingS3Server::chooseLie(const std::string& operation, const std::string& bucket, const RecordedRequest& request) {
    const std::string name = request.method + " " + request.target;
    const int nth = ++m_seen[name];
    // The counter moves before this check, so requests answered honestly still advance it. Honest
    // buckets and a server with lying off always get Lie::none.
    if (!m_lying || m_options.honestBuckets.contains(bucket)) return Lie::none;
    const std::uint64_t roll = hashed(m_options.seed, name, static_cast<std::uint64_t>(nth));
    // With lieRate 0.1, a roll whose value mod 10000 is 734 gives 0.0734, which is below the rate,
    // so this request lies. A lieRate of 0 never lies and one of 1 or more always does.
    if (static_cast<double>(roll % 10000) / 10000.0 >= m_options.lieRate) return Lie::none;

    // Lies that any answer may carry, each weighed by how often a test can afford it.
    std::vector<std::pair<Lie, int>> menu{{Lie::lostAnswer, 6},   {Lie::slowDown, 5},  {Lie::internalError, 3},
                                          {Lie::dateBehind, 3},   {Lie::date1970, 2},  {Lie::noDate, 2},
                                          {Lie::closeAfterAnswer, 4}, {Lie::lateAnswer, 1}};
    // These operations answer with an XML body on success, so only they can carry spaces around
    // that body or an <Error> under a 200.
    const bool xml = operation == "list" || operation == "listUploads" || operation == "listParts" ||
                     operation == "complete" || operation == "copy" || operation == "deleteBatch" ||
                     operation == "create";
    if (xml) {
        menu.insert(menu.end(), {{Lie::spacesBeforeBody, 4}, {Lie::spacesAfterDeclaration, 4}, {Lie::errorInside200, 4}});
    }
    if (operation == "list" || operation == "listUploads") {
        menu.insert(menu.end(), {{Lie::repeatPage, 3}, {Lie::cyclePage, 3}, {Lie::pageWithoutToken, 2}});
        // Keys encoded otherwise than asked, each in a way a client can still read: a
        // server that encodes unasked and says nothing could not be read by anyone.
        if (request.target.find("encoding-type=url") != std::string::npos) {
            // When encoding was asked for, the server may leave it out entirely or encode without
            // declaring it; when it wasn't asked for, it may encode and declare it anyway.
            menu.insert(menu.end(), {{Lie::ignoreEncoding, 5}, {Lie::encodeUnsaid, 5}});
        } else {
            menu.push_back({Lie::encodeUnasked, 5});
        }
    }
    if (operation == "list" || operation == "listUploads" || operation == "listParts") {
        // These spaces arrive past the client's bound and only reach listing replies, which shaped
        // can delay safely because they change nothing.
        menu.insert(menu.end(), {{Lie::longSpacesBeforeBody, 1}, {Lie::longSpacesAfterDeclaration, 1}});
    }
    if (operation == "list" || operation == "head") menu.push_back({Lie::opaqueETag, 4});
    // Only a completion can forget its upload, since the lie removes the upload that a retry would
    // need.
    if (operation == "complete") menu.push_back({Lie::forgetUpload, 6});
    // What a completion's lost answer is judged by: the object's date against a clock.
    if (operation == "head") menu.insert(menu.end(), {{Lie::dateBehind, 4}, {Lie::date1970, 4}});
    // The base menu totals 6+5+3+3+2+2+4+1=26. For a "get", pick is (roll/10000)%26, where 0–5
    // chooses lostAnswer, 6–10 slowDown, 11–13 internalError, and so on down the list.
    int total = 0;
    for (const auto& [lie, weight] : menu) total += weight;
    int pick = static_cast<int>((roll / 10000) % static_cast<std::uint64_t>(total));
    for (const auto& [lie, weight] : menu) {
        if (pick < weight) return lie;
        pick -= weight;
    }
    // The base entries keep total above zero and pick is always below total, so the loop returns
    // before this line.
    return Lie::none;
}

ScriptedAnswer LyingS3Server::handle(const RecordedRequest& request) {
    const std::size_t mark = request.target.find('?');
    std::string path = request.target.substr(0, mark);
    const std::map<std::string, std::string> query =
        parsedQuery(mark == std::string::npos ? std::string_view() : std::string_view(request.target).substr(mark + 1));

    // The lock is held for the rest of the request, so the event number, the stored state and the
    // log stay consistent when requests arrive at the same time. The number is the log position
    // plus one, which shaped's onWritten later uses as an index.
    const std::lock_guard lock(m_mutex);
    Event event;
    event.number = static_cast<int>(m_events.size()) + 1;
    event.method = request.method;
    event.target = request.target;
    event.at = std::chrono::system_clock::now();

    // The bucket: from the host name when the server knows it so, else the path's first piece.
    const std::string* host = request.header("Host");
    std::string named;  // the bucket the host name names, whether the server reads it or not
    if (host) {
        // "b.localhost:5000" gives "b"; a bare "localhost:5000" has no ".localhost" and leaves
        // named empty.
        const std::size_t dot = host->find(".localhost");
        if (dot != std::string::npos) named = host->substr(0, dot);
    }
    // With pathStyleOnly the host's bucket is ignored for routing, but named is kept so an honest
    // bucket named only in the host still escapes lies.
    const std::string hostBucket = m_options.pathStyleOnly ? std::string() : named;
    // rest drops the leading '/'. In path style, "/b/a%20c" splits into bucket "b" and the decoded
    // key; the path itself stays encoded.
    std::string rest = path.size() > 1 ? path.substr(1) : std::string();
    if (!hostBucket.empty()) {
        event.bucket = hostBucket;
        event.key = PercentEscapes::decoded(rest);
    } else {
        const std::size_t slash = rest.find('/');
        event.bucket = rest.substr(0, slash);
        event.key = slash == std::string::npos ? std::string() : PercentEscapes::decoded(rest.substr(slash + 1));
    }
    if (const auto id = query.find("uploadId"); id != query.end()) event.uploadId = id->second;

    const std::string& method = request.method;
    const bool hasKey = !event.key.empty();
    // The order of these tests matters. Tests on uploadId come before plain put, get and delete,
    // so a part upload or an abort is not taken for an object write or removal, and the
    // copy-source header is tested before a plain put. Bucket-level operations require an empty
    // key, and a request naming no bucket is either a bucket listing or "other".
    if (event.bucket.empty()) event.operation = method == "GET" ? "listBuckets" : "other";
    else if (method == "GET" && !hasKey && query.contains("uploads")) event.operation = "listUploads";
    else if (method == "GET" && !hasKey && query.contains("list-type")) event.operation = "list";
    else if (method == "POST" && !hasKey && query.contains("delete")) event.operation = "deleteBatch";
    else if (method == "POST" && hasKey && query.contains("uploads")) event.operation = "create";
    else if (method == "POST" && hasKey && query.contains("uploadId")) event.operation = "complete";
    else if (method == "PUT" && hasKey && query.contains("uploadId")) event.operation = "part";
    else if (method == "DELETE" && hasKey && query.contains("uploadId")) event.operation = "abort";
    else if (method == "GET" && hasKey && query.contains("uploadId")) event.operation = "listParts";
    else if (method == "PUT" && hasKey && request.header("x-amz-copy-source")) event.operation = "copy";
    else if (method == "PUT" && hasKey) event.operation = "put";
    else if (method == "GET" && hasKey) event.operation = "get";
    else if (method == "HEAD" && hasKey) event.operation = "head";
    else if (method == "DELETE" && hasKey) event.operation = "delete";
    else event.operation = "other";

    // A witness bucket's requests are answered truthfully however the server reads them.
    event.lie = chooseLie(event.operation, m_options.honestBuckets.contains(named) ? named : event.bucket, request);
    Answer answer;
    // A refused request never reaches act, so nothing is stored or deleted. errorInside200 refuses
    // every operation except the three listings, which instead run and then have their body
    // replaced below.
    const bool refused = event.lie == Lie::slowDown || event.lie == Lie::internalError ||
                         (event.lie == Lie::errorInside200 && event.operation != "list" &&
                          event.operation != "listUploads" && event.operation != "listParts");
    if (event.lie == Lie::slowDown) {
        answer = {503, {{"Content-Type", "application/xml"}}, errorDocument("SlowDown")};
    } else if (event.lie == Lie::internalError) {
        answer = {500, {{"Content-Type", "application/xml"}}, errorDocument("InternalError")};
    } else if (refused) {
        // Only errorInside200 on a non-listing operation lands here: a 200 status with an error
        // body, and nothing done.
        answer = {200, {{"Content-Type", "application/xml"}}, errorDocument("InternalError")};
    } else {
        answer = act(event, request, path, query);
    }
    // Here act has already produced a listing. Listings change no stored data, so replacing the
    // body only changes what the client reads.
    if (event.lie == Lie::errorInside200 && !refused) {
        // A listing that failed after its 200 went out.
        answer = {200, {{"Content-Type", "application/xml"}}, errorDocument("InternalError")};
    }
    event.status = answer.status;
    // acted is true when act ran and answered below 300, which includes a listing whose body was
    // swapped for an error.
    event.acted = !refused && answer.status < 300;
    // answered is false for lies under which the client gets no reply within its bound, or none at
    // all.
    event.answered = event.lie != Lie::lostAnswer && event.lie != Lie::lateAnswer &&
                     event.lie != Lie::longSpacesBeforeBody && event.lie != Lie::longSpacesAfterDeclaration;
    // The reply is shaped before the event is appended, so its number already equals its index
    // plus one when onWritten later looks it up.
    ScriptedAnswer scripted = shaped(event, answer);
    m_events.push_back(std::move(event));
    return scripted;
}

// A key that is absent changes nothing and is not logged. When the key was a copy source, it is
// also logged in deletedBeforeCopied unless some recorded destination still holds the same bytes.
// m_copies is left as it is, so a later delete of the same name checks again.
void LyingS3Server::deleteKey(Event& event, const std::string& bucket, const std::string& key) {
    auto& objects = m_buckets[bucket];
    const auto found = objects.find(key);
    if (found == objects.end()) return;
    const std::string name = bucket + "/" + key;
    event.deleted.push_back(name);
    if (const auto copies = m_copies.find(name); copies != m_copies.end()) {
        bool inPlace = false;
        for (const std::string& destination : copies->second) {
            const std::size_t slash = destination.find('/');
            const auto& destinationObjects = m_buckets[destination.substr(0, slash)];
            const auto copy = destinationObjects.find(destination.substr(slash + 1));
            if (copy != destinationObjects.end() && copy->second.bytes == found->second.bytes) inPlace = true;
        }
        if (!inPlace) event.deletedBeforeCopied.push_back(name);
    }
    objects.erase(found);
}

// Applies one operation to the stored state and builds its honest answer. A missing bucket gives
// NoSuchBucket for every operation except a bucket listing or "other", and for a HEAD that answer
// is marked headOnly.
LyingS3Server::Answer LyingS3Server::act(Event& event, const RecordedRequest& request, const std::string& path,
                                         const std::map<std::string, std::string>& query) {
    (void)path;
    const Answer xmlNotFound{404, {{"Content-Type", "application/xml"}}, errorDocument("NoSuchKey")};
    const Answer noSuchUpload{404, {{"Content-Type", "application/xml"}}, errorDocument("NoSuchUpload")};
    if (event.operation == "listBuckets") {
        std::string xml = std::string(kDeclaration) + "<ListAllMyBucketsResult><Owner><ID>o</ID></Owner><Buckets>";
        for (const auto& [name, objects] : m_buckets) {
            // Each bucket is given the same fixed creation date, since no creation time is stored.
            xml += "<Bucket><Name>" + name + "</Name><CreationDate>2024-01-01T00:00:00.000Z</CreationDate></Bucket>";
        }
        return {200, {{"Content-Type", "application/xml"}}, xml + "</Buckets></ListAllMyBucketsResult>"};
    }
    if (event.operation == "other") {
        return {501, {{"Content-Type", "application/xml"}}, errorDocument("NotImplemented")};
    }
    const auto bucket = m_buckets.find(event.bucket);
    if (bucket == m_buckets.end()) {
        return {404, {{"Content-Type", "application/xml"}}, errorDocument("NoSuchBucket"), event.method == "HEAD"};
    }
    auto& objects = bucket->second;
    const std::string name = event.bucket + "/" + event.key;
    const TimePoint now = std::chrono::system_clock::now();

    if (event.operation == "list") return listObjects(event, query);
    if (event.operation == "listUploads") return listUploads(event, query);
    if (event.operation == "get" || event.operation == "head") {
        const auto found = objects.find(event.key);
        if (found == objects.end()) {
            Answer missing = xmlNotFound;
            missing.headOnly = event.operation == "head";
            return missing;
        }
        const Object& object = found->second;
        // Under opaqueETag the reply's ETag is the MD5 of the stored ETag plus a suffix, so it no
        // longer matches the MD5 of the bytes; the stored object is unchanged.
        std::string eTag = event.lie == Lie::opaqueETag ? md5Hex(object.eTag + "kms") : object.eTag;
        Answer answer{200,
                      {{"ETag", "\"" + eTag + "\""},
                       {"Last-Modified", LoopbackHttpServer::httpDate(object.lastModified)},
                       {"Content-Type", "application/octet-stream"}},
                      object.bytes,
                      event.operation == "head"};
        // Only the "bytes=first-last" form with both numbers is honoured. Other forms, or a first
        // byte past the end, get the whole object with 200. For a 10-byte object, "bytes=4-99"
        // clamps last to 9 and answers 206 with "bytes 4-9/10" and 6 bytes.
        if (const std::string* range = request.header("Range"); range && event.operation == "get") {
            std::size_t first = 0;
            std::size_t last = 0;
            if (std::sscanf(range->c_str(), "bytes=%zu-%zu", &first, &last) == 2 && first < object.bytes.size()) {
                last = std::min(last, object.bytes.size() - 1);
                answer.status = 206;
                answer.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                               "/" + std::to_string(object.bytes.size())});
                answer.body = object.bytes.substr(first, last - first + 1);
            }
        }
        return answer;
    }
    if (event.operation == "put") {
        // A put replaces any existing object whole, and its last-modified time becomes now.
        objects[event.key] = Object{request.body, md5Hex(request.body), now};
        event.written.push_back(name);
        return {200, {{"ETag", "\"" + md5Hex(request.body) + "\""}}, ""};
    }
    if (event.operation == "copy") {
        // The header is present, because the operation became "copy" only when it was. A trailing
        // query is cut off, the rest is percent-decoded, and a leading '/' is dropped before it is
        // split into bucket and key.
        std::string source = *request.header("x-amz-copy-source");
        source = source.substr(0, source.find('?'));
        source = PercentEscapes::decoded(source);
        if (source.starts_with('/')) source.erase(0, 1);
        const std::size_t slash = source.find('/');
        const auto& sourceObjects = m_buckets[source.substr(0, slash)];
        const auto found = sourceObjects.find(slash == std::string::npos ? "" : source.substr(slash + 1));
        if (found == sourceObjects.end()) return xmlNotFound;
        // The copy keeps the source's bytes and ETag but gets a new date. m_copies records source
        // to destination so that deleteKey can tell whether the source was removed before an
        // identical copy existed.
        Object copy = found->second;
        copy.lastModified = now;
        objects[event.key] = copy;
        event.written.push_back(name);
        m_copies[source].insert(name);
        return {200,
                {{"Content-Type", "application/xml"}},
                std::string(kDeclaration) + "<CopyObjectResult><LastModified>" + IsoDate::format(now) +
                    "</LastModified><ETag>&quot;" + copy.eTag + "&quot;</ETag></CopyObjectResult>"};
    }
    if (event.operation == "delete") {
        deleteKey(event, event.bucket, event.key);
        return {204, {}, ""};
    }
    // Every Key in the body is listed as Deleted, even when it did not exist, while deleteKey logs
    // only the keys that were really removed.
    if (event.operation == "deleteBatch") {
        std::string xml = std::string(kDeclaration) + "<DeleteResult>";
        for (const std::string& key : elements(request.body, "Key")) {
            deleteKey(event, event.bucket, key);
            xml += "<Deleted><Key>" + xmlEscaped(key) + "</Key></Deleted>";
        }
        return {200, {{"Content-Type", "application/xml"}}, xml + "</DeleteResult>"};
    }
    if (event.operation == "create") {
        // The new ID is put into the event so the log shows which upload this create started, even
        // though the request itself carried none.
        const std::string id = newUploadId(event.bucket, event.key);
        m_uploads[id + "\n" + name] = Upload{event.bucket, event.key, id, now, {}};
        event.uploadId = id;
        event.written.push_back(name);
        return {200,
                {{"Content-Type", "application/xml"}},
                std::string(kDeclaration) + "<InitiateMultipartUploadResult><Bucket>" + event.bucket + "</Bucket><Key>" +
                    xmlEscaped(event.key) + "</Key><UploadId>" + id + "</UploadId></InitiateMultipartUploadResult>"};
    }
    // Uploads are looked up by ID together with bucket/key, so a correct ID sent with a different
    // key finds nothing.
    const auto upload = m_uploads.find(event.uploadId + "\n" + name);
    if (event.operation == "part") {
        if (upload == m_uploads.end()) return noSuchUpload;
        const int number = std::atoi(query.at("partNumber").c_str());
        // Sending the same part number again replaces the earlier part; parts sit in a map, so
        // they list in numeric order.
        upload->second.parts[number] = Object{request.body, md5Hex(request.body), now};
        event.written.push_back(name);
        return {200, {{"ETag", "\"" + md5Hex(request.body) + "\""}}, ""};
    }
    if (event.operation == "listParts") {
        // unknownUploadIsNoSuchKey makes an unknown upload answer NoSuchKey instead of
        // NoSuchUpload.
        if (upload == m_uploads.end()) return m_options.unknownUploadIsNoSuchKey ? xmlNotFound : noSuchUpload;
        std::string xml = std::string(kDeclaration) + "<ListPartsResult><Bucket>" + event.bucket + "</Bucket><Key>" +
                          xmlEscaped(event.key) + "</Key><UploadId>" + event.uploadId + "</UploadId>";
        for (const auto& [number, part] : upload->second.parts) {
            xml += "<Part><PartNumber>" + std::to_string(number) + "</PartNumber><ETag>&quot;" + part.eTag +
                   "&quot;</ETag><Size>" + std::to_string(part.bytes.size()) + "</Size></Part>";
            // When max-parts is present at all, only the first part is listed, and IsTruncated
            // stays false.
            if (query.contains("max-parts")) break;
        }
        return {200, {{"Content-Type", "application/xml"}}, xml + "<IsTruncated>false</IsTruncated></ListPartsResult>"};
    }
    if (event.operation == "abort") {
        if (upload == m_uploads.end()) return noSuchUpload;
        m_uploads.erase(upload);
        return {204, {}, ""};
    }
    if (event.operation == "complete") {
        if (upload == m_uploads.end()) return noSuchUpload;
        // forgetUpload drops the upload without creating an object and answers NoSuchUpload, so a
        // client's retry finds neither the upload nor a new object.
        if (event.lie == Lie::forgetUpload) {
            m_uploads.erase(upload);
            return noSuchUpload;
        }
        // Part numbers and ETags are paired by position. Quotes are stripped after the elements
        // are unescaped, so "&quot;abc&quot;" matches a stored "abc". Parts are joined in the
        // order the body lists them.
        const std::vector<std::string> numbers = elements(request.body, "PartNumber");
        const std::vector<std::string> eTags = elements(request.body, "ETag");
        if (numbers.empty() || numbers.size() != eTags.size()) {
            return {400, {{"Content-Type", "application/xml"}}, errorDocument("MalformedXML")};
        }
        std::string bytes;
        std::string digests;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const auto part = upload->second.parts.find(std::atoi(numbers[i].c_str()));
            std::string eTag = eTags[i];
            std::erase(eTag, '"');
            if (part == upload->second.parts.end() || part->second.eTag != eTag) {
                return {400, {{"Content-Type", "application/xml"}}, errorDocument("InvalidPart")};
            }
            bytes += part->second.bytes;
            const Crypto::Md5Digest digest = Crypto::md5(part->second.bytes);
            digests.append(reinterpret_cast<const char*>(digest.data()), digest.size());
        }
        // The ETag is the MD5 of the parts' raw digests laid end to end, plus "-" and the number
        // of parts; two parts give "<32 hex digits>-2".
        const std::string eTag = md5Hex(digests) + "-" + std::to_string(numbers.size());
        objects[event.key] = Object{std::move(bytes), eTag, now};
        m_uploads.erase(upload);
        event.written.push_back(name);
        return {200,
                {{"Content-Type", "application/xml"}},
                std::string(kDeclaration) + "<CompleteMultipartUploadResult><Bucket>" + event.bucket + "</Bucket><Key>" +
                    xmlEscaped(event.key) + "</Key><ETag>&quot;" + eTag + "&quot;</ETag></CompleteMultipartUploadResult>"};
    }
    return {501, {{"Content-Type", "application/xml"}}, errorDocument("NotImplemented")};
}

// Builds the whole sorted list of entries under the prefix first, then cuts one page out of it.
// max-keys can only lower the configured page size and is raised to at least 1, so "max-keys=0"
// gives pages of one entry.
LyingS3Server::Answer LyingS3Server::listObjects(const Event& event, const std::map<std::string, std::string>& query) {
    const auto& objects = m_buckets[event.bucket];
    const auto value = [&](const std::string& name) {
        const auto found = query.find(name);
        return found == query.end() ? std::string() : found->second;
    };
    const std::string prefix = value("prefix");
    const std::string delimiter = value("delimiter");
    const std::string token = value("continuation-token");
    const bool asked = value("encoding-type") == "url";
    std::size_t pageSize = m_options.pageSize;
    if (const std::string maxKeys = value("max-keys"); !maxKeys.empty()) {
        pageSize = std::min<std::size_t>(pageSize, static_cast<std::size_t>(std::max(1, std::atoi(maxKeys.c_str()))));
    }
    // Every entry, keys and folders together, in key order.
    std::vector<std::pair<std::string, const Object*>> entries;
    std::string lastFolder;
    // The search for the delimiter starts after the prefix, and everything up to and including the
    // first delimiter becomes a folder entry. Keys that share it sit next to each other, so the
    // folder is added once: with prefix "a/", delimiter "/" and keys "a/b/1", "a/b/2", "a/c", the
    // entries are the folder "a/b/" and the key "a/c".
    for (auto it = objects.lower_bound(prefix); it != objects.end() && it->first.starts_with(prefix); ++it) {
        if (!delimiter.empty()) {
            const std::size_t cut = it->first.find(delimiter, prefix.size());
            if (cut != std::string::npos) {
                const std::string folder = it->first.substr(0, cut + delimiter.size());
                if (folder != lastFolder) entries.emplace_back(folder, nullptr);
                lastFolder = folder;
                continue;
            }
        }
        entries.emplace_back(it->first, &it->second);
    }
    // A token names the entry a page starts after ("t" and its hex).
    std::size_t from = 0;
    // A bare "t" or an empty token starts from the first entry. Otherwise the hex pairs after 't'
    // rebuild a name, for example "t6162" gives "ab", and upper_bound finds the first entry
    // strictly after it.
    if (token.size() > 1) {
        std::string after;
        for (std::size_t i = 1; i + 1 < token.size(); i += 2) {
            after += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
        }
        from = static_cast<std::size_t>(
            std::upper_bound(entries.begin(), entries.end(), after,
                             [](const std::string& a, const auto& entry) { return a < entry.first; }) -
            entries.begin());
    }
    const std::size_t end = std::min(entries.size(), from + pageSize);
    const auto tokenAfter = [](const std::string& name) {
        std::string hex = "t";
        char digits[3];
        for (const unsigned char c : name) {
            std::snprintf(digits, sizeof digits, "%02x", c);
            hex += digits;
        }
        return hex;
    };
    // Asked and honest means encoded and declared; ignoreEncoding means neither; encodeUnsaid
    // means encoded but not declared; encodeUnasked, which is offered only when encoding wasn't
    // asked for, means encoded and declared.
    const bool encode = (asked && event.lie != Lie::ignoreEncoding) || event.lie == Lie::encodeUnasked;
    const bool sayEncoded = (asked && event.lie != Lie::ignoreEncoding && event.lie != Lie::encodeUnsaid) ||
                            event.lie == Lie::encodeUnasked;
    const auto written = [&](const std::string& text) { return encode ? percentEncoded(text) : xmlEscaped(text); };

    std::string xml = std::string(kDeclaration) + "<ListBucketResult><Name>" + event.bucket + "</Name><Prefix>" +
                      written(prefix) + "</Prefix>";
    if (!delimiter.empty()) xml += "<Delimiter>" + written(delimiter) + "</Delimiter>";
    if (sayEncoded) xml += "<EncodingType>url</EncodingType>";
    // KeyCount counts folder entries as well as keys on this page.
    xml += "<KeyCount>" + std::to_string(end - from) + "</KeyCount><MaxKeys>" + std::to_string(pageSize) + "</MaxKeys>";
    if (!token.empty()) xml += "<ContinuationToken>" + token + "</ContinuationToken>";
    for (std::size_t i = from; i < end; ++i) {
        const auto& [name, object] = entries[i];
        if (object == nullptr) {
            xml += "<CommonPrefixes><Prefix>" + written(name) + "</Prefix></CommonPrefixes>";
            continue;
        }
        const std::string eTag = event.lie == Lie::opaqueETag ? md5Hex(object->eTag + "kms") : object->eTag;
        xml += "<Contents><Key>" + written(name) + "</Key><LastModified>" + IsoDate::format(object->lastModified) +
               "</LastModified><ETag>&quot;" + eTag + "&quot;</ETag><Size>" + std::to_string(object->bytes.size()) +
               "</Size><StorageClass>STANDARD</StorageClass></Contents>";
    }
    // pageWithoutToken claims truncation even on the last page, and withholds the token.
    const bool truncated = end < entries.size() || event.lie == Lie::pageWithoutToken;
    xml += std::string("<IsTruncated>") + (truncated ? "true" : "false") + "</IsTruncated>";
    if (truncated && event.lie != Lie::pageWithoutToken) {
        // The honest token names the last entry on the page. repeatPage sends back the request's
        // own token, or "t" on a first page, so the client is handed the same page again.
        // cyclePage sends "t", which starts over from the first entry.
        std::string next = tokenAfter(entries[end - 1].first);
        if (event.lie == Lie::repeatPage) next = token.empty() ? "t" : token;
        if (event.lie == Lie::cyclePage) next = "t";
        xml += "<NextContinuationToken>" + next + "</NextContinuationToken>";
    }
    return {200, {{"Content-Type", "application/xml"}}, xml + "</ListBucketResult>"};
}

// Lists the bucket's pending uploads sorted by key and then upload ID, in pages of the configured
// size; no max-uploads is read, so the size cannot be lowered by the request.
LyingS3Server::Answer LyingS3Server::listUploads(const Event& event, const std::map<std::string, std::string>& query) {
    const auto value = [&](const std::string& name) {
        const auto found = query.find(name);
        return found == query.end() ? std::string() : found->second;
    };
    const bool asked = value("encoding-type") == "url";
    const std::string keyMarker = value("key-marker");
    const std::string idMarker = value("upload-id-marker");
    std::vector<const Upload*> listed;
    for (const auto& [name, upload] : m_uploads) {
        if (upload.bucket == event.bucket) listed.push_back(&upload);
    }
    std::sort(listed.begin(), listed.end(), [](const Upload* a, const Upload* b) {
        return std::tie(a->key, a->uploadId) < std::tie(b->key, b->uploadId);
    });
    std::size_t from = 0;
    if (!keyMarker.empty()) {
        // Without an ID marker, every upload of the marker's key lies behind.
        const std::pair<std::string, std::string> marker{keyMarker, idMarker.empty() ? "\xff" : idMarker};
        while (from < listed.size() && std::pair(listed[from]->key, listed[from]->uploadId) <= marker) ++from;
    }
    // cyclePage ignores the markers, so every page starts again from the first upload.
    if (event.lie == Lie::cyclePage) from = 0;
    const std::size_t end = std::min(listed.size(), from + m_options.pageSize);
    const bool encode = (asked && event.lie != Lie::ignoreEncoding) || event.lie == Lie::encodeUnasked;
    const bool sayEncoded = (asked && event.lie != Lie::ignoreEncoding && event.lie != Lie::encodeUnsaid) ||
                            event.lie == Lie::encodeUnasked;
    const auto written = [&](const std::string& text) { return encode ? percentEncoded(text) : xmlEscaped(text); };
    std::string xml = std::string(kDeclaration) + "<ListMultipartUploadsResult><Bucket>" + event.bucket + "</Bucket>";
    if (sayEncoded) xml += "<EncodingType>url</EncodingType>";
    for (std::size_t i = from; i < end; ++i) {
        xml += "<Upload><Key>" + written(listed[i]->key) + "</Key><UploadId>" + listed[i]->uploadId +
               "</UploadId><Initiated>" + IsoDate::format(listed[i]->initiated) +
               "</Initiated><StorageClass>STANDARD</StorageClass></Upload>";
    }
    const bool truncated = end < listed.size() || event.lie == Lie::pageWithoutToken;
    xml += std::string("<IsTruncated>") + (truncated ? "true" : "false") + "</IsTruncated>";
    if (truncated && event.lie != Lie::pageWithoutToken) {
        // With repeatPage and a key marker, the request's own markers are sent back as the next
        // ones, so the client is asked for the same page again. With no marker, the markers follow
        // the last upload listed, as usual.
        const Upload* last = event.lie == Lie::repeatPage && !keyMarker.empty() ? nullptr : listed[end - 1];
        xml += "<NextKeyMarker>" + written(last ? last->key : keyMarker) + "</NextKeyMarker><NextUploadIdMarker>" +
               (last ? last->uploadId : idMarker) + "</NextUploadIdMarker>";
    }
    return {200, {{"Content-Type", "application/xml"}}, xml + "</ListMultipartUploadsResult>"};
}

// Writes the raw status line and headers itself, so the Date header can be shifted, set to 1970 or
// left out, and the request ID header carries the event's number.
ScriptedAnswer LyingS3Server::shaped(const Event& event, const Answer& answer) {
    const TimePoint now = std::chrono::system_clock::now();
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Stand-in\r\n";
    if (event.lie == Lie::dateBehind) {
        head += "Date: " + LoopbackHttpServer::httpDate(now - std::chrono::minutes(10)) + "\r\n";
    } else if (event.lie == Lie::date1970) {
        head += "Date: Thu, 01 Jan 1970 00:00:00 GMT\r\n";
    } else if (event.lie != Lie::noDate) {
        head += "Date: " + LoopbackHttpServer::httpDate(now) + "\r\n";
    }
    head += "x-amz-request-id: r" + std::to_string(event.number) + "\r\n";
    for (const HttpHeader& header : answer.headers) head += header.name + ": " + header.value + "\r\n";

    ScriptedAnswer scripted;
    // Long spaces apply only to bodies that start with the declaration. With longSpaces at 3 s
    // there are 30 one-space pieces, 100 ms apart, and Content-Length counts the 30 extra bytes.
    // onWritten then records in the event whether the delivery went through, finding the event by
    // its number.
    const bool longSpaces = (event.lie == Lie::longSpacesBeforeBody || event.lie == Lie::longSpacesAfterDeclaration) &&
                            answer.body.starts_with(kDeclaration);
    if (longSpaces) {
        const auto pieces = static_cast<std::size_t>(m_options.longSpaces / std::chrono::milliseconds(100));
        head += "Content-Length: " + std::to_string(answer.body.size() + pieces) + "\r\n\r\n";
        const std::size_t cut = event.lie == Lie::longSpacesBeforeBody ? 0 : kDeclaration.size();
        scripted.bytes = head + answer.body.substr(0, cut);
        scripted.slowPieces.assign(pieces, " ");
        scripted.slowPieces.push_back(answer.body.substr(cut));
        scripted.pause = std::chrono::milliseconds(100);
        const int number = event.number;
        scripted.onWritten = [this, number](bool delivered) {
            const std::lock_guard lock(m_mutex);
            m_events[static_cast<std::size_t>(number) - 1].waitedThroughSpaces = delivered;
        };
        return scripted;
    }
    const bool spaces = (event.lie == Lie::spacesBeforeBody || event.lie == Lie::spacesAfterDeclaration) &&
                        !answer.headOnly && answer.body.starts_with(kDeclaration);
    // The short form sends three 8-space pieces 40 ms apart, either before the body or just after
    // its declaration. Content-Length adds the 24 bytes, and HEAD answers are left out because
    // they send no body.
    if (spaces) {
        // Keep-alive spaces come while the server works: a few, each well within the bound.
        const std::string padding(8, ' ');
        const std::size_t total = answer.body.size() + 3 * padding.size();
        head += "Content-Length: " + std::to_string(total) + "\r\n\r\n";
        const std::size_t cut = event.lie == Lie::spacesBeforeBody ? 0 : kDeclaration.size();
        scripted.bytes = head + answer.body.substr(0, cut);
        scripted.slowPieces = {padding, padding, padding, answer.body.substr(cut)};
        scripted.pause = std::chrono::milliseconds(40);
        return scripted;
    }
    // A successful HEAD reports the object's size in Content-Length without sending the bytes,
    // while a failed HEAD reports 0.
    const std::size_t length = answer.headOnly ? 0 : answer.body.size();
    if (answer.headOnly && answer.status < 300) {
        head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
    } else {
        head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    }
    const std::string whole = head + (answer.headOnly ? std::string() : answer.body);
    // lostAnswer writes nothing at all and closes the connection, even though act may already have
    // changed the stored state.
    if (event.lie == Lie::lostAnswer) {
        scripted.closeAfterWriting = true;
        return scripted;
    }
    // lateAnswer sends the complete reply as one piece after a pause of lateBy, then closes the
    // connection.
    if (event.lie == Lie::lateAnswer) {
        scripted.slowPieces = {whole};
        scripted.pause = m_options.lateBy;
        scripted.closeAfterWriting = true;
        return scripted;
    }
    scripted.bytes = whole;
    // closeAfterAnswer delivers the full reply and then closes the connection, so a client that
    // reuses the connection fails on its next request.
    scripted.closeAfterWriting = event.lie == Lie::closeAfterAnswer;
    return scripted;
}

}  // namespace tarn::test
