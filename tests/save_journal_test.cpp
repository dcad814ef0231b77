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
#include "files/JournalFormat.h"
#include "files/SaveJournal.h"
#include "tests/support/BoardWriter.h"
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
    EXPECT_EQ(RollBackJournal(fd, Real(path), EnvironmentState(), w, NoFaults), ECodeOk);
    close(fd);
    if (what) *what = w;
    return ReadBytes(path);
}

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(StateFolder::FromEnvironment(c.xdg, "/home/op").Path(), c.expected);
    }
    EXPECT_EQ(StateFolder::FromEnvironment(nullptr, nullptr).Path(), "./.local/state/kalomer");
}

TEST(RewriteInPlace, WritesTheNewBytesAndLeavesNoJournal) {
    for (const auto& bytes : NewContents) {
        SCOPED_TRACE(bytes.size());
        TempFolder folder;
        StateHome state(folder);
        WriteBytes(folder / "EVENT.7", OldBytes);
        fs::create_hard_link(folder / "EVENT.7", folder / "link.7");
        const int fd = OpenRw(folder / "EVENT.7");
        Look look = Look::ChangedMeanwhile;
        ASSERT_EQ(
            RewriteInPlace(fd, Real(folder / "EVENT.7"), OldBytes, bytes, EnvironmentState(), NoFaults, look),
            ECodeOk);
        EXPECT_EQ(look, Look::Unchanged);
        close(fd);
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), bytes);
        EXPECT_EQ(ReadBytes(folder / "link.7"), bytes) << "the same file, not a copy";
        EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"EVENT.7", "link.7"}));
    }
}

// Only the stretches that differ are written, each grown to the units (fields) it touches, and
// the journal holds those stretches alone: a write another program makes after the last look,
// anywhere else in the file, stays.
TEST(RewriteInPlace, WritesOnlyTheUnitsThatChangedAndAWriteElsewhereInTheWindowStays) {
    TempFolder folder;
    StateHome state(folder);
    WriteBytes(folder / "EVENT.7", OldBytes);
    const std::string target = Real(folder / "EVENT.7");
    std::string next = OldBytes;
    next[0] = 'x';                 // the first unit, [0, 4)
    next.replace(200, 2, "yy");    // bytes of no unit
    next += std::string(30, 'z');  // grown
    const ByteRange units[] = {{0, 4}, {4, 4}, {300, 10}};
    const int fd = OpenRw(target);
    std::optional<JournalContent> journal;
    int writes = 0;
    const FileFaults board([&](FileStep s) {
        if (s != FileStep::FileWrite || writes++ > 0) return 0;
        journal = DecodeJournal(ReadBytes(JournalBeside(target)));
        const int other = OpenRw(target);
        EXPECT_EQ(pwrite(other, "BOARD", 5, 305), 5);  // after the look, in a unit not written
        EXPECT_EQ(pwrite(other, "b", 1, 6), 1);
        close(other);
        return 0;
    });
    Look look = Look::ChangedMeanwhile;
    ASSERT_EQ(RewriteInPlace(fd, target, OldBytes, next, EnvironmentState(), board, look, units), ECodeOk);
    close(fd);
    EXPECT_EQ(look, Look::Unchanged);
    EXPECT_EQ(writes, 3) << "one write for each stretch";
    std::string expected = next;
    expected.replace(305, 5, "BOARD");
    expected[6] = 'b';
    EXPECT_EQ(ReadBytes(target), expected);
    ASSERT_TRUE(journal && journal->ranged);
    const RangedRewrite want{OldBytes.size(),
                             next.size(),
                             {{0, OldBytes.substr(0, 4), next.substr(0, 4)},
                              {200, OldBytes.substr(200, 2), "yy"},
                              {OldBytes.size(), "", std::string(30, 'z')}}};
    EXPECT_EQ(*journal->ranged, want);
    EXPECT_FALSE(fs::exists(JournalBeside(target)));
}

