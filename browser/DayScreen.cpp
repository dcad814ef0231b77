// D on the main screen: one day of every node of the folder on one screen. A row per node (the
// node on screen marked), the 24 hours across at three columns an hour, each run a letter of its
// method in the method's colour; a cursor of 20 minutes moved by Left and Right, with the band
// naming the runs under it; PgUp and PgDn the next day and the day before, Up and Down the nodes
// past the twelve that fit. The runs are those the agenda gives (enabled events, projected from
// their next run in the operator's zone). The nodes are found as the node prompt finds a node,
// each read by a file store of its own opened for reading only; the node on screen shows its
// table as edited. Any other key puts back the main screen cell for cell.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "browser/Browser.h"
#include "browser/BrowserHelp.h"
#include "event/Agenda.h"
#include "event/DateCodec.h"
#include "event/EventTarget.h"
#include "event/NodeList.h"
#include "event/RunProjection.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

using namespace std::chrono;

constexpr int ScaleRow = WorkTop + 1;      // the hours
constexpr int FirstNodeRow = WorkTop + 2;  // a row per node from here
constexpr int NodeRows = WorkBottom - FirstNodeRow + 1;
constexpr int MarkColumn = 2, NumberColumn = 3, FirstCellColumn = 7;
constexpr int CellMinutes = 20, Cells = 24 * 60 / CellMinutes;  // 72: columns 7-78

static_assert(FirstCellColumn + Cells - 1 == 78, "the cells end at the frame");

// A method's letter and colour; the strongest method of a cell's runs is the one shown.
constexpr char MethodLetters[] = {'F', 'S', 'H', '?'};
constexpr int MethodColours[] = {10, 13, 12, 7};

struct DayNode {
    NodeEvents events;
    std::string problem;  // why the node cannot be shown, or empty
    bool shown = false;
};

struct DayRun {
    std::size_t node;
    int event;
    ProjectedRun run;
};

// One day of every node: the strongest method in each cell (-1 for none), and the runs.
struct DayPicture {
    std::vector<std::array<int, Cells>> cells;
    std::vector<DayRun> runs;
};

int CellOf(WallTime wall, local_days day) {
    return static_cast<int>(duration_cast<minutes>(wall - day).count() / CellMinutes);
}

DayPicture Picture(const std::vector<DayNode>& nodes, const LocalZone& zone, local_days day) {
    DayPicture p;
    const RunWindow window{zone.Place(day).instant, zone.Place(day + days{1}).instant};
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        auto& cells = p.cells.emplace_back();
        cells.fill(-1);
        const auto& events = nodes[n].events.events;
        for (std::size_t e = 0; e < events.size(); ++e) {
            if (events[e].CodeByte(EnabledOffset) == 0) continue;
            for (const ProjectedRun& run : ProjectRuns(events[e], zone, window)) {
                if (run.instant < window.from) continue;  // overdue: not of this day
                const int cell = CellOf(run.wall, day);
                if (cell < 0 || cell >= Cells) continue;
                int& shown = cells[static_cast<std::size_t>(cell)];
                shown = std::max(shown, MethodIndex(events[e].CodeByte(MethodOffset)));
                p.runs.push_back({n, static_cast<int>(e) + 1, run});
            }
        }
    }
    std::stable_sort(p.runs.begin(), p.runs.end(),
                     [](const DayRun& a, const DayRun& b) { return a.run.instant < b.run.instant; });
    return p;
}

std::string HourMinute(int minutesOfDay) {
    return TwoDigits(minutesOfDay / 60) + ":" + TwoDigits(minutesOfDay % 60);
}

// The day screen over the nodes read: the day shown, the cursor's cell and the first node row
// shown, each drawn afresh after every key.
class DayView {
public:
    DayView(Toolkit& tk, const LocalZone& zone, std::vector<DayNode> nodes, const LocalTime& now);
    // Draws the screen and takes keys until one that is none of the day screen's.
    void Run();

private:
    void DrawHeading();
    void DrawNodeRow(int row);  // row 0 shows node `top_`
    void DrawBand();
    std::string RunsUnderCursor() const;  // the band's text
    bool Take(int scan);                  // false: the key ends the day screen

