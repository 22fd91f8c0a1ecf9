#pragma once

#include "LoopbackHttpServer.h"

#include <string>
#include <vector>

namespace tarn::test {

// A bucket holding one archived object, "cold.txt" of storage class GLACIER with the
// metadata owner=ann, on a server that treats it as AWS treats an archived object
// not restored: a listing and a HEAD show it, a GET and a copy of it (a rename, a
// move, a metadata edit) are refused 403 InvalidObjectState. Anything else is
// granted and recorded.
class ArchivedObjectStandIn {
public:
    ArchivedObjectStandIn();

    // "http://127.0.0.1:PORT"; any bucket name is taken for the bucket.
    std::string endpoint() const { return m_server.endpoint(); }
    // Every request but the listings and the reads, as "METHOD target": what would
    // have changed the bucket.
    std::vector<std::string> changes() const;

private:
    LoopbackHttpServer m_server;
};

}  // namespace tarn::test