// One step of the save fails; whatever the step, the file ends old or new once the journal (if
// one is left) is rolled back, and a failure before the file is written leaves it old. A journal
// that cannot be removed leaves the save standing: the next open finds the new bytes and drops it.
TEST(RewriteInPlace, AFaultAtAnyStepLeavesTheFileOldOrNew) {
    struct Case {
        FileStep step;
        const char* name;
        bool newAfter;  // the file holds the new bytes right after the failure, and for good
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
                Look look = Look::ChangedMeanwhile;
                EXPECT_EQ(RewriteInPlace(fd, target, OldBytes, bytes, EnvironmentState(), fault, look),
                          c.newAfter ? ECodeOk : ECodeGeneralFailure);
                EXPECT_EQ(look, Look::Unchanged);
                EXPECT_GE(fault.Steps(), 1) << "the step was reached";
            }
            close(fd);
            EXPECT_EQ(ReadBytes(target), c.newAfter ? bytes : OldBytes);
            EXPECT_EQ(fs::exists(JournalBeside(target)), c.journalLeft);
            EXPECT_EQ(AfterRollBack(target), c.newAfter ? bytes : OldBytes);
            EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
        }
}

// `path` holding OldBytes, then torn half-way to NewContents[0] by a rewrite in place whose every
// write fails with `err` from the first on (so nothing is put back at once), the journal left
// beside: as a save killed in the middle of its write leaves them. Gives the file's real path.
std::string TornWithJournal(const std::string& path, int err = EIO) {
    WriteBytes(path, OldBytes);
    std::string target = Real(path);
    const int fd = OpenRw(target);
    const FileFaults tornThenFailing([&](FileStep s) {
        if (s != FileStep::FileWrite) return 0;
        EXPECT_EQ(pwrite(fd, NewContents[0].data(), 150, 0), 150);
        return err;
    });
    Look look = Look::Unchanged;
    EXPECT_EQ(RewriteInPlace(fd, target, OldBytes, NewContents[0], EnvironmentState(), tornThenFailing, look),
              ECodeOfErrno(err));
    close(fd);
    return target;
}
// What such a file holds until its journal is rolled back.
const std::string Torn = NewContents[0].substr(0, 150) + OldBytes.substr(150);

// The write fails and so does every write after it: the old bytes cannot be put back at once,
// so the journal stays, and the next open puts them back.
TEST(RewriteInPlace, AFailedPutBackLeavesTheJournalForTheNextOpen) {
    TempFolder folder;
    StateHome state(folder);
    // The first file write goes half-way before the disk gives out.
    const std::string target = TornWithJournal(folder / "EVENT.7", ENOSPC);
    EXPECT_EQ(ReadBytes(target), Torn);
    ASSERT_TRUE(fs::exists(JournalBeside(target)));
    Rollback what = Rollback::None;
    EXPECT_EQ(AfterRollBack(target, &what), OldBytes);
    EXPECT_EQ(what, Rollback::RolledBack);
    EXPECT_FALSE(fs::exists(JournalBeside(target)));
}

