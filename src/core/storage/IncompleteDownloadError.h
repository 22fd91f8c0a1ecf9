#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarn {

// A download whose body ended before the length announced for it: the answer's
// Content-Length, or, when the answer names none (a server or proxy that ends the
// body by closing the connection), the object's listed size. What arrived is not the
// object, so nothing of it is kept.
class IncompleteDownloadError : public std::runtime_error {
public:
    IncompleteDownloadError(std::string key, std::int64_t received, std::int64_t announced);

    const std::string& key() const { return m_key; }
    std::int64_t received() const { return m_received; }
    std::int64_t announced() const { return m_announced; }

private:
    std::string m_key;
    std::int64_t m_received;
    std::int64_t m_announced;
};

}  // namespace tarn
