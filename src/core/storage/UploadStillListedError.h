#pragma once

#include <stdexcept>
#include <string>

namespace tarn {

// An abort of an unfinished upload was answered "no such upload", yet the server's
// list of unfinished uploads still holds it: the abort did nothing (a server that
// reads the key otherwise than it listed it answers so), and its parts still take
// up space.
class UploadStillListedError : public std::runtime_error {
public:
    UploadStillListedError(std::string key, std::string uploadId);

    // The key the abort named, and the upload's ID.
    const std::string& key() const { return m_key; }
    const std::string& uploadId() const { return m_uploadId; }

private:
    std::string m_key;
    std::string m_uploadId;
};

}  // namespace tarn
