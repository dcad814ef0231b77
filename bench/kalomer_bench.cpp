// Micro-benchmarks of the work behind the operator's keys: loading and saving a full node,
// sorting it, drawing the detail screen and the review table into the screen model, and turning
// the screen model into the terminal's bytes; and the batch modes: the export and import of the
// full node, and the JSON codec alone.
// A plain write-flush-rename of the same bytes, with and without a flush of the folder, is the
// yardstick for the save (SaveAgainstYardsticks times them interleaved with both ways End
// writes); the plain load and save are the yardsticks for the export and the import.
//   KALOMER_BENCH_DIR  folder for the temporary files (default: $TMPDIR or /tmp); a save is
//                      dominated by the flush to disk, so the file system matters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ProgramEnd.h"
#include "batch/Batch.h"
#include "bench/BenchNode.h"
#include "event/EventJson.h"
#include "program/Program.h"
#include "screen/KeyTable.h"
#include "terminal/ScreenRenderer.h"
#include "terminal/Terminfo.h"
#include "tests/support/ScriptedPlatform.h"

namespace kalomer::bench {
namespace {

namespace fs = std::filesystem;

// A fresh folder holding EVENT.1 with the full node, removed afterwards.
class NodeFolder {
public:
    NodeFolder() {
        const char* base = std::getenv("KALOMER_BENCH_DIR");
        if (!base || !*base) base = std::getenv("TMPDIR");
        std::string pattern = (fs::path(base && *base ? base : "/tmp") / "kalomer-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + pattern);
        path_ = pattern;
        bytes_ = EventFileBytes(BenchEvents());
        if (!WriteWholeFile(EventPath(), bytes_)) throw std::runtime_error("cannot write " + EventPath());
    }
    ~NodeFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    NodeFolder(const NodeFolder&) = delete;
    NodeFolder& operator=(const NodeFolder&) = delete;

    std::string EventPath() const { return (path_ / "EVENT.1").string(); }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    const std::string& Bytes() const { return bytes_; }

private:
    fs::path path_;
    std::string bytes_;
};

// A whole program on the scripted console with the full node loaded and the detail screen up,
// as the node prompt leaves it.
struct LoadedProgram {
    ScriptedPlatform platform{25, true};
    FileFaults files;  // the real file services
    LocalZone zone{"UTC"};
    Program program{platform, files, StateFolder{}, zone};  // nothing kept: no node is open

