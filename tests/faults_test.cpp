// Faults around the EventFile: files that cannot be opened or are no files at all, saves that
// fail half-way, links, odd names and odd PATH entries. Every failure leaves the old file byte
// for byte, leaves nothing beside it, and ends with the ECode line on row 22.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "tests/support/WatchedSession.h"

namespace kalomer::test {

namespace {

namespace fs = std::filesystem;

const std::string Header(RecordSize, 'H');  // a save writes zeros here: any save shows

const std::string NotFound = "/EVENT.7 not found. Check program documentation.";

std::string ECodeLine(int ecode) { return "ECode error: " + std::to_string(ecode) + ", Element: 0"; }

// The ECode line centred on row 22 and nothing else in the message band.
void ExpectECodeShown(const WatchedSession& s, int ecode) {
    const std::string line = ECodeLine(ecode);
    const int col = 40 - static_cast<int>(line.size()) / 2;
    EXPECT_EQ(s.Text(22, 2, 77), std::string(col - 2, ' ') + line + std::string(79 - col - line.size(), ' '));
    EXPECT_EQ(s.Text(21, 2, 77), std::string(77, ' '));
    EXPECT_EQ(s.Text(23, 2, 77), std::string(77, ' '));
}

bool DetailScreenShown(const WatchedSession& s) { return s.Showed(6, 7, "   Event #: "); }

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    // A save keeps the node's history beside it, on purpose; the history's own tests look at it.
    for (const auto& e : fs::directory_iterator(dir))
        if (!e.path().filename().string().ends_with(".kalomer-history"))
            names.insert(e.path().filename().string());
    return names;
}

// Makes a file or folder refuse writes for as long as it lives. Permission bits do not stop
// root, so for root the file system's immutable flag does it (where root may set it).
class ReadOnly {
public:
    explicit ReadOnly(const std::string& path) : path_(path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        if (geteuid() != 0) {
            ok_ = chmod(path.c_str(), mode_ & ~0222) == 0;
            return;
        }
        int flags = 0;
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable_ = ok_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
    }
    ~ReadOnly() { Undo(); }
    void Undo() {
        if (!ok_) return;
        ok_ = false;
        if (!immutable_) {
            chmod(path_.c_str(), mode_);
            return;
        }
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }
    bool Ok() const { return ok_; }

private:
    std::string path_;
    mode_t mode_ = 0;
    bool ok_ = false;
    bool immutable_ = false;
};

constexpr const char* NoReadOnlyForRoot =
    "running as root without the right to set the immutable flag: permission bits do not stop root";

// A file-size limit for the whole process, as a full disk imitates it for the save; writes past
// it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    bool Ok() const { return ok_; }

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
    bool ok_ = false;
};

}  // namespace

// A file the system will not let be written (immutable for root, without write permission for
// another user) opens for looking only: the band says why, End writes nothing.
TEST(OpenFaults, AReadOnlyEventFileOpensForLookingOnly) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", PatternRecords(3), Header);
    SetModifiedTime(folder / "EVENT.7", 1000000000, 5);
    const std::string before = ReadBytes(folder / "EVENT.7");
    ReadOnly readOnly(folder / "EVENT.7");
    if (!readOnly.Ok()) GTEST_SKIP() << NoReadOnlyForRoot;

    WatchedSession s;
    s.Type("7\r").Key(keys::Home).Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.program->Ending().line, "");
    EXPECT_TRUE(DetailScreenShown(s));
    const std::string why = "EVENT.7 cannot be written (permission denied): open for reading only";
    EXPECT_TRUE(s.Showed(22, 40 - static_cast<int>(why.size()) / 2, why));
    EXPECT_TRUE(s.Showed(22, 18, "READ-ONLY: this node is open for looking only"));  // Home refused
    EXPECT_EQ(s.platform.KeysLeft(), 0u);
    readOnly.Undo();
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), before);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.7").tv_nsec, 5);
}

