#include "batch/Batch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <vector>

#include "base/Cp437.h"
#include "base/Outcome.h"
#include "event/Agenda.h"
#include "event/EventChanges.h"
#include "event/EventEdits.h"
#include "event/EventJson.h"
#include "event/EventTarget.h"
#include "event/EventText.h"
#include "event/FileStore.h"
#include "event/NodeDiff.h"
#include "event/SaveHistory.h"
#include "event/ScheduleCheck.h"

#include "batch/BatchCommon.h"

namespace kalomer {

namespace batch {
namespace {

// The same, for a JSON of one node's events.
bool CheckedEvents(const std::string& json, BatchStreams io, std::vector<EventRecord>& events) {
    JsonEvents read;
    if (!CheckedJson(json, io, read)) return false;
    if (read.ofNodes) {
        Refuse(io.err, JsonName(json), "holds several nodes; --append takes the events of one",
               exitstatus::NotOpened);
        return false;
    }
    events = std::move(read.events);
    return true;
}

JsonShape ShapeOf(const CommandLine& line) {
    switch (line.shape) {
        case CommandLine::Shape::Values: return JsonShape::Values;
        case CommandLine::Shape::Texts: return JsonShape::Texts;
        default: return JsonShape::Both;
    }
}

// The list of the events of a node, or of those --list=EVENTS picks; the status.
int Listed(const CommandLine& line, const std::vector<EventRecord>& events, const std::string& path,
           std::ostream& err, std::string& text) {
    if (line.listed.empty()) {
        text = ListText(events);
        return exitstatus::Done;
    }
    std::string why;  // the command line was checked: the pick parses
    int missing = 0;
    const auto pick = ParseEventPick(line.listed, why);
    const auto picked = PickedEvents(*pick, events, missing, why);
    if (!picked) {
        const std::string field = pick->match ? pick->match->name : std::string();
        const std::string message =
            pick->match ? why : "no such event; the node holds " + std::to_string(events.size()) + " events";
        return Refuse(err, path, ProblemText({pick->match ? 0 : missing, field, message}),
                      exitstatus::NotOpened);
    }
    text = ListText(events, *picked);
    return exitstatus::Done;
}

// The list or the export of each node of the run. Of one node, as it is; of several, one text:
// each node's list after a line that names its file, or one JSON of the nodes. A node that
// cannot be read is said and left out, and the run goes on.
int ListOrExport(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
                 const std::string& pathList) {
    if (!FolderUsable(line, io.err)) return exitstatus::NotOpened;
    const bool several = line.operands.size() > 1;
    std::vector<JsonNodeEvents> nodes;
    std::string lists;
    int status = exitstatus::Done;
    for (const std::string& operand : line.operands) {
        EventTarget target;
        const int done =
            !TargetOf(line, pathList, operand, io.err, target, false)
                ? exitstatus::NotOpened
                : OnFile(target.path, io.err, false, [&] {
                      LoadedNode node(target.path, faults, state);
                      if (!node.Load(io.err,
                                     line.readOnly ? LoadedNode::Use::Looking : LoadedNode::Use::Reading))
                          return exitstatus::NotOpened;
                      const std::vector<EventRecord> events = node.Events();
                      node.Store().CloseEventFile();  // unchanged: the file keeps its time stamp
                      if (line.mode != Mode::List) {
                          if (!several) return WriteOut(io.out, io.err, EventsToJson(events, ShapeOf(line)));
                          nodes.push_back({target.node, events});
                          return exitstatus::Done;
                      }
                      std::string text;
                      if (const int listed = Listed(line, events, target.path, io.err, text);
                          listed != exitstatus::Done)
                          return listed;
                      if (!several) return WriteOut(io.out, io.err, text);
                      lists += (lists.empty() ? "" : "\n") + target.path + ":\n" + text;
                      return exitstatus::Done;
                  });
        if (status == exitstatus::Done) status = done;
    }
    if (!several) return status;
    const int written =
        WriteOut(io.out, io.err, line.mode == Mode::List ? lists : NodesToJson(nodes, ShapeOf(line)));
    return status == exitstatus::Done ? written : status;
}

// ---- the modes that write ----

// How the history names a write of these options: "import", "set", "import+delete", ...
std::string HowOf(const CommandLine& line) {
    std::vector<std::string> ways;
    if (line.mode == Mode::Import) ways.emplace_back("import");
    using Kind = CommandLine::Change::Kind;
    for (const auto& c : line.changes) {
        const std::string way = c.kind == Kind::Set ? "set" : c.kind == Kind::Delete ? "delete" : "append";
        if (std::find(ways.begin(), ways.end(), way) == ways.end()) ways.push_back(way);
    }
    std::string how;
    for (const auto& w : ways) how += (how.empty() ? "" : "+") + w;
    return how;
}

// What every node of the run gets alike, read and checked once before any node is opened.
struct Plan {
    bool replaces = false;       // --import: the events replaced first
    bool allowEmpty = false;     // --allow-empty: the run may leave a node without events
    bool keepRunStamps = false;  // each imported event keeps the stamps of the node's own at its number
    std::vector<EventRecord> imported;
    bool ofNodes = false;  // --import of a JSON of several nodes: each node takes its own events
    std::vector<JsonNodeEvents> importedNodes;
    struct Step {
        CommandLine::Change::Kind kind = CommandLine::Change::Kind::Set;
        FieldSetting setting;               // --set
        EventPick pick;                     // --delete
        std::vector<EventRecord> appended;  // --append
        std::string argument;               // as given
    };
    std::vector<Step> steps;
};

// False after each fault is said.
bool MakePlan(const CommandLine& line, BatchStreams io, Plan& plan) {
    plan.allowEmpty = line.allowEmpty;
    if (line.mode == Mode::Import || line.mode == Mode::Check) {
        plan.replaces = true;
        plan.keepRunStamps = line.keepRunStamps;
        JsonEvents read;
        if (!CheckedJson(line.json, io, read)) return false;
        plan.ofNodes = read.ofNodes;
        plan.imported = std::move(read.events);
        plan.importedNodes = std::move(read.nodes);
        bool empty = !plan.ofNodes && plan.imported.empty();
        for (const JsonNodeEvents& n : plan.importedNodes)
            if (n.events.empty() && !line.allowEmpty) {
                Refuse(
                    io.err, JsonName(line.json),
                    "node " + std::to_string(n.node) +
                        " holds no events; an import would leave that node empty (--allow-empty does that)",
                    exitstatus::NotOpened);
                empty = true;
            }
        if (empty && !line.allowEmpty) {
            if (!plan.ofNodes)
                Refuse(io.err, JsonName(line.json),
                       "holds no events; an import would leave the node empty (--allow-empty does that)",
                       exitstatus::NotOpened);
            return false;
        }
    }
    for (const CommandLine::Change& c : line.changes) {
        Plan::Step step;
        step.kind = c.kind;
        step.argument = c.argument;
        std::string why;  // the command line was checked: the arguments parse
        using Kind = CommandLine::Change::Kind;
        if (c.kind == Kind::Set)
            if (auto setting = ParseFieldSetting(c.argument, why)) step.setting = std::move(*setting);
        if (c.kind == Kind::Delete)
            if (auto pick = ParseEventPick(c.argument, why)) step.pick = std::move(*pick);
        if (c.kind == Kind::Append && !CheckedEvents(c.argument, io, step.appended)) return false;
        plan.steps.push_back(std::move(step));
    }
    return true;
}

// The node's events after every step, each with the slot it was loaded from; nothing when a
// step has a fault. Every fault of every step is said, one line each: a step that fails leaves
// the events as they were for the steps after it, so that their faults are found too.
std::optional<std::vector<EditedEvent>> Planned(const Plan& plan, const std::vector<EventRecord>& imported,
                                                const std::vector<EventRecord>& loaded,
                                                const std::string& path, std::ostream& err) {
    std::vector<EditedEvent> events;
    const auto& start = plan.replaces ? imported : loaded;
    for (std::size_t i = 0; i < start.size(); ++i) {
        events.push_back({start[i], plan.replaces && i >= loaded.size() ? 0 : static_cast<int>(i) + 1});
        if (plan.keepRunStamps && i < loaded.size()) {
            // The board moves the run stamps of every node itself: the node's own stay.
            auto& bytes = events.back().record.bytes;
            for (const int stamp : {NextRunOffset, LastRunOffset})
                std::copy_n(loaded[i].bytes.begin() + stamp, RunStampSize, bytes.begin() + stamp);
        }
    }
    bool faulty = false;
    const auto fault = [&](int event, const std::string& field, const std::string& message) {
        err << StatusLine(path, ProblemText({event, field, message})) << '\n';
        faulty = true;
    };
    const auto records = [&] {
        std::vector<EventRecord> now;
        for (const EditedEvent& e : events) now.push_back(e.record);
        return now;
    };
    bool deletes = false;
    const auto count = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " event" : " events"); };
    using Kind = CommandLine::Change::Kind;
    for (const Plan::Step& step : plan.steps) {
        const int held = static_cast<int>(events.size());
        if (step.kind == Kind::Append) {
            if (events.size() + step.appended.size() > static_cast<std::size_t>(MaxEvents)) {
                fault(0, "",
                      "holds " + count(events.size()) + "; with the " + count(step.appended.size()) + " of " +
                          JsonName(step.argument) + " that is more than " + std::to_string(MaxEvents));
                continue;
            }
            for (const EventRecord& r : step.appended) events.push_back({r, 0});
            continue;
        }
        int missing = 0;
        std::string why;
        const EventPick& pick = step.kind == Kind::Set ? step.setting.events : step.pick;
        const auto numbers = PickedEvents(pick, records(), missing, why);
        const std::string field = step.kind == Kind::Set ? step.setting.name : std::string();
        if (!numbers) {
            if (pick.match) fault(0, pick.match->name, why);
            else
                fault(missing, field,
                      "no such event; the node holds " + count(static_cast<std::size_t>(held)));
            continue;
        }
        if (step.kind == Kind::Delete) {
            deletes = true;
            for (auto n = numbers->rbegin(); n != numbers->rend(); ++n)
                events.erase(events.begin() + (*n - 1));
            continue;
        }
        for (const int n : *numbers) {
            const auto set = ApplySetting(step.setting, events[static_cast<std::size_t>(n - 1)].record, why);
            if (!set) {
                fault(n, field, why);
                continue;
            }
            events[static_cast<std::size_t>(n - 1)].record = *set;
        }
    }
    // As an import of no events, a delete that leaves the node empty is asked for by name.
    if (deletes && events.empty() && !loaded.empty() && !plan.allowEmpty)
        fault(0, "",
              "the events deleted are all it holds; the node would be left empty (--allow-empty does that)");
    if (faulty) return std::nullopt;
    return events;
}

// One node of the run: loaded, changed by the plan, and saved through End's save unless nothing
// changed or this is a dry run. What changed is said when asked.
int WriteNode(const CommandLine& line, const Plan& plan, const std::string& operand, BatchStreams io,
              const FileFaults& faults, const StateFolder& state, const std::string& pathList) {
    EventTarget target;
    if (!TargetOf(line, pathList, operand, io.err, target, plan.replaces)) return exitstatus::NotOpened;
    // Of a JSON of several nodes, the node takes its own events.
    const std::vector<EventRecord>* imported = &plan.imported;
    if (plan.ofNodes) {
        const auto own = std::find_if(plan.importedNodes.begin(), plan.importedNodes.end(),
                                      [&](const JsonNodeEvents& n) { return n.node == target.node; });
        if (own == plan.importedNodes.end())
            return Refuse(
                io.err, target.subject,
                "the JSON holds no events of this node" +
                    (target.node >= 0 ? " (node " + std::to_string(target.node) + ")" : std::string()),
                exitstatus::NotOpened);
        imported = &own->events;
    }
    return OnFile(target.path, io.err, true, [&] {
        LoadedNode node(target.path, faults, state);
        const bool exists = CountFiles(target.path) > 0;
        const LoadedNode::Use use = line.readOnly ? LoadedNode::Use::Looking
                                    : line.dryRun ? LoadedNode::Use::Reading
                                                  : LoadedNode::Use::Writing;
        if (exists && !node.Load(io.err, use)) return exitstatus::NotOpened;
        const std::vector<EventRecord> loaded = exists ? node.Events() : std::vector<EventRecord>();
        const auto events = Planned(plan, *imported, loaded, target.path, io.err);
        if (!events) return exitstatus::NotOpened;
        std::vector<EventRecord> records;
        for (const auto& e : *events) records.push_back(e.record);
        const std::vector<std::string> lines =
            line.dryRun || line.verbose ? ChangeLines(loaded, *events) : std::vector<std::string>();
        // A file that holds these very bytes is left alone, as End leaves an unchanged node.
        const std::string image = FileImageOf(records);
        const bool unchanged = exists && node.Store().LoadedImage() == image;
        if (line.dryRun || unchanged) {
            node.Store().CloseEventFile();
        } else {
            node.Table().Restore(*events);
            node.Store().How = HowOf(line);
            node.Store().Keep = line.keep;
            if (const int saved = Saved(node.Store(), target.path, io.err); saved != exitstatus::Done)
                return saved;
        }
        if (line.dryRun || line.verbose)
            for (const auto& l : lines) io.out << target.path << ": " << l << '\n';
        if (!io.out.flush())
            return Refuse(io.err, "standard output", "cannot be written", exitstatus::NotOpened);
        return exitstatus::Done;
    });
}

int Write(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
          const std::string& pathList) {
    Plan plan;
    if (!MakePlan(line, io, plan)) return exitstatus::NotOpened;
    if (line.operands.empty()) return exitstatus::Done;  // --check of the JSON alone
    if (!FolderUsable(line, io.err)) return exitstatus::NotOpened;
    // A file size limit must fail the write, not kill the program halfway through the save.
    std::signal(SIGXFSZ, SIG_IGN);
    int status = exitstatus::Done;
    for (const std::string& operand : line.operands) {
        const int done = WriteNode(line, plan, operand, io, faults, state, pathList);
        if (status == exitstatus::Done) status = done;
    }
    return status;
}

// ---- the history ----

// One line of --history: number, time, user, how, and what changed.
std::string HistoryLine(const HistoryEntry& e) {
    return std::to_string(e.number) + "  " + e.local + "  " + e.user + "  " + e.how + "  " +
           CountText(e.events, e.fields) + "\n";
}

int ListHistory(const CommandLine& line, BatchStreams io, const std::string& pathList) {
    EventTarget target;
    if (!FolderUsable(line, io.err) ||
        !TargetOf(line, pathList, line.operands.front(), io.err, target, false))
        return exitstatus::NotOpened;
    return OnFile(target.path, io.err, false, [&] {
        std::string real;
        if (const int e = ResolveLinks(target.path, real); e != ECodeOk) throw FileServiceFailure{e};
        std::string problem;
        const std::vector<HistoryEntry> entries = ReadHistory(real, problem);
        if (!problem.empty())
            return Refuse(io.err, target.path, "its history " + problem, exitstatus::NotOpened);
        std::string text;
        for (const auto& e : entries) {
            text += HistoryLine(e);
            if (line.verbose)
                for (const auto& l : e.lines) text += "    " + l + "\n";
        }
        return WriteOut(io.out, io.err, text);
    });
}

int UndoSave(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
             const std::string& pathList) {
    EventTarget target;
    if (!FolderUsable(line, io.err) ||
        !TargetOf(line, pathList, line.operands.front(), io.err, target, false))
        return exitstatus::NotOpened;
    return OnFile(target.path, io.err, true, [&] {
        LoadedNode node(target.path, faults, state);
        if (!node.Load(io.err, line.dryRun ? LoadedNode::Use::Reading : LoadedNode::Use::Writing))
            return exitstatus::NotOpened;
        std::string problem;
        const std::vector<HistoryEntry> entries = ReadHistory(node.Store().Identity().target, problem);
        if (!problem.empty())
            return Refuse(io.err, target.path, "its history " + problem, exitstatus::NotOpened);
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const HistoryEntry& e) {
            return line.undoSave == 0 || e.number == line.undoSave;
        });
        if (entry == entries.end())
            return Refuse(io.err, target.path,
                          line.undoSave == 0 ? "has no saves in its history"
                                             : "has no save " + std::to_string(line.undoSave) +
                                                   " in its history (--history lists them)",
                          exitstatus::NotOpened);
        const std::vector<EventRecord> now = node.Events();
        const UndoResult revert = UndoOf(*entry, now);
        if (!revert.conflicts.empty()) {
            for (const auto& c : revert.conflicts) io.err << StatusLine(target.path, c) << '\n';
            if (!line.force)
                return Refuse(io.err, target.path,
                              "save " + std::to_string(entry->number) +
                                  " was not undone; --force puts its fields back all the same",
                              exitstatus::NotOpened);
        }
        const std::vector<std::string> lines = ChangeLines(now, revert.events);
        std::vector<EventRecord> records;
        for (const auto& e : revert.events) records.push_back(e.record);
        if (line.dryRun || node.Store().LoadedImage() == FileImageOf(records)) {
            node.Store().CloseEventFile();
        } else {
            node.Table().Restore(revert.events);
            node.Store().How = "undo";
            node.Store().Keep = line.keep;
            if (const int saved = Saved(node.Store(), target.path, io.err); saved != exitstatus::Done)
                return saved;
        }
        if (line.dryRun || line.verbose)
            for (const auto& l : lines) io.out << target.path << ": " << l << '\n';
        if (!io.out.flush())
            return Refuse(io.err, "standard output", "cannot be written", exitstatus::NotOpened);
        return exitstatus::Done;
    });
}

