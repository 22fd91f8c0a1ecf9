/*
 * Builds the error's message and keeps the server's host and port for callers.
 */
#include "core/storage/PathStyleServerError.h"

namespace tarn {

// An empty server leaves just "The server answered…", without a name or a doubled space.
PathStyleServerError::PathStyleServerError(std::string server)
    : std::runtime_error("The server " + (server.empty() ? std::string() : server + " ") +
                         "answered a bucket's request with its list of buckets: it reads the bucket from the path, "
                         "not from the host name, and nothing more is sent to its buckets by host name."),
      m_server(std::move(server)) {}

}  // namespace tarn
