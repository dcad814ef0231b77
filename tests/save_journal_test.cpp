// The ways a whole file is written, with faults injected at each step through the file services'
// seam and with the process killed at each step: afterwards, once a journal left behind is rolled
// back, the file holds exactly its old bytes or exactly its new ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "files/FileFaults.h"
#include "files/FileIdentity.h"
#include "files/FileServices.h"
#include "files/SaveJournal.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A folder of its own for the operator's state, so that no test writes into the real one.
class StateHome {
public:
    explicit StateHome(const TempFolder& f) : path_(f / ".state") {
        const char* old = std::getenv("XDG_STATE_HOME");
        if (old) old_ = old, had_ = true;
        setenv("XDG_STATE_HOME", path_.c_str(), 1);
    }
    ~StateHome() {
        if (had_) setenv("XDG_STATE_HOME", old_.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
    }
    std::string Kalomer() const { return path_ + "/kalomer"; }

private:
    std::string path_, old_;
    bool had_ = false;
};

// The file services without a fault.
const FileFaults NoFaults;

// A seam that fails the `failAt`-th step (1-based, counting every step) with `err`, or every
// step of `kind` when `failAt` is 0.
class FaultAt {
public:
    FaultAt(int failAt, int err, std::optional<FileStep> kind = std::nullopt)
        : faults_([=, this](FileStep s) {
              if (kind && s != *kind) return 0;
              ++steps_;
              return failAt == 0 || steps_ == failAt ? err : 0;
          }) {}
    FaultAt(const FaultAt&) = delete;
    FaultAt& operator=(const FaultAt&) = delete;
    operator const FileFaults&() const { return faults_; }
    int Steps() const { return steps_; }

private:
    int steps_ = 0;
    FileFaults faults_;
};

int OpenRw(const std::string& path) { return open(path.c_str(), O_RDWR | O_CLOEXEC); }

std::string Real(const std::string& p) { return fs::canonical(p).string(); }

const std::string OldBytes = std::string(105, 'H') + std::string(3 * 105, 'o');
const std::vector<std::string> NewContents = {std::string(105, '\0') + std::string(105, 'n'),
                                              std::string(105, '\0') + std::string(7 * 105, 'N')};

// Rolls back whatever journal is left and gives the file's bytes afterwards.
std::string AfterRollBack(const std::string& path, Rollback* what = nullptr) {
    const int fd = OpenRw(path);
    EXPECT_GE(fd, 0);
    Rollback w = Rollback::None;
    EXPECT_EQ(RollBackJournal(fd, Real(path), w, NoFaults), ECodeOk);
    close(fd);
    if (what) *what = w;
    return ReadBytes(path);
}

// An environment variable set (or unset, for nullptr) for a scope, then put back.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) had_ = true, old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvSetting() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A relative XDG_STATE_HOME is no state folder: taken as it stands it would put journals
// wherever the program happens to run.
TEST(StateFolder, IsTheAbsoluteXdgStateHomeElseTheHomesLocalState) {
    const struct {
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"/var/state", "/var/state/kalomer"},
        {"var/state", "/home/op/.local/state/kalomer"},
        {"", "/home/op/.local/state/kalomer"},
        {nullptr, "/home/op/.local/state/kalomer"},
    };
    EnvSetting home("HOME", "/home/op");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        EnvSetting xdg("XDG_STATE_HOME", c.xdg);
        EXPECT_EQ(StateFolder(), c.expected);
    }
}

TEST(RewriteInPlace, WritesTheNewBytesAndLeavesNoJournal) {
    for (const auto& bytes : NewContents) {
        SCOPED_TRACE(bytes.size());
        TempFolder folder;
        StateHome state(folder);
        WriteBytes(folder / "EVENT.7", OldBytes);
        fs::create_hard_link(folder / "EVENT.7", folder / "link.7");
        const int fd = OpenRw(folder / "EVENT.7");
        ASSERT_EQ(RewriteInPlace(fd, Real(folder / "EVENT.7"), bytes, NoFaults), ECodeOk);
        close(fd);
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), bytes);
        EXPECT_EQ(ReadBytes(folder / "link.7"), bytes) << "the same file, not a copy";
        EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"EVENT.7", "link.7"}));
    }
}

