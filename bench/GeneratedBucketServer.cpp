/*
 * Answers the HTTP requests of a local loopback server as a read-only S3 bucket whose contents are
 * computed rather than stored. answer() splits each request target into bucket, key and query,
 * then sends it to the bucket list, to listObjects() or to objectAnswer(). Every key has a
 * position from 0 to keyCount() - 1 in byte order: the sorted named objects, with the folder's
 * generated block placed after the first m_namedBefore of them. keyAt() and entryOf() compute a
 * key and its metadata from a position, and lowerBound() binary-searches that space. A listing
 * resumes from a continuation token that carries the next position, and the page counters are
 * atomics updated by the server's threads.
 */
#include "GeneratedBucketServer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace tarn::bench {

namespace {

// Each page stops after this many entries, with Contents and CommonPrefixes counted together; it
// matches the MaxKeys the body reports.
constexpr std::size_t kPageSize = 1000;
// Sorted in among the samples by key: with the default folder, "README.txt" comes before "big/"
// because 'R' sorts before 'b', while "notes.md" comes after it.
const std::array<std::string_view, 2> kRootObjects{"README.txt", "notes.md"};
// A token is this mark followed by the decimal position of the next key to list; listObjects
// answers 400 to any other shape.
constexpr std::string_view kTokenMark = "gen-";
// 2024-03-01T00:00:00Z: the folder's objects are dated from here on, a minute apart.
constexpr std::time_t kFirstDate = 1709251200;

// A deterministic scramble with unsigned wraparound: the same input always gives the same output,
// so every size, name and ETag can be rebuilt from a position without storing it.
std::uint64_t mixed(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// Works the calendar out itself: gmtime_r() takes the C library's time zone lock,
// which the client in the same process takes too, and the stand-in must not make it
// wait.
std::string formatTime(std::time_t seconds, const char* format) {
    const std::chrono::sys_seconds at{std::chrono::seconds(seconds)};
    // Flooring to whole days keeps the remainder at - day within one day, which hh_mm_ss then
    // splits into hours, minutes and seconds.
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(at);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{at - day};
    std::tm parts{};
    parts.tm_year = static_cast<int>(date.year()) - 1900;
    parts.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    parts.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.tm_hour = static_cast<int>(clock.hours().count());
    parts.tm_min = static_cast<int>(clock.minutes().count());
    parts.tm_sec = static_cast<int>(clock.seconds().count());
    // The %a in the HTTP date reads tm_wday, and c_encoding() counts from Sunday as 0, the way
    // struct tm does.
    parts.tm_wday = static_cast<int>(std::chrono::weekday(day).c_encoding());
    char text[64];
    // strftime returns 0 when the text and its terminator do not fit in 64 bytes, which gives an
    // empty string; the formats passed here are far shorter.
    const std::size_t length = std::strftime(text, sizeof text, format, &parts);
    return {text, length};
}

// -1 marks a character that is not a hex digit, so percentDecoded copies the '%' literally.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two more characters after it: "a%2Fb" becomes "a/b", while "%zz", or a '%'
        // near the end without two following characters, is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        // '+' becomes a space as in form encoding; the request path goes through here too, so a
        // '+' in a path also arrives as a space.
        decoded.push_back(text[i] == '+' ? ' ' : text[i]);
    }
    return decoded;
}

// The value of a query parameter, decoded; none when the query does not name it.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    // Each step looks at the text up to the next '&', and the first match wins. Example:
    // "list-type=2&prefix=big%2F" gives "big/" for "prefix"; a bare "delimiter" with no '=' gives
    // an empty string, not nullopt.
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view item = query.substr(0, end);
        const std::size_t equals = item.find('=');
        if (item.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string() : percentDecoded(item.substr(equals + 1));
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The generated keys hold no character that XML escapes; a prefix asked for may.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Apostrophes pass through unchanged; the output is only ever placed inside element text.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

test::ScriptedAnswer xmlAnswer(int status, const std::string& body) {
    return test::LoopbackHttpServer::answer(status, {{"Content-Type", "application/xml"}}, body);
}

// The code and message go into the XML unescaped; every caller passes fixed text.
test::ScriptedAnswer errorAnswer(int status, std::string_view code, std::string_view message) {
    return xmlAnswer(status, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + std::string(code) +
                                 "</Code><Message>" + std::string(message) + "</Message></Error>");
}

}  // namespace

