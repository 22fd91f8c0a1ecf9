/*
 * Implements the file helpers of TestFiles.h with POSIX calls and std::filesystem: whole-file
 * reading and writing, fixture lookup under TARN_TEST_DATA_DIR, replacing a file by writing beside
 * it and renaming over it, and a temporary folder that removes itself. A failed read, write, stat,
 * date change or folder creation throws std::runtime_error. The folder's destructor swallows every
 * error so it never throws.
 */
#include "TestFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarn::test {

// Binary mode returns the bytes with no newline translation.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is checked after writing, so a failed open and a failed write both throw.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void saveOver(const std::filesystem::path& path, const std::string& bytes, SavedDate date) {
    struct stat old {};
    // The target must already exist; its times are read before anything new is written.
    if (::stat(path.c_str(), &old) != 0) throw std::runtime_error("cannot look at " + path.string());
    // The hidden sibling sits in the same directory, so the rename below replaces the target in
    // one step.
    const std::filesystem::path beside = path.parent_path() / ("." + path.filename().string() + ".saving");
    writeFile(beside, bytes);
    // UTIME_OMIT leaves the access time alone, while the modification time is copied from the old
    // file.
    timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
    // The new_ case moves the modification time 60 seconds later than the old one.
    if (date == SavedDate::new_) times[1].tv_sec += 60;
    if (::utimensat(AT_FDCWD, beside.c_str(), times, 0) != 0) throw std::runtime_error("cannot date " + beside.string());
    // Renaming swaps the directory entry; a reader still holding the old file keeps reading the
    // old bytes.
    std::filesystem::rename(beside, path);
}

std::string readTestData(const std::string& relativePath) {
    const std::filesystem::path path = std::filesystem::path(TARN_TEST_DATA_DIR) / relativePath;
    // Anything but a regular file, a directory included, is refused here with the full path in the
    // message.
    if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("missing fixture " + path.string());
    return readFile(path);
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-test.XXXXXX").string();
    // mkdtemp replaces the X's in the buffer in place, which is why the string's own writable data
    // is passed.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // A test may leave a folder without write permission behind.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
        if (entry.is_directory(ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
        }
    }
    // The error_code overloads keep a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace tarn::test
