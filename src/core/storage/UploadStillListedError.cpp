/*
 * Builds the message of an abort the server still lists; the base is built first, so key is read
 * before it moves.
 */
#include "core/storage/UploadStillListedError.h"

namespace tarn {

UploadStillListedError::UploadStillListedError(std::string key, std::string uploadId)
    : std::runtime_error("The server answered that the unfinished upload of \"" + key +
                         "\" does not exist, yet still lists it: it was not aborted."),
      m_key(std::move(key)), m_uploadId(std::move(uploadId)) {}

}  // namespace tarn