// What a listing or a HEAD tells of one object.
struct GeneratedBucketServer::Entry {
    std::int64_t size = 0;
    // Samples keep this date; entryAt() moves generated entries forward one minute per position.
    std::time_t modified = kFirstDate;
    std::string eTag;  // with its quotes
};

// Sizes from 1 KiB to 512 KiB, a minute between dates, now and then a multipart ETag.
GeneratedBucketServer::Entry GeneratedBucketServer::entryAt(std::size_t position) {
    Entry entry;
    // position * 31 + 7 is scrambled, so neighbouring positions get unrelated sizes and tags.
    const std::uint64_t random = mixed(position * 31 + 7);
    // 1024 plus a remainder below 524288 gives sizes from 1024 to 525311 bytes.
    entry.size = static_cast<std::int64_t>(1024 + random % (512 * 1024));
    entry.modified = kFirstDate + static_cast<std::time_t>(position) * 60;
    char tag[40];
    std::snprintf(tag, sizeof tag, "%016llx%016llx", static_cast<unsigned long long>(random),
                  static_cast<unsigned long long>(mixed(random)));
    // About one entry in twenty (random % 20 == 0) gets "-3" appended to its 32 hex digits, the
    // shape of a multipart ETag.
    entry.eTag = "\"" + std::string(tag) + (random % 20 == 0 ? "-3" : "") + "\"";
    return entry;
}

namespace {

// The folder always ends in '/': "big" becomes "big/", and an empty folder becomes "/".
GeneratedBucketServer::Options checked(GeneratedBucketServer::Options options) {
    if (options.folder.empty() || options.folder.back() != '/') options.folder += '/';
    return options;
}

}  // namespace

// The initializers depend on declaration order: m_named is built from the checked options, and
// m_namedBefore counts the named keys that sort before the folder prefix (1 with the defaults:
// "README.txt").
GeneratedBucketServer::GeneratedBucketServer(Options options)
    : m_options(checked(std::move(options))),
      m_named(namedObjects(m_options)),
      m_namedBefore(static_cast<std::size_t>(std::count_if(
          m_named.begin(), m_named.end(), [this](const Named& named) { return named.sample.key < m_options.folder; }))),
      m_server([this](const test::RecordedRequest& request) { return answer(request); }) {
    // It answers without end: nothing is kept per request.
    m_server.setRecording(false);
}

// Root objects are marked generated, so entryOf() gives them computed sizes; a sample that has a
// body takes the body's length as its size, replacing the size it was given.
std::vector<GeneratedBucketServer::Named> GeneratedBucketServer::namedObjects(const Options& options) {
    std::vector<Named> named;
    for (const std::string_view key : kRootObjects) named.push_back({Sample{std::string(key)}, true});
    for (Sample sample : options.samples) {
        if (sample.body) sample.size = static_cast<std::int64_t>(sample.body->size());
        named.push_back({std::move(sample), false});
    }
    // Plain std::string ordering, which is the same byte comparison that lowerBound() and
    // listObjects() rely on.
    std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) { return a.sample.key < b.sample.key; });
    return named;
}