// ---- the edit in the operator's own editor ----

// The temporary file of --edit, for the signal handlers that remove it when a signal ends the run
// while the editor is open: a handler may only use what is set up before it runs.
char editTempPath[4096];
volatile std::sig_atomic_t editTempHeld = 0;

extern "C" void RemoveEditTempAndEnd(int sig) {
    if (editTempHeld) unlink(editTempPath);
    std::signal(sig, SIG_DFL);
    raise(sig);
}

constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// A private file (mode 0600, from mkstemp) in the temporary folder, removed whatever ends the run:
// its destructor, or a signal.
class EditTemp {
public:
    EditTemp(const std::string& folder, const std::string& node) {
        const std::string pattern = (folder.empty() ? "/tmp" : folder) + "/kalomer-" + node + "-XXXXXX.json";
        if (pattern.size() >= sizeof editTempPath) {
            error_ = ENAMETOOLONG;
            return;
        }
        std::copy(pattern.begin(), pattern.end(), editTempPath);
        editTempPath[pattern.size()] = '\0';
        struct sigaction on {};
        on.sa_handler = RemoveEditTempAndEnd;
        sigemptyset(&on.sa_mask);
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            sigaction(EndingSignals[i], &on, &before_[i]);
        const int fd = mkostemps(editTempPath, 5, O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        editTempHeld = 1;
        close(fd);
        path_ = editTempPath;
    }
    ~EditTemp() {
        if (editTempHeld) unlink(editTempPath);
        editTempHeld = 0;
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            sigaction(EndingSignals[i], &before_[i], nullptr);
    }
    EditTemp(const EditTemp&) = delete;
    EditTemp& operator=(const EditTemp&) = delete;
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }

private:
    std::string path_;
    int error_ = 0;
    struct sigaction before_[std::size(EndingSignals)]{};
};

