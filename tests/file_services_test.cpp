// The file and directory services under the store: counting entries, the PATH search, transfers,
// stamps and the errno-to-ECode table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "files/FileServices.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

// A folder of every kind of entry: files, a dot-file, directories, a dangling link.
void FillFolder(const TempFolder& f) {
    fs::create_directories(f / "d/EVENT.10");
    fs::create_directories(f / "d/sub");
    WriteBytes(f / "d/EVENT.1", "x");
    WriteBytes(f / "d/EVENT.12", "x");
    WriteBytes(f / "d/event.2", "x");
    WriteBytes(f / "d/.hidden", "");
    WriteBytes(f / "d/RUN.BAT", "");
    fs::create_symlink("nowhere", f / "d/LINK.BAT");
}

TEST(CountFiles, CountsEveryKindOfEntryAndReadsWildcards) {
    struct Case {
        const char* pattern;
        int count;
    };
    const Case cases[] = {
        {"d/EVENT.1", 1}, {"d/EVENT.10", 1},  // a directory counts
        {"d/.hidden", 1}, {"d/sub", 1},      {"d/EVENT.3", 0}, {"d/nothing/EVENT.1", 0},
        {"d/EVENT.?", 1}, {"d/EVENT.??", 2}, {"d/EVENT.*", 3}, {"d/*.BAT", 2},
        {"d/*", 8},       {"d/.*", 1},       {"d/?", 0},       {"d/??", 0},
        {"d/*T.1*", 3},   {"d/E*2", 1},      {"d/event.*", 1}, {"d/LINK.BAT", 1},
        {"", 0},          {"d/", 0},         {"nothere/*", 0},
    };
    TempFolder folder;
    FillFolder(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(CountFiles(c.pattern), c.count);
    }
    // The same with absolute names.
    EXPECT_EQ(CountFiles(folder / "d/EVENT.*"), 3);
    EXPECT_EQ(CountFiles(folder / "d/*"), 8);
}

// Only "*" and "?" are wildcards, and "?" is one byte as on the PC, also where the terminal has
// set a UTF-8 locale: brackets and backslashes in a name are themselves.
TEST(CountFiles, OnlyStarAndQuestionMarkAreWildAndAQuestionMarkIsOneByte) {
    TempFolder folder;
    for (const char* name : {"A[1].BAT", "A1.BAT", "B\\C.BAT", "BC.BAT", "\xC3\x89.BAT"})
        WriteBytes(folder / name, "");
    const struct {
        const char* pattern;
        int count;
    } cases[] = {
        {"A[1].*", 1}, {"A[1]*", 1}, {"[A]*", 0}, {"B\\C.*", 1}, {"B\\*", 1}, {"?.BAT", 0}, {"??.BAT", 3},
    };
    // The name is copied because a later setlocale call may overwrite the string that this one
    // returns.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    // When the locale is not installed, setlocale returns null and changes nothing, so the cases
    // still run, under the locale in force before.
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(CountFiles(c.pattern), c.count);
    }
    std::setlocale(LC_CTYPE, before.c_str());
    if (!utf8) std::cout << "[ SKIPPED  ] the UTF-8 part: no C.UTF-8 locale here\n";
}

// The flag true asks for a file: the directory EVENT.10 is found only with false. A name with no
// exact match falls back to one that differs in case, so EVENT.2 gives event.2 and Event.12 gives
// EVENT.12; the name returned is the one on disk.
TEST(FindEntry, TakesTheExactNameBeforeOneThatDiffersInCase) {
    TempFolder folder;
    FillFolder(folder);
    EXPECT_EQ(FindEntry(folder / "d", "EVENT.1", true), "EVENT.1");
    EXPECT_EQ(FindEntry(folder / "d", "EVENT.2", true), "event.2");
    EXPECT_EQ(FindEntry(folder / "d", "Event.12", true), "EVENT.12");
    EXPECT_EQ(FindEntry(folder / "d", "EVENT.10", true), std::nullopt);  // a directory
    EXPECT_EQ(FindEntry(folder / "d", "EVENT.10", false), "EVENT.10");
    EXPECT_EQ(FindEntry(folder / "d", "EVENT.3", false), std::nullopt);
    EXPECT_EQ(FindEntry(folder / "nothere", "EVENT.1", false), std::nullopt);
}

