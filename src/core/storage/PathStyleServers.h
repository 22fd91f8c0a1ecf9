#pragma once

#include "core/config/ConfigModels.h"

#include <mutex>
#include <set>
#include <string>

namespace tarn {

// The servers that have shown, by answering a bucket's listing with their list of
// buckets, that they read the bucket from the path of a request only. Requests to
// their buckets by host name would reach another bucket (one named after the first
// piece of the key) or none, so nothing but listings is sent to them until a listing
// shows the bucket's own content again (the server was set up to answer by host
// name). Any thread may ask and tell.
class PathStyleServers {
public:
    // What a listing of `bucket` showed: the server's bucket list (`pathStyle`) or
    // the bucket's own answer.
    void note(const BucketConfig& bucket, bool pathStyle);
    // Throws PathStyleServerError when `bucket`'s server has shown that it reads the
    // bucket from the path.
    void refuseIfPathStyle(const BucketConfig& bucket) const;

    // How the error names the bucket's server: its host and port.
    static std::string serverOf(const BucketConfig& bucket);

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_servers;
};

}  // namespace tarn
