/*
 * Fills a FileStamp from POSIX stat or fstat: the size, the modification and status change times,
 * the device and the inode.
 */
#include "core/storage/FileStamp.h"

#include <sys/stat.h>

#include <chrono>

namespace tarn {

namespace {

TimePoint timeOf(const timespec& time) {
    // For example, 5 s and 250000000 ns give 5.25 s. duration_cast truncates toward zero whatever
    // the time point's unit cannot hold.
    const auto since = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(since));
}

FileStamp stampOf(const struct stat& attributes) {
    return {static_cast<std::int64_t>(attributes.st_size), timeOf(attributes.st_mtim),
            static_cast<std::uint64_t>(attributes.st_dev), static_cast<std::uint64_t>(attributes.st_ino),
            timeOf(attributes.st_ctim)};
}

}  // namespace

FileStamp FileStamp::of(const std::filesystem::path& path) {
    struct stat attributes {};
    // A failed stat yields the default stamp, with every field unknown, rather than an error.
    if (::stat(path.c_str(), &attributes) != 0) return {};
    return stampOf(attributes);
}

FileStamp FileStamp::ofOpen(int descriptor) {
    struct stat attributes {};
    if (::fstat(descriptor, &attributes) != 0) return {};
    return stampOf(attributes);
}

}  // namespace tarn
