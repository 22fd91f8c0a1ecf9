/*
 * Opens a local file for reading without following a symbolic link on the way: below a root
 * folder, each folder is opened from the one before it with O_NOFOLLOW, and the file from the
 * last. The descriptor must then be a regular file and, given a stamp, match it.
 */
#include "core/storage/RegularFile.h"

#include "core/storage/FileChangedError.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace tarn {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// The path with "." and ".." resolved as text and no closing "/", as the scan that
// found the file names it.
fs::path withoutClosingSlash(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace

RegularFile RegularFile::openForReading(const LocalFile& file) {
    const fs::path& path = file.path;
    int folder = AT_FDCWD;
    std::string name = path.native();
    FileDescriptor opened(-1);
    if (!file.root.empty()) {
        const fs::path below = withoutClosingSlash(path).lexically_relative(withoutClosingSlash(file.root));
        std::vector<std::string> pieces;
        for (const fs::path& piece : below) pieces.push_back(piece.native());
        // A path outside the root begins with "..", and the root itself gives "." or nothing, so
        // neither is opened as the file. For example, root /data and path /data/a/b.txt give the
        // pieces "a" and "b.txt".
        if (pieces.empty() || pieces.front() == ".." || pieces.front() == "." || pieces.back().empty()) {
            fail("The file does not lie in the folder chosen for the upload", path, EINVAL);
        }
        // The root itself is opened with links followed, as the user chose it; only the steps
        // below it refuse links.
        opened = FileDescriptor(::open(file.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (opened.get() < 0) fail("Could not open the folder chosen for the upload", file.root, errno);
        fs::path reached = file.root;
        // Every piece but the last is a folder, opened from the descriptor of the one before it;
        // `reached` only builds the path for messages.
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            reached /= pieces[i];
            const int next = ::openat(opened.get(), pieces[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                const int error = errno;
                struct stat status {};
                // O_NOFOLLOW fails with ELOOP or ENOTDIR on a link; looking at the entry itself
                // tells a folder replaced by a link from any other failure.
                if ((error == ELOOP || error == ENOTDIR) &&
                    ::fstatat(opened.get(), pieces[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(status.st_mode)) {
                    fail("A folder on the way to the file was replaced by a symbolic link, which is not followed",
                         reached, ELOOP);
                }
                fail("Could not open the folder", reached, error);
            }
            opened = FileDescriptor(next);
        }
        folder = opened.get();
        name = pieces.back();
    }
    // Without O_NONBLOCK, opening a FIFO would wait for a writer, for ever.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ELOOP) fail("The file was replaced by a symbolic link, which is not uploaded", path, ELOOP);
        fail("Could not open the file", path, errno);
    }
    RegularFile result{FileDescriptor(fd), 0};
    struct stat status {};
    if (::fstat(fd, &status) != 0) fail("Could not read the file", path, errno);
    if (!S_ISREG(status.st_mode)) {
        fail("Only regular files can be uploaded", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    }
    // Some network file systems honour O_NONBLOCK on regular files too; the reads
    // are meant to wait for the data.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A stamp that differs means the path now names another file than the one the upload began
    // with, even if its name is the same.
    if (file.stamp && FileStamp::ofOpen(fd) != *file.stamp) {
        throw FileChangedError(path, "it is no longer the file the upload began with");
    }
    // The size comes from the fstat of the same descriptor that passed the checks above.
    result.size = status.st_size;
    return result;
}

}  // namespace tarn