TEST(FindOnPath, GivesTheEntryAsWrittenAndStopsAtAnEmptyOne) {
    TempFolder folder;
    FillFolder(folder);
    fs::create_directories(folder / "e");
    WriteBytes(folder / "e/EVENT.10", "x");
    struct Case {
        const char* name;
        std::string path;
        int ecode;
        std::string directory, onDisk;
    };
    const std::string d = folder / "d", e = folder / "e";
    // The empty entry between d and e ends the search before e, although e has the file; a
    // trailing colon does no harm because the hit comes first. With "e:" before d, the relative
    // folder e exists but lacks the name, and the search goes on.
    const Case cases[] = {
        {"EVENT.12", d, ECodeOk, d, "EVENT.12"},
        {"EVENT.12", d + "/", ECodeOk, d + "/", "EVENT.12"},
        {"EVENT.12", "d", ECodeOk, "d", "EVENT.12"},
        {"EVENT.2", "e:" + d, ECodeOk, d, "event.2"},
        {"EVENT.10", d + ":" + e, ECodeOk, e, "EVENT.10"},  // d holds a directory of that name
        {"EVENT.10", d + "::" + e, ECodeFileNotFound, "", ""},
        {"EVENT.10", ":" + e, ECodeFileNotFound, "", ""},
        {"EVENT.10", d + ":" + e + ":", ECodeOk, e, "EVENT.10"},
        {"EVENT.99", d + ":" + e, ECodeFileNotFound, "", ""},
        {"", d, ECodeFileNotFound, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " on " << c.path);
        // Filled beforehand so that a failed search can be seen to leave the directory as it was.
        PathHit hit{"unchanged", "unchanged"};
        EXPECT_EQ(FindOnPath(c.name, c.path.c_str(), hit), c.ecode);
        if (c.ecode == ECodeOk) {
            EXPECT_EQ(hit.directory, c.directory);
            EXPECT_EQ(hit.name, c.onDisk);
        } else {
            EXPECT_EQ(hit.directory, "unchanged");
        }
    }
    PathHit hit;
    EXPECT_EQ(FindOnPath("EVENT.12", nullptr, hit), ECodeFileNotFound);
}

TEST(FileTransfer, ReadsShortAtTheEndAndWritesInPlace) {
    TempFolder folder;
    WriteBytes(folder / "f", std::string(150, 'a'));
    int h = -1;
    ASSERT_EQ(FileOpenClose(OpenMode::Open, folder / "f", h), ECodeOk);
    unsigned char buf[105];
    struct Case {
        long position;
        int moved;
    };
    // The file has 150 bytes and each request is for 105: position 0 gives 105, position 105 gives
    // the remaining 45, and positions at or past the end give 0 with ECodeOk. A short read shows
    // only in the count.
    for (const Case c : {Case{0, 105}, Case{105, 45}, Case{150, 0}, Case{1050, 0}}) {
        SCOPED_TRACE(c.position);
        int count = 105;
        EXPECT_EQ(FileTransfer(h, TransferMode::Read, c.position, buf, count), ECodeOk);
        EXPECT_EQ(count, c.moved);
    }
    std::fill(std::begin(buf), std::end(buf), 'z');
    // Ten bytes at 140 end exactly at 150, so the size must stay 150 and the first 140 bytes must
    // stay as they were.
    int count = 10;
    EXPECT_EQ(FileTransfer(h, TransferMode::Write, 140, buf, count), ECodeOk);
    EXPECT_EQ(count, 10);
    count = 1;
    // The cast makes a mode outside Read and Write, which is answered with 3. The contents checked
    // below show that byte 0 was not written.
    EXPECT_EQ(FileTransfer(h, static_cast<TransferMode>(2), 0, buf, count), 3);
    long size = 0;
    EXPECT_EQ(FileSizeRewind(h, size), ECodeOk);
    EXPECT_EQ(size, 150);
    EXPECT_EQ(FileClose(h), ECodeOk);
    EXPECT_EQ(ReadBytes(folder / "f"), std::string(140, 'a') + std::string(10, 'z'));
    count = 1;
    EXPECT_EQ(FileTransfer(h, TransferMode::Read, 0, buf, count), ECodeInvalidHandle);
}

