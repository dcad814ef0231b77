// --import, --set, --delete and --append: each node of the line loaded, changed by the one plan
// of the run and saved through End's save, so that a node is replaced as End replaces it and
// keeps its old bytes on any failure; a node whose bytes would not change is left alone, and a
// dry run (-n) only says what would change. --check of a JSON text reads and checks the plan
// alone, or runs it on the nodes named without writing them.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "event/EventChanges.h"
#include "event/EventTarget.h"
#include "files/FileServices.h"

#include "batch/BatchCommon.h"
#include "batch/BatchModes.h"
#include "batch/ChangePlan.h"

namespace kalomer::batch {

namespace {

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

// The events the plan imports into this node: of a JSON of several nodes, the node's own;
// nothing after the refusal is said when it holds none of this node.
const std::vector<EventRecord>* ImportedFor(const Plan& plan, const EventTarget& target, std::ostream& err) {
    if (!plan.ofNodes) return &plan.imported;
    const auto own = std::find_if(plan.importedNodes.begin(), plan.importedNodes.end(),
                                  [&](const JsonNodeEvents& n) { return n.node == target.node; });
    if (own != plan.importedNodes.end()) return &own->events;
    Refuse(err, target.subject,
           "the JSON holds no events of this node" +
               (target.node >= 0 ? " (node " + std::to_string(target.node) + ")" : std::string()),
           exitstatus::NotOpened);
    return nullptr;
}

// The node's file loaded (when it is there), changed by the plan and saved.
int WritePlanned(const CommandLine& line, const Plan& plan, const std::vector<EventRecord>& imported,
                 const EventTarget& target, BatchStreams io, const FileFaults& faults,
                 const StateFolder& state) {
    LoadedNode node(target.path, faults, state);
    const bool exists = CountFiles(target.path) > 0;
    const LoadedNode::Use use = line.readOnly ? LoadedNode::Use::Looking
                                : line.dryRun ? LoadedNode::Use::Reading
                                              : LoadedNode::Use::Writing;
    if (exists && !node.Load(io.err, use)) return exitstatus::NotOpened;
    const std::vector<EventRecord> loaded = exists ? node.Events() : std::vector<EventRecord>();
    const auto events = Planned(plan, imported, loaded, target.path, io.err);
    if (!events) return exitstatus::NotOpened;
    const bool say = line.dryRun || line.verbose;
    const std::vector<std::string> lines = say ? ChangeLines(loaded, *events) : std::vector<std::string>();
    // A file that holds these very bytes is left alone, as End leaves an unchanged node.
    const bool unchanged = exists && node.Store().LoadedImage() == FileImageOf(*events);
    if (line.dryRun || unchanged) {
        node.Store().CloseEventFile();
    } else if (const int saved = SaveEvents(node, *events, HowOf(line), line.keep, target.path, io.err);
               saved != exitstatus::Done) {
        return saved;
    }
    return SayChanges(io, target.path, lines, say);
}

// One node of the run: loaded, changed by the plan, and saved through End's save unless nothing
// changed or this is a dry run. What changed is said when asked.
int WriteNode(const CommandLine& line, const Plan& plan, const std::string& operand, BatchStreams io,
              const FileFaults& faults, const StateFolder& state, const std::string& pathList) {
    EventTarget target;
    if (!TargetOf(line, pathList, operand, io.err, target, plan.replaces)) return exitstatus::NotOpened;
    const std::vector<EventRecord>* imported = ImportedFor(plan, target, io.err);
    if (!imported) return exitstatus::NotOpened;
    return OnFile(target.path, io.err, true,
                  [&] { return WritePlanned(line, plan, *imported, target, io, faults, state); });
}

}  // namespace

int WriteNodes(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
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

}  // namespace kalomer::batch