// The process is killed at every step in turn, in a child; the parent rolls back what is left.
// A kill before the file is written leaves it old; from the end of the write on, it is new.
TEST(RewriteInPlace, KilledAtEveryStepTheFileIsOldOrNew) {
    for (const auto& bytes : NewContents) {
        std::string outcomes;  // 'o' or 'n' for each step killed at, then for the save that ran through
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, killed at step " + std::to_string(k));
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
                Look look = Look::Unchanged;
                _exit(RewriteInPlace(fd, target, OldBytes, bytes, EnvironmentState(), killAtK, look) ==
                              ECodeOk
                          ? 0
                          : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!killed) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            const std::string after = AfterRollBack(target);
            EXPECT_TRUE(after == OldBytes || after == bytes);
            outcomes += after == bytes ? 'n' : 'o';
            EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
            if (!killed) break;
            ASSERT_LT(k, 50) << "the save never finished";
        }
        // Journal write, journal flush, the look and the write: old; then flush, journal removal
        // and the end: new. Before the truncate the file is new already where it grows, and still
        // its old length (so old once rolled back) where it shrinks.
        EXPECT_EQ(outcomes, bytes.size() < OldBytes.size() ? "ooooonnn" : "oooonnnn");
    }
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
    const std::string stateJournal = JournalInStateFolder(EnvironmentState(), target);
    {
        AsUser user(OtherUser, OtherGroup);
        fs::create_directories(folder / ".state");
        const int fd = OpenRw(target);
        ASSERT_GE(fd, 0);
        // The first write of the file goes half-way, then every write fails, the put back too, so
        // the journal stays where it went.
        bool torn = false;
        const FileFaults writesFail([&](FileStep s) {
            if (s != FileStep::FileWrite) return 0;
            if (!torn) {
                EXPECT_EQ(pwrite(fd, NewContents[0].data(), 150, 0), 150);
            }
            torn = true;
            return EIO;
        });
        Look look = Look::Unchanged;
        EXPECT_NE(RewriteInPlace(fd, target, OldBytes, NewContents[0], EnvironmentState(), writesFail, look),
                  ECodeOk);
        EXPECT_TRUE(fs::exists(stateJournal));
        Rollback what = Rollback::None;
        EXPECT_EQ(RollBackJournal(fd, target, EnvironmentState(), what, NoFaults), ECodeOk);
        EXPECT_EQ(what, Rollback::RolledBack);
        EXPECT_EQ(RewriteInPlace(fd, target, OldBytes, NewContents[0], EnvironmentState(), NoFaults, look),
                  ECodeOk);
        close(fd);
    }
    chmod((folder / "ro").c_str(), 0755);
    EXPECT_EQ(ReadBytes(target), NewContents[0]);
    EXPECT_EQ(Names(folder / "ro"), std::set<std::string>{"EVENT.7"});
    EXPECT_FALSE(fs::exists(stateJournal));
}

// A journal in a state folder that fails its check is nobody's: it stands for no pending save
// and puts nothing back, and is left where it is. Once the folder is the user's own again, it is
// taken.
TEST(RollBackJournal, TakesNoJournalFromAStateFolderThatFailsItsCheck) {
    TempFolder folder;
    StateHome state(folder);
    WriteBytes(folder / "EVENT.7", OldBytes);
    const std::string target = Real(folder / "EVENT.7");
    const std::string journal = JournalInStateFolder(EnvironmentState(), target);
    const int fd = OpenRw(target);
    ASSERT_GE(fd, 0);
    // No room beside the file for the journal, and the first write of the file goes half-way,
    // then every write fails (the put back too), so the journal stays in the state folder.
    int journalWrites = 0;
    bool torn = false;
    const FileFaults faults([&](FileStep s) {
        if (s == FileStep::JournalWrite && ++journalWrites == 1) return ENOSPC;
        if (s != FileStep::FileWrite) return 0;
        if (!torn) {
            EXPECT_EQ(pwrite(fd, NewContents[0].data(), 150, 0), 150);
        }
        torn = true;
        return EIO;
    });
    Look look = Look::Unchanged;
    EXPECT_NE(RewriteInPlace(fd, target, OldBytes, NewContents[0], EnvironmentState(), faults, look),
              ECodeOk);
    ASSERT_TRUE(fs::exists(journal));
    WriteBytes(folder / "EVENT.7", NewContents[1]);  // as if torn: what a roll-back would undo
    chmod(state.Kalomer().c_str(), 0777);
    EXPECT_FALSE(JournalPending(target, EnvironmentState()));
    Rollback what = Rollback::None;
    EXPECT_EQ(RollBackJournal(fd, target, EnvironmentState(), what, NoFaults), ECodeOk);
    EXPECT_EQ(what, Rollback::None);
    EXPECT_EQ(ReadBytes(target), NewContents[1]);
    EXPECT_TRUE(fs::exists(journal)) << "left where it is";
    chmod(state.Kalomer().c_str(), 0700);
    EXPECT_TRUE(JournalPending(target, EnvironmentState()));
    EXPECT_EQ(RollBackJournal(fd, target, EnvironmentState(), what, NoFaults), ECodeOk);
    EXPECT_NE(what, Rollback::None);
    EXPECT_FALSE(fs::exists(journal));
    close(fd);
}

// What another program writes over a slot of the torn file after the killed save.
std::string WrittenSince(std::string bytes) {
    bytes.replace(300, 5, "board");
    return bytes;
}

