#pragma once

#include <stdexcept>
#include <string>

namespace tarn {

// An abort of an unfinished upload was answered "no such upload", and the server's
// list of unfinished uploads could not be gone through to see whether it still holds
// it (it paged without end, or could not be paged on): whether the upload was
// aborted, and its parts dropped, is not known.
class UploadStateUnknownError : public std::runtime_error {
public:
    UploadStateUnknownError(std::string key, std::string uploadId);

    // The key the abort named, and the upload's ID.
    const std::string& key() const { return m_key; }
    const std::string& uploadId() const { return m_uploadId; }

private:
    std::string m_key;
    std::string m_uploadId;
};

}  // namespace tarn
