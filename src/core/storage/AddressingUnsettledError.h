#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace tarn {

// A write to a server reached by a host name that no answer has yet shown how it
// finds a bucket: the listing that asks was answered with something that tells
// nothing (a server too busy, a server error, a page that is not the bucket's), and
// the write was not sent, since a server that reads the bucket from the path would
// have put it in another bucket. The next write asks again.
class AddressingUnsettledError : public std::runtime_error {
public:
    // `server`: the endpoint's host and port; `cause`: what the question met.
    AddressingUnsettledError(std::string server, std::exception_ptr cause);

    const std::string& server() const { return m_server; }
    const std::exception_ptr& cause() const { return m_cause; }

private:
    std::string m_server;
    std::exception_ptr m_cause;
};

}  // namespace tarn