// Names that are found but are no EventFile: each is refused at once (a FIFO must not wait for a
// writer), with a plain message or, for a broken link, the open's ECode, and is still there as
// it was.
TEST(OpenFaults, ANodeFileThatIsNoFileIsRefusedAtOnce) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> make;
        int ecode;  // 0: the not-a-plain-file message
        fs::file_type typeAfter;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const TempFolder& f) { ASSERT_EQ(mkfifo((f / "EVENT.7").c_str(), 0644), 0); }, 0,
         fs::file_type::fifo},
        {"lower-case FIFO", [](const TempFolder& f) { ASSERT_EQ(mkfifo((f / "event.7").c_str(), 0644), 0); },
         0, fs::file_type::fifo},
        {"directory", [](const TempFolder& f) { fs::create_directory(f / "EVENT.7"); }, 0,
         fs::file_type::directory},
        {"link to a device", [](const TempFolder& f) { fs::create_symlink("/dev/null", f / "EVENT.7"); }, 0,
         fs::file_type::symlink},
        {"dangling link", [](const TempFolder& f) { fs::create_symlink("gone.7", f / "EVENT.7"); },
         ECodeFileNotFound, fs::file_type::symlink},
        {"link to itself", [](const TempFolder& f) { fs::create_symlink("EVENT.7", f / "EVENT.7"); },
         ECodePathNotFound, fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        c.make(folder);
        const auto names = Names(folder.Path());
        WatchedSession s;
        s.Type("7\r").Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run());
        if (c.ecode != 0) {
            ExpectECodeShown(s, c.ecode);
        } else {
            const std::string message = *names.begin() + " is not a plain file. Not opened.";
            EXPECT_EQ(s.Text(22, 10, static_cast<int>(message.size())), message);
            EXPECT_EQ(s.Fore(22, 10), 14);
            EXPECT_EQ(s.Back(22, 10), 1);
            EXPECT_EQ(s.program->end.ECode, 0);
        }
        EXPECT_FALSE(DetailScreenShown(s));
        EXPECT_EQ(Names(folder.Path()), names);
        EXPECT_EQ(fs::symlink_status(folder.Path() / *names.begin()).type(), c.typeAfter);
    }
}