// The index counts within the folder. The zero-padded number comes first, so key order follows
// index order while the index stays below 10,000,000; the kind comes from the low bits and the
// extension from bits 8 and up. Index 0 carries the stamp "20240301T000000Z".
std::string GeneratedBucketServer::objectKey(std::size_t index) const {
    static constexpr std::array<std::string_view, 8> kinds{"access",      "render-frame", "sensor-telemetry", "invoice",
                                                           "thumb",       "backup-chunk", "trace",            "export"};
    static constexpr std::array<std::string_view, 8> types{".log.gz", ".json", ".parquet", ".jpg",
                                                           ".csv.gz", ".bin",  ".txt",     ".json.gz"};
    const std::uint64_t random = mixed(index);
    char name[96];
    const std::string stamp = formatTime(kFirstDate + static_cast<std::time_t>(index) * 60, "%Y%m%dT%H%M%SZ");
    std::snprintf(name, sizeof name, "%07zu-%.*s-%s%.*s", index, static_cast<int>(kinds[random % 8].size()),
                  kinds[random % 8].data(), stamp.c_str(), static_cast<int>(types[(random >> 8) % 8].size()),
                  types[(random >> 8) % 8].data());
    return m_options.folder + name;
}

// The bucket's keys in key order: the named objects with the folder's block among them.
std::size_t GeneratedBucketServer::keyCount() const { return m_named.size() + m_options.objects; }

// With 1 named key before the folder, 1,000,000 objects and 1 named key after: position 0 is
// m_named[0], positions 1 to 1,000,000 are in the folder (nullptr), and position 1,000,001 is
// m_named[1].
const GeneratedBucketServer::Named* GeneratedBucketServer::namedAt(std::size_t position) const {
    if (position < m_namedBefore) return &m_named[position];
    if (position < m_namedBefore + m_options.objects) return nullptr;
    return &m_named[position - m_options.objects];
}

std::string GeneratedBucketServer::keyAt(std::size_t position) const {
    const Named* named = namedAt(position);
    // A folder position minus the named keys before it gives the folder index that objectKey
    // expects.
    return named != nullptr ? named->sample.key : objectKey(position - m_namedBefore);
}

GeneratedBucketServer::Entry GeneratedBucketServer::entryOf(std::size_t position) const {
    const Named* named = namedAt(position);
    // Folder and root objects both come from entryAt(position). A sample gets its own size,
    // kFirstDate as its date, and an ETag from the hash of its key, which stays the same within a
    // run.
    if (named == nullptr || named->generated) return entryAt(position);
    Entry entry;
    entry.size = named->sample.size;
    char tag[40];
    std::snprintf(tag, sizeof tag, "\"%016llx\"",
                  static_cast<unsigned long long>(mixed(std::hash<std::string>{}(named->sample.key))));
    entry.eTag = tag;
    return entry;
}

