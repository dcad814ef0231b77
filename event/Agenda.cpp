/*
 * Projects the schedules of several nodes' events into one list of runs sorted by instant, then
 * writes that list in one of three text forms. AgendaRuns makes the list, and its entries refer
 * back to their events by node index and 1-based event number, so AgendaText must be given the
 * same nodes in the same order. The table and the tab form take an event's unchanging columns from
 * a per-event cache, while the JSON form reads the records directly. The time left comes from the
 * `now` given at writing, so one list can be written again with a later clock.
 */
#include "event/Agenda.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/Cp437.h"
#include "event/DateCodec.h"
#include "event/EventJson.h"
#include "event/EventText.h"
#include "event/JsonFields.h"

namespace kalomer {

namespace {

using namespace std::chrono;

std::string Trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

std::string Count(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
// A larger unit and the next, the next left out when it is none: "1 week 2 days", "1 week".
std::string Two(long a, const char* oneA, const char* manyA, long b, const char* oneB, const char* manyB) {
    return Count(a, oneA, manyA) + (b ? " " + Count(b, oneB, manyB) : "");
}

// The span as systemd words it: the two largest units, or one where the second would be noise.
std::string SpanText(long d) {
    // A month is a twelfth of 365.25 days, so twelve of them make a year exactly and the month
    // remainder never passes 11. The tests below rely on running from the largest unit down. For
    // example, 777600 seconds is below Month, holds one Week with 172800 seconds left, and reads
    // "1 week 2 days".
    constexpr long Minute = 60, Hour = 3600, Day = 86400, Week = 7 * Day, Month = 2629800, Year = 31557600;
    if (d >= Year) return Two(d / Year, "year", "years", d % Year / Month, "month", "months");
    if (d >= Month) return Two(d / Month, "month", "months", d % Month / Day, "day", "days");
    if (d >= Week) return Two(d / Week, "week", "weeks", d % Week / Day, "day", "days");
    if (d >= 2 * Day) return Count(d / Day, "day", "days");
    // From 24 up to 25 hours this test fails and the next one answers "24h", so "1 day 0h" never
    // shows. Exactly 25 hours, 90000 seconds, reads "1 day 1h".
    if (d >= 25 * Hour) return "1 day " + std::to_string((d - Day) / Hour) + "h";
    if (d >= 6 * Hour) return std::to_string(d / Hour) + "h";
    if (d >= Hour) return std::to_string(d / Hour) + "h " + std::to_string(d % Hour / Minute) + "min";
    // Seconds are told only below five minutes: 299 reads "4min 59s", but 303 reads "5min".
    if (d >= 5 * Minute) return std::to_string(d / Minute) + "min";
    if (d >= Minute) return std::to_string(d / Minute) + "min " + std::to_string(d % Minute) + "s";
    return std::to_string(d) + "s";
}

// Only the actions that name a file or a hub have a parameter to show.
std::string ParameterOf(const EventRecord& r) {
    const int action = r.CodeByte(ActionOffset);
    if (action != RunBatchAction && action != RunWcCodeAction && action != NodeMailAction) return {};
    return Cp437ToUtf8(r.Parameter());
}

bool Enabled(const EventRecord& r) { return r.CodeByte(EnabledOffset) != 0; }

std::string Marks(const EventRecord& r, const ProjectedRun& run) {
    std::string marks;
    // Puts a comma before each mark but the first, so a projected run of a disabled event reads
    // "projected,disabled" and a run without marks gives an empty text.
    const auto add = [&](const char* m) { marks += (marks.empty() ? "" : ",") + std::string(m); };
    if (run.projected) add("projected");
    if (run.moved) add("moved");
    if (!Enabled(r)) add("disabled");
    return marks;
}

std::string IsoOf(WallTime wall) {
    // Flooring, unlike a cast that truncates toward zero, also puts a time before 1970 on its own
    // day and keeps the rest non-negative.
    const local_days day = floor<days>(wall);
    const year_month_day date{day};
    const hh_mm_ss<seconds> t{wall - day};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(t.hours().count() % 24), static_cast<int>(t.minutes().count() % 60),
                  static_cast<int>(t.seconds().count() % 60));
    return buf;
}

// Columns of a UTF-8 text: every character of the code page takes one.
std::size_t Utf8Width(std::string_view s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). The two bytes C3 A9 of an
    // accented letter count once, as only the first passes the test.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What a row of an event shows whatever its run: made once per event, not once per run (a week
// of an hourly event is 168 rows).
struct EventCells {
    std::string event, action, method, parameter;
    std::size_t parameterWidth = 0;
};

// Builds an event's cells at its first run and hands out the same ones for its later runs. It
// holds only a view of the nodes, which must outlive it.
class Cells {
public:
    explicit Cells(std::span<const NodeEvents> nodes) : nodes_(nodes), made_(nodes.size()) {}
    const EventCells& Of(const AgendaRun& a) {
        auto& made = made_[a.node];
        // This happens once per node, since a node with a run has at least one event. The vectors
        // never grow after that, so the references returned stay valid as long as this object.
        if (made.empty()) made.resize(nodes_[a.node].events.size());
        auto& cells = made[static_cast<std::size_t>(a.event - 1)];
        if (!cells) {
            const EventRecord& r = nodes_[a.node].events[static_cast<std::size_t>(a.event - 1)];
            cells = EventCells{std::to_string(a.event), Trimmed(ActionText(r)), std::string(MethodText(r)),
                               ParameterOf(r)};
            cells->parameterWidth = Utf8Width(cells->parameter);
        }
        return *cells;
    }
    const EventRecord& Record(const AgendaRun& a) const {
        return nodes_[a.node].events[static_cast<std::size_t>(a.event - 1)];
    }

private:
    std::span<const NodeEvents> nodes_;
    std::vector<std::vector<std::optional<EventCells>>> made_;
};

// Adds blanks up to `width` columns. `had` is the number of columns the text takes, not its bytes,
// and a text already too wide is left whole.
void Pad(std::string& out, std::size_t had, std::size_t width) {
    if (had < width) out.append(width - had, ' ');
}

// Works in two passes, because a column's width is known only after its widest cell has been seen.
// The first pass also keeps the time left and the marks, so that the second can print them without
// working them out again. Without runs only the heading comes out.
std::string Table(std::span<const NodeEvents> nodes, std::span<const AgendaRun> runs, std::time_t now) {
    Cells cells(nodes);
    std::vector<std::string> lefts, marks;
    lefts.reserve(runs.size());
    marks.reserve(runs.size());
    // Starting from the heading's own lengths keeps the heading aligned when the cells are
    // shorter. The first width stays at 20, the fixed length of an AgendaWhen text.
    std::array<std::size_t, 8> width{20, 4, 4, 5, 6, 6, 9, 4};  // the heading's
    for (const AgendaRun& a : runs) {
        const EventCells& c = cells.Of(a);
        lefts.push_back(LeftText(now, a.run.instant));
        marks.push_back(Marks(cells.Record(a), a.run));
        width[1] = std::max(width[1], lefts.back().size());
        width[2] = std::max(width[2], nodes[a.node].file.size());
        width[3] = std::max(width[3], c.event.size());
        width[4] = std::max(width[4], c.action.size());
        width[5] = std::max(width[5], c.method.size());
        width[6] = std::max(width[6], c.parameterWidth);
    }
    std::string text;
    // Only an estimate to spare reallocations: the parameter column is not counted in it, and the
    // string still grows if it needs more.
    text.reserve((runs.size() + 1) * (width[0] + width[1] + width[2] + width[3] + width[4] + width[5] + 40));
    const auto line = [&](std::string_view when, std::string_view left, std::string_view file,
                          std::string_view event, std::string_view action, std::string_view method,
                          std::string_view parameter, std::size_t parameterWidth, std::string_view mark) {
        text += when;
        text += "  ";
        text += left;
        Pad(text, left.size(), width[1] + 2);
        text += file;
        Pad(text, file.size(), width[2] + 2);
        // The blanks come before the number here, which sets event numbers flush right, unlike the
        // other columns.
        Pad(text, event.size(), width[3]);
        text += event;
        text += "  ";
        text += action;
        Pad(text, action.size(), width[4] + 2);
        text += method;
        Pad(text, method.size(), width[5] + 2);
        text += parameter;
        // The width is passed in separately because a converted parameter can have more bytes than
        // columns, and padding by its size would pull the marks to the left.
        Pad(text, parameterWidth, width[6] + 2);
        // An unmarked run leaves padding at the end of its line, which is trimmed before the line
        // break.
        text += mark;
        while (text.back() == ' ') text.pop_back();
        text += '\n';
    };
    line("NEXT                ", "LEFT", "FILE", "EVENT", "ACTION", "METHOD", "PARAMETER", 9, "MARK");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const AgendaRun& a = runs[i];
        const EventCells& c = cells.Of(a);
        line(AgendaWhen(a.run.wall), lefts[i], nodes[a.node].file, c.event, c.action, c.method, c.parameter,
             c.parameterWidth, marks[i]);
    }
    return text;
}

// Turns the characters that separate columns and lines into blanks, so that a file name or
// parameter holding one cannot shift the columns or split a row.
std::string NoTabs(std::string s) {
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return s;
}

// Writes ten columns a run and no heading. An empty parameter or mark still gets its place between
// the tabs, so column numbers stay the same in every row.
std::string Tabs(std::span<const NodeEvents> nodes, std::span<const AgendaRun> runs, std::time_t now) {
    Cells cells(nodes);
    std::string text;
    for (const AgendaRun& a : runs) {
        const EventCells& c = cells.Of(a);
        const std::string when = AgendaWhen(a.run.wall);
        // The weekday, the date and the time each a column of their own.
        text.append(when, 0, 3);
        text += '\t';
        // Positions 3 and 14 of the text hold the blanks between its parts and are skipped: "Sun
        // 2027-01-03 18:00" gives "Sun", "2027-01-03" and "18:00".
        text.append(when, 4, 10);
        text += '\t';
        text.append(when, 15);
        text += '\t';
        text += LeftText(now, a.run.instant);
        text += '\t';
        text += NoTabs(nodes[a.node].file);
        text += '\t';
        text += c.event;
        text += '\t';
        text += c.action;
        text += '\t';
        text += c.method;
        text += '\t';
        text += NoTabs(c.parameter);
        text += '\t';
        text += Marks(cells.Record(a), a.run);
        text += '\n';
    }
    return text;
}

std::string JsonForm(std::span<const NodeEvents> nodes, std::span<const AgendaRun> runs, std::time_t now) {
    using View = boost::json::string_view;
    boost::json::array list;
    for (const AgendaRun& a : runs) {
        const NodeEvents& node = nodes[a.node];
        const EventRecord& r = node.events[static_cast<std::size_t>(a.event - 1)];
        boost::json::object run;
        run["File"] = View(node.file);
        run["Event"] = a.event;
        boost::json::object when;
        // The view points into a temporary string, which lives until the end of the statement; the
        // JSON value has made its own copy by then.
        when["ISO"] = View(IsoOf(a.run.wall));
        when["Weekday"] = View(AgendaWhen(a.run.wall).substr(0, 3));
        run["Run"] = std::move(when);
        run["Left"] = View(LeftText(now, a.run.instant));
        run["Projected"] = a.run.projected;
        run["Moved"] = a.run.moved;
        run["Enabled"] = r.CodeByte(EnabledOffset);
        run["EnabledText"] = View(EnabledText(r));
        run["Action"] = r.CodeByte(ActionOffset);
        run["ActionText"] = View(Trimmed(ActionText(r)));
        run["Method"] = r.CodeByte(MethodOffset);
        run["MethodText"] = View(MethodText(r));
        boost::json::object parameter;
        // The parameter is written here whatever the action is, while the table and the tab form
        // leave it empty for actions that do not use one.
        parameter["Text"] = View(Cp437ToUtf8(r.Parameter()));
        run["Parameter"] = std::move(parameter);
        list.push_back(std::move(run));
    }
    boost::json::object doc;
    doc["Format"] = "KALOMER agenda 1";
    doc["Runs"] = std::move(list);
    return JsonLines(doc);
}

}  // namespace

