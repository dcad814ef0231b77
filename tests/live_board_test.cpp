// End beside a live board, whole sessions on the scripted console: the name looked at again, a
// change another program made meanwhile merged or put to the operator, the file's owner, mode and
// links kept, and what a killed save left behind dealt with at the next open.
#include <gtest/gtest.h>

#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/FileFaults.h"
#include "files/SaveJournal.h"
#include "tests/support/BoardWriter.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/WatchedSession.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    // A save keeps the node's history beside it, on purpose; the history's own tests look at it.
    for (const auto& e : fs::directory_iterator(dir))
        if (!e.path().filename().string().ends_with(".kalomer-history"))
            names.insert(e.path().filename().string());
    return names;
}

EventRecord Stamped(EventRecord r, int day) {
    r.PutDayNumber(NextRunOffset, day);
    return r;
}

constexpr int EndKey = ToggleEndKey;

// Whether `text` stood centred on `row` on any screen shown.
bool ShowedCentred(const Session& s, int row, const std::string& text) {
    return s.Showed(row, 40 - static_cast<int>(text.size() / 2), text);
}

const std::string Header(RecordSize, 'H');

// ---------------------------------------------------------------------------------------------
// The name at End

TEST(LiveBoard, NeverWritesThroughANameThatNoLongerLeadsToTheFileOpened) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> before;  // before the open
        std::function<void(const TempFolder&)> strike;  // right before End
        const char* openedFile;                         // where the file opened is afterwards
    };
    const std::vector<Case> cases = {
        {"a link planted after the open", [](const TempFolder&) {},
         [](const TempFolder& f) {
             fs::rename(f / "EVENT.7", f / "EVENT.7.moved");
             fs::create_symlink("precious.cfg", f / "EVENT.7");
         },
         "EVENT.7.moved"},
        {"a link that leads elsewhere than at the open",
         [](const TempFolder& f) {
             fs::rename(f / "EVENT.7", f / "a.7");
             fs::create_symlink("a.7", f / "EVENT.7");
         },
         [](const TempFolder& f) {
             fs::remove(f / "EVENT.7");
             fs::create_symlink("precious.cfg", f / "EVENT.7");
         },
         "a.7"},
        {"a folder put under the name", [](const TempFolder&) {},
         [](const TempFolder& f) {
             fs::rename(f / "EVENT.7", f / "EVENT.7.moved");
             fs::create_directory(f / "EVENT.7");
         },
         "EVENT.7.moved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto events = PatternRecords(3);
        WriteEventFile(folder / "EVENT.7", events, Header);
        const std::string precious = "precious: never to be overwritten";
        WriteBytes(folder / "precious.cfg", precious);
        c.before(folder);
        const std::string opened = ReadBytes(folder / "EVENT.7");

        WatchedSession s;
        ToggleFirstAndEnd(s);
        s.platform.beforeKey = [&](int n) {
            if (n == EndKey) c.strike(folder);
        };
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.program->end.ECode, 0);
        EXPECT_EQ(ReadBytes(folder / c.openedFile), opened);
        EXPECT_EQ(ReadBytes(folder / "precious.cfg"), precious);
        EXPECT_EQ(ReadBytes(folder / "EVENT.7.kalomer-1"),
                  FileImage({Toggled(events[0]), events[1], events[2]}))
            << "the operator's table, kept beside";
        EXPECT_TRUE(ShowedCentred(s, NoticeRow, "EVENT.7 is no longer the file opened: NOT written"));
        EXPECT_TRUE(ShowedCentred(s, HelpRow, "Your table is saved in EVENT.7.kalomer-1"));
    }
}

// ---------------------------------------------------------------------------------------------
// Another program's writes while the node is open

