/*
 * Builds the error's message and keeps the key and upload ID for callers.
 */
#include "core/storage/UploadStateUnknownError.h"

namespace tarn {

// The base is built first, so the message reads key before m_key moves it away.
UploadStateUnknownError::UploadStateUnknownError(std::string key, std::string uploadId)
    : std::runtime_error("The server answered that the unfinished upload of \"" + key +
                         "\" does not exist, but its list of unfinished uploads could not be gone through: "
                         "whether it was aborted is unknown."),
      m_key(std::move(key)), m_uploadId(std::move(uploadId)) {}

}  // namespace tarn
