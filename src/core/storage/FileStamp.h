#pragma once

#include "core/values/IsoDate.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarn {

// What a local file looked like when an upload began: enough to tell that a file met
// later is still that one, unchanged. Size and modification date alone do not: an
// editor or a sync tool saves by writing a new file beside the old one and renaming
// it over it, and rsync gives the new file the old one's date; a file of the same size
// then passes for the old one. The device and inode tell which file it is, and the
// change time moves with every write, rename and change of its attributes, whatever
// date the modification time has been set back to.
struct FileStamp {
    std::int64_t size = 0;              // 0 when unknown
    std::optional<TimePoint> modified;  // absent when unknown
    // Which file: 0 and 0 when unknown (a stamp made only of a size and a date, as
    // stamps were once made, knows no file, and so never matches one that is known).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<TimePoint> changed;  // the status change time; absent when unknown

    // The stamp of the file at `path` now (a link is followed); nothing known (the
    // default stamp) when its attributes cannot be read. Never throws.
    static FileStamp of(const std::filesystem::path& path);
    // The stamp of an open file; nothing known when it cannot be asked.
    static FileStamp ofOpen(int descriptor);

    bool operator==(const FileStamp&) const = default;
};

}  // namespace tarn
