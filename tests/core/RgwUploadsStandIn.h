#pragma once

#include "LoopbackHttpServer.h"

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace tarn::test {

// A bucket's unfinished uploads on a server that answers as Ceph RGW 16.2 does: a
// listing asked for URL-encoded keys encodes them (a space as %20) without an
// <EncodingType> and leaves its next key marker as stored; a listing asked for keys
// as stored sends them so, also where XML cannot carry them; a parts listing of an
// upload it does not know is answered 404 NoSuchKey; an abort drops the upload of
// that key and ID, and is answered 404 NoSuchUpload for any other.
class RgwUploadsStandIn {
public:
    struct Upload {
        std::string key;
        std::string uploadId;
        bool operator==(const Upload&) const = default;
        friend void PrintTo(const Upload& upload, std::ostream* out) {
            *out << '"' << upload.key << "\" " << upload.uploadId;
        }
    };

    // Uploads in the bucket "media" (any bucket name is taken for it), listed in key order.
    explicit RgwUploadsStandIn(std::vector<Upload> uploads, std::size_t pageSize = 1000);

    // "http://127.0.0.1:PORT"
    std::string endpoint() const { return m_server.endpoint(); }
    const LoopbackHttpServer& server() const { return m_server; }
    // The uploads not aborted yet.
    std::vector<Upload> uploads() const;
    // Answers every abort 404 NoSuchUpload and drops nothing, as for a key read
    // otherwise than it was listed.
    void refuseAborts();

private:
    ScriptedAnswer answer(const RecordedRequest& request);
    std::string listing(const std::string& query) const;

    mutable std::mutex m_mutex;
    std::vector<Upload> m_uploads;
    std::size_t m_pageSize;
    bool m_refusesAborts = false;
    LoopbackHttpServer m_server;
};

}  // namespace tarn::test