// The k-th step of the save fails; whatever the step, the file ends old or new once the journal
// (if one is left) is rolled back, and a failure before the file is touched leaves it old.
TEST(RewriteInPlace, AFaultAtAnyStepLeavesTheFileOldOrNew) {
    struct Case {
        FileStep step;
        const char* name;
        bool newAfter;      // the file holds the new bytes right after the failure
        bool journalLeft;
    };
    const Case cases[] = {
        {FileStep::JournalWrite, "journal write", false, false},
        {FileStep::JournalFlush, "journal flush", false, false},
        {FileStep::FileWrite, "file write", false, false},
        {FileStep::FileTruncate, "file truncate", false, false},
        {FileStep::FileFlush, "file flush", false, false},
        {FileStep::JournalRemove, "journal removal", true, true},
    };
    for (const auto& bytes : NewContents)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes.size()) + " bytes");
            TempFolder folder;
            StateHome state(folder);
            WriteBytes(folder / "EVENT.7", OldBytes);
            const std::string target = Real(folder / "EVENT.7");
            const int fd = OpenRw(target);
            {
                const FaultAt fault(1, EIO, c.step);
                EXPECT_EQ(RewriteInPlace(fd, target, bytes, fault), ECodeGeneralFailure);
                EXPECT_GE(fault.Steps(), 1) << "the step was reached";
            }
            close(fd);
            EXPECT_EQ(ReadBytes(target), c.newAfter ? bytes : OldBytes);
            EXPECT_EQ(fs::exists(JournalBeside(target)), c.journalLeft);
            EXPECT_EQ(AfterRollBack(target), OldBytes);
            EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
        }
}

// The write fails and so does every write after it: the old bytes cannot be put back at once,
// so the journal stays, and the next open puts them back.
TEST(RewriteInPlace, AFailedPutBackLeavesTheJournalForTheNextOpen) {
    TempFolder folder;
    StateHome state(folder);
    WriteBytes(folder / "EVENT.7", OldBytes);
    const std::string target = Real(folder / "EVENT.7");
    const int fd = OpenRw(target);
    // The first file write goes half-way before the disk gives out.
    const FileFaults diskGivesOut([&](FileStep s) {
        if (s != FileStep::FileWrite) return 0;
        const std::string half(100, 'X');
        EXPECT_EQ(pwrite(fd, half.data(), half.size(), 0), 100);
        return ENOSPC;
    });
    EXPECT_EQ(RewriteInPlace(fd, target, NewContents[1], diskGivesOut), ECodeDiskFull);
    close(fd);
    EXPECT_NE(ReadBytes(target), OldBytes) << "torn";
    ASSERT_TRUE(fs::exists(JournalBeside(target)));
    Rollback what = Rollback::None;
    EXPECT_EQ(AfterRollBack(target, &what), OldBytes);
    EXPECT_EQ(what, Rollback::RolledBack);
    EXPECT_FALSE(fs::exists(JournalBeside(target)));
}

// The process is killed at every step in turn, in a child; the parent rolls back what is left.
TEST(RewriteInPlace, KilledAtEveryStepTheFileIsOldOrNew) {
    const std::string& bytes = NewContents[1];
    int outcomesNew = 0, outcomesOld = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        TempFolder folder;
        StateHome state(folder);
        WriteBytes(folder / "EVENT.7", OldBytes);
        const std::string target = Real(folder / "EVENT.7");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int steps = 0;
            const FileFaults killAtK([&](FileStep) {
                if (++steps == k) kill(getpid(), SIGKILL);
                return 0;
            });
            const int fd = OpenRw(target);
            _exit(RewriteInPlace(fd, target, bytes, killAtK) == ECodeOk ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!killed) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string after = AfterRollBack(target);
        EXPECT_TRUE(after == OldBytes || after == bytes);
        (after == bytes ? outcomesNew : outcomesOld)++;
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
        if (!killed) {
            EXPECT_EQ(after, bytes) << "the save that ran to its end";
            break;
        }
        ASSERT_LT(k, 50) << "the save never finished";
    }
    EXPECT_GE(outcomesOld, 5);  // killed before or during the rewrite
    EXPECT_EQ(outcomesNew, 1);  // only the finished save: a kill before the removal rolls back
}

