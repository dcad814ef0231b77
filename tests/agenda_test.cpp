// The agenda of three hand-made nodes: every run of the next day in time order, as a table, as
// tab-separated lines and as JSON; and the time left as list-timers words it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "event/Agenda.h"
#include "event/LocalZone.h"
#include "tests/support/Schedules.h"

namespace kalomer {
namespace {

using test::Scheduled;
using test::WallAt;

// The five bits add up to 62; the bits 1 and 64 stay clear, which leaves the weekend out.
constexpr int MonToFri = 2 | 4 | 8 | 16 | 32;

// The record comes in by value, so a temporary from Scheduled can be changed and handed back in
// one expression. The parameter is written even when none is given.
EventRecord With(EventRecord r, int method, int action, const char* parameter = "") {
    r.PutCodeByte(MethodOffset, method);
    r.PutCodeByte(ActionOffset, action);
    r.PutParameter(parameter);
    return r;
}

// Monday 4 January 2027, noon in Berlin (winter time).
struct Board {
    test::KeptZone kept;
    LocalZone zone{"Europe/Berlin"};
    // Members are initialised in the order they are declared, so zone must stay above now. Noon
    // here is 11:00 UTC.
    std::time_t now = zone.Place(WallAt("2027-01-04 12:00")).instant;
    // The nodes are not in time order, so the sorting has work to do. The six-hour event gives
    // 14:00, 20:00, 02:00 and 08:00; its next run, Tuesday 14:00, is past the window. Two events
    // share Tuesday 03:00 to show how a tie comes out.
    std::vector<NodeEvents> nodes{
        {"EVENT.1",
         1,
         {With(Scheduled({.kind = DailySchedule, .days = MonToFri}, "2027-01-05 03:00"), 2, RunBatchAction,
               "NIGHT.BAT"),
          With(Scheduled({.hours = 6}, "2027-01-04 14:00"), 0, 9),
          With(Scheduled({.hours = 0}, "2027-01-04 18:00", false), 1, 13)}},
        {"EVENT.2",
         2,
         {With(Scheduled({.kind = MonthlySchedule, .dayOfMonth = 5}, "2027-01-05 03:00"), 1, NodeMailAction,
               "HUB\x81"),  // a hub name with the code page's u-umlaut
          With(Scheduled({.hours = 0}, "2027-01-03 23:00"), 0, 10)}},
        {"EVENT.35",
         35,
         {With(Scheduled({.kind = YearlySchedule, .dayOfMonth = 4, .month = 1}, "2027-01-04 23:30"), 0, 4)}},
    };
    // The window runs from Monday noon to Tuesday noon, yet the run still due since Sunday 23:00
    // is expected too, as overdue.
    std::vector<AgendaRun> Runs(bool disabled = false) const {
        return AgendaRuns(nodes, zone, {now, now + 86400}, disabled);
    }
};

// The time stored in a record is listed plainly, and the later ones worked out from its schedule
// are marked projected. EVENT counts from 1 within each node. At the 03:00 tie EVENT.1 comes
// before EVENT.2.
TEST(Agenda, ListsEveryRunOfTheNodesInTimeOrder) {
    const Board b;
    EXPECT_EQ(
        AgendaText(b.nodes, b.Runs(), b.now, AgendaForm::Table),
        "NEXT                  LEFT         FILE      EVENT  ACTION            METHOD  PARAMETER  MARK\n"
        "Sun 2027-01-03 23:00  overdue 13h  EVENT.2       2  Bell off          Flex\n"
        "Mon 2027-01-04 14:00  2h 0min      EVENT.1       2  Bell on           Flex\n"
        "Mon 2027-01-04 20:00  8h           EVENT.1       2  Bell on           Flex               projected\n"
        "Mon 2027-01-04 23:30  11h          EVENT.35      1  Sysop page ok     Flex\n"
        "Tue 2027-01-05 02:00  14h          EVENT.1       2  Bell on           Flex               projected\n"
        "Tue 2027-01-05 03:00  15h          EVENT.1       1  Run a batch file  Hard    NIGHT.BAT\n"
        "Tue 2027-01-05 03:00  15h          EVENT.2       1  Node Mail Run     Soft    HUBü\n"
        "Tue 2027-01-05 08:00  20h          EVENT.1       2  Bell on           Flex               "
        "projected\n");
}

TEST(Agenda, AddsTheDisabledEventsMarkedWhenAsked) {
    const Board b;
    const std::string text = AgendaText(b.nodes, b.Runs(true), b.now, AgendaForm::Table);
    EXPECT_NE(text.find("Mon 2027-01-04 18:00  6h           EVENT.1       3  Maintenance mode  Soft"
                        "               disabled\n"),
              std::string::npos)
        << text;
    // The heading, the eight rows listed without the flag and the one disabled event.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
}

TEST(Agenda, TabsGiveOneFieldAColumn) {
    const Board b;
    const std::string text = AgendaText(b.nodes, b.Runs(), b.now, AgendaForm::Tabs);
    // The inner find stops at the first line end and the outer at the second, so this takes two
    // whole lines. The first is already a run: this form has no heading. Empty parameter and mark
    // fields keep their tabs, so a row has ten fields.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "Sun\t2027-01-03\t23:00\toverdue 13h\tEVENT.2\t2\tBell off\tFlex\t\t\n"
              "Mon\t2027-01-04\t14:00\t2h 0min\tEVENT.1\t2\tBell on\tFlex\t\t\n");
    EXPECT_NE(text.find("Mon\t2027-01-04\t20:00\t8h\tEVENT.1\t2\tBell on\tFlex\t\tprojected\n"),
              std::string::npos);
}

TEST(Agenda, JsonUsesTheExportsFieldNames) {
    const Board b;
    const auto doc = nlohmann::json::parse(AgendaText(b.nodes, b.Runs(), b.now, AgendaForm::Json));
    // This must stop the test on a mismatch, because the indexes 6 and 2 below need those rows to
    // exist.
    ASSERT_EQ(doc["Runs"].size(), 8u);
    // Row 6 is the second of the two 03:00 runs, the one whose parameter has a byte outside ASCII.
    const auto& mail = doc["Runs"][6];
    EXPECT_EQ(mail["File"], "EVENT.2");
    EXPECT_EQ(mail["Event"], 1);
    EXPECT_EQ(mail["Run"]["ISO"], "2027-01-05T03:00:00");
    EXPECT_EQ(mail["Run"]["Weekday"], "Tue");
    EXPECT_EQ(mail["MethodText"], "Soft");
    EXPECT_EQ(mail["ActionText"], "Node Mail Run");
    EXPECT_EQ(mail["Parameter"]["Text"], "HUBü");
    EXPECT_EQ(mail["Projected"], false);
    EXPECT_EQ(doc["Runs"][2]["Projected"], true);
}

TEST(LeftText, WordsTheSpanAsListTimers) {
    // Spans are cut, not rounded, and the smaller unit goes once the larger has grown: 90 seconds
    // keep their seconds but 303 do not, and 7h 59min reads 7h. Forty days leave 9 days after the
    // month, so a month counts as more than 30 days.
    const struct {
        long seconds;
        const char* text;
    } cases[] = {
        {0, "now"},
        {45, "45s"},
        {90, "1min 30s"},
        {303, "5min"},
        {3780, "1h 3min"},
        {5 * 3600 + 180, "5h 3min"},
        {7 * 3600 + 59 * 60, "7h"},
        {25 * 3600 + 5, "1 day 1h"},
        {2 * 86400 + 3600, "2 days"},
        {8 * 86400, "1 week 1 day"},
        {15 * 86400, "2 weeks 1 day"},
        {14 * 86400 + 3600, "2 weeks"},
        {40 * 86400, "1 month 9 days"},
        {400 * 86400, "1 year 1 month"},
        {-(2 * 3600 + 5 * 60), "overdue 2h 5min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // A negative span puts the second time before the first, which is what makes it overdue.
        EXPECT_EQ(LeftText(1'800'000'000, 1'800'000'000 + c.seconds), c.text);
    }
}

}  // namespace
}  // namespace kalomer
