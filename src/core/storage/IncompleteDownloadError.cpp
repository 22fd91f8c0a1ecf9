/*
 * Turns a short download's key and byte counts into a readable message and keeps them for callers.
 */
#include "core/storage/IncompleteDownloadError.h"

#include <utility>

namespace tarn {

// The base is built before the members, so the message reads `key` before m_key takes it by move.
IncompleteDownloadError::IncompleteDownloadError(std::string key, std::int64_t received, std::int64_t announced)
    : std::runtime_error("Only " + std::to_string(received) + " of the " + std::to_string(announced) + " bytes of \"" +
                         key + "\" arrived before the answer ended; nothing was kept."),
      m_key(std::move(key)), m_received(received), m_announced(announced) {}

}  // namespace tarn
