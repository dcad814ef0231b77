// The check of every schedule: a board whose every event sets off one finding, and one whose
// events, odd as some of them look, set off none.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "event/LocalZone.h"
#include "event/ScheduleCheck.h"
#include "tests/support/Schedules.h"

namespace kalomer {
namespace {

using test::Scheduled;
using test::WallAt;

constexpr int Sun = 1, Mon = 2, Every = 127, MonToSat = 126;
constexpr int Hard = 2;

EventRecord Hardly(EventRecord r) {
    r.PutCodeByte(MethodOffset, Hard);
    return r;
}

EventRecord Batch(EventRecord r, const std::string& file) {
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutParameter(file);
    return r;
}

// A folder with one batch file in it, removed at the end.
struct Folder {
    Folder() {
        char name[] = "/tmp/kalomer-check-XXXXXX";
        path = mkdtemp(name);
        std::ofstream(path + "/NIGHT.BAT") << "@echo off\n";
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

// Monday 4 January 2027, noon in Berlin; daylight saving starts on Sunday 28 March 2027.
struct Check {
    test::KeptZone kept;
    LocalZone zone{"Europe/Berlin"};
    std::time_t now = zone.Place(WallAt("2027-01-04 12:00")).instant;
    Folder folder;
};

TEST(ScheduleCheck, FindsEveryScheduleThatCannotRunAsMeant) {
    const Check c;
    const std::vector<NodeEvents> nodes{
        {"EVENT.1",
         1,
         {
             Scheduled({.kind = DailySchedule, .days = 0}, "2027-01-05 10:00"),
             Scheduled({.kind = YearlySchedule, .dayOfMonth = 30, .month = 2}, "2027-02-01 10:00"),
             Scheduled({.kind = YearlySchedule, .dayOfMonth = 1, .month = 0}, "2027-02-01 10:00"),
             Scheduled({.kind = HourlySchedule, .hours = 0}, "2027-01-05 10:00"),
             Scheduled({.kind = HourlySchedule, .hours = 4}, "2026-12-01 10:00"),
             Scheduled({.kind = DailySchedule, .days = Mon}, "2027-01-05 10:00"),
             Scheduled({.kind = DailySchedule, .days = Sun}, "2027-01-10 02:30"),
             Batch(Scheduled({.kind = HourlySchedule, .hours = 4}, "2027-01-05 10:00"),
                   c.folder.path + "/GONE.BAT"),
             Hardly(Scheduled({.kind = DailySchedule, .days = Every}, "2027-01-05 04:00")),
         }},
        {"EVENT.2", 2, {Hardly(Scheduled({.kind = DailySchedule, .days = Every}, "2027-01-05 04:00"))}},
    };
    const std::vector<std::string> expected{
        "EVENT.1: event 1: Days: a weekday schedule with no day chosen never runs",
        "EVENT.1: event 2: DayOfMonth: 30 February is no date; it never runs",
        "EVENT.1: event 3: Month: month 0 is no month; it never runs",
        "EVENT.1: event 4: IntervalHours: an hourly schedule every 0 hours never repeats",
        "EVENT.1: event 5: NextRun: Tue 2026-12-01 10:00 is long past (overdue 1 month 3 days; more than 7 "
        "days)",
        "EVENT.1: event 6: NextRun: Tue 2027-01-05 is a Tuesday, which its schedule (Mon) leaves out",
        "EVENT.1: event 7: NextRun: 02:30 on Sun 2027-03-28 is a time the clock skips when daylight saving "
        "starts; the run moves to 03:00",
        "EVENT.1: event 8: Parameter: batch file " + c.folder.path + "/GONE.BAT does not exist",
        "EVENT.1, EVENT.2: Method: Hard events run in the same minute: EVENT.1 event 9, EVENT.2 event 1, "
        "first "
        "Tue 2027-01-05 04:00 (31 times in the next 31 days)",
    };
    EXPECT_EQ(ScheduleFindings(nodes, c.zone, c.now), expected);
}

TEST(ScheduleCheck, FindsNothingInSchedulesThatRun) {
    const Check c;
    const std::vector<NodeEvents> nodes{
        {"EVENT.1",
         1,
         {
             // 02:30 on every day but Sunday, the day the clock skips it.
             Scheduled({.kind = DailySchedule, .days = MonToSat}, "2027-01-05 02:30"),
             Scheduled({.kind = HourlySchedule, .hours = 1}, "2027-01-04 12:30"),
             Scheduled({.kind = MonthlySchedule, .dayOfMonth = 31}, "2027-01-31 10:00"),
             Scheduled({.kind = YearlySchedule, .dayOfMonth = 29, .month = 2}, "2028-02-29 10:00"),
             Batch(Scheduled({.kind = HourlySchedule, .hours = 4}, "2027-01-05 10:00"),
                   c.folder.path + "/NIGHT.BAT"),
             // Due six days ago and not yet run: behind, not long past.
             Scheduled({.kind = HourlySchedule, .hours = 4}, "2026-12-29 12:00"),
             // Disabled: its next run may be as old as it likes.
             Scheduled({.kind = HourlySchedule, .hours = 4}, "2020-01-01 10:00", false),
             Hardly(Scheduled({.kind = DailySchedule, .days = Every}, "2027-01-05 04:00")),
             // Hard twice in one minute on one node is that node's own affair.
             Hardly(Scheduled({.kind = DailySchedule, .days = Every}, "2027-01-05 04:00")),
         }},
        {"EVENT.2",
         2,
         {Hardly(Scheduled({.kind = DailySchedule, .days = Every}, "2027-01-05 04:01")),
          // The same minute as EVENT.1's Hard events, but Flex.
          Scheduled({.kind = DailySchedule, .days = Every}, "2027-01-05 04:00")}},
    };
    EXPECT_EQ(ScheduleFindings(nodes, c.zone, c.now), std::vector<std::string>{});
}

}  // namespace
}  // namespace kalomer