// How the other program writes its new content.
void WriteInPlace(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
}
void WriteByRename(const std::string& path, const std::string& bytes) {
    WriteBytes(path + ".new", bytes);
    fs::rename(path + ".new", path);
}
void WriteByTruncation(const std::string& path, const std::string& bytes) { WriteBytes(path, bytes); }
using Writer = void (*)(const std::string&, const std::string&);

// Node 7 opened, event 1 toggled and End pressed, `answer` typed after it, the other program
// writing `events` (under the header it had) its way right before End.
void RunWithWriterAtEnd(WatchedSession& s, const TempFolder& folder, Writer writer,
                        const std::vector<EventRecord>& events, const std::string& answer = "") {
    ToggleFirstAndEnd(s);
    s.Type(answer).Type("\r");
    const std::string disk = Header + FileImage(events).substr(RecordSize);
    s.platform.beforeKey = [&, disk](int n) {
        if (n == EndKey) writer(folder / "EVENT.7", disk);
    };
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.program->end.ECode, 0);
}

TEST(LiveBoard, WhatAnotherProgramWroteMeanwhileIsMergedWithTheOperatorsEdits) {
    const auto events = PatternRecords(3);
    const EventRecord stamped2 = Stamped(events[1], 9000);
    struct Case {
        const char* name;
        Writer writer;
        std::vector<EventRecord> onDisk;  // what the other program leaves
        std::vector<EventRecord> saved;   // what End writes
    };
    const std::vector<Case> cases = {
        {"a stamp written in place",
         WriteInPlace,
         {events[0], stamped2, events[2]},
         {Toggled(events[0]), stamped2, events[2]}},
        {"a stamp written by rename",
         WriteByRename,
         {events[0], stamped2, events[2]},
         {Toggled(events[0]), stamped2, events[2]}},
        {"a stamp written by truncation",
         WriteByTruncation,
         {events[0], stamped2, events[2]},
         {Toggled(events[0]), stamped2, events[2]}},
        {"events appended",
         WriteInPlace,
         {events[0], events[1], events[2], PatternRecord(50), PatternRecord(51)},
         {Toggled(events[0]), events[1], events[2], PatternRecord(50), PatternRecord(51)}},
        {"the operator's very change made too",
         WriteByRename,
         {Toggled(events[0]), stamped2, events[2]},
         {Toggled(events[0]), stamped2, events[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", events, Header);
        WatchedSession s;
        RunWithWriterAtEnd(s, folder, c.writer, c.onDisk);
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), FileImage(c.saved));
        EXPECT_TRUE(
            ShowedCentred(s, NoticeRow, "Changed meanwhile by another program: both merged and saved"));
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
    }
}

TEST(LiveBoard, ConflictsArePutToTheOperatorAndNothingOfEitherIsLost) {
    const auto events = PatternRecords(3);
    // The other program's own "yes" byte for event 1's Enabled, where the operator toggles it.
    EventRecord theirs = events[0];
    theirs.PutCodeByte(EnabledOffset, events[0].CodeByte(EnabledOffset) != 0 ? 0x01 : 0x02);
    std::vector<EventRecord> many = events;
    for (int i = 0; i < 198; ++i) many.push_back(PatternRecord(100 + i));  // with the operator's 3: 201
    struct Case {
        const char* name;
        std::vector<EventRecord> onDisk;
        std::string conflicts;  // on row 22 of the question
        std::string answer;     // W, K, or Escape
    };
    const std::vector<Case> cases = {
        {"the same field changed differently, written over",
         {theirs, events[1], events[2]},
         "event 1 Enabled",
         "w"},
        {"the same field changed differently, file kept",
         {theirs, events[1], events[2]},
         "event 1 Enabled",
         "k"},
        {"grown past 200 together, written over", many, "together 201 events, more than 200", "W"},
        {"grown past 200 together, file kept", many, "together 201 events, more than 200", "K"},
        {"events gone from the file, file kept", {events[0]}, "2 event(s) gone from the file", "K"},
        {"events gone from the file, Escape keeps the file",
         {events[0]},
         "2 event(s) gone from the file",
         "\x1b"},
    };
    const std::string mine = FileImage({Toggled(events[0]), events[1], events[2]});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", events, Header);
        WatchedSession s;
        // The Enter after End is no answer: the question takes W and K only.
        RunWithWriterAtEnd(s, folder, WriteByTruncation, c.onDisk, c.answer);
        const std::string disk = Header + FileImage(c.onDisk).substr(RecordSize);
        const ScreenModel& question = s.AtKey(EndKey + 1);
        EXPECT_NE(question.Text(BandTop, 1, 80).find("EVENT.7 was changed meanwhile where you changed it:"),
                  std::string::npos);
        EXPECT_NE(question.Text(NoticeRow, 1, 80).find(c.conflicts), std::string::npos)
            << question.Text(NoticeRow, 1, 80);
        if (c.answer == "W" || c.answer == "w") {
            EXPECT_EQ(ReadBytes(folder / "EVENT.7"), mine);
            EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
        } else {
            EXPECT_EQ(ReadBytes(folder / "EVENT.7"), disk) << "the file as the other program left it";
            EXPECT_EQ(ReadBytes(folder / "EVENT.7.kalomer-1"), mine);
            EXPECT_TRUE(ShowedCentred(s, NoticeRow, "EVENT.7 kept as it is on disk"));
            EXPECT_TRUE(ShowedCentred(s, HelpRow, "Your table is saved in EVENT.7.kalomer-1"));
        }
    }
}

