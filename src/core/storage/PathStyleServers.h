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
// name). Also which servers reached by a host name have shown nothing yet either way,
// so that nothing is written to them before a listing has asked. Any thread may ask
// and tell.
class PathStyleServers {
public:
    // What a listing of `bucket` showed: the server's bucket list (`pathStyle`) or
    // the bucket's own answer.
    void note(const BucketConfig& bucket, bool pathStyle);
    // A listing asked to tell was refused in words that show the server found the
    // bucket (a key allowed to write but not to list): it is not asked again.
    void noteUntold(const BucketConfig& bucket);
    // Throws PathStyleServerError when `bucket`'s server has shown that it reads the
    // bucket from the path.
    void refuseIfPathStyle(const BucketConfig& bucket) const;
    // Whether `bucket` is addressed by a host name on a server no listing has told
    // of, nor been asked about, since the program started.
    bool isUntested(const BucketConfig& bucket) const;

    // How the error names the bucket's server: its host and port.
    static std::string serverOf(const BucketConfig& bucket);

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_servers;
    // Every server a listing has told of, or been asked about.
    std::set<std::string> m_tested;
};

}  // namespace tarn
