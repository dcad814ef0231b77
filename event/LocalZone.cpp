#include "event/LocalZone.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kalomer {

namespace {

using namespace std::chrono;

std::tm FieldsOf(WallTime wall) {
    const local_days day = floor<days>(wall);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{wall - day};
    std::tm tm{};
    tm.tm_year = static_cast<int>(date.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    tm.tm_hour = static_cast<int>(time.hours().count());
    tm.tm_min = static_cast<int>(time.minutes().count());
    tm.tm_sec = static_cast<int>(time.seconds().count());
    return tm;
}

WallTime WallOf(const std::tm& tm) {
    const local_days date{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                          day{static_cast<unsigned>(tm.tm_mday)}};
    return date + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

constexpr long Day = 86400;

// The TZ this process last gave the C library, once it has given one: a zone that is already
// the process's is not set again (tzset at every conversion would cost more than converting).
struct GivenZone {
    bool known = false;
    std::optional<std::string> tz;
};
GivenZone& ProcessZone() {
    static GivenZone given;
    return given;
}

long FloorDiv(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

LocalZone::LocalZone(std::optional<std::string> tz) : tz_(std::move(tz)) {
    // The zone as it stands now is the zone from now on: a later change of TZ does not move it.
    Select();
}

void LocalZone::Select() const {
    GivenZone& given = ProcessZone();
    if (given.known && given.tz == tz_) return;
    if (tz_) setenv("TZ", tz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    given = {true, tz_};
}

long LocalZone::OffsetAt(std::time_t instant) const {
    std::tm tm{};
    localtime_r(&instant, &tm);
    return tm.tm_gmtoff;
}

WallTime LocalZone::Wall(std::time_t instant) const {
    for (int i = 0; i < 2; ++i)
        if (lastInstants_[i] == instant) return lastWalls_[i];
    Select();
    std::tm tm{};
    localtime_r(&instant, &tm);
    lastInstants_[lastNext_] = instant;
    lastWalls_[lastNext_] = WallOf(tm);
    lastNext_ = 1 - lastNext_;
    return WallOf(tm);
}

LocalZone::Placed LocalZone::Place(WallTime wall) const {
    Select();
    const long secs = static_cast<long>(wall.time_since_epoch().count());
    const long day = FloorDiv(secs, Day);
    // Most days keep one offset from before their start to after their end (every zone lies
    // within 14 hours of UTC): the instant then follows by subtraction.
    auto known = days_.find(day);
    if (known == days_.end()) {
        const long before = OffsetAt(day * Day - 15 * 3600), after = OffsetAt(day * Day + Day + 15 * 3600);
        known = days_.emplace(day, before == after ? std::optional<long>(before) : std::nullopt).first;
    }
    if (known->second) return {secs - *known->second, wall, false, false};

    // A day on which the clock changes: every reading of the wall time that the clock shows.
    std::vector<std::time_t> shown;
    std::time_t any = 0;
    for (const int dst : {-1, 0, 1}) {
        std::tm tm = FieldsOf(wall);
        tm.tm_isdst = dst;
        const std::time_t t = std::mktime(&tm);
        any = t;
        std::tm back{};
        localtime_r(&t, &back);
        if (WallOf(back) == wall && std::find(shown.begin(), shown.end(), t) == shown.end())
            shown.push_back(t);
    }
    if (!shown.empty()) return {*std::min_element(shown.begin(), shown.end()), wall, false, shown.size() > 1};
    // Skipped: the first instant whose wall time lies past it.
    std::time_t lo = any - 6 * 3600, hi = any + 6 * 3600;
    while (Wall(lo) >= wall) lo -= 6 * 3600;
    while (Wall(hi) <= wall) hi += 6 * 3600;
    while (hi - lo > 1) {
        const std::time_t mid = lo + (hi - lo) / 2;
        (Wall(mid) > wall ? hi : lo) = mid;
    }
    return {hi, Wall(hi), true, false};
}

std::vector<LocalZone::Gap> LocalZone::GapsBetween(std::time_t from, std::time_t to) const {
    Select();
    std::vector<Gap> gaps;
    constexpr std::time_t Step = 6 * 3600;  // no zone changes its clock twice in six hours
    long offset = OffsetAt(from);
    for (std::time_t t = from; t < to;) {
        const std::time_t next = std::min<std::time_t>(t + Step, to);
        const long later = OffsetAt(next);
        if (later != offset) {
            std::time_t lo = t, hi = next;  // offset at lo is the old, at hi the new
            while (hi - lo > 1) {
                const std::time_t mid = lo + (hi - lo) / 2;
                (OffsetAt(mid) == offset ? lo : hi) = mid;
            }
            if (later > offset)
                gaps.push_back({hi, WallTime{seconds{hi + offset}}, WallTime{seconds{hi + later}}});
            offset = later;
        }
        t = next;
    }
    return gaps;
}

int WeekdayOfWall(WallTime wall) { return static_cast<int>(weekday{floor<days>(wall)}.c_encoding()); }

}  // namespace kalomer
