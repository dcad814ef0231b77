// End with faults at every step of the save: whole sessions where a step of the file services
// fails (through their seam), and where the process is killed at a step (a child process,
// SIGKILL), with and without another program writing the file meanwhile. Afterwards, once the
// next open has rolled back what a journal holds, the file is byte for byte the old one or the
// new one, and nothing of ours is left beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "event/SaveHistory.h"
#include "files/FileFaults.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/WatchedSession.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

const std::string Header(RecordSize, 'H');
constexpr int EndKey = ToggleEndKey;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    // A save keeps the node's history beside it, on purpose; the history's own tests look at it.
    for (const auto& e : fs::directory_iterator(dir))
        if (!e.path().filename().string().ends_with(".kalomer-history"))
            names.insert(e.path().filename().string());
    return names;
}

// The entries of node 7's history; every entry begun in a file of it must read back whole, or
// fails the test.
int WholeEntries(const TempFolder& folder) {
    const fs::path history = folder / ".EVENT.7.kalomer-history";
    int begun = 0;
    if (fs::exists(history))
        for (const auto& e : fs::directory_iterator(history)) {
            if (e.path().extension() != ".saves") continue;
            const std::string bytes = ReadBytes(e.path());
            for (auto at = bytes.find("KALOMER history entry\n"); at != std::string::npos;
                 at = bytes.find("KALOMER history entry\n", at + 1))
                ++begun;
        }
    std::string problem;
    const auto entries = ReadHistory(fs::canonical(folder / "EVENT.7").string(), HistoryLimit{}, problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(static_cast<int>(entries.size()), begun) << "an entry of the history is torn";
    return static_cast<int>(entries.size());
}

// One way the save goes, and what the file holds before End and after a save that ran through.
struct Way {
    const char* name;
    bool secondLink;   // a hard link beside it: the save rewrites in place behind a journal
    bool boardWrites;  // the board stamps event 2 in place right before End: the save merges
    // The save and the next open by an operator of the board's group, in a folder only the
    // board's account may write: in place, the journal in the state folder.
    bool asOperator = false;
    bool earlierSave = false;  // the node's history holds a save already: this one's is appended
};
const Way Ways[] = {
    {"replaced", false, false},
    {"in place", true, false},
    {"replaced, merged with the board's write", false, true},
    {"in place, merged with the board's write", true, true},
    {"in place by an operator of the board's group", false, false, true},
    {"replaced, after an earlier save", false, false, false, true},
    {"in place, after an earlier save", true, false, false, true},
};
constexpr uid_t BoardUser = 1000, OperatorUser = 1001;
constexpr gid_t BoardGroup = 2000;

// Whether this process can act as the operator and permissions bind it (root, not in a container
// that ignores them); the operator's ways are skipped otherwise.
bool CanActAsOperator() {
    if (geteuid() != 0) return false;
    TempFolder probe;
    return FolderPermissionsBind(probe / "probe", OperatorUser, BoardGroup);
}

// The operator's account for a scope, when the way asks for it.
struct AsWay {
    explicit AsWay(const Way& way) {
        if (way.asOperator) user.emplace(OperatorUser, BoardGroup);
    }
    std::optional<AsUser> user;
};

struct Node {
    explicit Node(const TempFolder& folder, const Way& way) : path(folder / "EVENT.7") {
        const auto events = PatternRecords(4, 20);
        WriteEventFile(path, events, Header);
        if (way.secondLink) fs::create_hard_link(path, folder / "board.7");
        if (way.asOperator) {
            EXPECT_EQ(chown(path.c_str(), BoardUser, BoardGroup), 0);
            EXPECT_EQ(chmod(path.c_str(), 0664), 0);
            EXPECT_EQ(chown(folder.Path().c_str(), BoardUser, BoardGroup), 0);
            EXPECT_EQ(chmod(folder.Path().c_str(), 0755), 0);
        }
        std::vector<EventRecord> edited = events;
        edited[0] = Toggled(edited[0]);
        tableBytes = FileImage(edited);
        std::vector<EventRecord> stamped = events;
        if (way.boardWrites) stamped[1].PutDayNumber(NextRunOffset, 4321);
        boardBytes = Header + FileImage(stamped).substr(RecordSize);
        oldBytes = boardBytes;  // what the file holds when End is pressed
        stamped[0] = Toggled(stamped[0]);
        newBytes = FileImage(stamped);
        expectedNames = {"EVENT.7"};
        if (way.secondLink) expectedNames.insert("board.7");
        if (way.earlierSave) {
            std::vector<EventRecord> before = events;
            before[2] = Toggled(before[2]);
            const SaveRecord earlier{
                "set", FileImage(before), Header + FileImage(events).substr(RecordSize), {1, 2, 3, 4}};
            EXPECT_EQ(KeepSave(fs::canonical(path).string(), earlier, HistoryLimit{}, FileFaults{}), "");
            earlierSaves = 1;
        }
    }
    std::string path, boardBytes, oldBytes, newBytes;
    int earlierSaves = 0;    // in the history before End
    std::string tableBytes;  // the operator's table alone, before any merge
    std::set<std::string> expectedNames;
};

// Node 7 opened, event 1's Enabled toggled, End; the board's write, if any, right before End.
void StartSession(WatchedSession& s, const Node& node, const Way& way) {
    ToggleFirstAndEnd(s);
    const std::string board = node.boardBytes;
    const std::string path = node.path;
    const bool writes = way.boardWrites;
    s.platform.beforeKey = [board, path, writes](int n) {
        if (n != EndKey || !writes) return;
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0 || pwrite(fd, board.data(), board.size(), 0) != static_cast<ssize_t>(board.size()))
            std::abort();
        close(fd);
    };
}