TEST(RewriteInPlace, AFolderThatCannotBeWrittenTakesTheJournalInTheStateFolder) {
    TempFolder folder;
    chmod(folder.Path().c_str(), 0777);
    if (!FolderPermissionsBind(folder / "probe")) GTEST_SKIP() << "permissions do not bind this process";
    StateHome state(folder);
    fs::create_directory(folder / "ro");
    WriteBytes(folder / "ro/EVENT.7", OldBytes);
    chmod((folder / "ro/EVENT.7").c_str(), 0666);
    chmod((folder / "ro").c_str(), 0555);
    const std::string target = Real(folder / "ro/EVENT.7");
    const std::string stateJournal = JournalInStateFolder(target);
    {
        AsUser user(OtherUser, OtherGroup);
        fs::create_directories(folder / ".state");
        const int fd = OpenRw(target);
        ASSERT_GE(fd, 0);
        // Every write of the file fails, the put back too, so the journal stays where it went.
        const FileFaults writesFail([](FileStep s) { return s == FileStep::FileWrite ? EIO : 0; });
        EXPECT_NE(RewriteInPlace(fd, target, NewContents[0], writesFail), ECodeOk);
        EXPECT_TRUE(fs::exists(stateJournal));
        Rollback what = Rollback::None;
        EXPECT_EQ(RollBackJournal(fd, target, what, NoFaults), ECodeOk);
        EXPECT_EQ(what, Rollback::RolledBack);
        EXPECT_EQ(RewriteInPlace(fd, target, NewContents[0], NoFaults), ECodeOk);
        close(fd);
    }
    chmod((folder / "ro").c_str(), 0755);
    EXPECT_EQ(ReadBytes(target), NewContents[0]);
    EXPECT_EQ(Names(folder / "ro"), std::set<std::string>{"EVENT.7"});
    EXPECT_FALSE(fs::exists(stateJournal));
}

// EVENT.7 holding the new content and the journal of its old bytes beside it, as a save killed
// right before removing the journal leaves them; gives the file's real path.
std::string FileWithJournalLeft(const TempFolder& folder) {
    WriteBytes(folder / "EVENT.7", OldBytes);
    const std::string target = Real(folder / "EVENT.7");
    const int fd = OpenRw(target);
    const FaultAt fault(1, EIO, FileStep::JournalRemove);
    EXPECT_NE(RewriteInPlace(fd, target, NewContents[0], fault), ECodeOk);
    close(fd);
    return target;
}

