// The modes without a screen, run in-process on files the tests write: the list against the
// review table it copies, export then import giving back the file over generated files and the
// fuzzer's seeds, and an import that checks everything first and writes only through End's save,
// so that a fault in the JSON or in the write leaves the old file as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/Cp437.h"
#include "base/Outcome.h"
#include "batch/Batch.h"
#include "event/DateCodec.h"
#include "event/EventJson.h"
#include "event/EventTarget.h"
#include "event/EventText.h"
#include "files/SaveJournal.h"
#include "tests/support/BatchRun.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/SeedFiles.h"
#include "tests/support/WatchedSession.h"

namespace kalomer::test {

namespace {

namespace fs = std::filesystem;

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What a save writes for the loaded part of `file`: the zero header, then each complete slot.
std::string SavedImage(const std::string& file) {
    const std::size_t slots = file.size() / RecordSize;
    const std::size_t events = slots > 0 ? slots - 1 : 0;
    return std::string(RecordSize, '\0') +
           file.substr(std::min<std::size_t>(RecordSize, file.size()), events * RecordSize);
}

// Files of every length up to two slots more than a full table, bytes drawn at random.
std::vector<std::string> GeneratedFiles(int count) {
    std::mt19937 gen(15);
    std::vector<std::string> files;
    std::uniform_int_distribution<std::size_t> size(0, RecordSize * (MaxEvents + 3) - 1);
    for (int i = 0; i < count; ++i) {
        std::string bytes(i < 8 ? static_cast<std::size_t>(RecordSize * i + i % 3) : size(gen), '\0');
        for (auto& b : bytes) b = static_cast<char>(gen());
        files.push_back(bytes);
    }
    return files;
}

EventRecord Batch(int seed, const std::string& file) {
    EventRecord r = PatternRecord(seed);
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutParameter("C:\\BBS\\" + file);
    return r;
}

}  // namespace

// ---- the list ----

TEST(ListMode, EveryRowAsTheReviewTableShowsIt) {
    std::vector<EventRecord> events;
    for (int i = 0; i < 12; ++i) events.push_back(Batch(i + 1, "NIGHT" + std::to_string(i) + ".BAT"));
    events[3].PutCodeByte(ActionOffset, 40);
    events[4].PutCodeByte(MethodOffset, 7);  // "ERROR" moves the rest of the row one column
    events[5].PutCodeByte(ScheduleKindOffset, 9);
    events[6].PutParameter("C:\\\x81\x8E.BAT");  // bytes shown as their glyphs
    SetStamp(events[7], LastRunOffset, "02/29/92", "23:59");
    TempFolder folder;
    WriteEventFile(folder / "EVENT.4", events);
    const BatchRun r = RunMode({"--list", "4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string l; std::getline(out, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), events.size() + 1);

    WatchedSession s;
    s.Type("4\r").Key(Key{'r', 19}).Key(keys::PgUp);
    ASSERT_FALSE(s.Run());
    const ScreenModel &first = s.AtKey(3), &second = s.AtKey(4);
    EXPECT_EQ(lines[0], Trimmed(first.Text(6, 2, 77)));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const ScreenModel& page = i < 10 ? first : second;
        EXPECT_EQ(lines[i + 1], Cp437ToUtf8(Trimmed(page.Text(8 + static_cast<int>(i % 10), 2, 77))));
    }
    EXPECT_NE(lines[7].find("\u00FC\u00C4.BAT"), std::string::npos) << lines[7];
}

// --list=EVENTS lists the rows picked, each with its own number, by numbers or by a match.
TEST(ListMode, OnlyTheEventsPickedEachWithItsNumber) {
    TempFolder folder;
    EventRecord bell = Batch(5, "");
    bell.PutCodeByte(ActionOffset, 9);  // Bell on
    bell.PutParameter("");
    const std::vector<EventRecord> node = {Batch(1, "A.BAT"), bell, Batch(2, "B.BAT"), bell};
    WriteEventFile(folder / "EVENT.1", node);
    const std::string all = RunMode({"--list", "1"}).out;
    const auto rows = [&](std::initializer_list<int> numbers) {
        std::string want = all.substr(0, all.find('\n') + 1);
        for (int n : numbers) {
            std::size_t at = 0;
            for (int i = 0; i < n; ++i) at = all.find('\n', at) + 1;
            want += all.substr(at, all.find('\n', at) + 1 - at);
        }
        return want;
    };
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--list=2-3", "1"}, rows({2, 3})},
        {{"--list=Action=Bell on", "1"}, rows({2, 4})},
        {{"-lall", "1"}, all},
        {{"--list=Action=Bell off", "1"}, rows({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const BatchRun r = RunMode(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    const BatchRun past = RunMode({"--list=5", "1"});
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.err, "kalomer: EVENT.1: event 5: no such event; the node holds 4 events\n");
}

TEST(ListMode, AnEmptyNodeIsTheHeadingAlone) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.0", {});
    const BatchRun r = RunMode({"--list", "EVENT.0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ListText({}));
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

// Who may read a node but not write it (an auditor's account, a read-only mount) can list and
// export it; nothing is locked, rolled back or written. A save cut off half-way leaves a file that
// may be torn until someone who may write it opens it, so the reader is refused instead.
TEST(ListMode, AFileThatMayOnlyBeReadIsListedAndExportedAsItIs) {
    TempFolder folder;
    const std::vector<EventRecord> events = {Batch(1, "A.BAT"), Batch(2, "B.BAT")};
    WriteEventFile(folder / "EVENT.3", events);
    const BatchRun writable[] = {RunMode({"--list", "3"}), RunMode({"--export", "3"})};
    chmod(folder.Path().c_str(), 0755);
    chmod((folder / "EVENT.3").c_str(), 0444);
    SetModifiedTime(folder / "EVENT.3", 1000000000, 7);
    const std::string before = ReadBytes(folder / "EVENT.3");
    {
        AsUser reader(OtherUser, OtherGroup);
        const int probe = open((folder / "EVENT.3").c_str(), O_RDWR);
        if (probe >= 0) close(probe);
        ASSERT_LT(probe, 0) << "the file must refuse writing here";
        const BatchRun readOnly[] = {RunMode({"--list", "3"}), RunMode({"--export", "3"})};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "list" : "export");
            EXPECT_EQ(readOnly[i].status, exitstatus::Done);
            EXPECT_EQ(readOnly[i].err, "");
            EXPECT_EQ(readOnly[i].out, writable[i].out);
        }
        const BatchRun import = RunMode({"--import", "-", "3"}, writable[1].out);
        EXPECT_EQ(import.status, exitstatus::NothingSaved) << import.err;
    }
    WriteBytes(JournalBeside(fs::canonical(folder / "EVENT.3").string()), "cut off");
    {
        AsUser reader(OtherUser, OtherGroup);
        const BatchRun pending = RunMode({"--list", "3"});
        EXPECT_NE(pending.status, exitstatus::Done);
        EXPECT_EQ(pending.out, "");
        EXPECT_NE(pending.err.find("EVENT.3"), std::string::npos) << pending.err;
    }
    EXPECT_EQ(ReadBytes(folder / "EVENT.3"), before);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.3").tv_sec, 1000000000);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.3").tv_nsec, 7);
}

// ---- export then import ----

// For every file the loader takes, the import of its export writes what End writes after a
// change: the header slot as zeros and every complete slot as it was. The file is compared byte
// for byte with the one the test expects, not with a second export.
TEST(ExportImport, GivesBackEveryFileTheLoaderTakes) {
    std::vector<std::string> files = SeedEventFiles();
    const auto generated = GeneratedFiles(40);
    files.insert(files.end(), generated.begin(), generated.end());
    int loaded = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i) + ", " + std::to_string(files[i].size()) + " bytes");
        TempFolder folder;
        WriteBytes(folder / "EVENT.5", files[i]);
        const BatchRun exported = RunMode({"--export", "5"});
        if (files[i].size() / RecordSize > MaxEvents + 1u) {  // the header and more than 200 events
            EXPECT_EQ(exported.status, 1);
            EXPECT_EQ(exported.err, StatusLine("EVENT.5", reason::TooManyEvents) + "\n");
            EXPECT_EQ(ReadBytes(folder / "EVENT.5"), files[i]);
            continue;
        }
        ++loaded;
        ASSERT_EQ(exported.status, 0) << exported.err;
        WriteBytes(folder / "EVENT.5", std::string(RecordSize * 3, 'z'));  // something else in between
        const BatchRun imported = RunMode({"--import", "-", "--allow-empty", "5"}, exported.out);
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(imported.err, "");
        EXPECT_EQ(ReadBytes(folder / "EVENT.5"), SavedImage(files[i]));
        EXPECT_EQ(RunMode({"--export", "5"}).out, exported.out);
    }
    EXPECT_GT(loaded, 20);
}