// The next open of the node, left at once: it rolls back a journal and removes leftovers. A
// killed edit left its recovery copy, which is offered first: x drops it (and is an unknown key
// of the main screen when nothing was offered).
void OpenAgain(const FileFaults& faults = {}, const Way* way = nullptr) {
    WatchedSession s;
    std::optional<AsUser> user;
    if (way && way->asOperator) user.emplace(OperatorUser, BoardGroup);
    s.faults = faults;
    s.Type("7\rx").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    ASSERT_EQ(s.program->end.ECode, 0);
}

TEST(KilledSave, AtEveryStepOfTheSaveTheFileIsOldOrNewOnceTheJournalIsApplied) {
    for (const auto& way : Ways) {
        if (way.asOperator && !CanActAsOperator()) {
            std::cout << "[ SKIPPED  ] " << way.name << ": needs root whose permissions bind others\n";
            continue;
        }
        int olds = 0, steps = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(way.name) + ", killed at step " + std::to_string(k));
            TempFolder folder;
            const Node node(folder, way);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int seen = 0;
                WatchedSession s;
                s.faults = FileFaults([&](FileStep step) {
                    if (step == FileStep::CopyWrite) return 0;  // the recovery copy, no step of the save
                    if (++seen == k) kill(getpid(), SIGKILL);
                    return 0;
                });
                StartSession(s, node, way);
                const AsWay as(way);
                _exit(s.Run() && s.program->end.ECode == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!killed) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            OpenAgain({}, &way);
            const std::string after = ReadBytes(node.path);
            EXPECT_TRUE(after == node.oldBytes || after == node.newBytes);
            EXPECT_EQ(Names(folder.Path()), node.expectedNames);
            if (way.secondLink) {
                EXPECT_EQ(ReadBytes(folder / "board.7"), after) << "still one file";
            }
            // The history holds the save only once the node holds it, and never a torn entry.
            const int kept = WholeEntries(folder) - node.earlierSaves;
            EXPECT_GE(kept, 0);
            EXPECT_LE(kept, 1);
            if (kept == 1) {
                EXPECT_EQ(after, node.newBytes);
                std::string problem;
                const auto entries = ReadHistory(fs::canonical(node.path).string(), HistoryLimit{}, problem);
                EXPECT_EQ(entries.front().save.before, node.oldBytes);
                EXPECT_EQ(entries.front().save.after, node.newBytes);
            }
            if (!killed) {
                // An operator whom the folder refuses cannot make the history beside the node.
                EXPECT_EQ(kept, way.asOperator ? 0 : 1) << "the save that ran through is in the history";
                EXPECT_EQ(after, node.newBytes) << "the save that ran through";
                if (way.earlierSave) {
                    const auto files =
                        std::distance(fs::directory_iterator(folder / ".EVENT.7.kalomer-history"),
                                      fs::directory_iterator());
                    EXPECT_EQ(files, 1) << "the save appended to the file of the earlier one";
                }
                steps = k - 1;
                break;
            }
            if (after == node.oldBytes) ++olds;
            ASSERT_LT(k, 40) << "the save never ran through";
        }
        SCOPED_TRACE(way.name);
        EXPECT_GE(steps, way.secondLink || way.asOperator ? 6 : 3) << "every step of the save was tried";
        EXPECT_GE(olds, 1);
    }
}

