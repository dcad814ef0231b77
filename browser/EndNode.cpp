// End on the main screen: the save, and what the operator is told when the file was changed,
// moved or replaced meanwhile. Every text stands in the message band.
#include "browser/Browser.h"

#include <filesystem>
#include <string>

#include "browser/BrowserHelp.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

// A path that does not fit keeps its end, which names the file.
std::string Fitted(const std::string& text) {
    // Of 80 characters the last 73 stay behind the dots, 76 in all.
    if (text.size() <= BandWidth) return text;
    return "..." + text.substr(text.size() - (BandWidth - 3));
}

// What the count means depends on the kind: the events gone from the file, or the total of both
// sides together. The slot and field are read for a differing field alone.
std::string ConflictText(const MergeConflict& c) {
    switch (c.kind) {
        case MergeConflict::Kind::FieldDiffers:
            return "event " + std::to_string(c.slot) + " " + std::string(c.field);
        case MergeConflict::Kind::SlotsVanished:
            return std::to_string(c.count) + " event(s) gone from the file";
        case MergeConflict::Kind::TooManyEvents:
            return "together " + std::to_string(c.count) + " events, more than 200";
    }
    return {};
}

// Cut at the end, unlike a path: the first conflicts stay readable and the rest give way to the
// dots.
std::string ConflictsLine(const std::vector<MergeConflict>& conflicts) {
    std::string line;
    for (const auto& c : conflicts) line += (line.empty() ? "" : ", ") + ConflictText(c);
    return line.size() <= BandWidth ? line : line.substr(0, BandWidth - 3) + "...";
}

}  // namespace

std::string SaveLine(const std::string& fileName, SaveOutcome::Kind kind, const ChangeCount& count) {
    switch (kind) {
        case SaveOutcome::Kind::Closed: return fileName + " unchanged";
        case SaveOutcome::Kind::NotThrough:
        case SaveOutcome::Kind::KeptOnDisk: return fileName + " NOT written: your table is in a side file";
        default: break;
    }
    const auto counted = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string line;
    const auto add = [&](const std::string& part) { line += (line.empty() ? "" : ", ") + part; };
    if (count.fields > 0)
        add(counted(count.fields, "field", "fields") + " in " + counted(count.events, "event", "events"));
    if (count.added > 0)
        add(line.empty() ? counted(count.added, "event added", "events added")
                         : std::to_string(count.added) + " added");
    if (count.removed > 0)
        add(line.empty() ? counted(count.removed, "event removed", "events removed")
                         : std::to_string(count.removed) + " removed");
    if (line.empty()) line = count.reordered ? "the same events in a new order" : "no field changed";
    return fileName + " saved: " + line;
}

std::string Browser::EndNode() {
    // The operator's changes, against the file as loaded: what was merged in from another
    // program is not theirs to count.
    const ChangeCount changes = CountChanges(store_.LoadedEvents(), table_.Edited());
    const std::string fileName = std::filesystem::path(store_.EventPath).filename().string();
    SaveOutcome outcome = store_.SaveEventTable();
    if (outcome.kind == SaveOutcome::Kind::Conflicts)
        outcome = store_.ResolveConflicts(AskWriteOver(outcome));
    switch (outcome.kind) {
        case SaveOutcome::Kind::Merged:
            tk_.ShowNotice(NoticeRow, "Changed meanwhile by another program: both merged and saved", 2);
            break;
        case SaveOutcome::Kind::NotThrough:
            ShowKeptAside(store_.EventPath + " is no longer the file opened: NOT written", outcome.sidePath);
            break;
        case SaveOutcome::Kind::KeptOnDisk:
            ShowKeptAside(store_.EventPath + " kept as it is on disk", outcome.sidePath);
            break;
        default: break;
    }
    // The save stands; the history that could not be kept is said in the band.
    if (!store_.HistoryProblem().empty())
        tk_.ShowNotice(NoticeRow, Fitted("Saved; no history kept: " + store_.HistoryProblem()), 3);
    store_.How = "screen";  // an undo from the list of saves says so for its own save only
    return SaveLine(fileName, outcome.kind, changes);
}

bool Browser::AskWriteOver(const SaveOutcome& outcome) {
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    tk_.Locate(BandTop, 1);
    tk_.ShowCentred(Fitted(store_.EventPath + " was changed meanwhile where you changed it:"));
    tk_.Locate(NoticeRow, 1);
    tk_.ShowCentred(ConflictsLine(outcome.conflicts));
    tk_.Locate(HelpRow, 1);
    tk_.ShowCentred("W = write your table over the file   K = keep the file, yours beside it");
    const KeyAnswer answer =
        tk_.ReadKey({.ValidKeys = "WK", .NoEcho = true, .Help = help::WriteOverQuestion});
    // Escape keeps both: nothing is lost either way.
    return !answer.Cancelled && answer.Char() == 'W';
}

void Browser::ShowKeptAside(const std::string& what, const std::string& sidePath) {
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    tk_.Locate(NoticeRow, 1);
    // A long path loses its beginning here, so the statement after it stays whole.
    tk_.ShowCentred(Fitted(what));
    tk_.Locate(HelpRow, 1);
    tk_.ShowCentred(Fitted("Your table is saved in " + sidePath));
    tk_.Alarm();
    tk_.Pause(3);
}

}  // namespace kalomer