TEST(RollBackJournal, RollsBackOnlyACompleteJournalOfThisVeryFileAsTheSaveLeftIt) {
    struct Case {
        const char* name;
        std::function<void(const std::string& target, const std::string& journal)> tamper;
        Rollback what;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"complete", [](const std::string&, const std::string&) {}, Rollback::RolledBack, OldBytes},
        {"cut short",
         [](const std::string&, const std::string& j) { fs::resize_file(j, fs::file_size(j) - 1); },
         Rollback::Discarded, Torn},
        {"a byte changed",
         [](const std::string&, const std::string& j) {
             std::string b = ReadBytes(j);
             b.back() ^= 1;
             WriteBytes(j, b);
         },
         Rollback::Discarded, Torn},
        {"the file was replaced since",
         [](const std::string& t, const std::string&) {
             const std::string b = ReadBytes(t);
             fs::remove(t);
             WriteBytes(t, b);
         },
         Rollback::Discarded, Torn},
        // Putting the old bytes back would undo the other program's write.
        {"another program wrote the file since",
         [](const std::string& t, const std::string&) {
             const int fd = OpenRw(t);
             EXPECT_EQ(pwrite(fd, "board", 5, 300), 5);
             close(fd);
         },
         Rollback::Discarded, WrittenSince(Torn)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        StateHome state(folder);
        const std::string target = TornWithJournal(folder / "EVENT.7");
        c.tamper(target, JournalBeside(target));
        Rollback what = Rollback::None;
        EXPECT_EQ(AfterRollBack(target, &what), c.after);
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
        {"writable by others", [](const std::string&, const std::string& j) { chmod(j.c_str(), 0666); },
         false, false},
        {"a link to a journal",
         [](const std::string&, const std::string& j) {
             fs::rename(j, j + ".real");
             fs::create_symlink(fs::path(j + ".real").filename(), j);
         },
         false, false},
        {"a second name of it",
         [](const std::string&, const std::string& j) { fs::create_hard_link(j, j + ".second"); }, false,
         false},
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
        const std::string target = TornWithJournal(folder / "EVENT.7");
        c.tamper(target, JournalBeside(target));
        Rollback what = Rollback::None;
        EXPECT_EQ(AfterRollBack(target, &what), c.taken ? OldBytes : Torn);
        EXPECT_EQ(what, c.taken ? Rollback::RolledBack : Rollback::None);
        EXPECT_EQ(fs::exists(fs::symlink_status(JournalBeside(target))), !c.taken)
            << "another's journal stays";
    }
}