// The board writes the file at a step of End's own save, each step in turn: a stamp by name, a
// stamp through a handle it opened before End, or a new file renamed over the name; its own
// change, or one that meets the operator's. Its write is merged, or put to the operator, or it
// lands on the file End saved; it is never lost, and neither is the operator's table.
TEST(LiveBoard, AWriteOfTheBoardAtAnyStepOfTheSaveIsMergedOrAsked) {
    const auto events = PatternRecords(3);
    EventRecord ownYes = events[0];  // the board's own "yes" byte for event 1's Enabled
    ownYes.PutCodeByte(EnabledOffset, events[0].CodeByte(EnabledOffset) != 0 ? 0x01 : 0x02);
    enum class How { ByName, ThroughHandle, ByRename };
    const struct {
        How how;
        const char* name;
    } hows[] = {{How::ByName, "in place by name"},
                {How::ThroughHandle, "in place through a handle"},
                {How::ByRename, "by rename"}};
    const struct {
        const char* name;
        int slot;  // the event the board writes
        EventRecord record;
    } changes[] = {{"a stamp of event 2", 2, Stamped(events[1], 9000)}, {"event 1's Enabled", 1, ownYes}};
    const std::string mine = FileImage({Toggled(events[0]), events[1], events[2]});
    // What became of the board's writes, counted over every step: a write of its own field merged
    // (or landed on the saved file), a write of the operator's field asked, landed on the saved
    // file after the save, or met in the window between the save's last look and its write.
    int points = 0, plainKept = 0, asks = 0, landedAfter = 0, metInTheWindow = 0, lostToTheOldFile = 0,
        waitedForTheLease = 0;
    for (const bool inPlace : {false, true})
        for (const auto& how : hows)
            for (const auto& change : changes)
                for (int k = 1;; ++k) {
                    SCOPED_TRACE(std::string(inPlace ? "in place" : "replaced") + ", " + change.name +
                                 " written " + how.name + " at step " + std::to_string(k));
                    TempFolder folder;
                    WriteEventFile(folder / "EVENT.7", events, Header);
                    if (inPlace) fs::create_hard_link(folder / "EVENT.7", folder / "board.7");
                    // The board's handle, opened before End, for the writes through it: while it is
                    // open, the file is not replaced. A write by name comes from a process of its
                    // own, whose open waits while End holds its lease on the file.
                    const int boards =
                        how.how == How::ThroughHandle ? open((folder / "EVENT.7").c_str(), O_RDWR) : -1;
                    BoardWriter byName;
                    bool waited = false;
                    std::vector<EventRecord> theirs = events;
                    theirs[static_cast<std::size_t>(change.slot - 1)] = change.record;
                    const std::string theirFile = Header + FileImage(theirs).substr(RecordSize);
                    int steps = 0;
                    bool wrote = false;
                    FileStep at{};
                    WatchedSession s;
                    s.faults = FileFaults([&](FileStep step) {
                        if (++steps != k) return 0;
                        wrote = true;
                        at = step;
                        const off_t offset = static_cast<off_t>(RecordSize) * change.slot;
                        const std::string record(change.record.View());
                        if (how.how == How::ByRename) WriteByRename(folder / "EVENT.7", theirFile);
                        else if (how.how == How::ByName)
                            waited = !byName.Write(folder / "EVENT.7", offset, record);
                        else EXPECT_EQ(pwrite(boards, record.data(), RecordSize, offset), RecordSize);
                        return 0;
                    });
                    ToggleFirstAndEnd(s);
                    bool asked = false;
                    s.platform.beforeKey = [&](int n) {
                        if (n != EndKey + 1) return;
                        asked = s.platform.LastShown() &&
                                s.platform.LastShown()->Text(BandTop, 1, 80).find("was changed meanwhile") !=
                                    std::string::npos;
                        if (asked) s.Type("k\r");  // the Enter already queued is no answer to it
                    };
                    ASSERT_TRUE(s.Run());
                    if (boards >= 0) close(boards);
                    EXPECT_TRUE(byName.Finish()) << "the board's write was made";
                    if (waited) ++waitedForTheLease;
                    EXPECT_EQ(s.program->end.ECode, 0);
                    const std::string after = ReadBytes(folder / "EVENT.7");
                    if (!wrote) {
                        EXPECT_EQ(after, mine);
                        break;
                    }
                    std::vector<EventRecord> both = {Toggled(events[0]), events[1], events[2]};
                    both[static_cast<std::size_t>(change.slot - 1)] = change.record;
                    const bool intoHistory = at == FileStep::HistoryWrite || at == FileStep::HistoryRename ||
                                             at == FileStep::HistoryTrim;
                    ++points;
                    if (asked) ++asks;
                    else if (after == FileImage(both) || (intoHistory && after == theirFile))
                        ++(change.slot == 2 ? plainKept : landedAfter);
                    if (intoHistory && how.how == How::ByRename) {
                        // The node is saved by then: a file the board renames over it is the last word.
                        EXPECT_EQ(after, theirFile);
                    } else if (intoHistory && after == mine) {
                        // A write that went into a file swapped out, no longer the node's: what
                        // the lease rules out, since a file another process holds open is never
                        // replaced.
                        ++lostToTheOldFile;
                    } else if (intoHistory) {
                        EXPECT_EQ(after, FileImage(both))
                            << "a write after the save's lands on the saved file";
                    } else if (asked) {
                        // Where both changed the same field: K keeps the board's file, the table beside.
                        EXPECT_EQ(change.slot, 1) << "asked only where the changes meet";
                        EXPECT_EQ(after, theirFile);
                        EXPECT_EQ(ReadBytes(folder / "EVENT.7.kalomer-1"), mine);
                    } else if (change.slot == 2) {
                        EXPECT_EQ(after, FileImage(both)) << "merged";
                    } else {
                        // Where both changed the same field and the board's write came after the
                        // save's: the board's is the last word, on the saved file. One that came
                        // after the last look and before the save wrote that very field meets it
                        // there: the save's value stands for that field, and only for it.
                        if ((at == FileStep::FileWrite || waited) && after == mine) ++metInTheWindow;
                        else EXPECT_EQ(after, FileImage(both));
                    }
                    std::set<std::string> names = Names(folder.Path());
                    names.erase("board.7");
                    names.erase("EVENT.7.kalomer-1");
                    EXPECT_EQ(names, std::set<std::string>{"EVENT.7"}) << "nothing of the save left beside";
                    ASSERT_LT(k, 30);
                }
    std::cout << "[ COUNTS   ] " << points << " board writes at a step of the save: " << plainKept
              << " of its own fields kept, " << asks << " meeting the operator's asked, " << landedAfter
              << " landed after the save, " << metInTheWindow << " met in the window, " << lostToTheOldFile
              << " lost into the file swapped out; " << waitedForTheLease
              << " opens waited for the lease of a replace, which stood back\n";
    EXPECT_GE(waitedForTheLease, 4) << "opens by name before and after the swap, both changes";
    EXPECT_EQ(lostToTheOldFile, 0) << "no write through an old handle goes into a file swapped out";
    EXPECT_EQ(plainKept + asks + landedAfter + metInTheWindow + lostToTheOldFile, points)
        << "every write accounted for";
}