// The search works only because keyAt() increases with position; it builds about 20 keys for a
// million objects, and none are held in memory.
std::size_t GeneratedBucketServer::lowerBound(std::string_view key) const {
    std::size_t low = 0;
    std::size_t high = keyCount();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyAt(middle) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::optional<std::size_t> GeneratedBucketServer::positionOf(std::string_view key) const {
    const std::size_t position = lowerBound(key);
    if (position < keyCount() && keyAt(position) == key) return position;
    return std::nullopt;
}

test::ScriptedAnswer GeneratedBucketServer::answer(const test::RecordedRequest& request) {
    // Only the path is decoded here; queryValue decodes each query value on its own.
    const std::size_t mark = request.target.find('?');
    const std::string path = percentDecoded(std::string_view(request.target).substr(0, mark));
    const std::string_view query =
        mark == std::string::npos ? std::string_view() : std::string_view(request.target).substr(mark + 1);
    // Path-style ("/bucket/key") or virtual-hosted ("bucket.localhost:port", "/key").
    std::string bucket;
    std::string key;
    const std::string* host = request.header("Host");
    // A Host beginning with "<bucket>." means virtual-hosted addressing, so everything after the
    // leading '/' is the key.
    if (host != nullptr && host->starts_with(m_options.bucket + ".")) {
        bucket = m_options.bucket;
        key = path.size() > 1 ? path.substr(1) : std::string();
    } else if (path.size() > 1) {
        // Path-style addressing: "/generated/big/x" gives bucket "generated" and key "big/x",
        // while "/generated" gives an empty key.
        const std::size_t slash = path.find('/', 1);
        bucket = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        key = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    }
    // An empty bucket comes from a path of "/" or none: a service request, which is answered with
    // the one bucket.
    if (bucket.empty()) {
        if (request.method != "GET") return errorAnswer(405, "MethodNotAllowed", "Only GET on the service");
        return xmlAnswer(200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListAllMyBucketsResult><Owner><ID>stand-in"
                              "</ID></Owner><Buckets><Bucket><Name>" +
                                  m_options.bucket + "</Name><CreationDate>" +
                                  formatTime(kFirstDate, "%Y-%m-%dT%H:%M:%S.000Z") +
                                  "</CreationDate></Bucket></Buckets></ListAllMyBucketsResult>");
    }
    if (bucket != m_options.bucket) return errorAnswer(404, "NoSuchBucket", "The specified bucket does not exist");
    if (!key.empty()) return objectAnswer(request, key);
    // Only a ListObjectsV2 GET is listed; when list-type is missing, the optional does not equal
    // "2".
    if (request.method == "GET" && queryValue(query, "list-type") == "2") return listObjects(query);
    return errorAnswer(501, "NotImplemented", "The stand-in only lists and reads");
}

test::ScriptedAnswer GeneratedBucketServer::listObjects(std::string_view query) {
    // The pause holds the server thread answering this request, and nothing else.
    if (m_options.pageDelay.count() > 0) std::this_thread::sleep_for(m_options.pageDelay);
    // Every listing request is counted here, including one rejected below for a bad token.
    ++m_pages;
    const std::string prefix = queryValue(query, "prefix").value_or("");
    const std::optional<std::string> delimiter = queryValue(query, "delimiter");
    const std::optional<std::string> token = queryValue(query, "continuation-token");
    // A token can only move forward from the first key at or after the prefix. Example: "gen-1001"
    // continues at position 1001 unless the prefix starts later.
    std::size_t position = lowerBound(prefix);
    if (token) {
        std::size_t after = 0;
        if (!token->starts_with(kTokenMark) ||
            std::sscanf(token->c_str() + kTokenMark.size(), "%zu", &after) != 1) {
            return errorAnswer(400, "InvalidArgument", "The continuation token provided is incorrect");
        }
        position = std::max(position, after);
    }

    std::string contents;
    contents.reserve(kPageSize * 256);
    std::string prefixes;
    std::size_t listed = 0;
    const std::size_t count = keyCount();
    while (position < count && listed < kPageSize) {
        const std::string key = keyAt(position);
        if (!key.starts_with(prefix)) break;
        // The delimiter is looked for only after the prefix: with an empty prefix and "/", the key
        // "big/0000000-…" is cut at 3, giving "big/".
        const std::size_t cut =
            delimiter && !delimiter->empty() ? key.find(*delimiter, prefix.size()) : std::string::npos;
        if (cut != std::string::npos) {
            // A folder below the prefix: named once, and its keys passed over.
            const std::string folder = key.substr(0, cut + delimiter->size());
            prefixes += "<CommonPrefixes><Prefix>" + escaped(folder) + "</Prefix></CommonPrefixes>";
            // Raising the last character of "big/" gives "big0", since '0' follows '/'. That is
            // the first string after every key starting with "big/", so one search skips the whole
            // folder, and the prefix counts as one of the page's 1,000.
            std::string past = folder;
            past.back() = static_cast<char>(past.back() + 1);
            position = lowerBound(past);
            ++listed;
            continue;
        }
        const Entry entry = entryOf(position);
        contents.append("<Contents><Key>").append(escaped(key)).append("</Key><LastModified>");
        contents.append(formatTime(entry.modified, "%Y-%m-%dT%H:%M:%S.000Z")).append("</LastModified><ETag>");
        contents.append(escaped(entry.eTag)).append("</ETag><Size>").append(std::to_string(entry.size));
        contents.append("</Size><StorageClass>STANDARD</StorageClass></Contents>");
        ++position;
        ++listed;
    }
    // The listing is truncated only when the next key still matches the prefix, and the token then
    // names that position.
    const bool truncated = position < count && keyAt(position).starts_with(prefix);
    // Only a listing whose prefix is exactly the folder counts, so a listing of the whole bucket
    // leaves these counters alone.
    if (prefix == m_options.folder) {
        ++m_folderPages;
        if (!truncated) ++m_folderEnds;
    }
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult><Name>" + m_options.bucket +
                       "</Name><Prefix>" + escaped(prefix) + "</Prefix>";
    if (delimiter) body += "<Delimiter>" + escaped(*delimiter) + "</Delimiter>";
    if (token) body += "<ContinuationToken>" + escaped(*token) + "</ContinuationToken>";
    body += "<KeyCount>" + std::to_string(listed) + "</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>" +
            (truncated ? "true" : "false") + "</IsTruncated>";
    if (truncated) body += "<NextContinuationToken>" + std::string(kTokenMark) + std::to_string(position) +
                           "</NextContinuationToken>";
    body += contents + prefixes + "</ListBucketResult>";
    return xmlAnswer(200, body);
}

test::ScriptedAnswer GeneratedBucketServer::objectAnswer(const test::RecordedRequest& request, std::string_view key) {
    if (request.method != "GET" && request.method != "HEAD") {
        return errorAnswer(501, "NotImplemented", "The stand-in only lists and reads");
    }
    const std::optional<std::size_t> position = positionOf(key);
    if (!position) return errorAnswer(404, "NoSuchKey", "The specified key does not exist.");
    const Entry entry = entryOf(*position);
    const Named* named = namedAt(*position);
    // Only samples have their own content type and possibly a body; root objects are answered like
    // generated ones.
    const Sample* sample = named != nullptr && !named->generated ? &named->sample : nullptr;
    const std::int64_t size = entry.size;
    std::int64_t first = 0;
    std::int64_t last = size - 1;
    bool ranged = false;
    if (const std::string* range = request.header("Range")) {
        long long from = 0;
        long long to = -1;
        // "bytes=100-199" serves 100 to 199; "bytes=100-" leaves to at -1, so it serves up to size
        // - 1; an end past the object is clamped. A start at or beyond the size ignores the Range
        // and answers 200 with the whole object.
        if (std::sscanf(range->c_str(), "bytes=%lld-%lld", &from, &to) >= 1 && from < size) {
            first = from;
            last = to >= from ? std::min<std::int64_t>(to, size - 1) : size - 1;
            ranged = true;
        }
    }
    std::string head = std::string("HTTP/1.1 ") + (ranged ? "206 Partial Content" : "200 OK") +
                       "\r\nContent-Type: " + (sample != nullptr ? sample->contentType : "application/octet-stream") +
                       "\r\nETag: " + entry.eTag +
                       "\r\nLast-Modified: " + formatTime(entry.modified, "%a, %d %b %Y %H:%M:%S GMT") +
                       "\r\nAccept-Ranges: bytes\r\n";
    if (ranged) {
        head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(size) + "\r\n";
    }
    // For a size of 0 with no range, last is -1 and the length is 0.
    const std::int64_t length = last - first + 1;
    head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    // GET of a sample with a body sends that slice; any other GET sends generated text; HEAD sends
    // headers only, with Content-Length still giving the length.
    if (request.method == "GET" && sample != nullptr && sample->body) {
        head.append(*sample->body, static_cast<std::size_t>(first), static_cast<std::size_t>(length));
    } else if (request.method == "GET") {
        // Lines of text, so that a preview of any of them lays out as a log would.
        for (std::int64_t at = first; at <= last; ++at) head.push_back(at % 64 == 63 ? '\n' : 'x');
    }
    // The whole response, status line included, goes back as raw text.
    return {head, std::nullopt};
}

}  // namespace tarn::bench
