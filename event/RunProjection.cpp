#include "event/RunProjection.h"

#include <algorithm>
#include <optional>

#include "event/DateCodec.h"

namespace kalomer {

namespace {

using namespace std::chrono;

// The wall times the schedule gives after `stored` and up to `last`, none before `first`
// (a margin either side of the window, for the zone's offset).
std::vector<WallTime> ScheduledWalls(const EventRecord& r, WallTime stored, WallTime first, WallTime last) {
    std::vector<WallTime> walls;
    const local_days storedDay = floor<days>(stored);
    const seconds timeOfDay = stored - storedDay;
    const int dayOfMonth = r.CodeByte(DayOfMonthOffset);
    switch (r.CodeByte(ScheduleKindOffset)) {
        case HourlySchedule: {
            const hours step{r.CodeByte(IntervalHoursOffset)};
            if (step.count() == 0) break;
            // Straight to the window: a stamp long past is not walked through hour by hour.
            long k = std::max<long>(1, static_cast<long>((first - stored) / step));
            for (WallTime w = stored + k * step; w <= last; w += step) walls.push_back(w);
            break;
        }
        case DailySchedule: {
            const int chosen = r.CodeByte(DaysOffset) & 0x7f;
            if (chosen == 0) break;
            for (local_days d = std::max(storedDay + days{1}, floor<days>(first)); d <= floor<days>(last);
                 d += days{1})
                if (chosen & DayBits[weekday{d}.c_encoding()]) walls.push_back(d + timeOfDay);
            break;
        }
        case MonthlySchedule: {
            if (dayOfMonth < 1 || dayOfMonth > 31) break;
            const year_month_day start{std::max(storedDay, floor<days>(first))}, stop{floor<days>(last)};
            year_month m = start.year() / start.month();
            const year_month end = stop.year() / stop.month();
            for (; m <= end; m += months{1}) {
                const year_month_day date = m / day{static_cast<unsigned>(dayOfMonth)};
                if (date.ok() && local_days{date} + timeOfDay > stored)
                    walls.push_back(local_days{date} + timeOfDay);
            }
            break;
        }
        case YearlySchedule: {
            const int monthNumber = r.CodeByte(MonthOffset);
            if (dayOfMonth < 1 || dayOfMonth > 31 || monthNumber < 1 || monthNumber > 12) break;
            const year from =
                std::max(year_month_day{storedDay}.year(), year_month_day{floor<days>(first)}.year());
            for (year y = from; y <= year_month_day{floor<days>(last)}.year(); ++y) {
                const year_month_day date =
                    y / month{static_cast<unsigned>(monthNumber)} / day{static_cast<unsigned>(dayOfMonth)};
                if (date.ok() && local_days{date} + timeOfDay > stored)
                    walls.push_back(local_days{date} + timeOfDay);
            }
            break;
        }
        default: break;  // a kind the board does not know runs no schedule
    }
    return walls;
}

}  // namespace

std::optional<WallTime> StoredNextRun(const EventRecord& r) {
    const unsigned dayNumber = r.DayNumberAt(NextRunOffset);
    if (dayNumber >= NoDate) return std::nullopt;
    std::int32_t time = r.LongAt(NextRunOffset + RunStampTimeOffset);
    if (time < 0 || time >= SecondsPerDay) time = 0;
    // From 1 March 1900 on a day number counts the days since 1 January 1900; before, the
    // stored calendar's 29 February 1900 comes between, and stands for 1 March.
    constexpr local_days Base{year{1900} / 1 / 1};
    const unsigned since = dayNumber < 59 ? dayNumber + 1 : dayNumber;
    return Base + days{since} + seconds{time};
}

std::vector<ProjectedRun> ProjectRuns(const EventRecord& r, const LocalZone& zone, RunWindow window) {
    std::vector<ProjectedRun> runs;
    const std::optional<WallTime> stored = StoredNextRun(r);
    if (!stored || window.to <= window.from) return runs;
    const LocalZone::Placed first = zone.Place(*stored);
    if (first.instant < window.to)
        runs.push_back({first.instant, first.shown, false, first.moved, first.repeated});
    // A day either side: the wall clock runs up to 14 hours from UTC, and back by an hour.
    const WallTime from = zone.Wall(window.from) - days{1}, to = zone.Wall(window.to) + days{1};
    for (const WallTime w : ScheduledWalls(r, *stored, from, to)) {
        const LocalZone::Placed p = zone.Place(w);
        if (p.instant < window.from || p.instant >= window.to || p.instant <= first.instant) continue;
        if (!runs.empty() && runs.back().instant == p.instant) continue;  // a moved run meets the next
        runs.push_back({p.instant, p.shown, true, p.moved, p.repeated});
    }
    return runs;
}

}  // namespace kalomer