TEST(LiveBoard, EndWithoutAChangeLeavesTheStampOfAnotherProgramsWrite) {
    const auto events = PatternRecords(2);
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", events, Header);
    SetModifiedTime(folder / "EVENT.7", 1000000000, 0);
    WatchedSession s;
    s.Type("7\r").Key(keys::End).Type("\r");
    const std::string disk = Header + FileImage({events[0], Stamped(events[1], 777)}).substr(RecordSize);
    timespec written{};
    s.platform.beforeKey = [&](int n) {
        if (n != 2) return;
        WriteInPlace(folder / "EVENT.7", disk);
        SetModifiedTime(folder / "EVENT.7", 1500000000, 5);
        written = ModifiedTime(folder / "EVENT.7");
    };
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), disk);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.7").tv_sec, written.tv_sec);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.7").tv_nsec, written.tv_nsec);
}

// Two editors on one node: the second is told, both save, and neither loses the other's edit.
TEST(LiveBoard, TwoEditorsOnOneNodeKeepEachOthersEdits) {
    const auto events = PatternRecords(3);
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", events, Header);
    WatchedSession first;
    ToggleFirstAndEnd(first);
    std::unique_ptr<WatchedSession> second;
    first.platform.beforeKey = [&](int n) {
        if (n != EndKey) return;
        second = std::make_unique<WatchedSession>();
        // Event 2 (PgUp) has its Enabled toggled in the second editor, which ends first.
        second->Type("7\r")
            .Key(keys::PgUp)
            .Key(keys::Home)
            .Type("e")
            .Key(keys::Tab)
            .Key(keys::Enter)
            .Type("q");
        second->Key(keys::End).Type("\r");
        ASSERT_TRUE(second->Run());
    };
    ASSERT_TRUE(first.Run());
    ASSERT_TRUE(second);
    EXPECT_TRUE(ShowedCentred(*second, NoticeRow, "EVENT.7 is open in another KALOMER too: saves merge"));
    const auto told = second->platform.keyTimes[2] - second->platform.keyTimes[1];
    EXPECT_GE(told, 1900) << "the notice stays about two seconds, then the node opens";
    EXPECT_LT(told, 2200);
    EXPECT_FALSE(ShowedCentred(first, NoticeRow, "EVENT.7 is open in another KALOMER too: saves merge"));
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), FileImage({Toggled(events[0]), Toggled(events[1]), events[2]}));
}

