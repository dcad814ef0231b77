// The modes that look across nodes, run as the command line asks for them, on nodes written in a
// folder of the test's own: the agenda's options, the check's and the differences' statuses, the
// command lines they refuse, and the import that keeps each node's run stamps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/CommandLine.h"
#include "tests/support/Schedules.h"
#include "tests/support/Session.h"

namespace kalomer {
namespace {

using test::Scheduled;
using test::WallAt;

// The outcome of one run. The status starts at -1, which is none of the values the tests expect
// (0, 1 or 2), until RunBatch has returned one.
struct ModeRun {
    int status = -1;
    std::string out, err;
};

// Monday 4 January 2027, noon in Berlin.
ModeRun Kalomer(std::vector<std::string> args, const std::string& in = {}) {
    // The parser gets its arguments as main would, with the program's name in front, so the tests
    // list only what follows it.
    args.insert(args.begin(), "kalomer");
    std::vector<char*> argv;
    // The pointers reach into the strings of args, so they are taken after the insert, which may
    // move the strings, and args must stay unchanged while argv is in use.
    for (auto& a : args) argv.push_back(a.data());
    // A UsageError is not caught here and would fail the test; command lines meant to be refused
    // go through Refused instead.
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const test::KeptZone kept;
    const LocalZone zone("Europe/Berlin");
    std::istringstream input(in);
    std::ostringstream out, err;
    ModeRun r;
    // The run is handed its present moment and zone, so waits such as "8h" (from 12:00 to 20:00)
    // come out the same on any day and machine.
    r.status = RunBatch(line, {input, out, err}, FileFaults{}, StateFolder{}, "",
                        {zone.Place(WallAt("2027-01-04 12:00")).instant, zone});
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Parses only and runs nothing, so no folder is needed. Only a UsageError counts as a refusal; any
// other exception passes through and fails the test.
bool Refused(std::vector<std::string> args) {
    args.insert(args.begin(), "kalomer");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    try {
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    } catch (const UsageError&) {
        return true;
    }
    return false;
}

// A daily event whose days value, 127, has all seven low bits set. The agenda shows action 9 as
// "Bell on" and methods 0, 1 and 2 as Flex, Soft and Hard.
EventRecord Bell(const char* next, int method = 0, bool enabled = true) {
    EventRecord r = Scheduled({.kind = DailySchedule, .days = 127}, next, enabled);
    r.PutCodeByte(ActionOffset, 9);
    r.PutCodeByte(MethodOffset, method);
    return r;
}

// Three nodes in a fresh folder for each test. Node 2 holds just the first of node 1's two events,
// so the two differ by one event, and node 35 has a hard event on the next day.
struct Board {
    test::TempFolder folder;
    // Members are initialised in the order they are declared, so folder has to stay above dir.
    std::string dir = folder.Path().string();
    Board() {
        test::WriteEventFile(folder / "EVENT.1",
                             {Bell("2027-01-04 20:00"), Bell("2027-01-04 13:00", 1, false)});
        test::WriteEventFile(folder / "EVENT.2", {Bell("2027-01-04 20:00")});
        test::WriteEventFile(folder / "EVENT.35", {Bell("2027-01-05 04:00", 2)});
    }
};

TEST(AgendaMode, ListsTheNodesOfTheListInTheirFolder) {
    const Board b;
    // The list mixes a range with a single node. Node 1's 13:00 event is disabled and therefore
    // absent from the rows, and 04:00 on the next day is 16 hours after noon.
    const ModeRun r = Kalomer({"--agenda", "--tsv", "--dir", b.dir, "1-2,35"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Mon\t2027-01-04\t20:00\t8h\tEVENT.1\t1\tBell on\tFlex\t\t\n"
              "Mon\t2027-01-04\t20:00\t8h\tEVENT.2\t1\tBell on\tFlex\t\t\n"
              "Tue\t2027-01-05\t04:00\t16h\tEVENT.35\t1\tBell on\tHard\t\t\n");
}

TEST(AgendaMode, TakesMoreDaysAndTheDisabledEvents) {
    const Board b;
    // With two days each daily event gives two rows, its stored next run and a projected one a day
    // later: 20:00 on the 5th is 32 hours from noon, "1 day 8h". Rows go by time, so event 2 at
    // 13:00 stands before event 1.
    const ModeRun r = Kalomer({"--agenda", "--days", "2", "--disabled", "--tsv", "--dir", b.dir, "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Mon\t2027-01-04\t13:00\t1h 0min\tEVENT.1\t2\tBell on\tSoft\t\tdisabled\n"
              "Mon\t2027-01-04\t20:00\t8h\tEVENT.1\t1\tBell on\tFlex\t\t\n"
              "Tue\t2027-01-05\t13:00\t1 day 1h\tEVENT.1\t2\tBell on\tSoft\t\tprojected,disabled\n"
              "Tue\t2027-01-05\t20:00\t1 day 8h\tEVENT.1\t1\tBell on\tFlex\t\tprojected\n");
}

TEST(AgendaMode, SaysANodeThatIsNotThereAndListsTheRest) {
    const Board b;
    const ModeRun r = Kalomer({"--agenda", "--dir", b.dir, "2,3"});
    // One absent node turns the status to 1, but its message goes to the error stream and node 2
    // is still listed.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("EVENT.3: not found"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("EVENT.2"), std::string::npos) << r.out;
}

TEST(CheckMode, StatusZeroWithoutAFindingAndOneWithFindings) {
    const Board b;
    const ModeRun clean = Kalomer({"--check", "1-2,35", "--dir", b.dir});
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.out, "");
    EventRecord never = Bell("2027-01-05 10:00");
    // With no day left in the byte the schedule can never come round, which is the finding
    // expected below. The file is rewritten only after the first run has found nothing.
    never.PutCodeByte(DaysOffset, 0);
    test::WriteEventFile(b.folder / "EVENT.2", {never});
    const ModeRun found = Kalomer({"--check", "1", "2", "--dir", b.dir});
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(found.out, "EVENT.2: event 1: Days: a weekday schedule with no day chosen never runs\n");
}

TEST(CheckMode, AJsonIsStillCheckedAsAnImportWouldTakeIt) {
    const Board b;
    // The "-" takes the JSON from standard input. It has a format and nothing else; the complaint
    // goes to the error stream, whereas findings about event files go to the output.
    const ModeRun r = Kalomer({"--check", "-", "--dir", b.dir, "2"}, "{\"Format\": \"KALOMER events 1\"}");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(DiffMode, StatusesAsDiffGivesThem) {
    const Board b;
    const ModeRun equal = Kalomer({"--diff", "--dir", b.dir, "1", "2"});
    EXPECT_EQ(equal.status, 1);  // EVENT.2 lacks the second event
    // Searching backwards from position 0 matches only at the very start, so this tests a prefix
    // and leaves open how the missing event is described.
    EXPECT_EQ(equal.out.rfind("EVENT.2: event 2: missing (EVENT.1: ", 0), 0u) << equal.out;
    // Node 2 now has both of node 1's events, the first with a next run one week later, so the run
    // stamp is the only difference left.
    test::WriteEventFile(b.folder / "EVENT.2",
                         {Bell("2027-01-11 20:00"), Bell("2027-01-04 13:00", 1, false)});
    const ModeRun stamps = Kalomer({"--diff", "--dir", b.dir, "1-2"});
    EXPECT_EQ(stamps.status, 0) << stamps.out;
    EXPECT_EQ(stamps.out, "");
    const ModeRun withStamps = Kalomer({"--diff", "--run-stamps", "--dir", b.dir, "1-2"});
    EXPECT_EQ(withStamps.status, 1);
    EXPECT_EQ(withStamps.out, "EVENT.2: event 1: NextRun: 01/11/27 20:00:00 (EVENT.1: 01/04/27 20:00:00)\n");
    // Nodes 1 and 2 agree when stamps are not compared, so status 2 comes from the absent node
    // alone.
    const ModeRun missing = Kalomer({"--diff", "--dir", b.dir, "1,2,3"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("EVENT.3: not found"), std::string::npos) << missing.err;
}

TEST(DiffMode, AnImportThatKeepsTheRunStampsMakesTheNodesAgree) {
    const Board b;
    // Node 2 starts with one event that differs from node 1's in method and next run. The import
    // must replace the method, keep the 11 January stamp and add the second event.
    test::WriteEventFile(b.folder / "EVENT.2", {Bell("2027-01-11 20:00", 2)});
    const ModeRun exported = Kalomer({"--export", "--dir", b.dir, "1"});
    ASSERT_EQ(exported.status, 0);
    const ModeRun imported =
        Kalomer({"--import", "-", "--keep-run-stamps", "--dir", b.dir, "2"}, exported.out);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(Kalomer({"--diff", "--dir", b.dir, "1-2"}).status, 0);
    // Node 2 kept its own next run for its event 1; its new event 2 took node 1's.
    EXPECT_EQ(Kalomer({"--diff", "--run-stamps", "--dir", b.dir, "1-2"}).out,
              "EVENT.2: event 1: NextRun: 01/11/27 20:00:00 (EVENT.1: 01/04/27 20:00:00)\n");
}

TEST(BoardModes, RefuseWhatTheyCannotFollow) {
    EXPECT_TRUE(Refused({"--diff", "1"}));  // nothing to compare with
    EXPECT_TRUE(Refused({"--agenda"}));     // no node
    // The number of days runs from 1 to 366: 0 and 367 fall just outside, 366 is accepted below,
    // and a number with trailing letters is refused whole.
    EXPECT_TRUE(Refused({"--agenda", "--days", "0", "1"}));
    EXPECT_TRUE(Refused({"--agenda", "--days", "367", "1"}));
    EXPECT_TRUE(Refused({"--agenda", "--days", "2x", "1"}));
    EXPECT_TRUE(Refused({"--agenda", "--tsv", "--json", "1"}));
    // From here to the dry run, each line gives a mode an option that it does not take.
    EXPECT_TRUE(Refused({"--check", "1", "--days", "2"}));
    EXPECT_TRUE(Refused({"--diff", "--disabled", "1", "2"}));
    EXPECT_TRUE(Refused({"--agenda", "--run-stamps", "1"}));
    EXPECT_TRUE(Refused({"--export", "--keep-run-stamps", "1"}));
    EXPECT_TRUE(Refused({"--check", "1", "--dry-run"}));
    EXPECT_TRUE(Refused({"--agenda", "--diff", "1", "2"}));
    // Accepted lines show that Refused does not simply answer true; a node may also be given by
    // its file name.
    EXPECT_FALSE(Refused({"--check", "EVENT.1"}));
    EXPECT_FALSE(Refused({"--agenda", "--days", "366", "--json", "1"}));
}

}  // namespace
}  // namespace kalomer