TEST(ExportImport, AFileThatHoldsTheImportedBytesKeepsItsStamp) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.6", {Batch(1, "A.BAT"), Batch(2, "B.BAT")});
    SetModifiedTime(folder / "EVENT.6", 1000000000, 5);
    const std::string json = RunMode({"--export", "6"}).out;
    ASSERT_EQ(RunMode({"--import", "-", "6"}, json).status, 0);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.6").tv_sec, 1000000000);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.6").tv_nsec, 5);
    // A header that is not zeros is written as zeros, as End writes it.
    WriteEventFile(folder / "EVENT.6", {Batch(1, "A.BAT"), Batch(2, "B.BAT")}, std::string(RecordSize, 'h'));
    SetModifiedTime(folder / "EVENT.6", 1000000000, 5);
    ASSERT_EQ(RunMode({"--import", "-", "6"}, json).status, 0);
    EXPECT_EQ(ReadBytes(folder / "EVENT.6"), FileImage({Batch(1, "A.BAT"), Batch(2, "B.BAT")}));
    EXPECT_NE(ModifiedTime(folder / "EVENT.6").tv_sec, 1000000000);
}

// ---- import: checked first, written by End's save ----

TEST(ImportMode, AFaultyJsonLeavesTheFileUntouchedAndNamesEveryFault) {
    TempFolder folder;
    const std::vector<EventRecord> old = {Batch(1, "OLD.BAT")};
    WriteEventFile(folder / "EVENT.8", old, std::string(RecordSize, 'h'));
    SetModifiedTime(folder / "EVENT.8", 1000000000, 0);
    const std::string before = ReadBytes(folder / "EVENT.8");
    // Three events whole but for one field each.
    nlohmann::ordered_json faulty =
        nlohmann::ordered_json::parse(EventsToJson(std::vector<EventRecord>(3), JsonShape::Values));
    faulty["Events"][0]["Action"] = 2;
    faulty["Events"][1]["Method"] = 3;
    faulty["Events"][1]["MethodText"] = "Hard";
    faulty["Events"][2]["Days"] = 256;
    WriteBytes(folder / "new.json", faulty.dump());
    const BatchRun r = RunMode({"--import", folder / "new.json", "8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string json = folder / "new.json";
    EXPECT_EQ(r.err, "kalomer: " + json +
                         ": event 2, MethodText: \"Hard\" does not agree with Method 3, shown as \"ERROR\"; "
                         "change or drop one of them\n"
                         "kalomer: " +
                         json + ": event 3, Days: 256 is outside 0-255\n");
    EXPECT_EQ(ReadBytes(folder / "EVENT.8"), before);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.8").tv_sec, 1000000000);
    // --check says the same and never touches a file.
    const BatchRun check = RunMode({"--check", folder / "new.json"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, r.err);
    EXPECT_EQ(RunMode({"--check", "-"}, EventsToJson({EventRecord{}}, JsonShape::Values)).status, 0);
}

// A text longer than the limit is refused for its length, from standard input as from a file.
TEST(ImportMode, AJsonTextPastTheSizeLimitIsRefused) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.8", {Batch(1, "OLD.BAT")});
    const std::string before = ReadBytes(folder / "EVENT.8");
    std::string huge = R"({"Events": []})";
    huge.resize(MaxJsonBytes + 100000, ' ');
    WriteBytes(folder / "huge.json", huge);
    const std::string line = ": longer than 4 MiB, the most a JSON text of events may be\n";
    const BatchRun piped = RunMode({"--import", "-", "8"}, huge);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "kalomer: standard input" + line);
    const BatchRun file = RunMode({"--import", "huge.json", "8"});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "kalomer: huge.json" + line);
    EXPECT_EQ(ReadBytes(folder / "EVENT.8"), before);
    huge.resize(MaxJsonBytes);
    EXPECT_EQ(RunMode({"--check", "-", "--allow-empty"}, huge).status, 0);
}