    LoadedProgram() {
        platform.clock = {2026, 12, 22, 16, 5, 0};
        std::vector<std::uint8_t> slots;
        for (const auto& event : BenchEvents())
            slots.insert(slots.end(), event.bytes.begin(), event.bytes.end());
        program.table.Load(slots, static_cast<int>(slots.size() / RecordSize));
        program.NodeText = "1";
        program.shown.CurrentEvent = 1;
        program.tk.ApplyColours(Normal);  // learns the screen's rows, as start-up does
        program.detail.DrawDetailFrame();
        program.detail.DrawKeyHelp();
        program.detail.ShowEvent();
    }
};

// A file store on the full node, its failures reported through a toolkit as in the program.
struct NodeStore {
    NodeFolder folder;
    ScriptedPlatform platform;
    EndState end;
    Toolkit reporter{platform, end};
    EventTable table;
    FileFaults files;
    FileStore store{table, reporter, files, StateFolder{}};
    NodeStore() { store.EventPath = folder.EventPath(); }
};

void OpenLoadClose(benchmark::State& state) {
    NodeStore node;
    FileStore& store = node.store;
    try {
        for (auto _ : state) {
            store.OpenEventFile();
            store.LoadEventTable();
            store.CloseEventFile();
            benchmark::DoNotOptimize(node.table.Count());
        }
    } catch (const ProgramEnd&) {
        state.SkipWithError("a file service failed");
    }
    if (node.table.Count() != BenchEventCount) state.SkipWithError("the node did not load completely");
    state.SetItemsProcessed(state.iterations() * BenchEventCount);
}
BENCHMARK(OpenLoadClose)->Unit(benchmark::kMicrosecond);

// One End after a change, timed alone (seconds); `meanwhile` runs before the save, untimed: what
// another program does to the file while the node is open. Negative when the save failed.
template <typename Meanwhile>
double TimeOneSave(NodeStore& node, Meanwhile meanwhile) {
    FileStore& store = node.store;
    try {
        store.OpenEventFile();
        store.LoadEventTable();
        node.table.MarkChanged();
        meanwhile();
        const auto start = std::chrono::steady_clock::now();
        const SaveOutcome outcome = store.SaveEventTable();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return outcome.kind == SaveOutcome::Kind::Conflicts ? -1 : took;
    } catch (const ProgramEnd&) {
        return -1;
    }
}
template <typename Meanwhile>
void TimeSave(benchmark::State& state, NodeStore& node, Meanwhile meanwhile) {
    for (auto _ : state) {
        const double took = TimeOneSave(node, meanwhile);
        if (took < 0) {
            state.SkipWithError("the save failed or met conflicts");
            break;
        }
        state.SetIterationTime(took);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(node.folder.Bytes().size()));
}

// A node with a second hard link to its file: End rewrites it in place behind a journal.
struct LinkedNodeStore : NodeStore {
    LinkedNodeStore() { fs::create_hard_link(folder.EventPath(), folder.Path("board.1")); }
};

// Nothing else wrote the file: a temp file beside the node, flushed, swapped with it.
void SaveEventTable(benchmark::State& state) {
    NodeStore node;
    TimeSave(state, node, [] {});
}
BENCHMARK(SaveEventTable)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The board stamped the last event meanwhile: the file is read again and merged before the
// replace.
void SaveEventTableMerged(benchmark::State& state) {
    NodeStore node;
    const std::string path = node.folder.EventPath();
    int day = 0;
    TimeSave(state, node, [&] {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const unsigned char stamp[2] = {static_cast<unsigned char>(++day), 0x2B};
        const off_t at = static_cast<off_t>(RecordSize) * BenchEventCount + NextRunOffset;
        if (fd < 0 || pwrite(fd, stamp, sizeof stamp, at) != static_cast<ssize_t>(sizeof stamp))
            state.SkipWithError("the board's write failed");
        if (fd >= 0) close(fd);
    });
}
BENCHMARK(SaveEventTableMerged)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A second hard link to the file: rewritten in place behind a flushed journal.
void SaveEventTableInPlace(benchmark::State& state) {
    LinkedNodeStore node;
    TimeSave(state, node, [] {});
}
BENCHMARK(SaveEventTableInPlace)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The least any safe replace costs: the same bytes written to a new file, flushed, renamed, and
// with `folderFlush` the folder flushed too, which makes the rename itself durable. Seconds, or
// negative on a failure.
double TimePlainWrite(const NodeFolder& folder, bool folderFlush) {
    const std::string& bytes = folder.Bytes();
    const std::string temp = folder.Path(".EVENT.1.tmp");
    const std::string target = folder.EventPath();
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), target.c_str()) != 0)
        return -1;
    if (folderFlush) {
        const int dir = open(fs::path(target).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) != 0) return -1;
        close(dir);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PlainWriteFlushRename(benchmark::State& state) {
    NodeFolder folder;
    for (auto _ : state) {
        const double took = TimePlainWrite(folder, state.range(0) != 0);
        if (took < 0) {
            state.SkipWithError("plain write failed");
            break;
        }
        state.SetIterationTime(took);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder.Bytes().size()));
}
BENCHMARK(PlainWriteFlushRename)
    ->ArgName("folderFlush")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Everything written so far made durable, untimed: a write that leaves something for the system to