TEST(FileStamp, GetThenSetPutsBackTheExactStamp) {
    TempFolder folder;
    WriteBytes(folder / "f", "x");
    // The largest nanosecond value is used because a stamp kept in a coarser unit could not come
    // back exactly.
    SetModifiedTime(folder / "f", 994257058, 999999999);  // 2001-07-04 14:30:58.999999999
    int h = -1;
    ASSERT_EQ(FileOpenClose(OpenMode::Open, folder / "f", h), ECodeOk);
    FileTime stamp;
    ASSERT_EQ(FileStamp(h, StampMode::Get, stamp), ECodeOk);
    SetModifiedTime(folder / "f", 1, 2);
    ASSERT_EQ(FileStamp(h, StampMode::Set, stamp), ECodeOk);
    // An unknown mode returns 1 and must leave the stamp alone, which the two checks after the
    // close confirm.
    EXPECT_EQ(FileStamp(h, static_cast<StampMode>(3), stamp), 1);
    FileClose(h);
    EXPECT_EQ(ModifiedTime(folder / "f").tv_sec, 994257058);
    EXPECT_EQ(ModifiedTime(folder / "f").tv_nsec, 999999999);
}

TEST(FileOpenClose, OpensOnlyRegularFilesAndCreatesEmpty) {
    TempFolder folder;
    fs::create_directories(folder / "dir");
    WriteBytes(folder / "f", "old");
    mkfifo((folder / "fifo").c_str(), 0666);
    struct Case {
        const char* name;
        OpenMode mode;
        int ecode;
    };
    // A missing folder (nodir/f) counts as file not found, while a path that runs through a
    // regular file (f/x) is path not found.
    const Case cases[] = {
        {"f", OpenMode::Open, ECodeOk},
        {"missing", OpenMode::Open, ECodeFileNotFound},
        {"nodir/f", OpenMode::Open, ECodeFileNotFound},
        {"f/x", OpenMode::Open, ECodePathNotFound},
        {"dir", OpenMode::Open, ECodeAccessDenied},
        {"fifo", OpenMode::Open, ECodeAccessDenied},
        {"", OpenMode::Open, ECodeFileNotFound},
        {"new", OpenMode::Create, ECodeOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int h = -1;
        EXPECT_EQ(FileOpenClose(c.mode, c.name, h), c.ecode);
        if (c.ecode == ECodeOk) {
            EXPECT_GE(h, 0);
            FileClose(h);
        }
    }
    int h = -1;
    ASSERT_EQ(FileOpenClose(OpenMode::Create, "f", h), ECodeOk);
    FileClose(h);
    EXPECT_EQ(ReadBytes(folder / "f"), "");
}

TEST(ECodeOfErrno, MapsErrorsToTheDosErrorOfTheSameMeaning) {
    // The values from 258 to 275 are written as numbers, so a change to the mapping or its
    // constants shows here. EACCES and EPERM share 261, and a full disk and a file over its size
    // limit share ECodeDiskFull.
    const std::pair<int, int> cases[] = {
        {ENOENT, 258},          {ENOTDIR, 259},
        {EMFILE, 260},          {EACCES, 261},
        {EPERM, 261},           {EROFS, 275},
        {EBADF, 262},           {ENOSPC, ECodeDiskFull},
        {EFBIG, ECodeDiskFull}, {EIO, ECodeGeneralFailure},
    };
    for (const auto& [err, ecode] : cases) {
        SCOPED_TRACE(std::strerror(err));
        EXPECT_EQ(ECodeOfErrno(err), ecode);
    }
    EXPECT_NE(ECodeOfErrno(0x7FFF), ECodeOk);  // anything unknown is still a failure
}

}  // namespace
}  // namespace kalomer::test