TEST(ImportMode, RefusalsBeforeAnythingIsRead) {
    TempFolder folder;
    WriteBytes(folder / "EVENT.9", std::string(RecordSize * (MaxEvents + 2), 'x'));
    const std::string json = EventsToJson({EventRecord{}}, JsonShape::Values);
    WriteBytes(folder / "ok.json", json);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--import", "-", "9"}, "kalomer: EVENT.9: holds more than 200 events; not opened\n"},
        {{"--import", "-", "12"},
         "kalomer: EVENT.12: not found in " + SearchedPlaces(EnvironmentPath()) +
             " (name its folder with --dir to create it)\n"},
        {{"--import", "-", "251"}, "kalomer: 251: not a valid node number (0-250)\n"},
        {{"--import", "nosuch.json", "-d", ".", "3"},
         "kalomer: nosuch.json: cannot be read: No such file or directory\n"},
        {{"--import", ".", "-d", ".", "3"}, "kalomer: .: cannot be read: Is a directory\n"},
        {{"--export", "12"}, "kalomer: EVENT.12: not found in " + SearchedPlaces(EnvironmentPath()) + "\n"},
        {{"--list", "-d", "nofolder", "3"}, "kalomer: nofolder: no such folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const BatchRun r = RunMode(c.args, json);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(ReadBytes(folder / "EVENT.9"), std::string(RecordSize * (MaxEvents + 2), 'x'));
    EXPECT_FALSE(std::filesystem::exists(folder / "EVENT.3"));
}

TEST(ImportMode, ANodeNotThereYetIsCreatedWhereItsFolderIsNamed) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "bbs");
    WriteEventFile(folder / "EVENT.1", {Batch(1, "ONE.BAT"), Batch(2, "TWO.BAT")});
    const std::string json = RunMode({"--export", "1"}).out;
    for (const auto& args : std::vector<std::vector<std::string>>{{"-d", "bbs", "2"}, {"bbs/EVENT.3"}}) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> all = {"--import", "-"};
        all.insert(all.end(), args.begin(), args.end());
        const BatchRun r = RunMode(all, json);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(ReadBytes(folder / "bbs/EVENT.2"), ReadBytes(folder / "EVENT.1"));
    EXPECT_EQ(ReadBytes(folder / "bbs/EVENT.3"), ReadBytes(folder / "EVENT.1"));
}

