/*
 * Turns the events of several nodes into lines of text about schedules that cannot run, or will
 * not run as stored. For each event, ScheduleFindings lets four checks add pairs of field name and
 * message to one reused list, then puts the file and event number in front of each. A last pass
 * over all nodes compares the Hard events with each other. The checks read the raw code bytes of
 * the records, and what they carry from one event to the next is the list of clock gaps, worked
 * out once, and the cache of file look-ups.
 */
#include "event/ScheduleCheck.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "base/Cp437.h"
#include "event/Agenda.h"
#include "event/DateCodec.h"
#include "event/RunProjection.h"
#include "files/FileServices.h"

namespace kalomer {

namespace {

using namespace std::chrono;
constexpr long Day = 86400;
constexpr int HardMethod = 2;  // MethodNames: Flex, Soft, Hard

// The names come out in table order, each cut to three letters and joined by a comma without a
// space; no bit set gives an empty text.
std::string WeekdayList(int days) {
    std::string list;
    for (int i = 0; i < 7; ++i)
        if (days & DayBits[static_cast<std::size_t>(i)])
            list += (list.empty() ? "" : ",") +
                    std::string(WeekdayNames[static_cast<std::size_t>(i)].substr(0, 3));
    return list;
}

// TimeText and DateText cut up the one text AgendaWhen gives: characters 0 to 13 are the date,
// character 14 is dropped and the rest is the time. They must change with that layout, and substr
// throws if the text has fewer than 15 characters.
std::string TimeText(WallTime wall) { return AgendaWhen(wall).substr(15); }
std::string DateText(WallTime wall) { return AgendaWhen(wall).substr(0, 14); }

// What the bytes of the schedule say that no calendar has: the schedule never runs.
void NeverRuns(const EventRecord& r, std::vector<std::pair<std::string, std::string>>& out) {
    // Only the low seven bits count as weekdays, so a byte of 0x80 is the same as no day chosen.
    const int interval = r.CodeByte(IntervalHoursOffset), days = r.CodeByte(DaysOffset) & 0x7f;
    const int dayOfMonth = r.CodeByte(DayOfMonthOffset), month = r.CodeByte(MonthOffset);
    switch (r.CodeByte(ScheduleKindOffset)) {
        case HourlySchedule:
            if (interval == 0)
                out.emplace_back("IntervalHours", "an hourly schedule every 0 hours never repeats");
            break;
        case DailySchedule:
            if (days == 0) out.emplace_back("Days", "a weekday schedule with no day chosen never runs");
            break;
        case MonthlySchedule:
            // Days 29 to 31 pass although some months lack them: a day is reported here only when
            // no month at all has it.
            if (dayOfMonth < 1 || dayOfMonth > 31)
                out.emplace_back("DayOfMonth",
                                 "day " + std::to_string(dayOfMonth) + " is in no month; it never runs");
            break;
        case YearlySchedule: {
            // The month is settled first because the lines below need it in 1 to 12, both for the
            // calendar arithmetic and as the index into MonthNames.
            if (month < 1 || month > 12) {
                out.emplace_back("Month", "month " + std::to_string(month) + " is no month; it never runs");
                break;
            }
            // The longest the month ever is: February has 29 days in a leap year.
            const unsigned longest =
                static_cast<unsigned>(static_cast<unsigned>((year{2028} / month / last).day()));
            // February 29 passes because 2028 is a leap year (29 > 29 is false), while February 30
            // and April 31 are reported.
            if (dayOfMonth < 1 || static_cast<unsigned>(dayOfMonth) > longest)
                out.emplace_back("DayOfMonth", std::to_string(dayOfMonth) + " " +
                                                   std::string(MonthNames[static_cast<std::size_t>(month)]) +
                                                   " is no date; it never runs");
            break;
        }
        default:
            out.emplace_back("ScheduleKind", std::to_string(r.CodeByte(ScheduleKindOffset)) +
                                                 " is no kind of schedule (0-3); it never runs");
    }
}

// Judges the stored next run by itself. A missing date and one long past matter only for an
// enabled event, but a date on the wrong weekday is reported for a disabled one too.
void NextRunFindings(const EventRecord& r, const LocalZone& zone, std::time_t now,
                     std::vector<std::pair<std::string, std::string>>& out) {
    const std::optional<WallTime> stored = StoredNextRun(r);
    const bool enabled = r.CodeByte(EnabledOffset) != 0;
    if (!stored) {
        if (enabled) out.emplace_back("NextRun", "no date: the event never runs");
        return;
    }
    const int days = r.CodeByte(DaysOffset) & 0x7f;
    const int weekday = WeekdayOfWall(*stored);
    // An empty day set is left to NeverRuns, which has already reported it; without that test each
    // stored date would be called a wrong weekday, with an empty list in the message.
    if (r.CodeByte(ScheduleKindOffset) == DailySchedule && days != 0 &&
        !(days & DayBits[static_cast<std::size_t>(weekday)]))
        out.emplace_back("NextRun", DateText(*stored) + " is a " +
                                        std::string(WeekdayNames[static_cast<std::size_t>(weekday)]) +
                                        ", which its schedule (" + WeekdayList(days) + ") leaves out");
    if (!enabled) return;
    const LocalZone::Placed placed = zone.Place(*stored);
    // The comparison is strict: with 7 days the limit is 604800 seconds back, and a run exactly
    // that old is not yet reported.
    if (placed.instant < now - LongPastDays * Day)
        out.emplace_back("NextRun", DateText(*stored) + " " + TimeText(*stored) + " is long past (" +
                                        LeftText(now, placed.instant) + "; more than " +
                                        std::to_string(LongPastDays) + " days)");
}

// A run at a time the clock skips: the stored one in any year, and for a schedule tied to a
// time of day, any in the coming year. An hourly schedule steps through the gap as the clock
// does, so only its stored run counts.
void SkippedTimes(const EventRecord& r, const LocalZone& zone, const std::vector<LocalZone::Gap>& gaps,
                  std::vector<std::pair<std::string, std::string>>& out) {
    if (r.CodeByte(EnabledOffset) == 0) return;
    const std::optional<WallTime> stored = StoredNextRun(r);
    if (!stored) return;
    const auto say = [&](WallTime asked, const LocalZone::Placed& p) {
        out.emplace_back("NextRun", TimeText(asked) + " on " + DateText(asked) +
                                        " is a time the clock skips when daylight saving starts; the run "
                                        "moves to " +
                                        TimeText(p.shown));
    };
    // A stored run that is itself moved is finding enough, so the coming year is then not searched
    // and an event gives at most one line here.
    const LocalZone::Placed first = zone.Place(*stored);
    if (first.moved) {
        say(*stored, first);
        return;
    }
    if (r.CodeByte(ScheduleKindOffset) == HourlySchedule) return;
    // The stored date is taken off and the time of day kept: 02:30 on any date leaves 9000
    // seconds.
    const seconds timeOfDay = *stored - floor<days>(*stored);
    // Runs are projected only for the day before and the day after each gap, which spares
    // projecting the whole year for each event.
    for (const LocalZone::Gap& gap : gaps) {
        for (const ProjectedRun& run : ProjectRuns(r, zone, {gap.at - Day, gap.at + Day}))
            if (run.projected && run.moved) {
                // run.wall already holds the time after the move, so the time asked for is rebuilt
                // from its date and the schedule's time of day: a run shown at 03:30 for a stored
                // 02:30 is reported as 02:30 moving to 03:30.
                say(floor<days>(run.wall) + timeOfDay, {run.instant, run.wall, true, false});
                return;
            }
    }
}

// Whether each name is there, looked up once however many events name it.
using LookedUp = std::unordered_map<std::string, bool>;

// Gives the text of the finding, or an empty string when there is nothing to report, which
// includes every action other than the two checked here.
std::string MissingFile(const EventRecord& r, LookedUp& lookedUp) {
    const int action = r.CodeByte(ActionOffset);
    if (action != RunBatchAction && action != RunWcCodeAction) return {};
    const std::string name = r.Parameter();
    const char* what = action == RunBatchAction ? "batch file" : "wcCODE file";
    // A name of spaces alone counts as no name, as does an empty one; neither reaches the look-up.
    if (name.find_first_not_of(' ') == std::string::npos) return std::string("no ") + what + " named";
    // try_emplace adds an entry only for a name not met before, and fresh says whether it did, so
    // the files are asked once per name. The key is the name as stored; it is converted to UTF-8
    // for the message alone.
    auto [known, fresh] = lookedUp.try_emplace(name, false);
    if (fresh) known->second = CountFiles(name) != 0;
    if (known->second) return {};
    return std::string(what) + " " + Cp437ToUtf8(name) + " does not exist";
}

// The Hard events of two or more nodes whose runs meet in one minute: one line per set of
// events, at the first minute they meet, with how often they do.
void Clashes(std::span<const NodeEvents> nodes, const LocalZone& zone, std::time_t now,
             std::vector<std::string>& lines) {
    // One run of one Hard event: its instant cut down to the minute, the index of its node in the
    // span and the event number counted from 1.
    struct Hard {
        std::time_t minute;
        std::size_t node;
        int event;
    };
    std::vector<Hard> runs;
    const RunWindow window{now, now + ClashDays * Day};
    for (std::size_t n = 0; n < nodes.size(); ++n)
        for (std::size_t e = 0; e < nodes[n].events.size(); ++e) {
            const EventRecord& r = nodes[n].events[e];
            if (r.CodeByte(EnabledOffset) == 0 || r.CodeByte(MethodOffset) != HardMethod) continue;
            // Runs before now are dropped even if the projection gives them. Cutting to the minute
            // makes instants 125 and 179 meet at 120, while 180 belongs to the next minute.
            for (const ProjectedRun& run : ProjectRuns(r, zone, window))
                if (run.instant >= now)
                    runs.push_back({run.instant - run.instant % 60, n, static_cast<int>(e) + 1});
        }
    // Sorting by minute first puts runs that meet side by side. Node and event as further keys
    // give the same set of events the same order each time, which the map key below depends on.
    std::sort(runs.begin(), runs.end(), [](const Hard& a, const Hard& b) {
        return std::tie(a.minute, a.node, a.event) < std::tie(b.minute, b.node, b.event);
    });
    struct Meeting {
        std::time_t first;
        int times = 0;
    };
    std::map<std::vector<std::pair<std::size_t, int>>, Meeting> meetings;
    for (std::size_t i = 0; i < runs.size();) {
        std::size_t j = i;
        std::vector<std::pair<std::size_t, int>> who;
        while (j < runs.size() && runs[j].minute == runs[i].minute)
            who.emplace_back(runs[j].node, runs[j].event), ++j;
        // The group is sorted by node, so its first and last node differ exactly when two or more
        // nodes take part; events of a single node meeting each other are not reported. The group
        // is never empty, as it holds at least run i.
        if (who.front().first != who.back().first) {
            Meeting& m = meetings[who];
            // Groups come in rising time, so the minute noted at the first meeting of a set is its
            // earliest.
            if (m.times++ == 0) m.first = runs[i].minute;
        }
        i = j;
    }
    std::vector<std::pair<std::time_t, std::string>> found;
    for (const auto& [who, m] : meetings) {
        std::string files, events;
        for (const auto& [node, event] : who) {
            const std::string& file = nodes[node].file;
            if (files.find(file) == std::string::npos) files += (files.empty() ? "" : ", ") + file;
            events += (events.empty() ? "" : ", ") + file + " event " + std::to_string(event);
        }
        found.emplace_back(m.first,
                           files + ": Method: Hard events run in the same minute: " + events + ", first " +
                               AgendaWhen(zone.Wall(m.first)) +
                               (m.times > 1 ? " (" + std::to_string(m.times) + " times in the next " +
                                                  std::to_string(ClashDays) + " days)"
                                            : ""));
    }
    // The map is ordered by node and event, so the findings are sorted again by time; the stable
    // sort keeps the map's order for sets that first meet in the same minute.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& f : found) lines.push_back(std::move(f.second));
}

}  // namespace

std::vector<std::string> ScheduleFindings(std::span<const NodeEvents> nodes, const LocalZone& zone,
                                          std::time_t now) {
    std::vector<std::string> lines;
    const std::vector<LocalZone::Gap> gaps = zone.GapsBetween(now, now + SkippedTimeDays * Day);
    std::vector<std::pair<std::string, std::string>> findings;
    LookedUp lookedUp;
    for (const NodeEvents& node : nodes)
        for (std::size_t e = 0; e < node.events.size(); ++e) {
            const EventRecord& r = node.events[e];
            // The list is shared by all events, so it must be emptied here or an event would
            // repeat the findings of the one before.
            findings.clear();
            NeverRuns(r, findings);
            NextRunFindings(r, zone, now, findings);
            SkippedTimes(r, zone, gaps, findings);
            if (std::string missing = MissingFile(r, lookedUp); !missing.empty())
                findings.emplace_back("Parameter", std::move(missing));
            for (const auto& [field, what] : findings)
                lines.push_back(node.file + ": event " + std::to_string(e + 1) + ": " + field + ": " + what);
        }
    Clashes(nodes, zone, now, lines);
    return lines;
}

}  // namespace kalomer