    Toolkit& tk_;
    const LocalZone& zone_;
    std::vector<DayNode> nodes_;
    local_days day_;
    int cursor_;
    int top_ = 0;
    DayPicture picture_;
    int most_;  // the last first node row
};

DayView::DayView(Toolkit& tk, const LocalZone& zone, std::vector<DayNode> nodes, const LocalTime& now)
    : tk_(tk),
      zone_(zone),
      nodes_(std::move(nodes)),
      day_(year{now.year} / now.month / now.day),
      cursor_(std::clamp((now.hour * 60 + now.minute) / CellMinutes, 0, Cells - 1)) {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].shown) top_ = std::max(0, static_cast<int>(i) - NodeRows + 1);
    picture_ = Picture(nodes_, zone_, day_);
    most_ = std::max(0, static_cast<int>(nodes_.size()) - NodeRows);
}

void DayView::Run() {
    for (;;) {
        tk_.SetCursorVisible(false);
        DrawHeading();
        for (int row = 0; row < NodeRows && top_ + row < static_cast<int>(nodes_.size()); ++row)
            DrawNodeRow(row);
        DrawBand();
        const KeyAnswer key = tk_.ReadKey({.NoEcho = true, .Help = help::DayScreen});
        if (!Take(key.LastScan)) return;
    }
}

// The heading and the hours.
void DayView::DrawHeading() {
    tk_.ApplyColours(Normal);
    tk_.ClearBand(WorkTop, WorkBottom);
    tk_.ApplyColours(Highlight);
    tk_.Locate(WorkTop, 1);
    const std::string date = AgendaWhen(day_ + hours{0}).substr(0, 14);
    tk_.ShowCentred("The runs of " + date + " on every node");
    tk_.ApplyColours(Normal);
    tk_.PrintAt(ScaleRow, MarkColumn, "Node");
    for (int h = 0; h < 24; h += 2) tk_.PrintAt(ScaleRow, FirstCellColumn + h * 3, TwoDigits(h));
}

void DayView::DrawNodeRow(int row) {
    const std::size_t n = static_cast<std::size_t>(top_ + row);
    const int screenRow = FirstNodeRow + row;
    tk_.ApplyColours(nodes_[n].shown ? Highlight : Normal);
    if (nodes_[n].shown) tk_.PrintAt(screenRow, MarkColumn, "\x10");
    const std::string number = std::to_string(nodes_[n].events.node);
    tk_.PrintAt(screenRow, NumberColumn + 3 - static_cast<int>(number.size()), number);
    if (!nodes_[n].problem.empty()) {
        tk_.ApplyColours(Normal);
        tk_.PrintAt(screenRow, FirstCellColumn, nodes_[n].problem.substr(0, Cells));
        return;
    }
    for (int c = 0; c < Cells; ++c) {
        const int method = picture_.cells[n][static_cast<std::size_t>(c)];
        if (c == cursor_) tk_.ApplyColours(0, 7);
        else if (method >= 0) tk_.ApplyColours(MethodColours[method], 0);
        else tk_.ApplyColours(Normal);
        const char shown = method >= 0 ? MethodLetters[method] : (c % 3 == 0 ? '\xF9' : ' ');
        tk_.PrintAt(screenRow, FirstCellColumn + c, std::string(1, shown));
    }
}

// The band: the runs under the cursor, then the keys.
void DayView::DrawBand() {
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    const auto lines = BandLines(RunsUnderCursor(), 2);
    for (std::size_t i = 0; i < lines.size(); ++i) tk_.PrintAt(BandTop + static_cast<int>(i), 3, lines[i]);
    tk_.Locate(HelpRow, 1);
    tk_.ShowCentred(most_ > 0 ? "[Left/Right] time  [PgUp/PgDn] day  [Up/Down] nodes  [F1] help  [other] back"
                              : "[Left/Right] time   [PgUp/PgDn] next day, day before   [F1] help");
}

