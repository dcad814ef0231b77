// The runs a schedule gives, on the wall clock of two zones, across both changes of daylight
// saving, for every kind of schedule and the bytes the editor never writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/LocalZone.h"
#include "event/RunProjection.h"
#include "tests/support/Schedules.h"

namespace kalomer {
namespace {

using test::RunText;
using test::Schedule;
using test::Scheduled;
using test::WallAt;

// Each weekday is one bit of the days mask, counted up from Sunday, so days combine with |. Monday
// and Saturday give 2 | 64 = 66. Seven bits are in use, which makes 127 every day and leaves 128
// choosing none.
constexpr int Sun = 1, Mon = 2, Sat = 64;

// One row of the table: a schedule, the stamp it starts from, a window, and the runs that must
// come out. The times are wall-clock text in the row's own zone, so a row can name a time the
// clock skips or shows twice.
struct Case {
    const char* what;
    const char* zone;
    // Rows that set only hours rely on the default kind being the hourly one. The row with kind 4
    // also sets hours to 1, to show that an unknown kind does not fall back to it.
    Schedule schedule;
    // The stored next run, from which the projected ones are counted. It is expected first even
    // when it lies before the window, as with the 2020 stamp, but not when it lies after the
    // window's end.
    const char* next;
    const char* from;  // the window, on the zone's wall clock
    // The end is not part of the window. The hourly row from 01:00 to 04:00 on 29 March expects no
    // run at 04:00.
    const char* to;
    // In order of time, each as date, time and marks. "moved" is a time inside the spring gap, put
    // at the gap's end; "repeated" is a time the autumn clock shows twice.
    std::vector<std::string> runs;
};

// Europe/Berlin: 29 March 2026 02:00 -> 03:00, 25 October 2026 03:00 -> 02:00.
// America/New_York: 8 March 2026 02:00 -> 03:00, 1 November 2026 02:00 -> 01:00.
const Case Cases[] = {
    {"hourly through the spring gap",
     "Europe/Berlin",
     {.hours = 1},
     "2026-03-29 00:30",
     "2026-03-29 00:00",
     "2026-03-29 05:00",
     {"2026-03-29 00:30 stored", "2026-03-29 01:30 projected", "2026-03-29 03:00 projected moved",
      "2026-03-29 03:30 projected", "2026-03-29 04:30 projected"}},
    {"hourly through the autumn repeat",
     "Europe/Berlin",
     {.hours = 1},
     "2026-10-25 00:30",
     "2026-10-25 00:00",
     "2026-10-25 04:00",
     {"2026-10-25 00:30 stored", "2026-10-25 01:30 projected", "2026-10-25 02:30 projected repeated",
      "2026-10-25 03:30 projected"}},
    {"a moved run meets the next one and is one run",
     "Europe/Berlin",
     {.hours = 1},
     "2026-03-29 01:00",
     "2026-03-29 00:00",
     "2026-03-29 04:00",
     {"2026-03-29 01:00 stored", "2026-03-29 03:00 projected moved"}},
    {"every 6 hours from a stamp long past starts in the window",
     "Europe/Berlin",
     {.hours = 6},
     "2020-01-01 03:00",
     "2026-07-01 00:00",
     "2026-07-02 00:00",
     {"2020-01-01 03:00 stored", "2026-07-01 03:00 projected", "2026-07-01 09:00 projected",
      "2026-07-01 15:00 projected", "2026-07-01 21:00 projected"}},
    {"every 0 hours: the stored run alone",
     "Europe/Berlin",
     {.hours = 0},
     "2026-07-01 10:00",
     "2026-07-01 00:00",
     "2026-07-03 00:00",
     {"2026-07-01 10:00 stored"}},
    {"every 30 hours, past what the editor takes",
     "Europe/Berlin",
     {.hours = 30},
     "2026-07-01 00:00",
     "2026-07-01 00:00",
     "2026-07-04 00:00",
     {"2026-07-01 00:00 stored", "2026-07-02 06:00 projected", "2026-07-03 12:00 projected"}},
    {"the stored run itself in the gap",
     "Europe/Berlin",
     {.hours = 0},
     "2026-03-29 02:30",
     "2026-03-29 00:00",
     "2026-03-30 00:00",
     {"2026-03-29 03:00 stored moved"}},
    {"daily on Sunday at a time the spring night skips",
     "Europe/Berlin",
     {.kind = DailySchedule, .days = Sun},
     "2026-03-22 02:30",
     "2026-03-22 00:00",
     "2026-04-06 00:00",
     {"2026-03-22 02:30 stored", "2026-03-29 03:00 projected moved", "2026-04-05 02:30 projected"}},
    {"daily on Sunday at a time the autumn night repeats",
     "Europe/Berlin",
     {.kind = DailySchedule, .days = Sun},
     "2026-10-18 02:30",
     "2026-10-19 00:00",
     "2026-11-02 00:00",
     {"2026-10-18 02:30 stored", "2026-10-25 02:30 projected repeated", "2026-11-01 02:30 projected"}},
    {"daily on Monday and Saturday",
     "Europe/Berlin",
     {.kind = DailySchedule, .days = Mon | Sat},
     "2026-07-01 23:00",
     "2026-07-01 00:00",
     "2026-07-08 00:00",
     {"2026-07-01 23:00 stored", "2026-07-04 23:00 projected", "2026-07-06 23:00 projected"}},
    {"daily with no day chosen",
     "Europe/Berlin",
     {.kind = DailySchedule, .days = 0},
     "2026-07-01 23:00",
     "2026-07-01 00:00",
     "2026-07-08 00:00",
     {"2026-07-01 23:00 stored"}},
    {"daily: bit 7 chooses no day",
     "Europe/Berlin",
     {.kind = DailySchedule, .days = 128},
     "2026-07-01 23:00",
     "2026-07-01 00:00",
     "2026-07-08 00:00",
     {"2026-07-01 23:00 stored"}},
    {"monthly on the 31st: the long months only",
     "Europe/Berlin",
     {.kind = MonthlySchedule, .dayOfMonth = 31},
     "2026-01-31 10:00",
     "2026-01-01 00:00",
     "2026-08-01 00:00",
     {"2026-01-31 10:00 stored", "2026-03-31 10:00 projected", "2026-05-31 10:00 projected",
      "2026-07-31 10:00 projected"}},
    {"monthly on the 29th in February of a leap year",
     "Europe/Berlin",
     {.kind = MonthlySchedule, .dayOfMonth = 29},
     "2028-01-29 10:00",
     "2028-01-01 00:00",
     "2028-04-01 00:00",
     {"2028-01-29 10:00 stored", "2028-02-29 10:00 projected", "2028-03-29 10:00 projected"}},
    {"monthly on day 0",
     "Europe/Berlin",
     {.kind = MonthlySchedule, .dayOfMonth = 0},
     "2026-01-31 10:00",
     "2026-01-01 00:00",
     "2026-08-01 00:00",
     {"2026-01-31 10:00 stored"}},
    {"monthly on day 32",
     "Europe/Berlin",
     {.kind = MonthlySchedule, .dayOfMonth = 32},
     "2026-01-31 10:00",
     "2026-01-01 00:00",
     "2026-08-01 00:00",
     {"2026-01-31 10:00 stored"}},
    {"monthly on the 8th at 02:30 across the March gap",
     "America/New_York",
     {.kind = MonthlySchedule, .dayOfMonth = 8},
     "2026-02-08 02:30",
     "2026-02-01 00:00",
     "2026-04-09 00:00",
     {"2026-02-08 02:30 stored", "2026-03-08 03:00 projected moved", "2026-04-08 02:30 projected"}},
    {"yearly on 29 February: leap years only",
     "Europe/Berlin",
     {.kind = YearlySchedule, .dayOfMonth = 29, .month = 2},
     "2024-02-29 12:00",
     "2024-01-01 00:00",
     "2033-01-01 00:00",
     {"2024-02-29 12:00 stored", "2028-02-29 12:00 projected", "2032-02-29 12:00 projected"}},
    {"yearly on 30 February: never",
     "Europe/Berlin",
     {.kind = YearlySchedule, .dayOfMonth = 30, .month = 2},
     "2024-03-01 12:00",
     "2024-01-01 00:00",
     "2033-01-01 00:00",
     {"2024-03-01 12:00 stored"}},
    {"yearly in month 0: never",
     "Europe/Berlin",
     {.kind = YearlySchedule, .dayOfMonth = 1, .month = 0},
     "2024-03-01 12:00",
     "2024-01-01 00:00",
     "2033-01-01 00:00",
     {"2024-03-01 12:00 stored"}},
    {"yearly in month 13: never",
     "Europe/Berlin",
     {.kind = YearlySchedule, .dayOfMonth = 1, .month = 13},
     "2024-03-01 12:00",
     "2024-01-01 00:00",
     "2033-01-01 00:00",
     {"2024-03-01 12:00 stored"}},
    {"yearly on 29 March at 02:30: skipped in 2026 only",
     "Europe/Berlin",
     {.kind = YearlySchedule, .dayOfMonth = 29, .month = 3},
     "2025-03-29 02:30",
     "2025-01-01 00:00",
     "2028-01-01 00:00",
     {"2025-03-29 02:30 stored", "2026-03-29 03:00 projected moved", "2027-03-29 02:30 projected"}},
    {"yearly on 31 December into the next year",
     "America/New_York",
     {.kind = YearlySchedule, .dayOfMonth = 31, .month = 12},
     "2026-12-31 23:59",
     "2026-12-31 00:00",
     "2028-01-01 00:00",
     {"2026-12-31 23:59 stored", "2027-12-31 23:59 projected"}},
    {"hourly through the New York spring gap",
     "America/New_York",
     {.hours = 1},
     "2026-03-08 00:15",
     "2026-03-08 00:00",
     "2026-03-08 04:00",
     {"2026-03-08 00:15 stored", "2026-03-08 01:15 projected", "2026-03-08 03:00 projected moved",
      "2026-03-08 03:15 projected"}},
    {"hourly through the New York autumn repeat",
     "America/New_York",
     {.hours = 1},
     "2026-11-01 00:15",
     "2026-11-01 00:00",
     "2026-11-01 03:00",
     {"2026-11-01 00:15 stored", "2026-11-01 01:15 projected repeated", "2026-11-01 02:15 projected"}},
    {"daily on Sunday at 01:30 in the New York autumn",
     "America/New_York",
     {.kind = DailySchedule, .days = Sun},
     "2026-10-25 01:30",
     "2026-10-25 00:00",
     "2026-11-02 00:00",
     {"2026-10-25 01:30 stored", "2026-11-01 01:30 projected repeated"}},
    {"an unknown kind runs no schedule",
     "Europe/Berlin",
     {.kind = 4, .hours = 1},
     "2026-07-01 10:00",
     "2026-07-01 00:00",
     "2026-07-02 00:00",
     {"2026-07-01 10:00 stored"}},
    {"a stored run after the window: nothing",
     "Europe/Berlin",
     {.hours = 1},
     "2026-07-05 10:00",
     "2026-07-01 00:00",
     "2026-07-02 00:00",
     {}},
};

// Each row goes the same way: its texts become instants in its zone, the schedule and stamp become
// a record, and the projected runs are turned back into text to compare with the row.
TEST(ProjectRuns, FollowTheScheduleOnTheLocalClock) {
    // Declared before the first LocalZone is built, so it is destroyed only after the last one is
    // gone.
    test::KeptZone kept;
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.zone) + ": " + c.what);
        const LocalZone zone(c.zone);
        // Both ends are placed by the same zone as the runs, so the window's real length follows
        // the clock changes: 00:00 to 05:00 in Berlin on 29 March is four elapsed hours, not five.
        const RunWindow window{zone.Place(WallAt(c.from)).instant, zone.Place(WallAt(c.to)).instant};
        std::vector<std::string> runs;
        for (const ProjectedRun& r : ProjectRuns(Scheduled(c.schedule, c.next), zone, window))
            runs.push_back(RunText(r));
        // Comparing whole lists catches a wrong order and a doubled run as well as a missing one.
        // Hourly from 01:00 in the spring night, 02:00 moves to 03:00 and meets the run already
        // due there; one entry must remain, marked moved.
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(ProjectRuns, TheRepeatedHourIsTakenAtItsFirstShowing) {
    test::KeptZone kept;
    const LocalZone zone("Europe/Berlin");
    const auto first = zone.Place(WallAt("2026-10-25 02:30"));
    const auto before = zone.Place(WallAt("2026-10-25 01:30"));
    EXPECT_TRUE(first.repeated);
    // The clock shows 02:30 first at 00:30 UTC and again at 01:30 UTC, while 01:30 is 23:30 UTC
    // the evening before. Taking the second showing would give 7200 here.
    EXPECT_EQ(first.instant - before.instant, 3600);  // still summer time: an hour after 01:30
}

TEST(ProjectRuns, HourlyRunsCountWallClockHours) {
    // Across the autumn night the clock shows 02:30 twice; every 1 hour from 00:30 is four runs
    // to 03:30, which is five hours of elapsed time later.
    test::KeptZone kept;
    const LocalZone zone("Europe/Berlin");
    const RunWindow window{zone.Place(WallAt("2026-10-25 00:00")).instant,
                           zone.Place(WallAt("2026-10-25 04:00")).instant};
    const auto runs = ProjectRuns(Scheduled({.hours = 1}, "2026-10-25 00:30"), zone, window);
    // Stops the test on a wrong count, since the next check reads runs[3].
    ASSERT_EQ(runs.size(), 4u);
    // The three steps last one, one and two hours. 02:30 is taken at its first showing, so the
    // step to 03:30 passes through the whole repeated hour.
    EXPECT_EQ(runs[3].instant - runs[0].instant, 4 * 3600);
}

TEST(ProjectRuns, AStampWithoutADateGivesNoRun) {
    test::KeptZone kept;
    const LocalZone zone("Europe/Berlin");
    EventRecord r = Scheduled({.hours = 1}, "2026-07-01 10:00");
    // Overwrites only the day number; the hourly schedule and the time of day stay valid, so the
    // missing date alone must stop the runs.
    r.PutDayNumber(NextRunOffset, 65535);
    // The window reaches from 1970 to 2096. Read as an ordinary day, 65535 would fall in June 2079
    // and so inside it, which means the empty result cannot come from the window's limits.
    EXPECT_TRUE(ProjectRuns(r, zone, {0, 4'000'000'000}).empty());
}

TEST(ProjectRuns, ATimePastTheDayReadsAsMidnight) {
    test::KeptZone kept;
    const LocalZone zone("UTC");
    EventRecord r = Scheduled({.kind = DailySchedule, .days = 127}, "2026-07-01 00:00");
    // A day has 86400 seconds, so 90000 is an hour too many. The runs must come at 00:00, neither
    // at 01:00 nor a day later. This has to follow Scheduled, which sets the stamp it overwrites.
    r.PutLong(NextRunOffset + RunStampTimeOffset, 90000);
    // The end is itself a midnight, so a daily run falls exactly on it; the expected list stops at
    // 2 July because the end is left out.
    const RunWindow window{zone.Place(WallAt("2026-07-01 00:00")).instant,
                           zone.Place(WallAt("2026-07-03 00:00")).instant};
    std::vector<std::string> runs;
    for (const auto& run : ProjectRuns(r, zone, window)) runs.push_back(RunText(run));
    EXPECT_EQ(runs, (std::vector<std::string>{"2026-07-01 00:00 stored", "2026-07-02 00:00 projected"}));
}

// Checks two readings of one day number against each other: the codec's calendar date and the wall
// time taken from a record. No zone is involved, since a stored stamp is plain wall-clock time.
TEST(StoredNextRun, IsTheDateTheCodecReadsFromTheDayNumber) {
    // Goes day by day through the first 400, which covers the odd end of February 1900, then in
    // steps of 97 to keep the run short. It stays below NoDate, so there is a stamp to dereference
    // at each step.
    for (unsigned day = 0; day < NoDate; day += day < 400 ? 1 : 97) {
        SCOPED_TRACE(day);
        EventRecord r;
        r.PutDayNumber(NextRunOffset, day);
        // 45296 is 12:34:56; the text compared below ends at the minutes.
        r.PutLong(NextRunOffset + RunStampTimeOffset, 45296);
        const CalendarDate d = DateOfDayNumber(day);
        // The Gregorian calendar has no 29 February 1900, so where the codec gives that date the
        // wall time must show the day after the 28th, 1 March.
        const std::string want =
            d.month == 2 && d.day == 29 && d.year == 1900
                ? "1900-03-01 12:34"  // the stored calendar's own leap day
                : (std::to_string(d.year) + "-" + TwoDigits(d.month) + "-" + TwoDigits(d.day) + " 12:34");
        EXPECT_EQ(test::WallText(*StoredNextRun(r)), want);
    }
}

TEST(LocalZone, FindsTheGapsOfAYear) {
    test::KeptZone kept;
    for (const auto& [name, from, to] :
         {std::tuple{"Europe/Berlin", "2026-03-29 02:00", "2026-03-29 03:00"},
          std::tuple{"America/New_York", "2026-03-08 02:00", "2026-03-08 03:00"}}) {
        SCOPED_TRACE(name);
        const LocalZone zone(name);
        // A full year holds both clock changes, but only the spring one skips any time. The autumn
        // one repeats an hour and must not be counted, hence one gap.
        const auto gaps = zone.GapsBetween(zone.Place(WallAt("2026-01-01 00:00")).instant,
                                           zone.Place(WallAt("2027-01-01 00:00")).instant);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_EQ(test::WallText(gaps[0].from), from);
        EXPECT_EQ(test::WallText(gaps[0].to), to);
        // The instant of the change already reads as the time after the jump: in Berlin the clock
        // goes from 01:59:59 straight to 03:00 at that instant.
        EXPECT_EQ(zone.Wall(gaps[0].at), gaps[0].to);
    }
    const LocalZone utc("UTC");
    // UTC has no daylight saving, so even a span from 1970 to 2033 must give nothing.
    EXPECT_TRUE(utc.GapsBetween(0, 2'000'000'000).empty());
}

TEST(LocalZone, TwoZonesInOneProcessDoNotMix) {
    test::KeptZone kept;
    // Both zones exist before either is used, and the calls below alternate between them. If the
    // zone built or used last stayed in force for the other, the results would be wrong.
    const LocalZone berlin("Europe/Berlin"), york("America/New_York");
    const auto noon = WallAt("2026-07-01 12:00");
    const std::time_t b = berlin.Place(noon).instant, y = york.Place(noon).instant;
    // In July noon is 10:00 UTC in Berlin and 16:00 UTC in New York.
    EXPECT_EQ(y - b, 6 * 3600);
    EXPECT_EQ(berlin.Wall(b), noon);
    EXPECT_EQ(york.Wall(y), noon);
}

}  // namespace
}  // namespace kalomer
