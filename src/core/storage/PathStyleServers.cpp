/*
 * Keeps two sets of server keys (scheme, host and port) under one mutex: servers whose listing
 * showed their bucket list, and every server a listing has told of or been asked about.
 */
#include "core/storage/PathStyleServers.h"

#include "core/storage/PathStyleServerError.h"

namespace tarn {

namespace {

// The scheme too: a server may answer otherwise on another one.
std::string keyOf(const BucketConfig& bucket) {
    return bucket.endpoint.scheme().value_or("") + "://" + PathStyleServers::serverOf(bucket);
}

}  // namespace

std::string PathStyleServers::serverOf(const BucketConfig& bucket) {
    // Falls back to the endpoint's whole text when it names no host, then appends an explicit
    // port, so two ports on one host count as two servers.
    std::string server = bucket.endpoint.hostForAuthority().value_or(bucket.endpoint.absoluteString());
    if (const std::optional<int> port = bucket.endpoint.port()) server += ":" + std::to_string(*port);
    return server;
}

void PathStyleServers::note(const BucketConfig& bucket, bool pathStyle) {
    const std::string key = keyOf(bucket);
    const std::lock_guard lock(m_mutex);
    m_tested.insert(key);
    if (pathStyle) {
        m_servers.insert(key);
    } else {
        // A later listing that shows the bucket's own content lifts the refusal, while the server
        // stays among the tested.
        m_servers.erase(key);
    }
}

void PathStyleServers::noteUntold(const BucketConfig& bucket) {
    const std::string key = keyOf(bucket);
    const std::lock_guard lock(m_mutex);
    m_tested.insert(key);
}

bool PathStyleServers::isUntested(const BucketConfig& bucket) const {
    // An address is never read as a bucket's host name: its buckets go in the path.
    if (bucket.endpoint.hostIsIpLiteral()) return false;
    const std::string key = keyOf(bucket);
    const std::lock_guard lock(m_mutex);
    return !m_tested.contains(key);
}

void PathStyleServers::refuseIfPathStyle(const BucketConfig& bucket) const {
    const std::string key = keyOf(bucket);
    const std::lock_guard lock(m_mutex);
    if (m_servers.contains(key)) throw PathStyleServerError(serverOf(bucket));
}

}  // namespace tarn
