#pragma once

#include "core/LoopbackHttpServer.h"
#include "core/values/IsoDate.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarn::test {

// The lies real servers tell, one at most per request.
enum class Lie {
    none,
    lostAnswer,              // acted on, and the connection closed before a byte of the answer
    slowDown,                // 503 SlowDown, not acted on
    internalError,           // 500 InternalError, not acted on
    spacesBeforeBody,        // 200 at once, then keep-alive spaces, then the document
    spacesAfterDeclaration,  // the XML declaration, then keep-alive spaces, then the rest
    errorInside200,          // 200 and an <Error> document, not acted on
    dateBehind,              // a Date ten minutes behind
    date1970,                // a Date of a server without a clock
    noDate,                  // no Date at all
    closeAfterAnswer,        // the whole answer, then the connection closed
    lateAnswer,              // acted on, and the answer comes only after the client's bound
    ignoreEncoding,          // a listing asked for URL-encoded keys sends them as stored, silently
    encodeUnsaid,            // a listing asked for URL-encoded keys encodes them without an <EncodingType>
    encodeUnasked,           // a listing not asked for URL-encoded keys encodes them, and says so
    repeatPage,              // a listing's next page is the page just given
    cyclePage,               // a listing's next page is its first
    pageWithoutToken,        // a truncated listing page without a way on
    opaqueETag,              // an ETag that is not the MD5 of anything (an encrypted object)
    forgetUpload,            // the upload expired: the completion is answered NoSuchUpload
    // A listing that sends spaces for longer than the client's bound, then its
    // document: before the first byte, or after the XML declaration.
    longSpacesBeforeBody,
    longSpacesAfterDeclaration,
};
const char* lieName(Lie lie);

// A stand-in S3 server on loopback that keeps its own record of buckets, objects,
// unfinished uploads and every request, and that, from a seed, mixes the lies of real
// servers into the answers. Which lie a request gets depends on the seed, the request
// (method and target) and how often the same request came before, not on the order in
// which concurrent requests arrive, so a seed replays the same run.
//
// Buckets are found by the Host header ("BUCKET.localhost") and otherwise by the
// first piece of the path; a server told `pathStyleOnly` ignores the Host, as servers
// do that were never set up for a name of their own. Signatures are not checked.
class LyingS3Server {
public:
    struct Options {
        std::uint64_t seed = 1;
        // Share of requests that get a lie.
        double lieRate = 0.2;
        bool pathStyleOnly = false;
        // How late a late answer comes: past the client's idle bound.
        std::chrono::milliseconds lateBy{1300};
        // How long spaces past the bound go on: three times the client's idle bound.
        std::chrono::milliseconds longSpaces{3000};
        // Entries on one listing page, whatever the client asks for.
        std::size_t pageSize = 4;
        // A parts listing of an upload the server does not know is answered NoSuchKey,
        // as Ceph RGW answers, rather than NoSuchUpload.
        bool unknownUploadIsNoSuchKey = false;
        // Buckets whose requests are answered truthfully: witnesses.
        std::set<std::string> honestBuckets;
    };

    struct Object {
        std::string bytes;
        std::string eTag;  // without quotes
        TimePoint lastModified;
    };

    struct Upload {
        std::string bucket;
        std::string key;
        std::string uploadId;
        TimePoint initiated;
        std::map<int, Object> parts;
    };

    // One request, what the server made of it and what it did.
    struct Event {
        int number = 0;  // from 1, in arrival order
        std::string method;
        std::string target;
        std::string operation;  // "put", "copy", "get", "head", "delete", "deleteBatch", "list", "listUploads",
                                // "listParts", "create", "part", "complete", "abort", "listBuckets", "other"
        std::string bucket;
        std::string key;
        std::string uploadId;
        Lie lie = Lie::none;
        int status = 0;
        bool acted = false;
        // Whether the client got the answer within its bound.
        bool answered = false;
        std::vector<std::string> written;  // "bucket/key"
        std::vector<std::string> deleted;  // "bucket/key", each one that was there
        // Deleted keys that were the source of a copy whose copy was not in place then.
        std::vector<std::string> deletedBeforeCopied;
        // A listing's client stayed through spaces past its bound, to the end.
        bool waitedThroughSpaces = false;
        TimePoint at;
    };

    explicit LyingS3Server(Options options);

    std::string endpoint(bool byName) const;

    void createBucket(const std::string& name);
    void putObject(const std::string& bucket, const std::string& key, std::string bytes, TimePoint lastModified);
    void putUpload(const std::string& bucket, const std::string& key, const std::string& uploadId);
    // Off while a test sets up and checks, on while the session runs.
    void setLying(bool lying);

    std::optional<Object> object(const std::string& bucket, const std::string& key) const;
    // Every object of the bucket whose key starts with `prefix`, by key.
    std::map<std::string, Object> objects(const std::string& bucket, const std::string& prefix = {}) const;
    std::vector<Upload> uploads() const;
    std::vector<Event> events() const;
    std::size_t eventCount() const;

    const Options& options() const { return m_options; }

private:
    struct Answer;
    ScriptedAnswer handle(const RecordedRequest& request);
    Lie chooseLie(const std::string& operation, const std::string& bucket, const RecordedRequest& request);
    Answer act(Event& event, const RecordedRequest& request, const std::string& path,
               const std::map<std::string, std::string>& query);
    Answer listObjects(const Event& event, const std::map<std::string, std::string>& query);
    Answer listUploads(const Event& event, const std::map<std::string, std::string>& query);
    ScriptedAnswer shaped(const Event& event, const Answer& answer);
    void deleteKey(Event& event, const std::string& bucket, const std::string& key);
    std::string newUploadId(const std::string& bucket, const std::string& key);

    Options m_options;
    mutable std::mutex m_mutex;
    bool m_lying = false;
    std::map<std::string, std::map<std::string, Object>> m_buckets;
    std::map<std::string, Upload> m_uploads;  // by "ID\nbucket/key"
    // Copies made: "bucket/source" to the "bucket/destination"s it went to.
    std::map<std::string, std::set<std::string>> m_copies;
    std::map<std::string, int> m_seen;  // "METHOD target" → times
    std::map<std::string, int> m_creates;
    std::vector<Event> m_events;
    LoopbackHttpServer m_server;
};

}  // namespace tarn::test