// flush later (End's rewrite in place does not flush the journal's removal) must not have the
// next measurement pay for it.
void Settle(const NodeFolder& folder) {
    const int fd = open(folder.EventPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

// The operator's edit of a round: `events` events, from the one after those of the last round,
// get their Enabled byte toggled (0: the table is only marked changed, and holds the file's bytes).
void EditEnabled(EventTable& table, int events, int& next) {
    if (events == 0) return;
    std::vector<EditedEvent> edited;
    for (int i = 1; i <= table.Count(); ++i) edited.push_back({*table.Entry(i), table.LoadedSlot(i)});
    for (int n = 0; n < events; ++n) {
        EventRecord& r = edited[static_cast<std::size_t>(next + n) % edited.size()].record;
        r.PutCodeByte(EnabledOffset, r.CodeByte(EnabledOffset) != 0 ? 0 : 255);
    }
    next += events;
    table.Restore(edited);
}

// End's two ways of writing against the yardsticks, interleaved in one run so that the disk's
// moods fall on all four alike: each round times End's replace, End's rewrite in place (a node
// with a second link), the plain write, fsync and rename of the same bytes, and the same with
// the folder flushed, each round starting with the next of the four, each after the file system
// has settled. The counters are the medians (microseconds) and their ratios. The argument is how
// many events the operator changed (one field each) before End: none (the table only marked
// changed), one, or all 200.
void SaveAgainstYardsticks(benchmark::State& state) {
    NodeStore replaced;
    LinkedNodeStore inPlace;
    NodeFolder plain;
    std::vector<double> times[4];
    int round = 0;
    const int edits = static_cast<int>(state.range(0));
    int nextReplaced = 0, nextInPlace = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            const int which = (round + i) % 4;
            const double took =
                which == 0 ? TimeOneSave(replaced, [&] { EditEnabled(replaced.table, edits, nextReplaced); })
                : which == 1 ? TimeOneSave(inPlace, [&] { EditEnabled(inPlace.table, edits, nextInPlace); })
                             : TimePlainWrite(plain, which == 3);
            if (took < 0) {
                state.SkipWithError("a write failed");
                return;
            }
            times[which].push_back(took * 1e6);
            Settle(plain);
        }
        ++round;
    }
    const double replace = Median(times[0]), rewrite = Median(times[1]), bare = Median(times[2]),
                 flushed = Median(times[3]);
    state.counters["replace_us"] = replace;
    state.counters["in_place_us"] = rewrite;
    state.counters["plain_us"] = bare;
    state.counters["plain_folder_us"] = flushed;
    state.counters["replace_x_plain"] = replace / bare;
    state.counters["in_place_x_plain"] = rewrite / bare;
    state.counters["replace_x_plain_folder"] = replace / flushed;
    state.counters["in_place_x_plain_folder"] = rewrite / flushed;
}
BENCHMARK(SaveAgainstYardsticks)->Arg(0)->Arg(1)->Arg(200)->Iterations(201)->Unit(benchmark::kMillisecond);

// The save with the node's history against the same save without it (a history that keeps
// nothing), both ways End writes, interleaved in one run as above. Each store saves its own node
// again and again, each time with one event's Enabled turned over, so the history soon holds its
// 100 saves: each save appends its entry to the newest file, and every tenth begins a file and
// removes the oldest, the cost of a save in steady use. The counters are the medians
// (microseconds) and their ratios.
void SaveWithHistory(benchmark::State& state) {
    NodeStore replaced, replacedBare;
    LinkedNodeStore inPlace, inPlaceBare;
    replacedBare.store.Keep.saves = 0;
    inPlaceBare.store.Keep.saves = 0;
    NodeStore* stores[4] = {&replaced, &replacedBare, &inPlace, &inPlaceBare};
    std::vector<double> times[4];
    int next[4] = {};
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            const int which = (round + i) % 4;
            // The operator's edit of the save: one event's Enabled turned over.
            const double took =
                TimeOneSave(*stores[which], [&] { EditEnabled(stores[which]->table, 1, next[which]); });
            if (took < 0 || !stores[which]->store.HistoryProblem().empty()) {
                state.SkipWithError("a save failed");
                return;
            }
            times[which].push_back(took * 1e6);
            Settle(stores[which]->folder);
        }
        ++round;
    }
    const double replace = Median(times[0]), replaceBare = Median(times[1]), rewrite = Median(times[2]),
                 rewriteBare = Median(times[3]);
    state.counters["replace_history_us"] = replace;
    state.counters["replace_us"] = replaceBare;
    state.counters["in_place_history_us"] = rewrite;
    state.counters["in_place_us"] = rewriteBare;
    state.counters["replace_history_x"] = replace / replaceBare;
    state.counters["in_place_history_x"] = rewrite / rewriteBare;
}
BENCHMARK(SaveWithHistory)->Iterations(301)->Unit(benchmark::kMillisecond);