// ---------------------------------------------------------------------------------------------
// What a killed save leaves

TEST(LiveBoard, AJournalLeftByAKilledSaveIsRolledBackWithAMessageBeforeTheFileIsRead) {
    const auto events = PatternRecords(3);
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", events, Header);
    const std::string before = ReadBytes(folder / "EVENT.7");
    const std::string target = fs::canonical(folder / "EVENT.7").string();
    {
        // The save died half-way through its write: the first slot new, the rest old, the journal
        // beside (every write fails from there on, so nothing is put back at once).
        const int fd = open(target.c_str(), O_RDWR);
        const std::string next = FileImage(PatternRecords(1, 40));
        const FileFaults diesInTheWrite([&](FileStep s) {
            if (s != FileStep::FileWrite) return 0;
            EXPECT_EQ(pwrite(fd, next.data(), RecordSize, 0), RecordSize);
            return EIO;
        });
        Look look = Look::Unchanged;
        EXPECT_NE(RewriteInPlace(fd, target, before, next, folder.State(), diesInTheWrite, look), ECodeOk);
        close(fd);
    }
    ASSERT_NE(ReadBytes(target), before);
    WatchedSession s;
    s.Type("7\r").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_TRUE(ShowedCentred(s, NoticeRow, "An interrupted save of EVENT.7 was undone"));
    const auto told = s.platform.keyTimes[2] - s.platform.keyTimes[1];
    EXPECT_GE(told, 2900) << "the notice stays about three seconds";
    EXPECT_LT(told, 3200);
    EXPECT_EQ(s.program->table.Count(), 3) << "the old events are loaded";
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
}

