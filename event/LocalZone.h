// The local time of the operator's zone: the wall clock a board's run stamps are written in,
// and the instants they stand for. Built once from the TZ that main reads, and passed to what
// needs it. The C library (localtime_r, mktime) does the conversions; it keeps one zone per
// process, so a zone makes its own TZ the process's before it converts, and two zones in one
// process (the tests) never mix. Uses only the standard and C libraries.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalomer {

// A time on the local wall clock, to the second, without a zone.
using WallTime = std::chrono::local_seconds;

class LocalZone {
public:
    // `tz`: the value of TZ; nothing when TZ is not set (the system's own zone).
    explicit LocalZone(std::optional<std::string> tz);

    // What the local clock shows at `instant`.
    WallTime Wall(std::time_t instant) const;

    // The instant of a wall-clock time. A time that the clock skips when daylight saving
    // starts is moved to the end of the gap (the first time the clock shows after it); a time
    // it shows twice when daylight saving ends is taken at its first showing.
    struct Placed {
        std::time_t instant = 0;
        WallTime shown{};       // the wall time of `instant`: the one asked, or the end of the gap
        bool moved = false;     // skipped: moved to the end of the gap
        bool repeated = false;  // shown twice: taken at the first
    };
    Placed Place(WallTime wall) const;

    // The stretches of wall-clock time that the clock skips (daylight saving starting) between
    // two instants: [from, to) of the wall clock, the clock jumping at `at`.
    struct Gap {
        std::time_t at;
        WallTime from, to;
    };
    std::vector<Gap> GapsBetween(std::time_t from, std::time_t to) const;

private:
    void Select() const;
    long OffsetAt(std::time_t instant) const;  // seconds east of UTC
    std::optional<std::string> tz_;
    // Per local day: the one offset from UTC the whole day has, or nothing when it changes.
    mutable std::unordered_map<long, std::optional<long>> days_;
    // The last instants asked of Wall, and their answers: a window's ends are asked for every event.
    mutable std::time_t lastInstants_[2] = {-1, -1};
    mutable WallTime lastWalls_[2]{};
    mutable int lastNext_ = 0;
};

// Weekday of a wall time, 0 = Sunday .. 6 = Saturday.
int WeekdayOfWall(WallTime wall);

}  // namespace kalomer