// The S command on the full node, each time from the same unsorted order.
void SortByTime(benchmark::State& state) {
    LoadedProgram p;
    const EventTable unsorted = p.program.table;
    for (auto _ : state) {
        state.PauseTiming();
        p.program.table = unsorted;
        state.ResumeTiming();
        p.program.browser.SortByTime();
    }
    state.SetItemsProcessed(state.iterations() * BenchEventCount);
}
BENCHMARK(SortByTime)->Unit(benchmark::kMicrosecond);

// The whole detail screen: frame, key help and the values of one event.
void DrawDetailScreen(benchmark::State& state) {
    LoadedProgram p;
    int event = 0;
    for (auto _ : state) {
        p.program.shown.CurrentEvent = 1 + event++ % BenchEventCount;
        p.program.detail.DrawDetailFrame();
        p.program.detail.DrawKeyHelp();
        p.program.detail.ShowEvent();
    }
    benchmark::DoNotOptimize(p.program.tk.screen.Version());
}
BENCHMARK(DrawDetailScreen)->Unit(benchmark::kMicrosecond);

// One PgUp: the values of the next event over the frame.
void ShowEventPaging(benchmark::State& state) {
    LoadedProgram p;
    int event = 0;
    for (auto _ : state) {
        p.program.shown.CurrentEvent = 1 + event++ % BenchEventCount;
        p.program.detail.ShowEvent();
    }
    benchmark::DoNotOptimize(p.program.tk.screen.Version());
}
BENCHMARK(ShowEventPaging)->Unit(benchmark::kMicrosecond);

// The R command up to its first page, left again at once with Home.
void ReviewFirstPage(benchmark::State& state) {
    LoadedProgram p;
    for (auto _ : state) {
        p.platform.Type(keys::Home);
        p.program.browser.ReviewTable();
    }
    benchmark::DoNotOptimize(p.program.tk.screen.Version());
}
BENCHMARK(ReviewFirstPage)->Unit(benchmark::kMicrosecond);

// Paging through the whole review table: twenty pages per pass.
void ReviewPaging(benchmark::State& state) {
    LoadedProgram p;
    constexpr int Pages = 20;
    for (auto _ : state) {
        for (int i = 1; i < Pages; ++i) p.platform.Type(keys::PgUp);
        p.platform.Type(keys::Home);
        p.program.browser.ReviewTable();
    }
    state.SetItemsProcessed(state.iterations() * Pages);
}
BENCHMARK(ReviewPaging)->Unit(benchmark::kMicrosecond);

// ---- the terminal's bytes ----

// The detail screens of two events, and a renderer for an 80x25 xterm-256color.
struct RendererRig {
    ScreenModel first{25}, second{25};
    std::optional<ScreenRenderer> renderer;
    std::string out;

    explicit RendererRig(benchmark::State& state) {
        LoadedProgram p;
        first = p.program.tk.screen;
        p.program.shown.CurrentEvent = 2;
        p.program.detail.ShowEvent();
        second = p.program.tk.screen;
        const auto strings = ReadTerminalDescription("xterm-256color");
        if (!strings) {
            state.SkipWithError("no terminal description for xterm-256color");
            return;
        }
        renderer.emplace(*strings, true, true);
        out.reserve(1 << 16);
    }
};