std::string DayView::RunsUnderCursor() const {
    std::string under =
        HourMinute(cursor_ * CellMinutes) + "-" + HourMinute((cursor_ + 1) * CellMinutes) + ":";
    int count = 0;
    for (const DayRun& r : picture_.runs) {
        if (CellOf(r.run.wall, day_) != cursor_) continue;
        const EventRecord& e = nodes_[r.node].events.events[static_cast<std::size_t>(r.event - 1)];
        std::string action(ActionText(e));
        while (!action.empty() && action.back() == ' ') action.pop_back();
        under += std::string(count++ ? ";" : "") + " " + nodes_[r.node].events.file + " event " +
                 std::to_string(r.event) + " at " + AgendaWhen(r.run.wall).substr(15) + " " + action + ", " +
                 std::string(MethodText(e)) + (r.run.moved ? " (moved: the clock skips its time)" : "");
    }
    if (count == 0) under += " no run";
    return under;
}

bool DayView::Take(int scan) {
    switch (scan) {
        case keys::Left.scan: cursor_ = std::max(0, cursor_ - 1); break;
        case keys::Right.scan: cursor_ = std::min(Cells - 1, cursor_ + 1); break;
        case keys::PgUp.scan:
            day_ += days{1};
            picture_ = Picture(nodes_, zone_, day_);
            break;
        case keys::PgDn.scan:
            day_ -= days{1};
            picture_ = Picture(nodes_, zone_, day_);
            break;
        case keys::Up.scan: top_ = std::max(0, top_ - 1); break;
        case keys::Down.scan: top_ = std::min(most_, top_ + 1); break;
        default: return false;
    }
    return true;
}

}  // namespace

std::vector<Browser::DayNodeFile> Browser::FolderNodes() {
    // The folders the node prompt searches, each read once: a node whose name is in none of them
    // is not looked for (which along PATH would read every folder again for each of 251 nodes).
    std::vector<std::string> folders;
    const EventSearch& search = store_.Search;
    if (!search.folder.empty()) {
        folders.push_back(search.folder);
    } else {
        folders.push_back(".");
        for (std::string_view rest = search.pathList; !rest.empty();) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (entry.empty()) break;  // an empty entry ends the search, as it ends PATH's
            folders.emplace_back(entry);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        folders.push_back("/");
    }
    std::vector<bool> named(HighestNode + 1, false);
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const int node = NodeOfFileName(entry.path().filename().string());
            if (node >= 0 && node <= HighestNode) named[static_cast<std::size_t>(node)] = true;
        }
    }
    std::vector<DayNodeFile> files;
    for (int n = 0; n <= HighestNode; ++n) {
        DayNodeFile f{n, {}};
        const bool shown = std::to_string(n) == nodeText_;
        if (shown ||
            (named[static_cast<std::size_t>(n)] && LocateEventPath(std::to_string(n), search, f.path)))
            files.push_back(f);
    }
    return files;
}

void Browser::ShowDay() {
    // The main screen as it was, put back however the day screen ends.
    const Toolkit::KeptScreen kept(tk_);

    std::vector<DayNode> nodes;
    for (const DayNodeFile& f : FolderNodes()) {
        DayNode node;
        node.events.node = f.node;
        node.events.file = "EVENT." + std::to_string(f.node);
        node.shown = std::to_string(f.node) == nodeText_;
        if (node.shown) {
            for (int i = 1; i <= table_.Count(); ++i) node.events.events.push_back(*table_.Entry(i));
        } else {
            node.problem = ReadNode(f.path, node.events.events);
        }
        nodes.push_back(std::move(node));
    }
    DayView(tk_, zone_, std::move(nodes), tk_.platform.Now()).Run();
}

std::string Browser::ReadNode(const std::string& path, std::vector<EventRecord>& events) {
    if (IsNotAPlainFile(path)) return "not a plain file";
    EventTable table;
    ThrowingECodeReporter reporter;  // a node that cannot be read is said on its row
    FileStore store(table, reporter, store_.Faults(), store_.State());
    store.EventPath = path;
    try {
        store.OpenEventFileToRead();
        const bool tooMany = store.LoadEventTable() == FileStore::LoadResult::TooManyEvents;
        store.CloseEventFile();
        if (tooMany) return "holds more than 200 events";
    } catch (const FileServiceFailure& f) {
        store.CloseAllFiles();
        return "cannot be read (ECode " + std::to_string(f.ecode) + ")";
    }
    for (int i = 1; i <= table.Count(); ++i) events.push_back(*table.Entry(i));
    return {};
}

}  // namespace kalomer
