#pragma once

#include "core/LoopbackHttpServer.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::bench {

// A read-only S3 stand-in whose bucket holds a folder of as many objects as asked
// for (a million takes no memory: every key, size, date and ETag is worked out from
// its position), served the way a real server pages them: ListObjectsV2 with prefix,
// delimiter and continuation tokens, 1,000 keys a page, in key order; the bucket
// list; HEAD and ranged GET of any object. A test server such as moto takes minutes
// to list 100,000 keys; this one answers a page in about a millisecond, so that the
// client's side of a long folder can be measured on its own, in a benchmark or in a
// real window (see the tarn-bucket-stand-in program). Everything else is refused.
//
// The bucket: "README.txt" and "notes.md" at its root, and the folder's objects,
// whose keys have the shape and the lengths of logs and exports (about 50 bytes:
// "big/0012345-sensor-telemetry-20240317T041233Z.json.gz"); their names begin with
// their number, so a prefix of digits is a search that finds some. Every object's
// body is lines of text, unless it is one of the samples asked for.
class GeneratedBucketServer {
public:
    // An object of its own beside the generated ones (an image, a document), with its
    // body and content type; none (lines of text as long as `size`) for one that is
    // only listed and looked at, never read (a file over the preview's limit).
    struct Sample {
        std::string key;
        std::optional<std::string> body;
        std::string contentType = "application/octet-stream";
        std::int64_t size = 0;  // of a sample without a body
    };
    struct Options {
        std::string bucket = "generated";
        std::string folder = "big/";
        std::size_t objects = 1'000'000;
        // A pause before every listing page: a slower server's pace.
        std::chrono::milliseconds pageDelay{0};
        // Outside the folder; keys of their own.
        std::vector<Sample> samples;
    };

    explicit GeneratedBucketServer(Options options);
    GeneratedBucketServer(const GeneratedBucketServer&) = delete;
    GeneratedBucketServer& operator=(const GeneratedBucketServer&) = delete;

    // "http://127.0.0.1:PORT": buckets are then addressed by path.
    std::string endpoint() const { return m_server.endpoint(); }
    const Options& options() const { return m_options; }
    // The key of the folder's object at `index` (0 to objects - 1).
    std::string objectKey(std::size_t index) const;
    // Listing pages served so far.
    std::size_t pagesServed() const { return m_pages.load(); }
    // The folder's own pages served so far, and how often its last page was: a
    // listing of the folder gone to its end. A count of the whole bucket lists the
    // folder's keys too, under another prefix, and is not counted here.
    std::size_t folderPagesServed() const { return m_folderPages.load(); }
    std::size_t folderListingsEnded() const { return m_folderEnds.load(); }

private:
    struct Entry;
    static Entry entryAt(std::size_t position);
    // A root object, generated as the folder's are, or a sample.
    struct Named {
        Sample sample;
        bool generated = false;
    };
    // The named object at a position; none in the folder.
    const Named* namedAt(std::size_t position) const;
    Entry entryOf(std::size_t position) const;
    static std::vector<Named> namedObjects(const Options& options);
    std::size_t keyCount() const;
    std::string keyAt(std::size_t position) const;
    // The first position whose key is not less than `key`.
    std::size_t lowerBound(std::string_view key) const;
    std::optional<std::size_t> positionOf(std::string_view key) const;
    test::ScriptedAnswer answer(const test::RecordedRequest& request);
    test::ScriptedAnswer listObjects(std::string_view query);
    test::ScriptedAnswer objectAnswer(const test::RecordedRequest& request, std::string_view key);

    Options m_options;
    // The root objects and the samples in key order, and how many of them come before
    // the folder's objects.
    std::vector<Named> m_named;
    std::size_t m_namedBefore = 0;
    std::atomic<std::size_t> m_pages{0};
    std::atomic<std::size_t> m_folderPages{0};
    std::atomic<std::size_t> m_folderEnds{0};
    // Last: its threads call answer() until it is destroyed.
    test::LoopbackHttpServer m_server;
};

}  // namespace tarn::bench