TEST(ReplaceWhole, KeepsOwnerGroupAndModeAndAFaultLeavesTheOldFile) {
    const FileStep steps[] = {FileStep::TempWrite, FileStep::TempFlush, FileStep::Exchange};
    for (int fail = -1; fail < 3; ++fail) {
        SCOPED_TRACE(fail < 0 ? std::string("no fault") : "fault " + std::to_string(fail));
        TempFolder folder;
        WriteBytes(folder / "EVENT.7", OldBytes);
        const bool owned = geteuid() == 0 && chown((folder / "EVENT.7").c_str(), 1234, 5678) == 0;
        chmod((folder / "EVENT.7").c_str(), 0664);
        const int fd = OpenRw(folder / "EVENT.7");
        const Replacing what{Real(folder / "EVENT.7"), fd, fd};
        int result = 0;
        Look look = Look::ChangedMeanwhile;
        if (fail < 0) {
            result = ReplaceWhole(what, OldBytes, NewContents[0], NoFaults, look);
        } else {
            const FaultAt fault(1, EIO, steps[fail]);
            result = ReplaceWhole(what, OldBytes, NewContents[0], fault, look);
        }
        close(fd);
        EXPECT_EQ(result, fail < 0 ? ECodeOk : ECodeGeneralFailure);
        EXPECT_EQ(look, Look::Unchanged);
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

// Another program writes the file at a step of the save, as the board stamps a run: by its name,
// through a handle it opened before the save, or by renaming a new file over it. Whatever the
// step, its write is never overwritten unseen: the write finds the file changed and writes
// nothing (the caller then merges again), or the other program's write lands on the new file.
TEST(SaveWindow, AWriteOfAnotherProgramAtAnyStepIsSeenOrLandsOnTheNewFile) {
    const std::string theirs = OldBytes.substr(0, 200) + "board" + OldBytes.substr(205);
    struct Way {
        const char* name;
        bool inPlace;
        bool noSwap;  // the file system cannot swap names: the plain rename
    };
    const Way ways[] = {
        {"replaced", false, false}, {"replaced by rename", false, true}, {"in place", true, false}};
    enum class Writer { ByName, ThroughOldHandle, ByRename };
    const std::pair<Writer, const char*> writers[] = {{Writer::ByName, "by name"},
                                                      {Writer::ThroughOldHandle, "through a handle"},
                                                      {Writer::ByRename, "by rename"}};
    int brokenLeases = 0;  // opens by name that broke the lease of a replace, which then stood back
    for (const auto& way : ways)
        for (const auto& [writerOfCase, writerName] : writers)
            for (int k = 1;; ++k) {
                const Writer writer = writerOfCase;  // a variable of its own, for the lambda below
                SCOPED_TRACE(std::string(way.name) + ", written " + writerName + " at step " +
                             std::to_string(k));
                TempFolder folder;
                StateHome state(folder);
                WriteBytes(folder / "EVENT.7", OldBytes);
                const std::string target = Real(folder / "EVENT.7");
                const int fd = OpenRw(target);
                // The other program's handle, opened before: while it is open, no replace.
                const int boards = writer == Writer::ThroughOldHandle ? OpenRw(target) : -1;
                BoardWriter byName;
                int steps = 0;
                bool wrote = false;
                FileStep at{};
                const FileFaults board([&](FileStep s) {
                    if (way.noSwap && s == FileStep::Exchange) return EINVAL;
                    if (++steps != k) return 0;
                    wrote = true;
                    at = s;
                    if (writer == Writer::ByRename) {
                        WriteBytes(folder / "board.new", theirs);
                        fs::rename(folder / "board.new", target);
                    } else if (writer == Writer::ByName) {
                        byName.Write(target, 200, "board");
                    } else {
                        EXPECT_EQ(pwrite(boards, "board", 5, 200), 5);
                    }
                    return 0;
                });
                Look look = Look::Unchanged;
                const int result =
                    way.inPlace ? RewriteInPlace(fd, target, OldBytes, NewContents[1], EnvironmentState(),
                                                 board, look)
                                : ReplaceWhole({target, fd, fd}, OldBytes, NewContents[1], board, look);
                close(fd);
                if (boards >= 0) close(boards);
                EXPECT_TRUE(byName.Finish()) << "the board's write was made";
                ASSERT_EQ(result, ECodeOk);
                if (look == Look::HeldOpen) {
                    // Open in another process, or opened during the replace: not replaced; the
                    // other program's write, made or waiting for the lease, is on the node's file.
                    EXPECT_FALSE(way.inPlace);
                    EXPECT_EQ(ReadBytes(target), wrote ? theirs : OldBytes);
                    if (writer == Writer::ByName) ++brokenLeases;
                    std::set<std::string> names = Names(folder.Path());
                    names.erase(".state");
                    EXPECT_EQ(names, std::set<std::string>{"EVENT.7"}) << "the new file removed";
                    if (!wrote) {
                        EXPECT_EQ(writer, Writer::ThroughOldHandle);
                        break;
                    }
                    continue;
                }
                if (!wrote) {
                    EXPECT_EQ(look, Look::Unchanged);
                    EXPECT_EQ(ReadBytes(target), NewContents[1]);
                    break;
                }
                SCOPED_TRACE("step kind " + std::to_string(static_cast<int>(at)));
                const std::string after = ReadBytes(target);
                const std::string onTheNew =
                    NewContents[1].substr(0, 200) + "board" + NewContents[1].substr(205);
                if (look == Look::ChangedMeanwhile) {
                    EXPECT_EQ(after, theirs) << "nothing written over the other program's write";
                } else if (writer == Writer::ByRename) {
                    // Renamed over the name once the save's write was made: the other program's
                    // file is the node's now (a save in place looks at the name again).
                    EXPECT_EQ(after, theirs);
                } else if (way.noSwap && writer == Writer::ByName && at == FileStep::Rename) {
                    // Opened by name in the moment between the look at the lease and the rename
                    // that cannot swap: the open gets the old file, and a write through it that
                    // comes after the look at that file is not seen (the third window).
                    EXPECT_TRUE(after == NewContents[1] || after == onTheNew);
                } else if (at == FileStep::FileWrite) {
                    // After the last look, into the very bytes the save writes (every byte of the
                    // file changes here): the two meet, and whichever comes last stands.
                    EXPECT_TRUE(after == onTheNew || after == NewContents[1]);
                } else {
                    EXPECT_EQ(after, onTheNew) << "written after the save's write, on the new bytes";
                }
                std::set<std::string> names = Names(folder.Path());
                names.erase(".state");
                EXPECT_EQ(names, std::set<std::string>{"EVENT.7"});
                EXPECT_FALSE(fs::exists(JournalBeside(target)));
                ASSERT_LT(k, 30);
            }
    // Opened at the last look and at the look at the lease before the swap, on both ways of
    // replacing; and at the look at the lease after the swap, where names can be swapped.
    EXPECT_EQ(brokenLeases, 5);
}

// The journal's path goes in with its length, so any byte a path may hold comes back, and a
// journal that is not whole, or not within the limits, reads as none.
TEST(JournalFormat, HoldsAnyPathAndReadsOnlyAWholeJournal) {
    const JournalContent j{"/srv/bbs\nnode 7/EVENT.7 \r\t\x01\xff", "8:1 1234:5 1700000000.5", OldBytes,
                           NewContents[1], std::nullopt};
    const std::string bytes = EncodeJournal(j);
    ASSERT_EQ(DecodeJournal(bytes), j);
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeJournal(bytes.substr(0, cut)));
    }
    const auto changed = [&](std::size_t at, char c) {
        std::string b = bytes;
        b[at] = c;
        return b;
    };
    const std::string longPath(MaxJournalPath + 1, 'p');
    const struct {
        const char* name;
        std::string bytes;
    } broken[] = {
        {"a byte more", bytes + "x"},
        {"an old byte changed", changed(bytes.size() - NewContents[1].size() - 1, '?')},
        {"a new byte changed", changed(bytes.size() - 1, '?')},
        {"another magic", changed(16, '3')},
        {"a path longer than the limit", EncodeJournal({longPath, j.identity, j.old, j.next, std::nullopt})},
        {"a path holding NUL",
         EncodeJournal({std::string("/a\0b", 4), j.identity, j.old, j.next, std::nullopt})},
        {"a length with a sign", "KALOMER journal 2\n+1\na\n"},
        {"a length with a leading zero", bytes.substr(0, 18) + "0" + bytes.substr(18)},
        {"no identity", EncodeJournal({"/a", "", j.old, j.next, std::nullopt})},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(DecodeJournal(b.bytes));
    }
    // The third format: the stretches alone. Read back whole only, and only where every byte past
    // the shorter length is in a stretch.
    const JournalContent ranged{"/srv/EVENT.7", "8:1 1234:5 0.0", "", std::nullopt,
                                RangesToWrite(OldBytes, NewContents[0], {})};
    const std::string third = EncodeJournal(ranged);
    ASSERT_EQ(DecodeJournal(third), ranged);
    for (std::size_t cut = 0; cut < third.size(); cut += 5) EXPECT_FALSE(DecodeJournal(third.substr(0, cut)));
    JournalContent shortTail = ranged;
    shortTail.ranged->ranges.back().old.resize(200);
    shortTail.ranged->ranges.back().next.resize(200);
    EXPECT_FALSE(DecodeJournal(EncodeJournal(shortTail))) << "the tail past 210 bytes in no stretch";
    // The second format, with the whole old and new files, as the last version's saves left it.
    EXPECT_EQ(DecodeJournal(bytes)->next, NewContents[1]);
    // The first format, with the path as a line and the old bytes only, as older saves left it.
    const std::string first = "KALOMER journal 1\n/srv/EVENT.7\n8:1 1234:5 0.0 " +
                              std::to_string(OldBytes.size()) + " " + SumText(OldBytes) + "\n" + OldBytes;
    EXPECT_EQ(DecodeJournal(first),
              (JournalContent{"/srv/EVENT.7", "8:1 1234:5 0.0", OldBytes, std::nullopt, std::nullopt}));
}

