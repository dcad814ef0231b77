// --history and --undo. The history lists a node's saves, newest first: number, time, user, how
// it was written and what changed (with -v, every line of it). An undo takes one save back as
// git revert does: the fields it changed are put back where nobody changed them since, and a
// field changed again refuses the undo unless --force; the undo is itself a save, kept in the
// history like any other.
#include <algorithm>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "event/EventChanges.h"
#include "event/EventTarget.h"
#include "event/SaveHistory.h"
#include "files/FileServices.h"

#include "batch/BatchCommon.h"
#include "batch/BatchModes.h"

namespace kalomer::batch {

namespace {

// One line of --history: number, time, user, how, and what changed.
std::string HistoryLine(const HistoryEntry& e) {
    return std::to_string(e.number) + "  " + e.local + "  " + e.user + "  " + e.how + "  " +
           CountText(e.events, e.fields) + "\n";
}

// The node the line names, in a folder that can be searched; false after the refusal is said.
bool OneTarget(const CommandLine& line, const std::string& pathList, std::ostream& err, EventTarget& target) {
    return FolderUsable(line, err) && TargetOf(line, pathList, line.operands.front(), err, target, false);
}

// The save --undo names (the newest when none is named), or the end of `entries`, after the
// refusal is said, when the history has no such save.
std::vector<HistoryEntry>::const_iterator SaveToUndo(const CommandLine& line,
                                                     const std::vector<HistoryEntry>& entries,
                                                     const std::string& path, std::ostream& err) {
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const HistoryEntry& e) {
        return line.undoSave == 0 || e.number == line.undoSave;
    });
    if (entry == entries.end())
        Refuse(err, path,
               line.undoSave == 0 ? "has no saves in its history"
                                  : "has no save " + std::to_string(line.undoSave) +
                                        " in its history (--history lists them)",
               exitstatus::NotOpened);
    return entry;
}

// The undo of `entry` on the loaded node: saved unless it changes nothing or this is a dry run.
int Undone(const CommandLine& line, const HistoryEntry& entry, LoadedNode& node, const std::string& path,
           BatchStreams io) {
    const std::vector<EventRecord> now = node.Events();
    const UndoResult revert = UndoOf(entry, now);
    if (!revert.conflicts.empty()) {
        for (const auto& c : revert.conflicts) io.err << StatusLine(path, c) << '\n';
        if (!line.force)
            return Refuse(io.err, path,
                          "save " + std::to_string(entry.number) +
                              " was not undone; --force puts its fields back all the same",
                          exitstatus::NotOpened);
    }
    const std::vector<std::string> lines = ChangeLines(now, revert.events);
    if (line.dryRun || node.Store().LoadedImage() == FileImageOf(revert.events)) {
        node.Store().CloseEventFile();
    } else if (const int saved = SaveEvents(node, revert.events, "undo", line.keep, path, io.err);
               saved != exitstatus::Done) {
        return saved;
    }
    return SayChanges(io, path, lines, line.dryRun || line.verbose);
}

}  // namespace

int ListHistory(const CommandLine& line, BatchStreams io, const std::string& pathList) {
    EventTarget target;
    if (!OneTarget(line, pathList, io.err, target)) return exitstatus::NotOpened;
    return OnFile(target.path, io.err, false, [&] {
        std::string real;
        if (const int e = ResolveLinks(target.path, real); e != ECodeOk) throw FileServiceFailure{e};
        std::string problem;
        const std::vector<HistoryEntry> entries = ReadHistory(real, line.keep, problem);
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
    if (!OneTarget(line, pathList, io.err, target)) return exitstatus::NotOpened;
    return OnFile(target.path, io.err, true, [&] {
        LoadedNode node(target.path, faults, state);
        if (!node.Load(io.err, line.dryRun ? LoadedNode::Use::Reading : LoadedNode::Use::Writing))
            return exitstatus::NotOpened;
        std::string problem;
        const std::vector<HistoryEntry> entries =
            ReadHistory(node.Store().Identity().target, line.keep, problem);
        if (!problem.empty())
            return Refuse(io.err, target.path, "its history " + problem, exitstatus::NotOpened);
        const auto entry = SaveToUndo(line, entries, target.path, io.err);
        if (entry == entries.end()) return exitstatus::NotOpened;
        return Undone(line, *entry, node, target.path, io);
    });
}

}  // namespace kalomer::batch
