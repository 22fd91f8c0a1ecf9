/*
 * Composes the message naming the key, its stored encoding and its listed size, and keeps each of
 * them for callers.
 */
#include "core/storage/DecompressedDownloadError.h"

#include <utility>

namespace tarn {

DecompressedDownloadError::DecompressedDownloadError(std::string key, std::string encoding, std::int64_t listed)
    : std::runtime_error("The server decompressed \"" + key + "\" (stored with Content-Encoding " + encoding +
                         ") as it sent it, so what arrived is not the stored " + std::to_string(listed) +
                         " bytes; nothing was kept."),
      m_key(std::move(key)), m_encoding(std::move(encoding)), m_listed(listed) {}

}  // namespace tarn