// A folder whose name holds a newline: the journal of a save killed there is still whole, and the
// next open rolls the torn file back.
TEST(RollBackJournal, RollsBackInAFolderWhoseNameHoldsANewline) {
    TempFolder folder;
    StateHome state(folder);
    fs::create_directory(folder / "board\nnode 7");
    const std::string target = TornWithJournal(folder / "board\nnode 7/EVENT.7");
    ASSERT_TRUE(fs::exists(JournalBeside(target)));
    Rollback what = Rollback::None;
    EXPECT_EQ(AfterRollBack(target, &what), OldBytes);
    EXPECT_EQ(what, Rollback::RolledBack);
    EXPECT_EQ(Names(folder / "board\nnode 7"), std::set<std::string>{"EVENT.7"});
}

// A folder without room for the journal: it goes to the state folder, as for a folder that
// refuses it, and the save goes on.
TEST(RewriteInPlace, AFolderWithoutRoomForTheJournalTakesItInTheStateFolder) {
    for (const int err : {ENOSPC, EDQUOT}) {
        for (const FileStep step : {FileStep::JournalWrite, FileStep::JournalFlush}) {
            SCOPED_TRACE(std::to_string(err) + " at step " + std::to_string(static_cast<int>(step)));
            TempFolder folder;
            StateHome state(folder);
            WriteBytes(folder / "EVENT.7", OldBytes);
            const std::string target = Real(folder / "EVENT.7");
            const int fd = OpenRw(target);
            bool refused = false, inState = false;
            const FileFaults full([&](FileStep s) {
                if (s == step && !refused) {
                    refused = true;
                    return err;
                }
                if (s == FileStep::FileWrite) {
                    inState = fs::exists(JournalInStateFolder(EnvironmentState(), target)) &&
                              !fs::exists(JournalBeside(target));
                }
                return 0;
            });
            Look look = Look::Unchanged;
            EXPECT_EQ(RewriteInPlace(fd, target, OldBytes, NewContents[0], EnvironmentState(), full, look),
                      ECodeOk);
            close(fd);
            EXPECT_TRUE(refused);
            EXPECT_TRUE(inState) << "the journal stood in the state folder while the file was written";
            EXPECT_EQ(ReadBytes(target), NewContents[0]);
            EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{".state", "EVENT.7"}));
            EXPECT_FALSE(fs::exists(JournalInStateFolder(EnvironmentState(), target)));
        }
    }
}

