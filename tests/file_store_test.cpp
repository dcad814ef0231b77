// The file store on real folders: finding the node's file, loading it, the safe save, and the
// unchanged close that leaves the file and its stamp as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "event/FileStore.h"
#include "event/ShownEvent.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

const FileFaults RealFiles;  // the file services as the system gives them

// Event n of the table as the editors reach it.
ShownEvent EventAt(EventTable& table, int n) {
    // Events are numbered from 1. The value returned still works on the caller's table: a Store
    // call on it changes the entry there.
    ShownEvent shown(table);
    shown.CurrentEvent = n;
    return shown;
}

// Comparing the whole set of names shows a temporary file left behind by a save. A subfolder
// counts as one name and is not entered.
std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    // A save keeps the node's history beside it, on purpose; the history's own tests look at it.
    for (const auto& e : fs::directory_iterator(dir))
        if (!e.path().filename().string().ends_with(".kalomer-history"))
            names.insert(e.path().filename().string());
    return names;
}

// Expected paths are built on this because a relative PATH entry comes back as an absolute path
// below the current directory: wc/ gives @/wc/EVENT.0.
std::string CurrentDir() { return fs::current_path().string(); }

// ---------------------------------------------------------------------------------------------
// Locating

struct LocateCase {
    const char* name;
    std::function<void(const TempFolder&)> setup;
    const char* path;  // "@" stands for the folder; nullptr leaves PATH unset
    const char* node;
    bool found;
    // Checked after a failed search too: the path is then /EVENT.12, an empty directory followed
    // by the name.
    const char* eventPath;  // "@" stands for the folder
};

std::string Expand(std::string s, const std::string& folder) {
    // The search goes on behind the inserted text, so an @ in the folder's own name is not
    // replaced again. With folder /t, "@/a:@/b" first becomes "/t/a:@/b", the search resumes at
    // index 2, and the result is "/t/a:/t/b".
    for (auto at = s.find('@'); at != std::string::npos; at = s.find('@', at + folder.size()))
        s.replace(at, 1, folder);
    return s;
}

void MakeDirs(const TempFolder& f, std::initializer_list<const char*> dirs) {
    for (const char* d : dirs) fs::create_directories(f / d);
}