// The editor command split into words at blanks and tabs, with no shell between: no quoting, no
// expansion, nothing in it runs but the program it names.
std::vector<std::string> EditorWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : command + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (words.empty()) words.emplace_back("vi");
    return words;
}

// Runs the editor on `file` and waits for it, as system() waits: SIGINT and SIGQUIT, which the
// terminal sends the editor too, are ignored meanwhile. Empty when it ended with status 0,
// otherwise what happened, in words. The editor gets `environment`, the program's own as main
// handed it down (none when it was not).
std::string RunEditorOn(const std::string& command, const std::string& file, char* const* environment) {
    char* const noEnvironment[] = {nullptr};
    std::vector<std::string> words = EditorWords(command);
    words.push_back(file);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int s : EndingSignals) sigaddset(&defaults, s);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    pid_t pid = -1;
    const int e =
        posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environment ? environment : noEnvironment);
    posix_spawnattr_destroy(&attr);
    int status = 0;
    if (e == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (e != 0) return "the editor " + words.front() + " could not be run: " + std::strerror(e);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFSIGNALED(status)) return "the editor was ended by signal " + std::to_string(WTERMSIG(status));
    return "the editor ended with status " + std::to_string(WEXITSTATUS(status));
}

// "edit again? (y/n)" on the terminal itself, whatever the standard streams are; no terminal,
// or an end of input, is no.
bool AskEditAgain() {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    constexpr std::string_view Question = "edit again? (y/n) ";
    bool yes = false;
    if (write(tty, Question.data(), Question.size()) == static_cast<ssize_t>(Question.size())) {
        bool first = true;
        char c = 0;
        for (;;) {
            const ssize_t n = read(tty, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            if (first && c != ' ') {
                yes = c == 'y' || c == 'Y';
                first = false;
            }
        }
    }
    close(tty);
    return yes;
}

bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

int EditNode(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
             const std::string& pathList, const EditorSetting& editor) {
    EventTarget target;
    if (!FolderUsable(line, io.err) ||
        !TargetOf(line, pathList, line.operands.front(), io.err, target, false))
        return exitstatus::NotOpened;
    return OnFile(target.path, io.err, true, [&] {
        LoadedNode node(target.path, faults, state);
        if (!node.Load(io.err, LoadedNode::Use::Writing)) return exitstatus::NotOpened;
        const std::vector<EventRecord> loaded = node.Events();
        const std::string original = EventsToJson(loaded);
        const auto nothing = [&](const std::string& why, int status) {
            node.Store().CloseEventFile();  // unchanged: the file keeps its time
            return Refuse(io.err, target.path, why, status);
        };
        const EditTemp temp(editor.tempFolder, NameOf(target.path));
        if (temp.Error() != 0)
            return nothing(std::string("no temporary file for the editor: ") + std::strerror(temp.Error()),
                           exitstatus::NotOpened);
        {
            std::ofstream out(temp.Path(), std::ios::binary);
            out << original;
            if (!out.flush())
                return nothing("the temporary file for the editor cannot be written", exitstatus::NotOpened);
        }
        std::vector<EventRecord> events;
        for (;;) {
            if (const std::string failed = RunEditorOn(editor.command, temp.Path(), editor.environment);
                !failed.empty())
                return nothing(failed + "; nothing was written", exitstatus::NotOpened);
            std::string text;
            {
                std::ifstream in(temp.Path(), std::ios::binary);
                text = ReadBounded(in, MaxJsonBytes);
            }
            if (text == original) return nothing("no changes made; nothing was written", exitstatus::Done);
            if (Blank(text))
                return nothing("the text was emptied; nothing was written", exitstatus::NotOpened);
            JsonEvents read = EventsFromJson(text);
            for (const auto& p : read.problems) io.err << StatusLine(target.path, ProblemText(p)) << '\n';
            bool fine = read.problems.empty();
            if (fine && read.events.empty() && !line.allowEmpty) {
                io.err << StatusLine(target.path,
                                     "holds no events; the edit would leave the node empty "
                                     "(--allow-empty does that)")
                       << '\n';
                fine = false;
            }
            if (fine) {
                events = std::move(read.events);
                break;
            }
            io.err.flush();
            if (!AskEditAgain()) return nothing("nothing was written", exitstatus::NotOpened);
        }
        std::vector<EditedEvent> edited;
        for (std::size_t i = 0; i < events.size(); ++i)
            edited.push_back({events[i], i < loaded.size() ? static_cast<int>(i) + 1 : 0});
        if (node.Store().LoadedImage() == FileImageOf(events))
            return nothing("no changes made; nothing was written", exitstatus::Done);
        const std::vector<std::string> lines =
            line.verbose ? ChangeLines(loaded, edited) : std::vector<std::string>();
        node.Table().Restore(edited);
        node.Store().How = "edit";
        node.Store().Keep = line.keep;
        if (const int saved = Saved(node.Store(), target.path, io.err); saved != exitstatus::Done)
            return saved;
        for (const auto& l : lines) io.out << target.path << ": " << l << '\n';
        if (!io.out.flush())
            return Refuse(io.err, "standard output", "cannot be written", exitstatus::NotOpened);
        return exitstatus::Done;
    });
}

// ---- the modes that look across nodes ----

// Every node of the line, loaded for reading; a node that cannot be is said and left out, and
// `failed` raised.
std::vector<NodeEvents> ReadNodes(const CommandLine& line, BatchStreams io, const FileFaults& faults,
                                  const StateFolder& state, const std::string& pathList, bool& failed) {
    std::vector<NodeEvents> nodes;
    if (!FolderUsable(line, io.err)) {
        failed = true;
        return nodes;
    }
    for (const std::string& operand : line.operands) {
        EventTarget target;
        if (!TargetOf(line, pathList, operand, io.err, target, false)) {
            failed = true;
            continue;
        }
        const int status = OnFile(target.path, io.err, false, [&] {
            LoadedNode node(target.path, faults, state);
            // Only looking, as -R does: these modes never write, and read many nodes.
            if (!node.Load(io.err, LoadedNode::Use::Looking)) return exitstatus::NotOpened;
            nodes.push_back({target.path, target.node, node.Events()});
            node.Store().CloseEventFile();
            return exitstatus::Done;
        });
        failed |= status != exitstatus::Done;
    }
    // The lines name each node by its file's name, or by its path where two names are alike.
    std::vector<std::string> names;
    for (const NodeEvents& n : nodes) names.push_back(NameOf(n.file));
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (std::count(names.begin(), names.end(), names[i]) == 1) nodes[i].file = names[i];
    return nodes;
}

int AcrossNodes(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
                const std::string& pathList, const BoardClock& clock) {
    bool failed = false;
    const std::vector<NodeEvents> nodes = ReadNodes(line, io, faults, state, pathList, failed);
    std::string text;
    int status = exitstatus::Done;
    switch (line.mode) {
        case Mode::Agenda: {
            const RunWindow window{clock.now, clock.now + static_cast<std::time_t>(line.days) * 86400};
            const auto runs = AgendaRuns(nodes, clock.zone, window, line.disabled);
            const AgendaForm form = line.form == CommandLine::Form::Tabs   ? AgendaForm::Tabs
                                    : line.form == CommandLine::Form::Json ? AgendaForm::Json
                                                                           : AgendaForm::Table;
            text = AgendaText(nodes, runs, clock.now, form);
            status = failed ? exitstatus::NotOpened : exitstatus::Done;
            break;
        }
        case Mode::Schedules: {
            const auto findings = ScheduleFindings(nodes, clock.zone, clock.now);
            for (const std::string& f : findings) text += f + "\n";
            status = failed || !findings.empty() ? exitstatus::Findings : exitstatus::Done;
            break;
        }
        default: {
            // As diff(1): 0 when all agree, 1 when any differs, 2 when a node is not there to compare.
            const auto lines = NodeDifferences(nodes, line.runStamps);
            for (const std::string& l : lines) text += l + "\n";
            status = failed ? exitstatus::Usage : lines.empty() ? exitstatus::Done : exitstatus::Findings;
        }
    }
    if (WriteOut(io.out, io.err, text) != exitstatus::Done) return exitstatus::NotOpened;
    return status;
}

}  // namespace
}  // namespace batch

