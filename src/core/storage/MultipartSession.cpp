/*
 * Decides whether a session may go on, and counts the file bytes its stored parts cover from its
 * recorded part size and file size.
 */
#include "core/storage/MultipartSession.h"

#include <algorithm>

namespace tarn {

bool MultipartSession::canResume(const std::string& itemKey, const FileStamp& file,
                                 const std::set<std::string>& avoiding) const {
    return this->itemKey == itemKey && this->file == file && !avoiding.contains(key);
}

std::int64_t MultipartSession::storedBytes(const std::vector<UploadPart>& parts) const {
    if (partSize <= 0) return 0;
    std::set<int> counted;
    std::int64_t bytes = 0;
    for (const UploadPart& part : parts) {
        // Duplicates and numbers below 1 are skipped; with partSize 10 and file size 25, part 3
        // adds 5 and part 4 adds 0.
        if (part.number < 1 || !counted.insert(part.number).second) continue;
        const std::int64_t offset = static_cast<std::int64_t>(part.number - 1) * partSize;
        bytes += std::clamp<std::int64_t>(file.size - offset, 0, partSize);
    }
    return bytes;
}

}  // namespace tarn