TEST(LocateEventFile, FindsTheFileHereOnPathOrNowhere) {
    const LocateCase cases[] = {
        {"current directory", [](const TempFolder& f) { WriteEventFile(f / "EVENT.7", {}); }, "@/bin", "7",
         true, "EVENT.7"},
        {"current directory before PATH",
         [](const TempFolder& f) {
             // Both places hold the file, and the result without any directory part shows that the
             // current one won.
             MakeDirs(f, {"bin"});
             WriteEventFile(f / "EVENT.7", {});
             WriteEventFile(f / "bin/EVENT.7", {});
         },
         "@/bin", "7", true, "EVENT.7"},
        {"lower-case name here", [](const TempFolder& f) { WriteEventFile(f / "event.7", {}); }, nullptr, "7",
         true, "event.7"},
        {"exact name before lower-case",
         [](const TempFolder& f) {
             WriteEventFile(f / "event.7", {});
             WriteEventFile(f / "EVENT.7", {});
         },
         nullptr, "7", true, "EVENT.7"},
        {"absolute PATH entry",
         [](const TempFolder& f) {
             MakeDirs(f, {"a", "b"});
             WriteEventFile(f / "b/EVENT.12", {});
         },
         "@/a:@/b", "12", true, "@/b/EVENT.12"},
        {"absolute entry with a slash",
         [](const TempFolder& f) {
             MakeDirs(f, {"b"});
             WriteEventFile(f / "b/EVENT.12", {});
         },
         "@/b/", "12", true, "@/b/EVENT.12"},
        {"relative entry keeps its case",
         [](const TempFolder& f) {
             MakeDirs(f, {"Wild/Cat"});
             WriteEventFile(f / "Wild/Cat/EVENT.250", {});
         },
         "/nonexistent:Wild/Cat", "250", true, "@/Wild/Cat/EVENT.250"},
        {"relative entry with a slash",
         [](const TempFolder& f) {
             MakeDirs(f, {"wc"});
             WriteEventFile(f / "wc/EVENT.0", {});
         },
         "wc/", "0", true, "@/wc/EVENT.0"},
        {"lower-case name on PATH",
         [](const TempFolder& f) {
             MakeDirs(f, {"bin"});
             WriteEventFile(f / "bin/event.7", {});
         },
         "@/bin", "7", true, "@/bin/event.7"},
        {"a directory of that name on PATH is passed over",
         [](const TempFolder& f) {
             // The entry EVENT.7 in a is a directory, so a match by name alone would stop one
             // folder too early.
             MakeDirs(f, {"a/EVENT.7", "b"});
             WriteEventFile(f / "b/EVENT.7", {});
         },
         "@/a:@/b", "7", true, "@/b/EVENT.7"},
        {"an empty entry ends the search",
         [](const TempFolder& f) {
             // The file is in b, behind the empty entry, so finding it would mean the search had
             // not stopped.
             MakeDirs(f, {"a", "b"});
             WriteEventFile(f / "b/EVENT.12", {});
         },
         "@/a::@/b", "12", false, "/EVENT.12"},
        {"a leading empty entry ends it at once",
         [](const TempFolder& f) {
             MakeDirs(f, {"b"});
             WriteEventFile(f / "b/EVENT.12", {});
         },
         ":@/b", "12", false, "/EVENT.12"},
        {"not found anywhere",
         [](const TempFolder& f) {
             // Another node's file lies here and must not be taken for node 12.
             MakeDirs(f, {"a"});
             WriteEventFile(f / "EVENT.13", {});
         },
         "@/a", "12", false, "/EVENT.12"},
        {"no PATH at all", [](const TempFolder&) {}, nullptr, "12", false, "/EVENT.12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        c.setup(folder);
        const std::string here = CurrentDir();
        // PATH belongs to the process, so each case sets or clears it and none sees the value of
        // the one before.
        if (c.path) setenv("PATH", Expand(c.path, here).c_str(), 1);
        else unsetenv("PATH");
        RecordingReporter reporter;
        EventTable table;
        FileStore store(table, reporter, RealFiles, EnvironmentState());
        store.Search.pathList = EnvironmentPath();
        EXPECT_EQ(store.LocateEventFile(c.node), c.found);
        EXPECT_EQ(store.EventPath, Expand(c.eventPath, here));
        // Finding nothing is an answer here, not a reported error.
        EXPECT_TRUE(reporter.codes.empty());
    }
}

// A file found under its lower-case name is the one that is read and written back.
// PATH is read once, by main: the search goes along the value it is given, whatever the
// environment holds by the time it runs.
TEST(LocateEventFile, LooksAlongThePathItIsGivenNotTheEnvironment) {
    TempFolder folder;
    MakeDirs(folder, {"given", "environment"});
    WriteEventFile(folder / "given/EVENT.4", {PatternRecord(1)});
    WriteEventFile(folder / "environment/EVENT.5", {PatternRecord(1)});
    // The environment points at the folder with node 5. Finding 5 would therefore prove that the
    // variable was read again, and missing 4 that the given list was ignored.
    setenv("PATH", (folder / "environment").c_str(), 1);
    const std::string given = folder / "given";
    std::string path;
    EXPECT_TRUE(LocateEventPath("4", {"", given}, path));
    EXPECT_EQ(path, given + "/EVENT.4");
    EXPECT_FALSE(LocateEventPath("5", {"", given}, path));
    // The path is written on failure too, replacing the one left by the search before.
    EXPECT_EQ(path, "/EVENT.5");
    EXPECT_FALSE(LocateEventPath("5", {"", ""}, path));  // PATH unset when main read it
}

TEST(LocateEventFile, LowerCaseFileIsLoadedAndSavedUnderItsOwnName) {
    TempFolder folder;
    fs::create_directories(folder / "bin");
    WriteEventFile(folder / "bin/event.7", PatternRecords(2));
    setenv("PATH", (folder / "bin").c_str(), 1);
    RecordingReporter reporter;
    EventTable table;
    FileStore store(table, reporter, RealFiles, EnvironmentState());
    store.Search.pathList = EnvironmentPath();
    ASSERT_TRUE(store.LocateEventFile("7"));
    store.OpenEventFile();
    ASSERT_EQ(store.LoadEventTable(), FileStore::LoadResult::Loaded);
    ASSERT_EQ(table.Count(), 2);
    table.Delete(2);
    // The save writes out a table marked as changed; with an unmarked one it closes the file and
    // leaves its bytes.
    table.MarkChanged();
    store.SaveEventTable();
    EXPECT_EQ(ReadBytes(folder / "bin/event.7"), FileImage({PatternRecord(1)}));
    EXPECT_EQ(Names(folder / "bin"), std::set<std::string>{"event.7"});
}

// ---------------------------------------------------------------------------------------------
// Loading

void OpenAndLoad(FileStore& store, const std::string& node,
                 FileStore::LoadResult expected = FileStore::LoadResult::Loaded) {
    // An ASSERT that fails in here leaves only this function, and the calling test runs on. The
    // order matters: the path must be known before the file is opened, and the file open before it
    // is loaded.
    store.Search.pathList = EnvironmentPath();
    ASSERT_TRUE(store.LocateEventFile(node));
    store.OpenEventFile();
    ASSERT_EQ(store.LoadEventTable(), expected);
}

TEST(LoadEventTable, LoadsEveryCompleteSlotAfterTheHeader) {
    struct Case {
        std::size_t size;
        int events;
    };
    // A file of n bytes gives n / 105 whole slots, less one for the header and never below 0: 209
    // has one slot and so 0 events, 210 has two and so 1, and 400 has three whole slots with 85
    // bytes over and so 2.
    const Case cases[] = {{0, 0}, {104, 0}, {105, 0}, {209, 0}, {210, 1}, {315, 2}, {400, 2}, {420, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TempFolder folder;
        std::string header(RecordSize, '\xEE');  // the header slot is never read
        std::string bytes = header;
        for (const auto& r : PatternRecords(4)) bytes += r.View();
        bytes.resize(c.size);
        WriteBytes(folder / "EVENT.5", bytes);
        RecordingReporter reporter;
        EventTable table;
        FileStore store(table, reporter, RealFiles, EnvironmentState());
        // The flag is set beforehand to show that loading clears it.
        table.MarkChanged();
        OpenAndLoad(store, "5");
        EXPECT_EQ(table.Count(), c.events);
        EXPECT_FALSE(table.TableChanged());
        for (int k = 1; k <= c.events; ++k) {
            ASSERT_TRUE(table.Entry(k).has_value());
            EXPECT_EQ(*table.Entry(k), PatternRecord(k));
        }
    }
}

TEST(LoadEventTable, LoadsAFullTableOf200Events) {
    for (std::size_t tail : {0, 1, 104}) {  // a partial slot after the 200th is no 201st event
        SCOPED_TRACE(tail);
        TempFolder folder;
        WriteBytes(folder / "EVENT.1", FileImage(PatternRecords(200)) + std::string(tail, '\x77'));
        RecordingReporter reporter;
        EventTable table;
        FileStore store(table, reporter, RealFiles, EnvironmentState());
        OpenAndLoad(store, "1");
        EXPECT_EQ(table.Count(), 200);
        EXPECT_EQ(*table.Entry(1), PatternRecord(1));
        EXPECT_EQ(*table.Entry(200), PatternRecord(200));
    }
}

// Bytes this process has read through read calls so far; -1 when the kernel does not say.
long BytesReadSoFar() {
    // The rchar counter covers the whole process and includes this function's own reads, so the
    // difference of two calls is an upper bound on what the code between them read.
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return -1;
    long rchar = -1;
    if (std::fscanf(f, "rchar: %ld", &rchar) != 1) rchar = -1;
    std::fclose(f);
    return rchar;
}

TEST(LoadEventTable, RefusesMoreThan200EventsWithoutReadingTheRest) {
    // The 1000 case gives the byte limit its force: its events take 105000 bytes against a limit
    // of 201 * 105 + 4096 = 25201. The 201 case tests the boundary itself, one event more than a
    // full table.
    for (int slots : {201, 1000}) {
        SCOPED_TRACE(slots);
        TempFolder folder;
        WriteEventFile(folder / "EVENT.1", PatternRecords(slots));
        SetModifiedTime(folder / "EVENT.1", 900000000, 1);
        const std::string before = ReadBytes(folder / "EVENT.1");
        RecordingReporter reporter;
        EventTable table;
        FileStore store(table, reporter, RealFiles, EnvironmentState());
        table.MarkChanged();  // left over from an earlier node
        const long readBefore = BytesReadSoFar();
        OpenAndLoad(store, "1", FileStore::LoadResult::TooManyEvents);
        const long readAfter = BytesReadSoFar();
        // A refused load must clear the flag as well, or a change left from the earlier node would
        // pass for one of this node's.
        EXPECT_FALSE(table.TableChanged());
        if (readBefore >= 0 && readAfter >= 0) {
            // 201 slots decide it; the rest of the allowance is the reads of the counter itself.
            EXPECT_LE(readAfter - readBefore, 201L * RecordSize + 4096);
        }
        store.CloseEventFile();
        EXPECT_EQ(ReadBytes(folder / "EVENT.1"), before);
        EXPECT_EQ(ModifiedTime(folder / "EVENT.1").tv_nsec, 1);
        EXPECT_TRUE(reporter.codes.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST(SaveEventTable, DeletingEveryEventLeaves105ZeroBytes) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.9", PatternRecords(3), std::string(RecordSize, '\x11'));
    RecordingReporter reporter;
    EventTable table;
    FileStore store(table, reporter, RealFiles, EnvironmentState());
    OpenAndLoad(store, "9");
    while (table.Count() > 0) table.Delete(1);
    table.MarkChanged();
    store.SaveEventTable();
    // The header comes back as zeros although the file had 0x11 bytes there, and no event slot
    // follows it: an empty table still has its header slot.
    EXPECT_EQ(ReadBytes(folder / "EVENT.9"), std::string(RecordSize, '\0'));
    EXPECT_FALSE(store.FileIsOpen());
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.9"});
}

TEST(SaveEventTable, WritesAZeroHeaderAndTheEventsInTableOrderWithoutGaps) {
    struct Case {
        const char* name;
        std::function<void(EventTable&)> change;
        std::vector<EventRecord> expected;
    };
    const Case cases[] = {
        {"a field edited", [](EventTable& t) { EventAt(t, 2).StoreCodeByte(EnabledOffset, Yes); },
         [] {
             // The expected record is built with PutCodeByte on the record itself, so the editors'
             // route through ShownEvent is checked against the record's own. Here v[1] is event 2.
             auto v = PatternRecords(2);
             v[1].PutCodeByte(EnabledOffset, Yes);
             return v;
         }()},
        {"the first event deleted", [](EventTable& t) { t.Delete(1); }, {PatternRecord(2)}},
        {"an event added",
         [](EventTable& t) { t.Append(EventRecord{}); },
         {PatternRecord(1), PatternRecord(2), EventRecord{}}},
        {"events reordered",
         [](EventTable& t) {
             // Taking the first event out and adding it at the end turns 1, 2 into 2, 1; a save
             // that sorted the events or kept their old slots would fail.
             t.Delete(1);
             t.Append(PatternRecord(1));
         },
         {PatternRecord(2), PatternRecord(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // A dirty header and a trailing piece of 85 bytes: neither survives a save.
        std::string bytes(RecordSize, '\x42');
        for (const auto& r : PatternRecords(2)) bytes += r.View();
        bytes += std::string(85, '\x99');
        WriteBytes(folder / "EVENT.4", bytes);
        RecordingReporter reporter;
        EventTable table;
        FileStore store(table, reporter, RealFiles, EnvironmentState());
        OpenAndLoad(store, "4");
        ASSERT_EQ(table.Count(), 2);
        c.change(table);
        table.MarkChanged();
        store.SaveEventTable();
        EXPECT_EQ(ReadBytes(folder / "EVENT.4"), FileImage(c.expected));
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.4"});
        EXPECT_FALSE(store.FileIsOpen());
        EXPECT_TRUE(table.TableChanged());  // saving leaves the flag alone
    }
}

TEST(SaveEventTable, KeepsTheFilesPermissionBits) {
    // Modes such as 0666 and 0620 carry write bits that a common umask of 022 takes from a new
    // file, so a save that relied on the mode given at creation would turn 0666 into 0644.
    for (mode_t mode : {0600, 0640, 0604, 0644, 0666, 0620}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        TempFolder folder;
        WriteEventFile(folder / "EVENT.2", PatternRecords(1));
        RecordingReporter reporter;
        EventTable table;
        FileStore store(table, reporter, RealFiles, EnvironmentState());
        OpenAndLoad(store, "2");
        // The mode changes after the file was opened, so the save has to use the bits in force
        // when it runs, not ones noted at loading.
        ASSERT_EQ(chmod((folder / "EVENT.2").c_str(), mode), 0);
        EventAt(table, 1).StoreCodeByte(MonthOffset, 7);
        table.MarkChanged();
        store.SaveEventTable();
        struct stat st {};
        ASSERT_EQ(stat((folder / "EVENT.2").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(ReadBytes(folder / "EVENT.2").size(), 2u * RecordSize);
    }
}

TEST(SaveEventTable, ReplacesTheTargetOfALinkAndKeepsTheLink) {
    struct Case {
        const char* name;
        const char* linkText;
    };
    const Case cases[] = {{"relative link", "data/real.3"}, {"absolute link", "@/data/real.3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        fs::create_directories(folder / "data");
        WriteEventFile(folder / "data/real.3", PatternRecords(2));
        const std::string linkText = Expand(c.linkText, CurrentDir());
        fs::create_symlink(linkText, folder / "EVENT.3");
        RecordingReporter reporter;
        EventTable table;
        FileStore store(table, reporter, RealFiles, EnvironmentState());
        OpenAndLoad(store, "3");
        ASSERT_EQ(table.Count(), 2);
        EventAt(table, 1).StoreParameter("HUB");
        table.MarkChanged();
        store.SaveEventTable();
        // A rename onto EVENT.3 would replace the link with a plain file, so the store has to
        // write to the name the link leads to.
        ASSERT_TRUE(fs::is_symlink(folder / "EVENT.3"));
        EXPECT_EQ(fs::read_symlink(folder / "EVENT.3").string(), linkText);
        auto expected = PatternRecords(2);
        expected[0].PutParameter("HUB");
        EXPECT_EQ(ReadBytes(folder / "data/real.3"), FileImage(expected));
        // Both folders are checked, since a temporary file could be left beside the link or beside
        // its target.
        EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"EVENT.3", "data"}));
        EXPECT_EQ(Names(folder / "data"), std::set<std::string>{"real.3"});
    }
}

// As root every permission check passes; a folder without write permission only binds an
// ordinary user, so the process acts as one for a moment.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (geteuid() != 0) return;
        // The group goes first: once the user id is no longer root, the process may not change its
        // group. Only the effective ids move, so the way back to root stays open.
        active_ = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~AsOrdinaryUser() {
        if (!active_) return;
        // Here the user id goes first, as changing the group back needs root again. A process
        // stuck as another user would give false results in later tests, so it stops at once.
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool active_ = false;
};

// Whether a folder without write permission refuses a new file here; a process that keeps its
// override powers cannot imitate a read-only folder.
bool ReadOnlyFoldersBind(const TempFolder& f) {
    // A folder of its own is tried, so the folder under test keeps its mode. The ordinary user
    // must be able to reach it, hence the callers open up the parent first.
    const std::string dir = f / "probe";
    fs::create_directory(dir);
    chmod(dir.c_str(), 0555);
    bool refused = false;
    {
        // The inner scope brings the former user back before the folder is changed and removed.
        AsOrdinaryUser user;
        const int fd = open((dir + "/x").c_str(), O_CREAT | O_WRONLY, 0600);
        refused = fd < 0;
        if (fd >= 0) close(fd);
    }
    // Without write permission on the folder an ordinary user could not remove a file left in it.
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
    return refused;
}

// A disk that fills up after `bytes`: writes past it fail with EFBIG instead of a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal is ignored before the limit is set, since its default action ends the
        // process; the destructor undoes the two in reverse order.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can
        // raise the soft one again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

TEST(SaveEventTable, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> prepare;  // after loading, before saving
        std::function<void(FileStore&)> save;            // the save under the failing condition
        int ecode;                                       // 0: any non-zero code
        bool needsPermissions = false;
    };
    const Case cases[] = {
        {"read-only file in a read-only folder",
         [](const TempFolder& f) {
             // The file is already open for writing when these bits are taken away, so the failure
             // comes from the save and not from the open.
             chmod((f / "EVENT.6").c_str(), 0444);
             chmod(f.Path().c_str(), 0555);
         },
         [](FileStore& s) {
             AsOrdinaryUser user;
             s.SaveEventTable();
         },
         ECodeAccessDenied, true},
        {"disk full after 1000 bytes", [](const TempFolder&) {},
         [](FileStore& s) {
             // 1000 bytes are nine slots of 105 and 55 bytes of the tenth, so the limit falls
             // inside a slot.
             FileSizeLimit limit(1000);
             s.SaveEventTable();
         },
         0},
        {"disk full after the first slot", [](const TempFolder&) {},
         [](FileStore& s) {
             // The zero header just fits and the first event no longer does.
             FileSizeLimit limit(RecordSize);
             s.SaveEventTable();
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        chmod(folder.Path().c_str(), 0777);  // reachable by the ordinary user
        if (c.needsPermissions && !ReadOnlyFoldersBind(folder)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": permissions do not bind this process\n";
            // Leaves out this case alone; GTEST_SKIP would end the test and the disk cases with
            // it.
            continue;
        }
        WriteEventFile(folder / "EVENT.6", PatternRecords(3), std::string(RecordSize, '\x33'));
        chmod((folder / "EVENT.6").c_str(), 0666);
        const std::string before = ReadBytes(folder / "EVENT.6");
        RecordingReporter reporter;
        EventTable table;
        FileStore store(table, reporter, RealFiles, EnvironmentState());
        OpenAndLoad(store, "6");
        // With 30 events the file needs 31 * 105 = 3255 bytes, well past both limits.
        for (int i = 4; i <= 30; ++i) table.Append(PatternRecord(i));
        table.MarkChanged();
        c.prepare(folder);
        // The size limit and the changed user end with the lambda, also when the save throws, so
        // the checks below run under normal conditions.
        EXPECT_THROW(c.save(store), ReportedECode);
        chmod(folder.Path().c_str(), 0755);
        // The failure is reported once and then thrown; a second report on the way out would show
        // here.
        ASSERT_EQ(reporter.codes.size(), 1u);
        if (c.ecode) EXPECT_EQ(reporter.codes[0], c.ecode);
        else EXPECT_NE(reporter.codes[0], ECodeOk);
        EXPECT_EQ(ReadBytes(folder / "EVENT.6"), before);
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.6"});
    }
}

TEST(OpenEventFile, AFileThatCannotBeWrittenEndsThroughTheECode) {
    TempFolder folder;
    chmod(folder.Path().c_str(), 0777);
    WriteEventFile(folder / "EVENT.8", PatternRecords(1));
    chmod((folder / "EVENT.8").c_str(), 0444);
    // The probe tries a folder, but what it tells is whether permission bits bind this process at
    // all, which the read-only file depends on too.
    if (!ReadOnlyFoldersBind(folder)) GTEST_SKIP() << "permissions do not bind this process";
    RecordingReporter reporter;
    EventTable table;
    FileStore store(table, reporter, RealFiles, EnvironmentState());
    store.Search.pathList = EnvironmentPath();
    ASSERT_TRUE(store.LocateEventFile("8"));
    {
        AsOrdinaryUser user;
        EXPECT_THROW(store.OpenEventFile(), ReportedECode);
    }
    EXPECT_EQ(reporter.codes, std::vector<int>{ECodeAccessDenied});
    // A failed open must leave no open file behind that a later close would act on.
    EXPECT_FALSE(store.FileIsOpen());
}

// ---------------------------------------------------------------------------------------------
// Leaving without a change

TEST(SaveEventTable, WithoutAChangeKeepsBytesAndTheStampToTheNanosecond) {
    TempFolder folder;
    std::string bytes(RecordSize, '\x5C');  // a header a save would have zeroed
    for (const auto& r : PatternRecords(2)) bytes += r.View();
    // Four bytes that make no whole slot; a save that wrote the table would have dropped them.
    bytes += "tail";
    WriteBytes(folder / "EVENT.7", bytes);
    SetModifiedTime(folder / "EVENT.7", 994257058, 123456789);
    RecordingReporter reporter;
    EventTable table;
    FileStore store(table, reporter, RealFiles, EnvironmentState());
    OpenAndLoad(store, "7");
    // Someone else touches the stamp while the file is open; leaving puts back the one it had.
    SetModifiedTime(folder / "EVENT.7", 5, 0);
    // Loading cleared the flag and nothing has set it since, so this call takes the route that
    // leaves the bytes, closes the file and restores the stamp.
    store.SaveEventTable();
    EXPECT_FALSE(store.FileIsOpen());
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), bytes);
    const timespec t = ModifiedTime(folder / "EVENT.7");
    EXPECT_EQ(t.tv_sec, 994257058);
    EXPECT_EQ(t.tv_nsec, 123456789);
    EXPECT_TRUE(reporter.codes.empty());
    store.CloseEventFile();  // nothing open: nothing happens
    EXPECT_TRUE(reporter.codes.empty());
}

// One store serves node after node: a save of one leaves the next node's unchanged file alone.
TEST(SaveEventTable, NextNodeLeftUnchangedAfterASavedOneKeepsItsFile) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.1", PatternRecords(2));
    WriteEventFile(folder / "EVENT.2", PatternRecords(3, 10), std::string(RecordSize, '\x01'));
    SetModifiedTime(folder / "EVENT.2", 1234567890, 987654321);
    const std::string before = ReadBytes(folder / "EVENT.2");
    RecordingReporter reporter;
    EventTable table;
    FileStore store(table, reporter, RealFiles, EnvironmentState());
    OpenAndLoad(store, "1");
    EventAt(table, 1).StoreCodeByte(EnabledOffset, No);
    table.MarkChanged();
    store.SaveEventTable();
    // The save before has left the changed flag set, and it is this load that clears it. Without
    // that the next save would rewrite EVENT.2, zero its header and change its stamp.
    OpenAndLoad(store, "2");
    EXPECT_EQ(table.Count(), 3);
    store.SaveEventTable();
    EXPECT_EQ(ReadBytes(folder / "EVENT.2"), before);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.2").tv_nsec, 987654321);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.2").tv_sec, 1234567890);
}

}  // namespace
}  // namespace kalomer::test