TEST(WriteSideFile, TakesTheNextFreeNameBesideOrInTheStateFolder) {
    TempFolder folder;
    chmod(folder.Path().c_str(), 0777);
    StateHome state(folder);
    WriteBytes(folder / "EVENT.7", OldBytes);
    std::string first, second;
    ASSERT_EQ(WriteSideFile(folder / "EVENT.7", "mine", EnvironmentState(), first, NoFaults), ECodeOk);
    ASSERT_EQ(WriteSideFile(folder / "EVENT.7", "again", EnvironmentState(), second, NoFaults), ECodeOk);
    EXPECT_EQ(first, folder / "EVENT.7.kalomer-1");
    EXPECT_EQ(second, folder / "EVENT.7.kalomer-2");
    EXPECT_EQ(ReadBytes(first), "mine");
    EXPECT_EQ(ReadBytes(second), "again");
    for (const int err : {ENOSPC, EDQUOT}) {
        // A folder without room for it: the state folder takes it, nothing half-written beside.
        SCOPED_TRACE(err);
        std::string inState;
        {
            const FaultAt fault(1, err, FileStep::SideWrite);
            ASSERT_EQ(WriteSideFile(folder / "EVENT.7", "mine", EnvironmentState(), inState, fault), ECodeOk);
        }
        EXPECT_EQ(FolderOf(inState), state.Kalomer());
        EXPECT_EQ(ReadBytes(inState), "mine");
        EXPECT_FALSE(fs::exists(folder / "EVENT.7.kalomer-3")) << "no half-written side file";
        fs::remove(inState);
    }
    {
        // No room anywhere: the failure, and nothing left.
        const FaultAt fault(0, ENOSPC, FileStep::SideWrite);
        std::string none;
        EXPECT_EQ(WriteSideFile(folder / "EVENT.7", "lost", EnvironmentState(), none, fault), ECodeDiskFull);
        EXPECT_FALSE(fs::exists(folder / "EVENT.7.kalomer-3"));
        EXPECT_TRUE(fs::is_empty(state.Kalomer()));
    }
    if (!FolderPermissionsBind(folder / "probe")) {
        std::cout << "[ SKIPPED  ] read-only folder: permissions do not bind this process\n";
        return;
    }
    fs::create_directory(folder / "ro");
    // The other user's own state folder, as it would make it: theirs, mode 0700.
    fs::create_directories(state.Kalomer());
    chmod((folder / ".state").c_str(), 0777);
    ASSERT_EQ(chown(state.Kalomer().c_str(), OtherUser, OtherGroup), 0);
    chmod(state.Kalomer().c_str(), 0700);
    chmod((folder / "ro").c_str(), 0555);
    std::string inState;
    {
        AsUser user(OtherUser, OtherGroup);
        ASSERT_EQ(WriteSideFile(folder / "ro/EVENT.7", "mine", EnvironmentState(), inState, NoFaults),
                  ECodeOk);
    }
    EXPECT_EQ(inState, state.Kalomer() + "/EVENT.7.kalomer-1");
    EXPECT_EQ(ReadBytes(inState), "mine");
}