TEST(RollBackJournal, RollsBackOnlyACompleteJournalOfThisVeryFile) {
    struct Case {
        const char* name;
        std::function<void(const std::string& target, const std::string& journal)> tamper;
        Rollback what;
        bool oldAfter;
    };
    const std::vector<Case> cases = {
        {"complete", [](const std::string&, const std::string&) {}, Rollback::RolledBack, true},
        {"cut short",
         [](const std::string&, const std::string& j) { fs::resize_file(j, fs::file_size(j) - 1); },
         Rollback::Discarded, false},
        {"a byte changed",
         [](const std::string&, const std::string& j) {
             std::string b = ReadBytes(j);
             b.back() ^= 1;
             WriteBytes(j, b);
         },
         Rollback::Discarded, false},
        {"the file was replaced since",
         [](const std::string& t, const std::string&) {
             const std::string b = ReadBytes(t);
             fs::remove(t);
             WriteBytes(t, b);
         },
         Rollback::Discarded, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        StateHome state(folder);
        const std::string target = FileWithJournalLeft(folder);
        c.tamper(target, JournalBeside(target));
        Rollback what = Rollback::None;
        EXPECT_EQ(AfterRollBack(target, &what), c.oldAfter ? OldBytes : NewContents[0]);
        EXPECT_EQ(what, c.what);
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
    }
}

// A journal beside the file may stand in a folder others can write. One is taken only when its
// owner could have written the file anyway and nobody else can have changed it.
TEST(RollBackJournal, TakesNoJournalThatSomeoneWhoCouldNotWriteTheFileMayHaveMade) {
    struct Case {
        const char* name;
        std::function<void(const std::string& target, const std::string& journal)> tamper;
        bool taken;
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {"writable by others", [](const std::string&, const std::string& j) { chmod(j.c_str(), 0666); }, false, false},
        {"a link to a journal",
         [](const std::string&, const std::string& j) {
             fs::rename(j, j + ".real");
             fs::create_symlink(fs::path(j + ".real").filename(), j);
         },
         false, false},
        {"a second name of it", [](const std::string&, const std::string& j) { fs::create_hard_link(j, j + ".second"); },
         false, false},
        {"owned by a user who may not write the file",
         [](const std::string& t, const std::string& j) {
             ASSERT_EQ(chown(t.c_str(), 1000, 1000), 0);
             ASSERT_EQ(chmod(t.c_str(), 0644), 0);
             ASSERT_EQ(chown(j.c_str(), OtherUser, OtherGroup), 0);
         },
         false, true},
        {"owned by the file's owner",
         [](const std::string& t, const std::string& j) {
             ASSERT_EQ(chown(t.c_str(), 1000, 1000), 0);
             ASSERT_EQ(chown(j.c_str(), 1000, 1000), 0);
         },
         true, true},
        {"owned by anyone, the file writable by all",
         [](const std::string& t, const std::string& j) {
             ASSERT_EQ(chmod(t.c_str(), 0666), 0);
             ASSERT_EQ(chown(j.c_str(), OtherUser, OtherGroup), 0);
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": needs root to give files away\n";
            continue;
        }
        TempFolder folder;
        StateHome state(folder);
        const std::string target = FileWithJournalLeft(folder);
        c.tamper(target, JournalBeside(target));
        Rollback what = Rollback::None;
        EXPECT_EQ(AfterRollBack(target, &what), c.taken ? OldBytes : NewContents[0]);
        EXPECT_EQ(what, c.taken ? Rollback::RolledBack : Rollback::None);
        EXPECT_EQ(fs::exists(fs::symlink_status(JournalBeside(target))), !c.taken) << "another's journal stays";
    }
}

TEST(ReplaceWhole, KeepsOwnerGroupAndModeAndAFaultLeavesTheOldFile) {
    const FileStep steps[] = {FileStep::TempWrite, FileStep::TempFlush, FileStep::Rename};
    for (int fail = -1; fail < 3; ++fail) {
        SCOPED_TRACE(fail < 0 ? std::string("no fault") : "fault " + std::to_string(fail));
        TempFolder folder;
        WriteBytes(folder / "EVENT.7", OldBytes);
        const bool owned = geteuid() == 0 && chown((folder / "EVENT.7").c_str(), 1234, 5678) == 0;
        chmod((folder / "EVENT.7").c_str(), 0664);
        const int fd = OpenRw(folder / "EVENT.7");
        int result = 0;
        if (fail < 0) {
            result = ReplaceWhole(Real(folder / "EVENT.7"), fd, NewContents[0], NoFaults);
        } else {
            const FaultAt fault(1, EIO, steps[fail]);
            result = ReplaceWhole(Real(folder / "EVENT.7"), fd, NewContents[0], fault);
        }
        close(fd);
        EXPECT_EQ(result, fail < 0 ? ECodeOk : ECodeGeneralFailure);
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), fail < 0 ? NewContents[0] : OldBytes);
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
        struct stat st {};
        ASSERT_EQ(stat((folder / "EVENT.7").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        if (owned) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
    }
}

TEST(WriteSideFile, TakesTheNextFreeNameBesideOrInTheStateFolder) {
    TempFolder folder;
    chmod(folder.Path().c_str(), 0777);
    StateHome state(folder);
    WriteBytes(folder / "EVENT.7", OldBytes);
    std::string first, second;
    ASSERT_EQ(WriteSideFile(folder / "EVENT.7", "mine", first, NoFaults), ECodeOk);
    ASSERT_EQ(WriteSideFile(folder / "EVENT.7", "again", second, NoFaults), ECodeOk);
    EXPECT_EQ(first, folder / "EVENT.7.kalomer-1");
    EXPECT_EQ(second, folder / "EVENT.7.kalomer-2");
    EXPECT_EQ(ReadBytes(first), "mine");
    EXPECT_EQ(ReadBytes(second), "again");
    {
        const FaultAt fault(1, ENOSPC, FileStep::SideWrite);
        std::string none;
        EXPECT_EQ(WriteSideFile(folder / "EVENT.7", "lost", none, fault), ECodeDiskFull);
        EXPECT_FALSE(fs::exists(folder / "EVENT.7.kalomer-3")) << "no half-written side file";
    }
    if (!FolderPermissionsBind(folder / "probe")) {
        std::cout << "[ SKIPPED  ] read-only folder: permissions do not bind this process\n";
        return;
    }
    fs::create_directory(folder / "ro");
    fs::create_directories(state.Kalomer());
    chmod((folder / ".state").c_str(), 0777);
    chmod(state.Kalomer().c_str(), 0777);
    chmod((folder / "ro").c_str(), 0555);
    std::string inState;
    {
        AsUser user(OtherUser, OtherGroup);
        ASSERT_EQ(WriteSideFile(folder / "ro/EVENT.7", "mine", inState, NoFaults), ECodeOk);
    }
    EXPECT_EQ(inState, state.Kalomer() + "/EVENT.7.kalomer-1");
    EXPECT_EQ(ReadBytes(inState), "mine");
}

}  // namespace
}  // namespace kalomer::test
