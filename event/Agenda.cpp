#include "event/Agenda.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/Cp437.h"
#include "event/DateCodec.h"
#include "event/EventText.h"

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
    constexpr long Minute = 60, Hour = 3600, Day = 86400, Week = 7 * Day, Month = 2629800, Year = 31557600;
    if (d >= Year) return Two(d / Year, "year", "years", d % Year / Month, "month", "months");
    if (d >= Month) return Two(d / Month, "month", "months", d % Month / Day, "day", "days");
    if (d >= Week) return Two(d / Week, "week", "weeks", d % Week / Day, "day", "days");
    if (d >= 2 * Day) return Count(d / Day, "day", "days");
    if (d >= 25 * Hour) return "1 day " + std::to_string((d - Day) / Hour) + "h";
    if (d >= 6 * Hour) return std::to_string(d / Hour) + "h";
    if (d >= Hour) return std::to_string(d / Hour) + "h " + std::to_string(d % Hour / Minute) + "min";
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
    const auto add = [&](const char* m) { marks += (marks.empty() ? "" : ",") + std::string(m); };
    if (run.projected) add("projected");
    if (run.moved) add("moved");
    if (!Enabled(r)) add("disabled");
    return marks;
}

std::string IsoOf(WallTime wall) {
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

// The cells of one run's row.
struct Row {
    std::string when, left, file, event, action, method, parameter, marks;
};

Row RowOf(const NodeEvents& node, const AgendaRun& a, std::time_t now) {
    const EventRecord& r = node.events[static_cast<std::size_t>(a.event - 1)];
    return {AgendaWhen(a.run.wall), LeftText(now, a.run.instant), node.file,      std::to_string(a.event),
            Trimmed(ActionText(r)), std::string(MethodText(r)),   ParameterOf(r), Marks(r, a.run)};
}

// Columns of a UTF-8 text: every character of the code page takes one.
std::size_t Utf8Width(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(std::string s, std::size_t width, bool right = false) {
    if (s.size() >= width) return s;
    return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

std::string Table(const std::vector<Row>& rows) {
    Row heading{"NEXT", "LEFT", "FILE", "EVENT", "ACTION", "METHOD", "PARAMETER", "MARK"};
    std::array<std::size_t, 8> width{};
    const auto measure = [&](const Row& row) {
        const std::string* cells[] = {&row.when,   &row.left,   &row.file,      &row.event,
                                      &row.action, &row.method, &row.parameter, &row.marks};
        for (std::size_t i = 0; i < 8; ++i)
            width[i] = std::max(width[i], i == 6 ? Utf8Width(*cells[i]) : cells[i]->size());
    };
    measure(heading);
    for (const Row& row : rows) measure(row);
    std::string text;
    const auto line = [&](const Row& row) {
        std::string l = Padded(row.when, width[0]) + "  " + Padded(row.left, width[1]) + "  " +
                        Padded(row.file, width[2]) + "  " + Padded(row.event, width[3], true) + "  " +
                        Padded(row.action, width[4]) + "  " + Padded(row.method, width[5]) + "  " +
                        row.parameter + std::string(width[6] - Utf8Width(row.parameter), ' ') + "  " +
                        row.marks;
        while (!l.empty() && l.back() == ' ') l.pop_back();
        text += l + "\n";
    };
    line(heading);
    for (const Row& row : rows) line(row);
    return text;
}

std::string NoTabs(std::string s) {
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return s;
}

std::string Tabs(std::span<const NodeEvents> nodes, std::span<const AgendaRun> runs, std::time_t now) {
    std::string text;
    for (const AgendaRun& a : runs) {
        const Row row = RowOf(nodes[a.node], a, now);
        // The weekday, the date and the time each a column of their own.
        text += row.when.substr(0, 3) + '\t' + row.when.substr(4, 10) + '\t' + row.when.substr(15) + '\t' +
                row.left + '\t' + NoTabs(row.file) + '\t' + row.event + '\t' + row.action + '\t' +
                row.method + '\t' + NoTabs(row.parameter) + '\t' + row.marks + '\n';
    }
    return text;
}

std::string JsonForm(std::span<const NodeEvents> nodes, std::span<const AgendaRun> runs, std::time_t now) {
    using Json = nlohmann::ordered_json;
    Json list = Json::array();
    for (const AgendaRun& a : runs) {
        const NodeEvents& node = nodes[a.node];
        const EventRecord& r = node.events[static_cast<std::size_t>(a.event - 1)];
        Json run;
        run["File"] = node.file;
        run["Event"] = a.event;
        run["Run"] = {{"ISO", IsoOf(a.run.wall)}, {"Weekday", AgendaWhen(a.run.wall).substr(0, 3)}};
        run["Left"] = LeftText(now, a.run.instant);
        run["Projected"] = a.run.projected;
        run["Moved"] = a.run.moved;
        run["Enabled"] = r.CodeByte(EnabledOffset);
        run["EnabledText"] = EnabledText(r);
        run["Action"] = r.CodeByte(ActionOffset);
        run["ActionText"] = Trimmed(ActionText(r));
        run["Method"] = r.CodeByte(MethodOffset);
        run["MethodText"] = MethodText(r);
        run["Parameter"] = {{"Text", Cp437ToUtf8(r.Parameter())}};
        list.push_back(std::move(run));
    }
    Json doc;
    doc["Format"] = "KALOMER agenda 1";
    doc["Runs"] = std::move(list);
    return doc.dump(2) + "\n";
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
    std::stable_sort(runs.begin(), runs.end(),
                     [](const AgendaRun& a, const AgendaRun& b) { return a.run.instant < b.run.instant; });
    return runs;
}

std::string LeftText(std::time_t now, std::time_t at) {
    if (at == now) return "now";
    if (at < now) return "overdue " + SpanText(static_cast<long>(now - at));
    return SpanText(static_cast<long>(at - now));
}

std::string AgendaWhen(WallTime wall) {
    const std::string iso = IsoOf(wall);
    return std::string(WeekdayNames[static_cast<std::size_t>(WeekdayOfWall(wall))].substr(0, 3)) + " " +
           iso.substr(0, 10) + " " + iso.substr(11, 5);
}

std::string AgendaText(std::span<const NodeEvents> nodes, std::span<const AgendaRun> runs, std::time_t now,
                       AgendaForm form) {
    switch (form) {
        case AgendaForm::Tabs: return Tabs(nodes, runs, now);
        case AgendaForm::Json: return JsonForm(nodes, runs, now);
        default: break;
    }
    std::vector<Row> rows;
    rows.reserve(runs.size());
    for (const AgendaRun& a : runs) rows.push_back(RowOf(nodes[a.node], a, now));
    return Table(rows);
}

}  // namespace kalomer
