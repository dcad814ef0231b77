// The differences between nodes: equal nodes, nodes that differ in a field or in their run
// stamps alone, and nodes with an event missing or extra.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/NodeDiff.h"
#include "tests/support/Schedules.h"

namespace kalomer {
namespace {

using test::Scheduled;
using Lines = std::vector<std::string>;

// Each record gets the same schedule and action, so two of them can differ only in method, in next
// run, or in a byte that a test sets afterwards.
EventRecord Event(int method, const char* next) {
    EventRecord r = Scheduled({.kind = DailySchedule, .days = 2}, next);
    r.PutCodeByte(MethodOffset, method);
    r.PutCodeByte(ActionOffset, 9);
    return r;
}

TEST(NodeDifferences, EqualNodesAndNodesThatDifferInRunStampsAlone) {
    const std::vector<NodeEvents> nodes{
        {"EVENT.1", 1, {Event(0, "2027-01-04 04:00"), Event(2, "2027-01-04 05:00")}},
        {"EVENT.2", 2, {Event(0, "2027-01-04 04:00"), Event(2, "2027-01-04 05:00")}},
        {"EVENT.3", 3, {Event(0, "2027-01-11 04:00"), Event(2, "2027-01-04 05:00")}},
    };
    // The first node is the yardstick, and equal nodes add no line. EVENT.3's first event runs a
    // week later, which counts only when the second argument asks for run stamps.
    EXPECT_EQ(NodeDifferences(nodes, false), Lines{});
    EXPECT_EQ(NodeDifferences(nodes, true),
              (Lines{"EVENT.3: event 1: NextRun: 01/11/27 04:00:00 (EVENT.1: 01/04/27 04:00:00)"}));
}

TEST(NodeDifferences, EachFieldThatDiffersIsOneLineInTheDryRunsWords) {
    EventRecord hubbed = Event(0, "2027-01-04 04:00");
    // 2 | 64 is 66: the Monday bit that Event sets, and Saturday's besides.
    hubbed.PutCodeByte(DaysOffset, 2 | 64);
    const std::vector<NodeEvents> nodes{
        {"EVENT.1",
         1,
         {Event(0, "2027-01-04 04:00"), Event(0, "2027-01-04 05:00"), Event(0, "2027-01-04 06:00")}},
        {"EVENT.7", 7, {hubbed, Event(1, "2027-01-09 05:00"), Event(2, "2027-01-04 06:00")}},
    };
    // Methods 0, 1 and 2 read Flex, Soft and Hard. The second events also differ in their next
    // run, 01-09 against 01-04, but with run stamps left out only the method is reported.
    EXPECT_EQ(NodeDifferences(nodes, false), (Lines{
                                                 "EVENT.7: event 1: Days: Mon,Sat (EVENT.1: Mon)",
                                                 "EVENT.7: event 2: Method: Soft (EVENT.1: Flex)",
                                                 "EVENT.7: event 3: Method: Hard (EVENT.1: Flex)",
                                             }));
}

TEST(NodeDifferences, AnEventMissingOrExtraIsOneLine) {
    const std::vector<NodeEvents> nodes{
        {"EVENT.1", 1, {Event(0, "2027-01-04 04:00"), Event(2, "2027-01-04 05:00")}},
        {"EVENT.2", 2, {Event(0, "2027-01-04 04:00")}},
        {"EVENT.3",
         3,
         {Event(0, "2027-01-04 04:00"), Event(2, "2027-01-04 05:00"), Event(1, "2027-01-04 06:00")}},
    };
    // EVENT.2 stops one event short of EVENT.1 and EVENT.3 goes one beyond it; the events they
    // share are equal and add nothing.
    const Lines lines = NodeDifferences(nodes, false);
    ASSERT_EQ(lines.size(), 2u);
    // rfind from position 0 matches only at the start, so this pins the opening words and leaves
    // the event's description free.
    EXPECT_EQ(lines[0].rfind("EVENT.2: event 2: missing (EVENT.1: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("EVENT.3: event 3: extra: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("Bell ON"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace kalomer
