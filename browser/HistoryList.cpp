// H on the main screen: the node's last saves, from its history, and the last one undone at the
// operator's word. Every text stands in the work area and the message band.
#include <algorithm>

#include "browser/Browser.h"
#include "browser/BrowserHelp.h"
#include "event/SaveHistory.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

// WorkTop to WorkBottom is one row more than their difference; less the heading and its rule, the
// last save listed can stand on WorkBottom itself.
constexpr int ListRows = WorkBottom - WorkTop - 1;  // below the heading and its rule
constexpr std::size_t RowWidth = 77;

// Cuts or fills to exactly RowWidth, so the heading, the rule and the rows cover the same cells.
std::string Padded(std::string text) {
    if (text.size() > RowWidth) text.resize(RowWidth);
    text.resize(RowWidth, ' ');
    return text;
}

}  // namespace

// Gives true only when UndoLastSave does. The front entry is offered as the last save, so the list
// must come newest first; entries beyond ListRows are not shown.
bool Browser::ShowHistory(NodeAccess access) {
    std::string problem;
    const std::vector<HistoryEntry> entries = ReadHistory(store_.Identity().target, store_.Keep, problem);
    if (!problem.empty() || entries.empty()) {
        tk_.ShowNotice(NoticeRow,
                       problem.empty() ? "No saves of this node are kept yet" : "History: " + problem, 2);
        return false;
    }
    tk_.ClearBand(WorkTop, WorkBottom);
    tk_.ClearMessageBand();
    tk_.PrintAt(WorkTop, 2, Padded("  Save  When                       User       How         Changed"));
    tk_.PrintAt(WorkTop + 1, 2, Padded("  " + std::string(73, '-')));
    for (int k = 0; k < ListRows && k < static_cast<int>(entries.size()); ++k) {
        const HistoryEntry& e = entries[static_cast<std::size_t>(k)];
        std::string row = std::to_string(e.number);
        // Right-aligns the number in 6 columns: "42" gets 4 blanks. The size is tested first
        // because the unsigned subtraction would wrap for a number of more than 6 digits.
        row.insert(0, row.size() < 6 ? 6 - row.size() : 0, ' ');
        // Cutting to width - 1 keeps a blank between columns. They take 6 + 2 + 27 + 11 + 12 = 58
        // characters, which leaves 19 of the 77 for the counts.
        const auto column = [&](std::string text, std::size_t width) {
            if (text.size() > width - 1) text.resize(width - 1);
            text.resize(width, ' ');
            return text;
        };
        row += "  " + column(e.local, 27) + column(e.user, 11) + column(e.how, 12) +
               CountText(e.events, e.fields);
        tk_.PrintAt(WorkTop + 2 + k, 2, Padded(row));
    }
    tk_.ApplyColours(Highlight);
    tk_.Locate(NoticeRow, 1);
    const bool mayUndo = access == NodeAccess::Edit;
    tk_.ShowCentred(mayUndo ? "U = undo the last save      any other key = back to the event"
                            : "Any key = back to the event");
    const KeyAnswer key = tk_.ReadKey({.NoEcho = true, .Help = help::HistoryList});
    if (!mayUndo || key.Cancelled || (key.Char() != 'u' && key.Char() != 'U')) return false;
    return UndoLastSave(entries.front());
}

bool Browser::UndoLastSave(const HistoryEntry& last) {
    // The undo is worked out from the table in memory, so unsaved edits would be mixed into it.
    if (table_.TableChanged()) {
        tk_.ShowNotice(NoticeRow, "Your edits are not saved yet: End saves them, then H undoes", 3);
        return false;
    }
    std::vector<EventRecord> now;
    for (int i = 1; i <= table_.Count(); ++i)
        if (const auto& e = table_.Entry(i)) now.push_back(*e);
    // A single conflict stops the whole undo; the table is still untouched at this point.
    const UndoResult undo = UndoOf(last, now);
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    if (!undo.conflicts.empty()) {
        std::string line;
        for (const auto& c : undo.conflicts) line += (line.empty() ? "" : "; ") + c;
        tk_.Locate(BandTop, 1);
        tk_.ShowCentred("Save " + std::to_string(last.number) + " cannot be undone here; nothing written:");
        tk_.Locate(NoticeRow, 1);
        tk_.ShowCentred(line.size() <= RowWidth ? line : line.substr(0, RowWidth - 3) + "...");
        tk_.Alarm();
        tk_.Pause(3);
        return false;
    }
    tk_.Locate(NoticeRow, 1);
    tk_.ShowCentred("Undo save " + std::to_string(last.number) + " (" + last.how + " by " + last.user +
                    ") and write the node now? Y/N");
    const KeyAnswer answer = tk_.ReadKey({.ValidKeys = "YN", .NoEcho = true, .Help = help::UndoQuestion});
    if (answer.Cancelled || answer.Char() != 'Y') {
        tk_.ShowNotice(NoticeRow, "Nothing undone", 2);
        return false;
    }
    // The order matters: EndNode counts and saves what the table holds, so the restored events
    // must be in it first, and it sets How back to "screen" when done, so "undo" must be set
    // before the call.
    table_.Restore(undo.events);
    store_.How = "undo";
    EndNode();
    return true;
}

}  // namespace kalomer
