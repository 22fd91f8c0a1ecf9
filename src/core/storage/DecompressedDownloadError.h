#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarn {

// A download whose size differs from the object's because the server decompressed
// it on the way: the object is stored compressed (its Content-Encoding names the
// compression) and was sent in another form than it is stored. Such a copy is not
// the stored object, so nothing of it is kept.
class DecompressedDownloadError : public std::runtime_error {
public:
    // `encoding`: the compression the answer named ("gzip"); `listed`: the size the
    // object is stored with.
    DecompressedDownloadError(std::string key, std::string encoding, std::int64_t listed);

    const std::string& key() const { return m_key; }
    const std::string& encoding() const { return m_encoding; }
    std::int64_t listed() const { return m_listed; }

private:
    std::string m_key;
    std::string m_encoding;
    std::int64_t m_listed;
};

}  // namespace tarn
