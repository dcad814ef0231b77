// Test support: events with a schedule and a next run written as "2026-03-29 02:30", wall times
// in that form, a run told as one short text, and a zone chosen for one test and put back after.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "event/DateCodec.h"
#include "event/EventRecord.h"
#include "event/LocalZone.h"
#include "event/RunProjection.h"

namespace kalomer::test {

inline WallTime WallAt(const char* text) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    std::sscanf(text, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    return local_days{year{y} / mo / d} + hours{h} + minutes{mi};
}

inline std::string WallText(WallTime w) {
    using namespace std::chrono;
    const local_days day = floor<days>(w);
    const year_month_day date{day};
    const hh_mm_ss<seconds> t{w - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(t.hours().count() % 24), static_cast<int>(t.minutes().count() % 60));
    return buf;
}

// "2026-03-29 03:00 projected moved"
inline std::string RunText(const ProjectedRun& r) {
    return WallText(r.wall) + (r.projected ? " projected" : " stored") + (r.moved ? " moved" : "") +
           (r.repeated ? " repeated" : "");
}

struct Schedule {
    int kind = HourlySchedule, hours = 0, days = 0, dayOfMonth = 0, month = 0;
};

inline void PutNextRun(EventRecord& r, const char* next) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    std::sscanf(next, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    r.PutDayNumber(NextRunOffset, DayNumberOfDate({y, mo, d}));
    r.PutLong(NextRunOffset + RunStampTimeOffset, h * 3600 + mi * 60);
}

inline EventRecord Scheduled(Schedule s, const char* next, bool enabled = true) {
    EventRecord r;
    r.PutCodeByte(EnabledOffset, enabled ? Yes : No);
    r.PutCodeByte(ScheduleKindOffset, s.kind);
    r.PutCodeByte(IntervalHoursOffset, s.hours);
    r.PutCodeByte(DaysOffset, s.days);
    r.PutCodeByte(DayOfMonthOffset, s.dayOfMonth);
    r.PutCodeByte(MonthOffset, s.month);
    PutNextRun(r, next);
    return r;
}

// TZ as it was before the test, put back at its end.
class KeptZone {
public:
    KeptZone() {
        if (const char* tz = std::getenv("TZ")) tz_ = tz;
    }
    ~KeptZone() { LocalZone restored(tz_); }

private:
    std::optional<std::string> tz_;
};

}  // namespace kalomer::test