std::string ListText(std::span<const EventRecord> events, std::span<const int> numbers) {
    const auto line = [](std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return Cp437ToUtf8(text) + "\n";
    };
    std::string text = line(std::string(ReviewRowIndent, ' ') + std::string(ReviewHeading));
    for (const int n : numbers) text += line(ReviewRow(n, events[static_cast<std::size_t>(n - 1)]));
    return text;
}

std::string ListText(std::span<const EventRecord> events) {
    std::vector<int> every(events.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int>(i) + 1;
    return ListText(events, every);
}

int RunBatch(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
             const std::string& pathList, const BoardClock& clock, const EditorSetting& editor) {
    try {
        switch (line.mode) {
            case CommandLine::Mode::Agenda:
            case CommandLine::Mode::Schedules:
            case CommandLine::Mode::Diff: return batch::AcrossNodes(line, io, faults, state, pathList, clock);
            case CommandLine::Mode::List:
            case CommandLine::Mode::Export: return batch::ListOrExport(line, io, faults, state, pathList);
            case CommandLine::Mode::Import:
            case CommandLine::Mode::Change:
            case CommandLine::Mode::Check: return batch::Write(line, io, faults, state, pathList);
            case CommandLine::Mode::History: return batch::ListHistory(line, io, pathList);
            case CommandLine::Mode::Undo: return batch::UndoSave(line, io, faults, state, pathList);
            case CommandLine::Mode::EditInEditor:
                return batch::EditNode(line, io, faults, state, pathList, editor);
            default: return exitstatus::Usage;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory is a failure like any other: said, and nothing written half-way.
        io.err << "kalomer: out of memory; nothing was saved\n";
        return exitstatus::NothingSaved;
    }
}

}  // namespace kalomer