TEST(LiveBoard, LeftoverTemporaryFilesGoAtTheOpenUnlessAnotherEditorHoldsTheNode) {
    for (const bool otherHolds : {false, true}) {
        SCOPED_TRACE(otherHolds ? "another editor holds the node" : "alone");
        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", PatternRecords(2), Header);
        WriteBytes(folder / ".EVENT.7.saving-Ab3dE9", "half a save");
        WriteBytes(folder / ".EVENT.7.saving-notours", "not of our naming");
        WriteBytes(folder / ".EVENT.8.saving-Ab3dE9", "another node's");
        const int other = open((folder / "EVENT.7").c_str(), O_RDONLY);
        if (otherHolds) {
            ASSERT_EQ(flock(other, LOCK_SH), 0);
        }
        WatchedSession s;
        s.Type("7\r").Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run());
        close(other);
        std::set<std::string> expected = {"EVENT.7", ".EVENT.7.saving-notours", ".EVENT.8.saving-Ab3dE9"};
        if (otherHolds) expected.insert(".EVENT.7.saving-Ab3dE9");
        EXPECT_EQ(Names(folder.Path()), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// The file keeps what it is

struct Identity {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    ino_t inode;
    nlink_t links;
};
Identity IdentityOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino, st.st_nlink};
}

// An access control list in the kernel's form: owner rw, user `uid` rw, group r, mask rw, others r.
std::string AccessList(uint32_t uid) {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2, none = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 6, none}, {0x02, 6, uid}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 4, none}};
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