// A write that the system refuses half-way (here a file size limit, as a full disk would) ends
// with status 3 and leaves the old file, and nothing beside it.
TEST(ImportMode, AFailedWriteKeepsTheOldBytes) {
    TempFolder folder;
    const std::vector<EventRecord> old = {Batch(1, "OLD.BAT")};
    WriteEventFile(folder / "EVENT.7", old);
    std::vector<EventRecord> many;
    for (int i = 0; i < 30; ++i) many.push_back(Batch(i, "NEW.BAT"));
    WriteEventFile(folder / "EVENT.8", many);
    const std::string json = RunMode({"--export", "8"}).out;
    const std::string before = ReadBytes(folder / "EVENT.7");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 2 * RecordSize * 2;  // room for the old file, not for the new one
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const BatchRun r = RunMode({"--import", "-", "7"}, json);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.rfind("kalomer: EVENT.7: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; nothing was saved\n"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EVENT.7", "EVENT.8"}));
}

// ---- the modes that write: --set, --delete, --append, lists of nodes, dry runs ----

namespace {

// Nodes 1-3 of a board in the current folder, each with its own events and a known time; node 4
// is there too but never named.
struct Board {
    TempFolder folder;
    std::vector<std::vector<EventRecord>> nodes;
    Board() {
        for (int n = 1; n <= 4; ++n) {
            std::vector<EventRecord> events;
            for (int i = 1; i <= 3; ++i) {
                events.push_back(
                    Batch(10 * n + i, "N" + std::to_string(n) + "E" + std::to_string(i) + ".BAT"));
                events.back().PutCodeByte(MethodOffset, 0);
            }
            nodes.push_back(events);
            WriteEventFile(Path(n), events);
            SetModifiedTime(Path(n), 1000000000, n);
        }
    }
    std::string Path(int n) const { return folder / ("EVENT." + std::to_string(n)); }
    // The node's file holds exactly `events` (or its events as written at the start) and, when
    // `untouched`, its time as well.
    void Expect(int n, const std::vector<EventRecord>& events, bool untouched) const {
        SCOPED_TRACE("EVENT." + std::to_string(n));
        EXPECT_EQ(ReadBytes(Path(n)), FileImage(events));
        EXPECT_EQ(ModifiedTime(Path(n)).tv_sec == 1000000000 && ModifiedTime(Path(n)).tv_nsec == n,
                  untouched);
    }
    void ExpectUntouched(int n) const { Expect(n, nodes[static_cast<std::size_t>(n - 1)], true); }
};

}  // namespace

TEST(SetMode, EachNodeNamedGetsItsFieldsAndNothingElse) {
    Board board;
    const BatchRun r =
        RunMode({"--set=2:Method=Hard", "--set=all:Enabled=NO", "--set=3:NextRun=07/04/93 12:34", "1-2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    for (int n = 1; n <= 2; ++n) {
        std::vector<EventRecord> want = board.nodes[static_cast<std::size_t>(n - 1)];
        want[1].PutCodeByte(MethodOffset, 2);
        for (auto& e : want) e.PutCodeByte(EnabledOffset, No);
        SetStamp(want[2], NextRunOffset, "07/04/93", "12:34");
        board.Expect(n, want, false);
    }
    board.ExpectUntouched(3);
    board.ExpectUntouched(4);
}

// A setting a node cannot take leaves that node as it was; the list goes on, each failure one line
// naming its file, and the status is the first failure's.
TEST(SetMode, AFaultLeavesThatNodeAndTheListGoesOn) {
    Board board;
    WriteEventFile(board.Path(2), {Batch(1, "ONE.BAT")});
    SetModifiedTime(board.Path(2), 1000000000, 2);
    const BatchRun r = RunMode({"--set=3:Terminate=Shell", "-d", ".", "1,2,5,3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kalomer: ./EVENT.2: event 3, Terminate: no such event; the node holds 1 event\n"
              "kalomer: ./EVENT.5: not found\n");
    for (int n : {1, 3}) {
        std::vector<EventRecord> want = board.nodes[static_cast<std::size_t>(n - 1)];
        want[2].PutCodeByte(TerminateOffset, No);
        board.Expect(n, want, false);
    }
    board.Expect(2, {Batch(1, "ONE.BAT")}, true);
    board.ExpectUntouched(4);
    const BatchRun value = RunMode({"--set=1:Method=Fast", "1"});
    EXPECT_EQ(value.status, 1);
    EXPECT_EQ(value.err, "kalomer: EVENT.1: event 1, Method: \"Fast\" is not a method name\n");
}

TEST(SetMode, ADryRunWritesNothingAndSaysWhatWouldChange) {
    Board board;
    const std::vector<std::string> args = {"--set=1:Method=Soft", "--delete=2",
                                           "--set=2:ScheduleText=Every 6 hours", "2-3"};
    std::vector<std::string> dry = args;
    dry.insert(dry.begin(), "-n");
    const BatchRun looked = RunMode(dry);
    EXPECT_EQ(looked.status, 0) << looked.err;
    std::string want;
    for (int n = 2; n <= 3; ++n) {
        const auto& events = board.nodes[static_cast<std::size_t>(n - 1)];
        const std::string file = "EVENT." + std::to_string(n) + ": ";
        std::string removed = ReviewRow(0, events[1]).substr(3);
        removed.erase(0, removed.find_first_not_of(' '));
        while (removed.back() == ' ') removed.pop_back();
        want += file + "event 2: removed: " + Cp437ToUtf8(removed) + "\n";
        want += file + "event 1: Method: " + std::string(MethodText(events[0])) + " -> Soft\n";
        want += file + "event 2 (was 3): ScheduleText: " + ScheduleText(events[2]) + " -> Every 6 hours\n";
    }
    EXPECT_EQ(looked.out, want);
    for (int n = 1; n <= 4; ++n) board.ExpectUntouched(n);
    // The same with --verbose writes and says the same; once more, nothing is left to change.
    std::vector<std::string> verbose = args;
    verbose.insert(verbose.begin(), "-v");
    const BatchRun written = RunMode(verbose);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, want);
    EXPECT_NE(ReadBytes(board.Path(2)), FileImage(board.nodes[1]));
    SetModifiedTime(board.Path(2), 1000000000, 2);
    const BatchRun again = RunMode({"-v", "--set=1:Method=Soft", "2"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(ModifiedTime(board.Path(2)).tv_nsec, 2);
}

TEST(SetMode, DeleteAndAppendKeepTheOrderUpToAFullTable) {
    Board board;
    WriteBytes(board.folder / "more.json", EventsToJson({Batch(7, "NEW1.BAT"), Batch(8, "NEW2.BAT")}));
    const BatchRun r = RunMode({"--delete=1,3", "--append=more.json", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    board.Expect(1, {board.nodes[0][1], Batch(7, "NEW1.BAT"), Batch(8, "NEW2.BAT")}, false);
    std::vector<EventRecord> full(MaxEvents - 1, Batch(9, "FULL.BAT"));
    WriteEventFile(board.Path(2), full);
    SetModifiedTime(board.Path(2), 1000000000, 2);
    const BatchRun over = RunMode({"--append=more.json", "2"});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err,
              "kalomer: EVENT.2: holds 199 events; with the 2 events of more.json that is more than 200\n");
    board.Expect(2, full, true);
    const BatchRun stdinAppend = RunMode({"--append=-", "3"}, EventsToJson({Batch(6, "IN.BAT")}));
    EXPECT_EQ(stdinAppend.status, 0) << stdinAppend.err;
    std::vector<EventRecord> three = board.nodes[2];
    three.push_back(Batch(6, "IN.BAT"));
    board.Expect(3, three, false);
}

// Every fault of a run is said, one line each, and the node with them is not written.
TEST(SetMode, EveryFaultIsSaidBeforeTheNodeIsLeftAsItWas) {
    Board board;
    const BatchRun r =
        RunMode({"--set=3:Method=7", "--set=1:Action=99", "--delete=9", "--set=2:Method=Hard", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "kalomer: EVENT.1: event 3, Method: 7 is not a method an editor gives: 0-2 (Flex, Soft, Hard)\n"
        "kalomer: EVENT.1: event 1, Action: 99 is not an action an editor gives: 0-14 (No sysop page ... "
        "Node Mail Run)\n"
        "kalomer: EVENT.1: event 9: no such event; the node holds 3 events\n");
    board.ExpectUntouched(1);
}

// Events named by what they hold are the same events after a sort or a delete moved them.
TEST(SetMode, EventsPickedByWhatTheyHold) {
    Board board;
    EventRecord bell = Batch(5, "");
    bell.PutCodeByte(ActionOffset, 9);  // Bell on
    bell.PutParameter("");
    const std::vector<EventRecord> node = {board.nodes[0][0], bell, board.nodes[0][1], bell};
    WriteEventFile(board.Path(1), node);
    const BatchRun set =
        RunMode({"--set=Action=Bell on:Enabled=NO", "--set=ActionText=Run a batch file:Method=Soft", "1"});
    EXPECT_EQ(set.status, 0) << set.err;
    std::vector<EventRecord> want = node;
    want[1].PutCodeByte(EnabledOffset, No);
    want[3].PutCodeByte(EnabledOffset, No);
    want[0].PutCodeByte(MethodOffset, 1);
    want[2].PutCodeByte(MethodOffset, 1);
    board.Expect(1, want, false);
    const BatchRun deleted = RunMode({"--delete=Action=9", "1"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    board.Expect(1, {want[0], want[2]}, false);
    // A match that picks nothing changes nothing; a value no event could hold is a fault.
    EXPECT_EQ(RunMode({"--delete=Action=Bell off", "1"}).status, 0);
    board.Expect(1, {want[0], want[2]}, false);
    const BatchRun typo = RunMode({"--delete=Action=Bel on", "1"});
    EXPECT_EQ(typo.status, 1);
    EXPECT_EQ(typo.err, "kalomer: EVENT.1: Action: \"Bel on\" is not an action name\n");
}

// A delete that would leave a node without events is asked for by name, as an empty import is.
TEST(SetMode, ADeleteThatEmptiesANodeNeedsAllowEmpty) {
    Board board;
    const BatchRun refused = RunMode({"--delete=all", "1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "kalomer: EVENT.1: the events deleted are all it holds; the node would be left empty "
              "(--allow-empty does that)\n");
    board.ExpectUntouched(1);
    EXPECT_EQ(RunMode({"--delete=1-3", "2"}).status, 1);
    board.ExpectUntouched(2);
    const BatchRun allowed = RunMode({"--delete=all", "--allow-empty", "1"});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    board.Expect(1, {}, false);
}

// An empty input must not empty a node by mistake.
TEST(ImportMode, NoEventsAreImportedWithoutAllowEmpty) {
    Board board;
    const BatchRun refused = RunMode({"--import", "-", "1-2"}, R"({"Events": []})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "kalomer: standard input: holds no events; an import would leave the node empty "
              "(--allow-empty does that)\n");
    for (int n = 1; n <= 4; ++n) board.ExpectUntouched(n);
    EXPECT_EQ(RunMode({"--check", "-"}, R"({"Events": []})").status, 1);
    const BatchRun allowed = RunMode({"--import", "-", "--allow-empty", "1"}, R"({"Events": []})");
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    board.Expect(1, {}, false);
}

// A jq edit of one number of a values-only export, or of one text of a texts-only one, imports;
// the same edit of one half of a full export is refused, naming both fields.
// The texts-only and the values-only export of a node whose every field is odd import to the
// very bytes: a dry run of either says nothing would change.
TEST(ImportMode, EveryShapeOfTheExportImportsToTheSameBytes) {
    Board board;
    EventRecord odd;
    odd.PutCodeByte(MethodOffset, 9);
    odd.PutCodeByte(ActionOffset, 200);
    odd.PutLong(MinBaudOffset, 2400);
    odd.PutCodeByte(EnabledOffset, 1);
    odd.PutLong(NextRunOffset + RunStampTimeOffset, 86400);
    odd.PutCodeByte(DaysOffset, 0x80);
    odd.PutCodeByte(TerminateOffset, 3);
    odd.PutCodeByte(ParameterLengthOffset, 2);
    odd.PutCodeByte(ParameterTextOffset + 40, 'x');
    odd.PutCodeByte(ScheduleKindOffset, 9);
    odd.PutCodeByte(MonthOffset, 13);
    std::vector<EventRecord> events = board.nodes[0];
    events.push_back(odd);
    WriteEventFile(board.Path(1), events);
    for (const char* shape : {"--texts", "--values"}) {
        SCOPED_TRACE(shape);
        const BatchRun exported = RunMode({"--export", shape, "1"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        const BatchRun dry = RunMode({"--import", "-", "--dry-run", "1"}, exported.out);
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(dry.out, "");
        EXPECT_EQ(dry.err, "");
    }
    EXPECT_EQ(ReadBytes(board.Path(1)), FileImage(events));
}

// The export of several nodes is one JSON that the import takes back, each node to itself; the
// list of several gives each node's after a line that names it.
TEST(ImportMode, TheExportOfSeveralNodesImportsEachNodeToItself) {
    Board board;
    const BatchRun exported = RunMode({"--export", "--dir", ".", "1-3"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(exported.out);
    EXPECT_EQ(doc["Format"], NodesFormat);
    ASSERT_EQ(doc["Nodes"].size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(doc["Nodes"][n - 1]["Node"], n);
        const auto& one = RunMode({"--export", "--dir", ".", std::to_string(n)}).out;
        EXPECT_EQ(doc["Nodes"][n - 1]["Events"], nlohmann::ordered_json::parse(one)["Events"]);
    }
    // Each node changed, then the export imported back.
    for (int n = 1; n <= 3; ++n) WriteEventFile(board.Path(n), {Batch(90 + n, "CHANGED.BAT")});
    const BatchRun back = RunMode({"--import", "-", "--dir", ".", "3,1,2"}, exported.out);
    EXPECT_EQ(back.status, 0) << back.err;
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(ReadBytes(board.Path(n)), FileImage(board.nodes[static_cast<std::size_t>(n - 1)]));
    // A node the JSON does not hold is refused by itself; the others are written.
    for (int n = 1; n <= 4; ++n) WriteEventFile(board.Path(n), {Batch(90 + n, "CHANGED.BAT")});
    const BatchRun partly = RunMode({"--import", "-", "--dir", ".", "2-4"}, exported.out);
    EXPECT_EQ(partly.status, 1);
    EXPECT_EQ(partly.err, "kalomer: ./EVENT.4: the JSON holds no events of this node (node 4)\n");
    EXPECT_EQ(ReadBytes(board.Path(2)), FileImage(board.nodes[1]));
    EXPECT_EQ(ReadBytes(board.Path(4)), FileImage({Batch(94, "CHANGED.BAT")}));
    // --append takes the events of one node only.
    const BatchRun append = RunMode({"--append=-", "--dir", ".", "1"}, exported.out);
    EXPECT_EQ(append.status, 1);
    EXPECT_EQ(append.err, "kalomer: standard input: holds several nodes; --append takes the events of one\n");

    const BatchRun listed = RunMode({"--list", "--dir", ".", "2,3"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "./EVENT.2:\n" + ListText(board.nodes[1]) + "\n./EVENT.3:\n" + ListText(board.nodes[2]));
    // A node not found is said, and the rest are given.
    const BatchRun some = RunMode({"--export", "--dir", ".", "3,9"});
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.err, "kalomer: ./EVENT.9: not found\n");
    EXPECT_EQ(nlohmann::ordered_json::parse(some.out)["Nodes"].size(), 1u);
}

TEST(ImportMode, AnEditOfOneHalfOfTheExportImports) {
    Board board;
    std::vector<EventRecord> events = board.nodes[0];
    for (auto& e : events) e = ToldByItsTexts(e);
    WriteEventFile(board.Path(1), events);
    using Json = nlohmann::ordered_json;
    Json values = Json::parse(RunMode({"--export", "--values", "1"}).out);
    values["Events"][0]["Method"] = 2;
    ASSERT_EQ(RunMode({"--import", "-", "1"}, values.dump()).status, 0);
    events[0].PutCodeByte(MethodOffset, 2);
    EXPECT_EQ(ReadBytes(board.Path(1)), FileImage(events));

    const std::string texts = RunMode({"--export", "--texts", "1"}).out;
    EXPECT_EQ(texts.find("\"Method\""), std::string::npos);
    Json edited = Json::parse(texts);
    edited["Events"][1]["MethodText"] = "Soft";
    const BatchRun editedRun = RunMode({"--import", "-", "1"}, edited.dump());
    ASSERT_EQ(editedRun.status, 0) << editedRun.err;
    events[1].PutCodeByte(MethodOffset, 1);
    EXPECT_EQ(ReadBytes(board.Path(1)), FileImage(events));

    Json both = Json::parse(RunMode({"--export", "1"}).out);
    both["Events"][0]["Method"] = 1;
    const BatchRun refused = RunMode({"--import", "-", "1"}, both.dump());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "kalomer: standard input: event 1, MethodText: \"Hard\" does not agree with Method 1, shown as "
              "\"Soft\"; change or drop one of them\n");
}

TEST(CheckMode, AgainstNodesSaysWhatAnImportWouldChange) {
    Board board;
    std::vector<EventRecord> events = board.nodes[0];
    events[0].PutCodeByte(MethodOffset, 2);
    WriteBytes(board.folder / "one.json", EventsToJson(events));
    const BatchRun r = RunMode({"--check", "one.json", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "EVENT.1: event 1: Method: " + std::string(MethodText(board.nodes[0][0])) + " -> Hard\n");
    board.ExpectUntouched(1);
}

}  // namespace kalomer::test
