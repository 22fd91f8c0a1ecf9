#include "TestFiles.h"

#include "core/files/FileDescriptor.h"
#include "core/storage/MultipartSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using tarn::MultipartSession;
using tarn::TimePoint;
using FileStamp = tarn::MultipartSession::FileStamp;

namespace {

TimePoint at(std::int64_t secondsSinceEpoch) {
    return TimePoint(std::chrono::seconds(secondsSinceEpoch));
}

}  // namespace

TEST(MultipartSession, ResumesOnlyTheSameItemWithAnUnchangedFile) {
    const MultipartSession session{"upload-1", "docs/report (1).pdf", "docs/report.pdf", 16 * 1024 * 1024,
                                   FileStamp{1000, at(1700000000)}};
    struct Case {
        const char* name;
        std::string itemKey;
        FileStamp file;
        std::set<std::string> avoiding;
        bool resumable;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"unchanged", "docs/report.pdf", {1000, at(1700000000)}, {}, true},
             {"other keys to avoid", "docs/report.pdf", {1000, at(1700000000)}, {"docs/report.pdf"}, true},
             {"another item", "docs/other.pdf", {1000, at(1700000000)}, {}, false},
             {"resized", "docs/report.pdf", {1001, at(1700000000)}, {}, false},
             {"touched, same size", "docs/report.pdf", {1000, at(1700000001)}, {}, false},
             {"date no longer known", "docs/report.pdf", {1000, std::nullopt}, {}, false},
             {"key now taken", "docs/report.pdf", {1000, at(1700000000)}, {"docs/report (1).pdf"}, false},
         }) {
        EXPECT_EQ(session.canResume(c.itemKey, c.file, c.avoiding), c.resumable) << c.name;
    }

    // A file whose attributes could be read neither time stamps alike both times.
    const MultipartSession unknown{"upload-2", "a.bin", "a.bin", 16 * 1024 * 1024, FileStamp{}};
    EXPECT_TRUE(unknown.canResume("a.bin", FileStamp{}, {}));
    EXPECT_FALSE(unknown.canResume("a.bin", FileStamp{0, at(0)}, {}));
}

TEST(MultipartSession, StampsAFileBySizeDatesAndWhichFileItIs) {
    const tarn::test::TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "data.bin";
    tarn::test::writeFile(file, std::string(1234, 'x'));
    const timespec times[2] = {{1700000000, 0}, {1700000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat attributes {};
    ASSERT_EQ(::stat(file.c_str(), &attributes), 0);

    const FileStamp stamp = FileStamp::of(file);
    EXPECT_EQ(stamp.size, 1234);
    EXPECT_EQ(stamp.modified, at(1700000000) + std::chrono::milliseconds(250));
    EXPECT_EQ(stamp.device, attributes.st_dev);
    EXPECT_EQ(stamp.inode, attributes.st_ino);
    EXPECT_EQ(stamp.changed, at(attributes.st_ctim.tv_sec) + std::chrono::nanoseconds(attributes.st_ctim.tv_nsec));
    const tarn::FileDescriptor open(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(FileStamp::ofOpen(open.get()), stamp);

    // Touched only: the same size, but no longer the same file.
    const timespec touched[2] = {{1700000000, 0}, {1700000000, 250001000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), touched, 0), 0);
    EXPECT_NE(FileStamp::of(file), stamp);

    EXPECT_EQ(FileStamp::of(folder.path() / "missing.bin"), FileStamp{});
    EXPECT_EQ(FileStamp::ofOpen(-1), FileStamp{});
}

// Editors and sync tools save by writing the new file beside the old one and renaming
// it over it; rsync gives it the old one's date. Of the same size and date, it is
// still another file, and an upload of the old one does not go on with it.
TEST(MultipartSession, AFileSavedOverTheOldOneIsAnotherFileWhateverItsSizeAndDate) {
    const tarn::test::TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "video.mov";
    tarn::test::writeFile(file, std::string(4096, 'a'));
    const MultipartSession session{"upload-1", "video.mov", "video.mov", 1024, FileStamp::of(file)};
    ASSERT_TRUE(session.canResume("video.mov", FileStamp::of(file), {}));

    tarn::test::saveOver(file, std::string(4096, 'b'), tarn::test::SavedDate::kept);
    const FileStamp now = FileStamp::of(file);
    EXPECT_EQ(now.size, session.file.size);
    EXPECT_EQ(now.modified, session.file.modified);
    EXPECT_FALSE(session.canResume("video.mov", now, {}));

    // A stamp of a size and a date alone, as stamps were once made, knows no file:
    // it never passes for one that is known, and the upload starts afresh.
    const MultipartSession older{"upload-2", "video.mov", "video.mov", 1024, FileStamp{now.size, now.modified}};
    EXPECT_FALSE(older.canResume("video.mov", now, {}));
}

// Of a 25-byte file in parts of 10: 10, 10 and the last 5.
TEST(MultipartSession, StoredBytesCountEachPartOfTheFileOnce) {
    const MultipartSession session{"upload-1", "video.mov", "video.mov", 10, FileStamp{25, at(1700000000)}};
    using Parts = std::vector<tarn::UploadPart>;
    struct Case {
        const char* name;
        Parts parts;
        std::int64_t bytes;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"none", {}, 0},
             {"the first", {{1, "\"a\""}}, 10},
             {"the first and the short last", {{1, "\"a\""}, {3, "\"c\""}}, 15},
             {"all", {{2, "\"b\""}, {1, "\"a\""}, {3, "\"c\""}}, 25},
             {"one named twice", {{3, "\"c\""}, {3, "\"c\""}}, 5},
             {"outside the file", {{0, "\"z\""}, {4, "\"d\""}, {-1, "\"y\""}}, 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(session.storedBytes(c.parts), c.bytes);
    }
    EXPECT_EQ(MultipartSession{}.storedBytes({{1, "\"a\""}}), 0);
}