// Where the file's folder refuses the journal or the side file and the state folder fails its
// check as well, the failure carries the state folder's reason for the operator's line.
TEST(RewriteInPlace, AStateFolderThatRefusesTooSaysWhy) {
    TempFolder folder;
    chmod(folder.Path().c_str(), 0777);
    if (!FolderPermissionsBind(folder / "probe")) GTEST_SKIP() << "permissions do not bind this process";
    StateHome state(folder);
    fs::create_directory(folder / "ro");
    WriteBytes(folder / "ro/EVENT.7", OldBytes);
    chmod((folder / "ro/EVENT.7").c_str(), 0666);
    chmod((folder / "ro").c_str(), 0555);
    // The other user's state folder, which anyone may write.
    fs::create_directories(state.Kalomer());
    ASSERT_EQ(chown((folder / ".state").c_str(), OtherUser, OtherGroup), 0);
    ASSERT_EQ(chown(state.Kalomer().c_str(), OtherUser, OtherGroup), 0);
    chmod(state.Kalomer().c_str(), 0777);
    const std::string target = Real(folder / "ro/EVENT.7");
    const std::string reason = "state folder is writable by others (mode 0777)";
    {
        AsUser user(OtherUser, OtherGroup);
        const int fd = OpenRw(target);
        ASSERT_GE(fd, 0);
        Look look = Look::Unchanged;
        std::string refusal;
        EXPECT_EQ(RewriteInPlace(fd, target, OldBytes, NewContents[0], EnvironmentState(), NoFaults, look, {},
                                 &refusal),
                  ECodeAccessDenied);
        EXPECT_EQ(refusal, reason);
        close(fd);
        std::string side;
        refusal.clear();
        EXPECT_EQ(WriteSideFile(target, "mine", EnvironmentState(), side, NoFaults, &refusal),
                  ECodeAccessDenied);
        EXPECT_EQ(refusal, reason);
        EXPECT_TRUE(side.empty());
    }
    chmod((folder / "ro").c_str(), 0755);
    EXPECT_EQ(ReadBytes(target), OldBytes);
    EXPECT_EQ(Names(folder / "ro"), std::set<std::string>{"EVENT.7"});
    EXPECT_TRUE(fs::is_empty(state.Kalomer()));
}

}  // namespace
}  // namespace kalomer::test