// Faults that strike between the open and the save at End. The table was changed (a sort), so
// End saves; the save fails, the ECode shows, and the old file is as it was.
TEST(SaveFaults, AFailedSaveLeavesTheOldFileByteForByte) {
    struct Case {
        const char* name;
        // Runs right before End is taken; gives what undoes it after the session, if anything.
        std::function<std::function<void()>(const TempFolder&)> strike;
        int ecode;
        const char* oldFileAfter;  // where the old bytes are afterwards
        bool needsReadOnly;
        const char* reason;  // as the line on standard error words it
    };
    const std::vector<Case> cases = {
        {"disk full",
         [](const TempFolder&) -> std::function<void()> {
             auto limit = std::make_shared<FileSizeLimit>(RecordSize * 3);
             EXPECT_TRUE(limit->Ok());
             return [limit]() mutable { limit.reset(); };
         },
         ECodeDiskFull, "EVENT.7", false, "no space left on device (ECode 295)"},
        {"file made read-only",
         [](const TempFolder& f) -> std::function<void()> {
             auto guard = std::make_shared<ReadOnly>(f / "EVENT.7");
             EXPECT_TRUE(guard->Ok());
             return [guard] { guard->Undo(); };
         },
         ECodeAccessDenied, "EVENT.7", true, "permission denied (ECode 261)"},
    };
    bool canMakeReadOnly = false;  // can this process make a folder refuse writes at all?
    {
        TempFolder scratch;
        ReadOnly probe(scratch.Path().string());
        canMakeReadOnly = probe.Ok();
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsReadOnly && !canMakeReadOnly) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << NoReadOnlyForRoot << '\n';
            continue;
        }
        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", PatternRecords(5), Header);
        SetModifiedTime(folder / "EVENT.7", 1000000000, 77);
        const std::string before = ReadBytes(folder / "EVENT.7");

        WatchedSession s;
        s.Type("7\r").Key(KeyOfChar('s')).Key(keys::End).Type("\r");
        std::function<void()> undo;
        s.platform.beforeKey = [&](int n) {
            if (n == 3) undo = c.strike(folder);  // "7", Enter, S, then End
        };
        const bool ended = s.Run();
        if (undo) undo();
        ASSERT_TRUE(ended);
        EXPECT_EQ(s.status, 3);
        ExpectECodeShown(s, c.ecode);
        EXPECT_FALSE(s.program->store.FileIsOpen());
        EXPECT_EQ(ReadBytes(folder / c.oldFileAfter), before);
        // The sorted table is kept in a side file where one can be written (the disk that is full
        // takes none), and the line says where; nothing else is left beside the file.
        const std::string side = s.program->store.KeptAside();
        std::string line = "kalomer: EVENT.7: " + std::string(c.reason) + "; nothing was saved";
        std::set<std::string> expected = {"EVENT.7"};
        expected.insert(c.oldFileAfter);
        if (c.ecode == ECodeDiskFull) {
            EXPECT_EQ(side, "");
        } else {
            ASSERT_EQ(side, "EVENT.7.kalomer-1");
            std::vector<EventRecord> sorted;
            for (int i = 1; i <= s.program->table.Count(); ++i) sorted.push_back(*s.program->table.Entry(i));
            EXPECT_EQ(ReadBytes(folder / side), FileImage(sorted));
            line += "; the edited events were kept in EVENT.7.kalomer-1";
            expected.insert(side);
        }
        // The sort is in the recovery copy too, offered at the next open.
        line += "; the edits are kept and will be offered at the next open of node 7";
        EXPECT_EQ(s.program->Ending().line, line);
        EXPECT_EQ(Names(folder.Path()), expected);
    }
}

// A folder that refuses new files (made read-only while the node is open) takes no temporary
// file: the file, still writable, is rewritten in place behind a journal in the state folder.
TEST(SaveFaults, AFolderMadeReadOnlyMeanwhileStillTakesTheSave) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", PatternRecords(5), Header);
    std::unique_ptr<ReadOnly> guard;
    WatchedSession s;
    s.Type("7\r").Key(KeyOfChar('s')).Key(keys::End).Type("\r");
    s.platform.beforeKey = [&](int n) {
        if (n == 3) guard = std::make_unique<ReadOnly>(folder.Path().string());
    };
    ASSERT_TRUE(s.Run());
    const bool bound = guard && guard->Ok();
    guard.reset();
    if (!bound) GTEST_SKIP() << NoReadOnlyForRoot;
    EXPECT_EQ(s.program->end.ECode, 0);
    const std::string saved = ReadBytes(folder / "EVENT.7");
    EXPECT_EQ(saved.size(), 6u * RecordSize);
    EXPECT_EQ(saved.substr(0, RecordSize), std::string(RecordSize, '\0')) << "written";
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
    EXPECT_TRUE(fs::is_empty(folder.StateKalomer())) << "the journal went there and is gone";
}

// The table is all that is left of the node's events: End writes it as the file anew, whole.
TEST(SaveFaults, AFilePulledAwayBeforeEndIsWrittenAnewFromTheTable) {
    TempFolder folder;
    const auto events = PatternRecords(2);
    WriteEventFile(folder / "EVENT.7", events, Header);
    WatchedSession s;
    s.Type("7\r").Key(KeyOfChar('s')).Key(keys::End).Type("\r");
    s.platform.beforeKey = [&](int n) {
        if (n == 3) fs::remove(folder / "EVENT.7");
    };
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.program->end.ECode, 0);
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"EVENT.7"}));
    const std::string saved = ReadBytes(folder / "EVENT.7");
    ASSERT_EQ(saved.size(), 3u * RecordSize);
    EXPECT_EQ(saved.substr(0, RecordSize), std::string(RecordSize, '\0'));
    // The sorted table: the same two records, in whatever order their times put them.
    std::multiset<std::string> records = {saved.substr(RecordSize, RecordSize),
                                          saved.substr(2 * RecordSize, RecordSize)};
    EXPECT_EQ(records,
              (std::multiset<std::string>{std::string(events[0].View()), std::string(events[1].View())}));
}

