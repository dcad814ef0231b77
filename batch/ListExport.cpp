// --list and --export: a node's events as the review table shows them, one row each in UTF-8, or
// as JSON. Of several nodes, one text: each node's list after a line that names its file, or one
// JSON of the nodes that --import takes back. The file is only read, and closed unchanged.
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "base/Outcome.h"
#include "event/EventEdits.h"
#include "event/EventJson.h"
#include "event/EventTarget.h"
#include "event/EventText.h"

#include "batch/BatchCommon.h"
#include "batch/BatchModes.h"

namespace kalomer {

namespace batch {
namespace {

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

// What the nodes of a run of several give it, written once every node is read.
struct Gathered {
    bool several = false;
    std::vector<JsonNodeEvents> nodes;  // --export
    std::string lists;                  // --list
};

// One node's list or JSON: written at once when it is the run's only node, else gathered.
int ListOrExportNode(const CommandLine& line, const EventTarget& target, BatchStreams io,
                     const FileFaults& faults, const StateFolder& state, Gathered& run) {
    LoadedNode node(target.path, faults, state);
    if (!node.Load(io.err, line.readOnly ? LoadedNode::Use::Looking : LoadedNode::Use::Reading))
        return exitstatus::NotOpened;
    const std::vector<EventRecord> events = node.Events();
    node.Store().CloseEventFile();  // unchanged: the file keeps its time stamp
    if (line.mode != Mode::List) {
        if (!run.several) return WriteOut(io.out, io.err, EventsToJson(events, ShapeOf(line)));
        run.nodes.push_back({target.node, events});
        return exitstatus::Done;
    }
    std::string text;
    if (const int listed = Listed(line, events, target.path, io.err, text); listed != exitstatus::Done)
        return listed;
    if (!run.several) return WriteOut(io.out, io.err, text);
    run.lists += (run.lists.empty() ? "" : "\n") + target.path + ":\n" + text;
    return exitstatus::Done;
}

}  // namespace

// A node that cannot be read is said and left out, and the run goes on.
int ListOrExport(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
                 const std::string& pathList) {
    if (!FolderUsable(line, io.err)) return exitstatus::NotOpened;
    Gathered run;
    run.several = line.operands.size() > 1;
    int status = exitstatus::Done;
    for (const std::string& operand : line.operands) {
        EventTarget target;
        const int done = !TargetOf(line, pathList, operand, io.err, target, false)
                             ? exitstatus::NotOpened
                             : OnFile(target.path, io.err, false,
                                      [&] { return ListOrExportNode(line, target, io, faults, state, run); });
        if (status == exitstatus::Done) status = done;
    }
    if (!run.several) return status;
    const int written =
        WriteOut(io.out, io.err, line.mode == Mode::List ? run.lists : NodesToJson(run.nodes, ShapeOf(line)));
    return status == exitstatus::Done ? written : status;
}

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

}  // namespace kalomer