// The detail screen drawn whole on a terminal just cleared, as after the node prompt or a repaint.
void RenderDetailAfterClear(benchmark::State& state) {
    RendererRig rig(state);
    if (!rig.renderer) return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        rig.out.clear();
        rig.renderer->Forget();
        rig.renderer->Render(rig.first, 25, 80, rig.out);
        bytes += rig.out.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(RenderDetailAfterClear)->Unit(benchmark::kMicrosecond);

// One PgUp or PgDn on the terminal: the values of one event replaced by those of the next.
void RenderPageTurn(benchmark::State& state) {
    RendererRig rig(state);
    if (!rig.renderer) return;
    rig.renderer->Render(rig.first, 25, 80, rig.out);
    std::size_t bytes = 0, turns = 0;
    for (auto _ : state) {
        rig.out.clear();
        rig.renderer->Render(turns++ % 2 ? rig.first : rig.second, 25, 80, rig.out);
        bytes += rig.out.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(RenderPageTurn)->Unit(benchmark::kMicrosecond);

// ---- the batch modes ----

// One batch run on `path`, as the command line would ask for it; its standard output.
std::string RunMode(CommandLine::Mode mode, const std::string& path, const std::string& in,
                    benchmark::State& state) {
    CommandLine line;
    line.mode = mode;
    line.json = "-";
    line.operands = {path};
    std::istringstream input(in);
    std::ostringstream out, err;
    static const LocalZone zone("UTC");
    if (RunBatch(line, {input, out, err}, FileFaults{}, StateFolder{}, "", {0, zone}) != 0)
        state.SkipWithError(err.str().c_str());
    return out.str();
}

// --export of the full node: open, load, close with its stamp, and the JSON text. Against
// OpenLoadClose.
void ExportNode(benchmark::State& state) {
    NodeFolder folder;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = RunMode(CommandLine::Mode::Export, folder.EventPath(), {}, state).size();
    state.counters["json_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * BenchEventCount);
}
BENCHMARK(ExportNode)->Unit(benchmark::kMicrosecond);

// --import of a full node's JSON: every event checked, the file loaded, and End's save. Two texts
// that differ in one event take turns, so that every run writes. Against SaveEventTable, which
// loads and saves the same node.
void ImportNode(benchmark::State& state) {
    NodeFolder folder;
    std::vector<EventRecord> events = BenchEvents();
    const std::string first = EventsToJson(events);
    events[100].PutCodeByte(MonthOffset, events[100].CodeByte(MonthOffset) ^ 1);
    const std::string second = EventsToJson(events);
    bool flip = false;
    for (auto _ : state) {
        RunMode(CommandLine::Mode::Import, folder.EventPath(), (flip = !flip) ? first : second, state);
    }
    state.SetItemsProcessed(state.iterations() * BenchEventCount);
}
BENCHMARK(ImportNode)->Unit(benchmark::kMicrosecond);

// The codec alone on the full node: the JSON text of 200 events, and reading it back.
void EventsToJsonText(benchmark::State& state) {
    const std::vector<EventRecord> events = BenchEvents();
    for (auto _ : state) benchmark::DoNotOptimize(EventsToJson(events));
    state.SetItemsProcessed(state.iterations() * BenchEventCount);
}
BENCHMARK(EventsToJsonText)->Unit(benchmark::kMicrosecond);

void EventsFromJsonText(benchmark::State& state) {
    const std::string text = EventsToJson(BenchEvents());
    for (auto _ : state) {
        const JsonEvents read = EventsFromJson(text);
        if (!read.problems.empty()) state.SkipWithError("the export does not read back");
        benchmark::DoNotOptimize(read.events.data());
    }
    state.SetItemsProcessed(state.iterations() * BenchEventCount);
}
BENCHMARK(EventsFromJsonText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalomer::bench

BENCHMARK_MAIN();