// A save through a symbolic link replaces the file the link names; the link stays a link with
// the same text, and the file keeps its permission bits.
TEST(SaveFaults, ASymbolicLinkSurvivesTheSaveAndItsTargetIsUpdated) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link name, link text
    };
    const std::vector<Case> cases = {
        {"relative link", {{"EVENT.7", "data/EVENT.real"}}},
        {"absolute link", {{"EVENT.7", ""}}},  // filled in with the folder's path below
        {"link to a link", {{"EVENT.7", "hop"}, {"hop", "data/EVENT.real"}}},
    };
    for (const Case& given : cases) {
        Case c = given;  // a copy: the absolute link's text is filled in below
        SCOPED_TRACE(c.name);
        TempFolder folder;
        fs::create_directory(folder.Path() / "data");
        const std::string target = folder / "data/EVENT.real";
        const auto records = PatternRecords(3);
        WriteEventFile(target, records, Header);
        chmod(target.c_str(), 0640);
        for (auto& [name, text] : c.links) {
            if (text.empty()) text = target;
            fs::create_symlink(text, folder.Path() / name);
        }

        WatchedSession s;
        s.Type("7\r").Key(keys::Del).Type("\r").Key(keys::End).Type("\r");  // delete event 1
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.Text(22, 2, 77), std::string(77, ' ')) << "no failure shown";
        EXPECT_EQ(ReadBytes(target), FileImage({records[1], records[2]}));
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
        for (const auto& [name, text] : c.links) {
            EXPECT_TRUE(fs::is_symlink(folder.Path() / name)) << name;
            EXPECT_EQ(fs::read_symlink(folder.Path() / name).string(), text);
        }
        EXPECT_EQ(Names(folder.Path() / "data"), std::set<std::string>{"EVENT.real"});
    }
}

// Names in other encodings beside the node's file, or in the folder's path: none is taken for
// the EventFile by mistake, none is touched, and a PATH folder with such a name works.
TEST(OddNames, FileNamesInStrangeEncodingsAreNeitherTakenNorTouched) {
    const std::string latin1 = "n\xE9ud";  // Latin-1, not valid UTF-8
    const std::string strangers[] = {"EVENT.7\xFF", "\xC3\x89VENT.7", "\xC9VENT.7", "EVENT.\xB7", "EVENT.7 "};
    struct Case {
        const char* name;
        const char* nodeFile;  // the file of node 7 in the current folder, or none
        bool inLatin1PathFolder;
        std::string expectedPath;  // relative to the folder, or the not-found message
    };
    const std::vector<Case> cases = {
        {"exact name among strangers", "EVENT.7", false, "EVENT.7"},
        {"lower-case name among strangers", "event.7", false, "event.7"},
        {"only strangers", nullptr, false, ""},
        {"in a PATH folder with a Latin-1 name", nullptr, true, latin1 + "/EVENT.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const auto& n : strangers) WriteEventFile(folder / n, PatternRecords(1, 50), Header);
        if (c.nodeFile) WriteEventFile(folder / c.nodeFile, PatternRecords(2), Header);
        if (c.inLatin1PathFolder) {
            fs::create_directory(folder.Path() / latin1);
            WriteEventFile(folder / (latin1 + "/EVENT.7"), PatternRecords(2), Header);
            setenv("PATH", (folder / latin1).c_str(), 1);
        } else {
            setenv("PATH", "/nonexistent", 1);
        }
        const std::string strangerBytes = ReadBytes(folder / strangers[0]);

        WatchedSession s;
        s.Type("7\r").Key(KeyOfChar('s')).Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run());
        if (c.expectedPath.empty()) {
            EXPECT_EQ(s.Text(22, 10, static_cast<int>(NotFound.size())), NotFound);
        } else {
            EXPECT_TRUE(s.Showed(6, 19, "1/2")) << "the node's two events were loaded";
            const std::string path = folder / c.expectedPath;
            EXPECT_EQ(ReadBytes(path), FileImage(PatternRecords(2)));  // sorted by the same minute: as before
            EXPECT_EQ(s.Text(22, 2, 77), std::string(77, ' ')) << "no failure shown";
        }
        for (const auto& n : strangers) EXPECT_EQ(ReadBytes(folder / n), strangerBytes) << n;
        if (!c.nodeFile || std::string(c.nodeFile) != "EVENT.7") {
            EXPECT_FALSE(fs::exists(folder / "EVENT.7")) << "no file made under the exact name";
        }
    }
}