std::vector<AgendaRun> AgendaRuns(std::span<const NodeEvents> nodes, const LocalZone& zone, RunWindow window,
                                  bool disabled) {
    std::vector<AgendaRun> runs;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const auto& events = nodes[n].events;
        for (std::size_t e = 0; e < events.size(); ++e) {
            if (!disabled && !Enabled(events[e])) continue;
            for (const ProjectedRun& run : ProjectRuns(events[e], zone, window))
                runs.push_back({n, static_cast<int>(e) + 1, run});
        }
    }
    // Compares instants rather than wall times, since a wall time can repeat when the clocks go
    // back. The sort must be stable: runs at the same instant keep the order they were added in,
    // by node and then by event.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const AgendaRun& a, const AgendaRun& b) { return a.run.instant < b.run.instant; });
    return runs;
}

// Subtracts the earlier time from the later in both directions, so SpanText never gets a negative
// span. A run 7500 seconds ago reads "overdue 2h 5min".
std::string LeftText(std::time_t now, std::time_t at) {
    if (at == now) return "now";
    if (at < now) return "overdue " + SpanText(static_cast<long>(now - at));
    return SpanText(static_cast<long>(at - now));
}

// Fills a row of 20 blanks at fixed positions, which the tab form and the JSON weekday cut apart
// again; a change of layout here must be carried over to them. Seconds are dropped, not rounded.
std::string AgendaWhen(WallTime wall) {
    const local_days day = floor<days>(wall);
    const year_month_day date{day};
    const long minutes = static_cast<long>(duration_cast<std::chrono::minutes>(wall - day).count());
    const int y = static_cast<int>(date.year());
    std::string when(WeekdayNames[static_cast<std::size_t>(WeekdayOfWall(wall))].substr(0, 3));
    when.resize(20, ' ');
    // Writes the digits from the right, with leading zeros: 1080 minutes of the day give 1080 / 60
    // = 18 at position 15 and 0, as "00", at position 18.
    const auto put = [&](std::size_t at, long v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10)
            when[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
    };
    put(4, y, 4);
    when[8] = '-';
    put(9, static_cast<unsigned>(date.month()), 2);
    when[11] = '-';
    put(12, static_cast<unsigned>(date.day()), 2);
    put(15, minutes / 60, 2);
    when[17] = ':';
    put(18, minutes % 60, 2);
    return when;
}

std::string AgendaText(std::span<const NodeEvents> nodes, std::span<const AgendaRun> runs, std::time_t now,
                       AgendaForm form) {
    switch (form) {
        case AgendaForm::Tabs: return Tabs(nodes, runs, now);
        case AgendaForm::Json: return JsonForm(nodes, runs, now);
        default: break;
    }
    return Table(nodes, runs, now);
}

}  // namespace kalomer
