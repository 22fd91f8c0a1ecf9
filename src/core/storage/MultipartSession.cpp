#include "core/storage/MultipartSession.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace tarn {

MultipartSession::FileStamp MultipartSession::FileStamp::of(const std::filesystem::path& path) {
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0) return {};
    const auto modified = std::chrono::seconds(attributes.st_mtim.tv_sec) +
                          std::chrono::nanoseconds(attributes.st_mtim.tv_nsec);
    return {static_cast<std::int64_t>(attributes.st_size),
            TimePoint(std::chrono::duration_cast<TimePoint::duration>(modified))};
}

bool MultipartSession::canResume(const std::string& itemKey, const FileStamp& file,
                                 const std::set<std::string>& avoiding) const {
    return this->itemKey == itemKey && this->file.size == file.size && this->file.modified == file.modified &&
           !avoiding.contains(key);
}

std::int64_t MultipartSession::storedBytes(const std::vector<UploadPart>& parts) const {
    if (partSize <= 0) return 0;
    std::set<int> counted;
    std::int64_t bytes = 0;
    for (const UploadPart& part : parts) {
        if (part.number < 1 || !counted.insert(part.number).second) continue;
        const std::int64_t offset = static_cast<std::int64_t>(part.number - 1) * partSize;
        bytes += std::clamp<std::int64_t>(file.size - offset, 0, partSize);
    }
    return bytes;
}

}  // namespace tarn