// PATH as operators write it: relative entries, trailing slashes, entries that are too long,
// missing or no folder at all. The search skips what it cannot use and ends at an empty entry.
TEST(OddNames, PathEntriesThatAreOddAreSkippedOrResolved) {
    TempFolder folder;
    const std::string root = fs::canonical(folder.Path()).string();  // as the current directory reads
    fs::create_directories(folder.Path() / "bin");
    fs::create_directories(folder.Path() / "work");
    fs::create_directories(folder.Path() / "decoy/EVENT.7");  // a folder of that name is no file
    WriteBytes(folder / "work/plain", "not a folder");
    const std::string longEntry = "/" + std::string(300, 'p') + "/" + std::string(5000, 'q');
    struct Case {
        const char* name;
        std::string path;          // the PATH value; "unset" for none
        std::string expectedPath;  // the EventPath, empty when not found
    };
    const std::vector<Case> cases = {
        {"relative entry", "../bin", root + "/work/../bin/EVENT.7"},
        {"relative entry with ./ and doubled slashes", ".//..//bin", root + "/work/.//..//bin/EVENT.7"},
        {"trailing slash", root + "/bin/", root + "/bin/EVENT.7"},
        {"missing folders first", "/no/such/folder:" + root + "/missing:" + root + "/bin",
         root + "/bin/EVENT.7"},
        {"a very long entry first", longEntry + ":" + root + "/bin", root + "/bin/EVENT.7"},
        {"a file as an entry", root + "/work/plain:" + root + "/bin", root + "/bin/EVENT.7"},
        {"a folder named like the file first", root + "/decoy:" + root + "/bin", root + "/bin/EVENT.7"},
        {"an empty entry ends the search", "/no/such::" + root + "/bin", ""},
        {"a leading colon ends it at once", ":" + root + "/bin", ""},
        {"only a very long entry", longEntry, ""},
        {"no PATH at all", "unset", ""},
    };
    const auto events = PatternRecords(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEventFile(folder / "bin/EVENT.7", events, Header);
        fs::current_path(folder.Path() / "work");
        if (c.path == "unset") unsetenv("PATH");
        else setenv("PATH", c.path.c_str(), 1);

        WatchedSession s;
        s.Type("7\r").Key(KeyOfChar('s')).Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run());
        fs::current_path(folder.Path());
        if (c.expectedPath.empty()) {
            EXPECT_EQ(s.Text(22, 10, static_cast<int>(NotFound.size())), NotFound);
            EXPECT_EQ(ReadBytes(folder / "bin/EVENT.7").substr(0, RecordSize), Header);
            continue;
        }
        EXPECT_EQ(s.program->store.EventPath, c.expectedPath);
        EXPECT_TRUE(s.Showed(6, 19, "1/1"));
        EXPECT_EQ(ReadBytes(folder / "bin/EVENT.7"), FileImage(events));  // saved where it was found
        EXPECT_EQ(Names(folder.Path() / "work"), std::set<std::string>{"plain"});
        EXPECT_EQ(Names(folder.Path() / "bin"), std::set<std::string>{"EVENT.7"});
    }
}

}  // namespace kalomer::test
