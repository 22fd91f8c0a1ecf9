#pragma once

#include <stdexcept>
#include <string>

namespace tarn {

// A server that reads the bucket from the path of a request only: asked, by a host
// name that begins with the bucket's name, for what a bucket holds, it answered with
// the account's list of buckets (MinIO without MINIO_DOMAIN, Garage, SeaweedFS, Ceph
// RGW as installed). Whatever else reached it that way would act on another bucket,
// one named after the first piece of the key, or create one.
class PathStyleServerError : public std::runtime_error {
public:
    // `server`: the endpoint's host and port as the request named them, or empty where
    // the answer was read without knowing which server sent it.
    explicit PathStyleServerError(std::string server = {});

    const std::string& server() const { return m_server; }

private:
    std::string m_server;
};

}  // namespace tarn