TEST(LiveBoard, TheSavedFileKeepsItsOwnerGroupModeLinksAndAttributes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
    {
        TempFolder probe;
        if (!FolderPermissionsBind(probe / "probe", 1001, 1001))
            GTEST_SKIP() << "permissions do not bind this process";
    }
    struct Case {
        const char* name;
        uid_t operatorUid;  // 0: the save runs as root
        gid_t operatorGid;
        mode_t folderMode;
        std::function<void(const TempFolder&)> prepare;
        bool sameInode;              // written in place
        std::string attribute = {};  // an extended attribute the file has, and its value
        std::string value = {};
    };
    const std::vector<Case> cases = {
        {"an operator of the board's group", 1001, 2000, 0775, [](const TempFolder&) {}, true},
        {"a second hard link", 1000, 2000, 0775,
         [](const TempFolder& f) { fs::create_hard_link(f / "EVENT.7", f / "board.7"); }, true},
        {"an extended attribute", 1000, 2000, 0775, [](const TempFolder&) {}, true, "user.board", "1"},
        {"root saves a file with an access control list", 0, 0, 0775, [](const TempFolder&) {}, true,
         "system.posix_acl_access", AccessList(1001)},
        {"root saves the board's file", 0, 0, 0775, [](const TempFolder&) {}, false},
        {"a folder that refuses the operator", 1001, 1001, 0555, [](const TempFolder&) {}, true},
        {"a sticky folder of another owner", 1001, 1001, 01777, [](const TempFolder&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto events = PatternRecords(3);
        WriteEventFile(folder / "EVENT.7", events, Header);
        ASSERT_EQ(chown((folder / "EVENT.7").c_str(), 1000, 2000), 0);
        ASSERT_EQ(chmod((folder / "EVENT.7").c_str(), 0666 & (c.folderMode == 0775 ? 0664 : 0666)), 0);
        c.prepare(folder);
        if (!c.attribute.empty()) {
            ASSERT_EQ(setxattr((folder / "EVENT.7").c_str(), c.attribute.c_str(), c.value.data(),
                               c.value.size(), 0),
                      0);
        }
        ASSERT_EQ(chown(folder.Path().c_str(), 1000, 2000), 0);
        ASSERT_EQ(chmod(folder.Path().c_str(), c.folderMode), 0);
        const Identity before = IdentityOf(folder / "EVENT.7");
        WatchedSession s;
        ToggleFirstAndEnd(s);
        {
            AsUser user(c.operatorUid, c.operatorGid);
            ASSERT_TRUE(user.Active());
            ASSERT_TRUE(s.Run());
        }
        chmod(folder.Path().c_str(), 0755);
        EXPECT_EQ(s.program->end.ECode, 0);
        const std::string saved = FileImage({Toggled(events[0]), events[1], events[2]});
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), saved);
        const Identity after = IdentityOf(folder / "EVENT.7");
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.links, before.links);
        EXPECT_EQ(after.inode == before.inode, c.sameInode);
        if (fs::exists(folder / "board.7")) {
            EXPECT_EQ(ReadBytes(folder / "board.7"), saved);
        }
        if (!c.attribute.empty()) {
            std::string value(256, '\0');
            const ssize_t n =
                getxattr((folder / "EVENT.7").c_str(), c.attribute.c_str(), value.data(), value.size());
            EXPECT_EQ(value.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n)), c.value);
        }
        std::set<std::string> names = Names(folder.Path());
        names.erase("board.7");
        EXPECT_EQ(names, std::set<std::string>{"EVENT.7"}) << "no journal or temporary file left";
        EXPECT_TRUE(!fs::exists(folder.StateKalomer()) || fs::is_empty(folder.StateKalomer()));
    }
}

