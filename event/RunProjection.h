// When an event runs: its stored next run, then the runs its schedule gives after it, on the
// local wall clock of the operator's zone.
//   hourly:  every IntervalHours hours of the wall clock from NextRun (none for 0 hours);
//   daily:   on each weekday of Days, at NextRun's time of day (none when no day is chosen);
//   monthly: on DayOfMonth, at NextRun's time; a month without that day has no run (day 31
//            runs in the seven long months only; day 0 or past 31 never);
//   yearly:  on Month and DayOfMonth, at NextRun's time; 29 February in leap years only;
//            30 February, month 0 and months past 12 never.
// A run at a time the clock skips when daylight saving starts is moved to the first time after
// the gap and marked; a time shown twice when it ends is one run, at its first showing. A stamp
// without a date gives no run; a time of day past 23:59:59 reads as midnight, as it shows.
// Pure: the record, the zone and the window in, the runs out. Uses the record layout, the
// codec's calendar and the local zone.
#pragma once

#include <ctime>
#include <vector>

#include "event/EventRecord.h"
#include "event/LocalZone.h"

namespace kalomer {

struct ProjectedRun {
    std::time_t instant = 0;
    WallTime wall{};         // as the local clock shows it
    bool projected = false;  // false: the stored NextRun itself
    bool moved = false;      // its time is skipped that night: moved to the end of the gap
    bool repeated = false;   // its time shows twice that night: taken at the first
    bool operator==(const ProjectedRun&) const = default;
};

// The instants [from, to).
struct RunWindow {
    std::time_t from = 0, to = 0;
};

// The stored NextRun when it lies before the window's end (also before its start: an overdue
// run the board has not made), then the schedule's runs after it inside the window, in time
// order, each instant once.
std::vector<ProjectedRun> ProjectRuns(const EventRecord& record, const LocalZone& zone, RunWindow window);

// The stored NextRun on the wall clock; nothing for a stamp without a date.
std::optional<WallTime> StoredNextRun(const EventRecord& record);

}  // namespace kalomer