// The open that rolls a journal back is itself killed while it puts the old bytes back: the
// journal is still there, and the open after it finishes the work.
TEST(KilledSave, AKilledRollBackIsTakenUpAgainByTheNextOpen) {
    const Way& inPlace = Ways[1];
    TempFolder folder;
    const Node node(folder, inPlace);
    const std::string journal = ".EVENT.7.kalomer-journal";
    {
        // A save killed half-way through its write: the first slot new, the journal beside.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WatchedSession s;
            s.faults = FileFaults([&](FileStep step) {
                if (step != FileStep::FileWrite) return 0;
                const int fd = open(node.path.c_str(), O_WRONLY);
                if (fd < 0 || pwrite(fd, node.newBytes.data(), RecordSize, 0) != RecordSize) std::abort();
                kill(getpid(), SIGKILL);
                return 0;
            });
            StartSession(s, node, inPlace);
            s.Run();
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_EQ(ReadBytes(node.path), node.newBytes.substr(0, RecordSize) + node.oldBytes.substr(RecordSize));
    ASSERT_TRUE(fs::exists(folder.Path() / journal));
    {
        // The next open dies half-way through putting the old bytes back.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OpenAgain(FileFaults([&](FileStep s) {
                if (s != FileStep::FileWrite) return 0;
                const int fd = open(node.path.c_str(), O_WRONLY);
                if (fd < 0 || pwrite(fd, node.oldBytes.data(), 4, 0) != 4) std::abort();
                kill(getpid(), SIGKILL);
                return 0;
            }));
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_TRUE(fs::exists(folder.Path() / journal)) << "the journal outlives a rollback that did not finish";
    OpenAgain();
    EXPECT_EQ(ReadBytes(node.path), node.oldBytes);
    EXPECT_EQ(Names(folder.Path()), node.expectedNames);
}

// Each step of the save fails in turn: the program ends through the ECode, and the file is old
// or new once the next open has rolled back what the journal holds.
TEST(FailedSave, AFailureAtEveryStepOfTheSaveLeavesTheFileOldOrNew) {
    for (const auto& way : Ways) {
        if (way.asOperator && !CanActAsOperator()) continue;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(way.name) + ", step " + std::to_string(k) + " fails");
            TempFolder folder;
            const Node node(folder, way);
            int seen = 0;
            FileStep failing{};
            WatchedSession s;
            s.faults = FileFaults([&](FileStep step) {
                if (step == FileStep::CopyWrite) return 0;  // the recovery copy, no step of the save
                if (++seen != k) return 0;
                failing = step;
                return EIO;
            });
            StartSession(s, node, way);
            bool ended = false;
            {
                const AsWay as(way);
                ended = s.Run();
            }
            ASSERT_TRUE(ended);
            if (seen < k) {
                EXPECT_EQ(s.program->end.ECode, 0);
                EXPECT_EQ(ReadBytes(node.path), node.newBytes);
                break;
            }
            if (failing == FileStep::HistoryWrite || failing == FileStep::HistoryRename ||
                failing == FileStep::HistoryTrim) {
                // The node is written: a history that cannot be written does not undo the save.
                EXPECT_EQ(s.program->end.ECode, 0);
                EXPECT_EQ(ReadBytes(node.path), node.newBytes);
                EXPECT_TRUE(s.program->store.KeptAside().empty());
                EXPECT_EQ(WholeEntries(folder) - node.earlierSaves, failing == FileStep::HistoryTrim ? 1 : 0);
                continue;
            }
            if (failing == FileStep::Lease || failing == FileStep::LeaseCheck) {
                // No lease, or one broken: the file is not replaced but rewritten in place.
                EXPECT_EQ(s.program->end.ECode, 0);
                EXPECT_EQ(ReadBytes(node.path), node.newBytes);
                OpenAgain({}, &way);
                EXPECT_EQ(Names(folder.Path()), node.expectedNames);
                continue;
            }
            if (failing == FileStep::JournalRemove || failing == FileStep::TempRemove) {
                // The file is written and flushed: a journal that cannot be removed holds the new
                // bytes too, and the next open drops it; the old file swapped out goes then too.
                EXPECT_EQ(s.program->end.ECode, 0);
                OpenAgain({}, &way);
                EXPECT_EQ(ReadBytes(node.path), node.newBytes);
                EXPECT_EQ(Names(folder.Path()), node.expectedNames);
                continue;
            }
            EXPECT_EQ(s.program->end.ECode, ECodeGeneralFailure);
            // The edits are not lost with the write: the table is in a side file.
            const std::string side = s.program->store.KeptAside();
            ASSERT_FALSE(side.empty());
            // A look that fails comes before the merge: the table as the operator left it.
            const bool beforeTheMerge = failing == FileStep::NameLook || failing == FileStep::FileLook;
            EXPECT_EQ(ReadBytes(side), beforeTheMerge ? node.tableBytes : node.newBytes);
            fs::remove(side);
            OpenAgain({}, &way);
            EXPECT_EQ(ReadBytes(node.path), node.oldBytes) << "a failed save is undone";
            EXPECT_EQ(Names(folder.Path()), node.expectedNames);
            ASSERT_LT(k, 40);
        }
    }
}

}  // namespace
}  // namespace kalomer::test
