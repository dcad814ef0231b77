// C on the main screen: the shown event copied to the end of other nodes' files. Each node is
// found as the node prompt finds it and opened, loaded and saved by a file store of its own, so
// the copy goes through that node's own open and End's save: its lock, the look at the file
// before writing, the merge, the journal, and the refusal past 200 events. The shown node's
// table and file are not touched; the band asks for the nodes and says what came of each.
#include <sys/stat.h>

#include <algorithm>

#include "browser/Browser.h"
#include "browser/BrowserHelp.h"
#include "event/NodeList.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

constexpr int ListColumn = 10, ListLength = 60;

bool SameFile(const std::string& path, const FileIdentity& shown) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_dev == shown.device && st.st_ino == shown.inode;
}

}  // namespace

Browser::NodeCopy Browser::CopyTo(int node, const EventRecord& event) {
    NodeCopy onScreen{node, CopyResult::Refused, "the node on screen, where Ins adds"};
    if (std::to_string(node) == nodeText_) return onScreen;
    std::string path;
    if (!LocateEventPath(std::to_string(node), store_.Search, path)) return {node, CopyResult::NotFound, {}};
    if (SameFile(path, store_.Identity())) return onScreen;
    if (IsNotAPlainFile(path)) return {node, CopyResult::Refused, "not a plain file"};
    if (!UnsafeLink(path).empty()) return {node, CopyResult::Refused, "a link not safe to follow"};
    EventTable table;
    ThrowingECodeReporter reporter;  // a failing node is refused, the others go on
    FileStore store(table, reporter, store_.Faults(), store_.State());
    store.EventPath = path;
    store.How = "copy";
    store.Keep = store_.Keep;
    try {
        store.OpenEventFile();
        if (store.LoadEventTable() == FileStore::LoadResult::TooManyEvents || table.Full()) {
            store.CloseEventFile();  // unchanged: the file keeps its time
            return {node, CopyResult::Full, {}};
        }
        table.Append(event);
        const SaveOutcome saved = store.SaveEventTable();
        switch (saved.kind) {
            case SaveOutcome::Kind::Written:
            case SaveOutcome::Kind::Merged: return {node, CopyResult::Took, store.HistoryProblem()};
            case SaveOutcome::Kind::Conflicts: {
                // Nothing was written; nobody is asked about another node's file.
                table.ForgetChanges();
                store.CloseEventFile();
                const bool full = std::any_of(
                    saved.conflicts.begin(), saved.conflicts.end(),
                    [](const MergeConflict& c) { return c.kind == MergeConflict::Kind::TooManyEvents; });
                if (full) return {node, CopyResult::Full, {}};
                return {node, CopyResult::Refused, "changed meanwhile"};
            }
            default:
                return {node, CopyResult::Refused, "no longer the file found; kept in " + saved.sidePath};
        }
    } catch (const FileServiceFailure& r) {
        store.CloseAllFiles();
        std::string why = "ECode " + std::to_string(r.ecode);
        // A write that failed left the file as it was and that node's table beside it.
        if (!store.KeptAside().empty()) why += "; kept in " + store.KeptAside();
        return {node, CopyResult::Refused, why};
    }
}

std::optional<std::vector<int>> Browser::AskCopyNodes(int eventNumber) {
    for (;;) {
        tk_.ClearMessageBand();
        tk_.ApplyColours(Highlight);
        tk_.PrintAt(BandTop, 5, "Copy event #" + NumberText(eventNumber) + " to the end of these nodes:");
        tk_.Locate(HelpRow, 1);
        tk_.ShowCentred("Numbers and ranges, such as 2-30,35      [ESC] = cancel");
        const std::optional<LineAnswer> answer = tk_.EnterLine(
            {.row = NoticeRow, .col = ListColumn, .maxLength = ListLength, .Help = help::CopyNodes});
        if (!answer || answer->LineText.find_first_not_of(' ') == std::string::npos) return std::nullopt;
        NodeList list = ParseNodeList(answer->LineText);
        if (list.Read()) return std::move(list.nodes);
        tk_.Locate(BandBottom, 1);
        tk_.ShowCentred(list.problem);
        tk_.Tone(660);
        tk_.Tone(550);
        tk_.Pause(2);
    }
}

void Browser::CopyEvent() {
    const int n = shown_.CurrentEvent;
    const std::optional<std::vector<int>> nodes = AskCopyNodes(n);
    if (!nodes) {
        tk_.ShowNotice(NoticeRow, "Operation CANCELLED - nothing done", 2);
        return;
    }
    tk_.ClearMessageBand();
    tk_.Locate(NoticeRow, 1);
    tk_.ShowCentred("Copying event #" + NumberText(n) + " ...");
    tk_.platform.Show(tk_.screen);
    // The event as the table holds it now, edits not yet saved included.
    const EventRecord event = *table_.Entry(n);
    std::vector<NodeCopy> copies;
    for (int node : *nodes) copies.push_back(CopyTo(node, event));
    ShowCopyReport(n, copies);
}

void Browser::ShowCopyReport(int eventNumber, const std::vector<NodeCopy>& copies) {
    std::vector<int> took, unkept;  // unkept: took it, but its history could not be written
    // Those that did not take it, by what stopped them, in the order of the first of each.
    std::vector<std::pair<std::string, std::vector<int>>> missed;
    for (const auto& c : copies) {
        if (c.result == CopyResult::Took) {
            took.push_back(c.node);
            if (!c.why.empty()) unkept.push_back(c.node);
            continue;
        }
        const std::string why = c.result == CopyResult::NotFound ? "not found"
                                : c.result == CopyResult::Full   ? "full"
                                                                 : "refused (" + c.why + ")";
        auto group =
            std::find_if(missed.begin(), missed.end(), [&](const auto& g) { return g.first == why; });
        if (group == missed.end()) group = missed.insert(missed.end(), {why, {}});
        group->second.push_back(c.node);
    }
    const std::size_t all = copies.size();
    std::string head = "Event #" + NumberText(eventNumber) + " copied to " + std::to_string(took.size()) +
                       " of " + std::to_string(all) + (all == 1 ? " node" : " nodes");
    if (!took.empty()) head += ": " + NodeListText(took);
    std::string rest;
    for (const auto& [why, nodes] : missed)
        rest += (rest.empty() ? "Not copied: " : "; ") + NodeListText(nodes) + " " + why;
    if (!unkept.empty()) rest += (rest.empty() ? "" : "; ") + ("No history kept of " + NodeListText(unkept));

    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    const std::vector<std::string> headLines = BandLines(head, 1);
    tk_.Locate(BandTop, 1);
    tk_.ShowCentred(headLines.front());
    int row = NoticeRow;
    if (!rest.empty())
        for (const auto& line : BandLines(rest, BandBottom - NoticeRow + 1)) {
            tk_.Locate(row++, 1);
            tk_.ShowCentred(line);
        }
    if (!missed.empty() || !unkept.empty()) tk_.Tone(440);
    tk_.Pause(3);
}

}  // namespace kalomer