// A folder without room for a new file (ENOSPC, or EDQUOT for a quota) beside the node: the save
// rewrites the file where it is, the journal in the state folder when it does not fit beside
// either; where the file cannot be written at all, the table goes to the state folder.
TEST(LiveBoard, AFullFolderSavesInPlaceOrKeepsTheTableInTheStateFolder) {
    const auto events = PatternRecords(3);
    const std::string mine = FileImage({Toggled(events[0]), events[1], events[2]});
    const struct {
        const char* name;
        std::set<FileStep> full;  // the steps that find no room beside the file
        bool fileWritable;        // the file's own blocks take the new bytes
        bool journalInState;
    } cases[] = {
        {"no room for the new file", {FileStep::TempWrite}, true, false},
        {"no room for the new file nor the journal",
         {FileStep::TempWrite, FileStep::JournalWrite},
         true,
         true},
        {"no room at all", {FileStep::TempWrite, FileStep::FileWrite, FileStep::SideWrite}, false, false},
    };
    for (const int err : {ENOSPC, EDQUOT})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(err));
            TempFolder folder;
            WriteEventFile(folder / "EVENT.7", events, Header);
            const ino_t inode = IdentityOf(folder / "EVENT.7").inode;
            const std::string target = fs::canonical(folder / "EVENT.7").string();
            bool journalWasInState = false;
            std::map<FileStep, int> seen;
            WatchedSession s;
            s.faults = FileFaults([&](FileStep step) {
                if (step == FileStep::FileWrite)
                    journalWasInState = fs::exists(JournalInStateFolder(folder.State(), target));
                const int n = ++seen[step];
                if (c.full.count(step) == 0) return 0;
                // The state folder, on another disk, has room: the second try of a journal or a
                // side file, which goes there, succeeds.
                if ((step == FileStep::JournalWrite || step == FileStep::SideWrite) && n > 1) return 0;
                return err;
            });
            ToggleFirstAndEnd(s);
            ASSERT_TRUE(s.Run());
            if (c.fileWritable) {
                EXPECT_EQ(s.program->end.ECode, 0);
                EXPECT_EQ(ReadBytes(folder / "EVENT.7"), mine);
                EXPECT_EQ(IdentityOf(folder / "EVENT.7").inode, inode) << "rewritten where it is";
                EXPECT_EQ(journalWasInState, c.journalInState);
                EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"EVENT.7"});
            } else {
                EXPECT_EQ(s.program->end.ECode, ECodeDiskFull);
                EXPECT_EQ(ReadBytes(folder / "EVENT.7"), Header + FileImage(events).substr(RecordSize));
                const std::string side = s.program->store.KeptAside();
                EXPECT_EQ(FolderOf(side), folder.StateKalomer()) << side;
                EXPECT_EQ(ReadBytes(side), mine);
            }
        }
}

// The board's file grows to 4 GiB (sparse) while the node is open: End's look reads no more than
// 200 slots and a piece, within an address space of 256 MiB, finds more than 200 events together
// and asks; K keeps the file untouched and the table beside.
TEST(LiveBoard, AFileGrownPastAnyNodeWhileOpenIsLookedAtWithinBounds) {
    const auto events = PatternRecords(3);
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", events, Header);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer reserves terabytes up front
        const rlimit small{256u << 20, 256u << 20};
        if (setrlimit(RLIMIT_AS, &small) != 0) _exit(10);
#endif
        WatchedSession s;
        RunWithWriterAtEnd(
            s, folder,
            [](const std::string& path, const std::string&) {
                if (truncate(path.c_str(), off_t{4} << 30) != 0) std::abort();
            },
            events, "K");
        const bool asked =
            s.AtKey(EndKey + 1).Text(NoticeRow, 1, 80).find("more than 200") != std::string::npos;
        const bool kept =
            ReadBytes(folder / "EVENT.7.kalomer-1") == FileImage({Toggled(events[0]), events[1], events[2]});
        _exit(s.program->end.ECode == 0 && asked && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(fs::file_size(folder / "EVENT.7"), std::uintmax_t{4} << 30) << "the file untouched";
}

// The board writes the file at every round of the save, before each write: End never writes
// over it, and after its last round leaves the file as the board left it and the table beside.
TEST(LiveBoard, AFileWrittenAtEveryRoundOfTheSaveIsKeptAndTheTableGoesBeside) {
    const auto events = PatternRecords(3);
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", events, Header);
    int day = 0;
    std::string last;
    WatchedSession s;
    s.faults = FileFaults([&](FileStep step) {
        if (step != FileStep::TempWrite) return 0;
        WriteBytes(
            folder / "EVENT.7",
            last = Header + FileImage({events[0], Stamped(events[1], ++day), events[2]}).substr(RecordSize));
        return 0;
    });
    ToggleFirstAndEnd(s);
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.program->end.ECode, 0);
    EXPECT_EQ(day, 8) << "rounds";
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), last);
    EXPECT_EQ(ReadBytes(folder / "EVENT.7.kalomer-1"), FileImage({Toggled(events[0]), events[1], events[2]}));
    EXPECT_TRUE(ShowedCentred(s, NoticeRow, "EVENT.7 kept as it is on disk"));
}

}  // namespace
}  // namespace kalomer::test
