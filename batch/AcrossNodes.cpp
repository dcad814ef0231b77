// The modes that look across many nodes and write none: --agenda lists every run of the nodes
// in the days ahead in time order, --check of NODES checks every schedule, and --diff tells how
// each node differs from the first. Each node is only looked at, as -R looks; one that cannot be
// read is said and left out, and the run goes on, its status telling.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "event/Agenda.h"
#include "event/EventTarget.h"
#include "event/NodeDiff.h"
#include "event/NodeEvents.h"
#include "event/ScheduleCheck.h"
#include "files/FileServices.h"

#include "batch/BatchCommon.h"
#include "batch/BatchModes.h"

namespace kalomer::batch {

namespace {

// The events of the node an operand names, looked at and added to `nodes`; the status.
int ReadNode(const EventTarget& target, std::ostream& err, const FileFaults& faults, const StateFolder& state,
             std::vector<NodeEvents>& nodes) {
    return OnFile(target.path, err, false, [&] {
        LoadedNode node(target.path, faults, state);
        // Only looking, as -R does: these modes never write, and read many nodes.
        if (!node.Load(err, LoadedNode::Use::Looking)) return exitstatus::NotOpened;
        nodes.push_back({target.path, target.node, node.Events()});
        node.Store().CloseEventFile();
        return exitstatus::Done;
    });
}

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
        failed |= ReadNode(target, io.err, faults, state, nodes) != exitstatus::Done;
    }
    // The lines name each node by its file's name, or by its path where two names are alike.
    std::vector<std::string> names;
    for (const NodeEvents& n : nodes) names.push_back(NameOf(n.file));
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (std::count(names.begin(), names.end(), names[i]) == 1) nodes[i].file = names[i];
    return nodes;
}

// What one of the modes gives: its text, and the status of the run.
struct Answer {
    std::string text;
    int status = exitstatus::Done;
};

Answer AgendaOf(const CommandLine& line, const std::vector<NodeEvents>& nodes, const BoardClock& clock,
                bool failed) {
    const RunWindow window{clock.now, clock.now + static_cast<std::time_t>(line.days) * 86400};
    const auto runs = AgendaRuns(nodes, clock.zone, window, line.disabled);
    const AgendaForm form = line.form == CommandLine::Form::Tabs   ? AgendaForm::Tabs
                            : line.form == CommandLine::Form::Json ? AgendaForm::Json
                                                                   : AgendaForm::Table;
    return {AgendaText(nodes, runs, clock.now, form), failed ? exitstatus::NotOpened : exitstatus::Done};
}

Answer FindingsOf(const std::vector<NodeEvents>& nodes, const BoardClock& clock, bool failed) {
    Answer a;
    const auto findings = ScheduleFindings(nodes, clock.zone, clock.now);
    for (const std::string& f : findings) a.text += f + "\n";
    a.status = failed || !findings.empty() ? exitstatus::Findings : exitstatus::Done;
    return a;
}

// As diff(1): 0 when all agree, 1 when any differs, 2 when a node is not there to compare.
Answer DifferencesOf(const CommandLine& line, const std::vector<NodeEvents>& nodes, bool failed) {
    Answer a;
    const auto lines = NodeDifferences(nodes, line.runStamps);
    for (const std::string& l : lines) a.text += l + "\n";
    a.status = failed ? exitstatus::Usage : lines.empty() ? exitstatus::Done : exitstatus::Findings;
    return a;
}

}  // namespace

int AcrossNodes(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
                const std::string& pathList, const BoardClock& clock) {
    bool failed = false;
    const std::vector<NodeEvents> nodes = ReadNodes(line, io, faults, state, pathList, failed);
    const Answer answer = line.mode == Mode::Agenda      ? AgendaOf(line, nodes, clock, failed)
                          : line.mode == Mode::Schedules ? FindingsOf(nodes, clock, failed)
                                                         : DifferencesOf(line, nodes, failed);
    if (WriteOut(io.out, io.err, answer.text) != exitstatus::Done) return exitstatus::NotOpened;
    return answer.status;
}

}  // namespace kalomer::batch
