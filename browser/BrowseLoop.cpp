#include "browser/Browser.h"
#include "browser/BrowserHelp.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

// C copies: told by its character in either case, not by its key, so that Ctrl-C, which many
// operators type by habit to stop a program, does not start a copy to other nodes.
bool IsCopyKey(const KeyAnswer& key) { return key.Char() == 'c' || key.Char() == 'C'; }
// H lists the node's saves; told by its character, as C is.
bool IsHistoryKey(const KeyAnswer& key) { return key.Char() == 'h' || key.Char() == 'H'; }
// D draws the day of every node, told by its character as C is (Ctrl-D is no D).
bool IsDayKey(const KeyAnswer& key) { return key.Char() == 'd' || key.Char() == 'D'; }

// The commands that change the table or other nodes' files.
bool ChangesANode(const KeyAnswer& key) {
    const int scan = key.LastScan;
    return scan == keys::Home.scan || scan == keys::Ins.scan || scan == keys::Del.scan ||
           scan == keys::S.scan || IsCopyKey(key);
}

}  // namespace

std::string Browser::BrowseLoop(NodeAccess access) {
    const ScreenHelp help =
        access == NodeAccess::LookOnly
            ? ScreenHelp{help::MainScreen.title, help::MainScreen.lines, help::ReadOnlyLines}
            : help::MainScreen;
    for (;;) {
        const KeyAnswer key = tk_.ReadKey({.NoEcho = true, .Help = help});
        if (key.LastScan == keys::End.scan) return EndNode();
        switch (Command(key, access)) {
            case After::Leave: return {};      // an undo from the list of saves wrote the node and says so
            case After::KeepScreen: continue;  // the screen keeps what the editors wrote
            case After::ShowEvent: break;
        }
        const int current = shown_.CurrentEvent;
        if (current != 0 && current <= table_.Count()) detail_.ShowEvent();
    }
}

Browser::After Browser::Command(const KeyAnswer& key, NodeAccess access) {
    if (access == NodeAccess::LookOnly && ChangesANode(key)) {
        RefuseReadOnly();
        return After::ShowEvent;
    }
    if (IsDayKey(key)) {
        ShowDay();
        return After::KeepScreen;  // the main screen is back as it was
    }
    if (IsCopyKey(key)) {
        if (table_.Count() == 0) {
            ShowNoEvents();
            return After::ShowEvent;
        }
        CopyEvent();
        detail_.DrawKeyHelp();
        return After::ShowEvent;
    }
    if (IsHistoryKey(key)) {
        if (ShowHistory(access)) return After::Leave;
        detail_.DrawDetailFrame();
        detail_.DrawKeyHelp();
        return After::ShowEvent;
    }
    return ScanCommand(key.LastScan);
}

Browser::After Browser::ScanCommand(int scan) {
    int& current = shown_.CurrentEvent;
    switch (scan) {
        case keys::PgUp.scan:
            if (++current > table_.Count()) current = table_.Count();
            break;
        case keys::PgDn.scan:
            if (--current <= 0) current = 1;
            break;
        case keys::Home.scan:
            if (table_.Count() == 0) {
                ShowNoEvents();
                break;
            }
            editing_.FieldMenu();
            detail_.DrawKeyHelp();
            return After::KeepScreen;
        case keys::Ins.scan:
            editing_.AddEvent();
            detail_.DrawKeyHelp();
            break;
        case keys::Del.scan:
            if (table_.Count() == 0) {
                ShowNoEvents();
                break;
            }
            DeleteEvent();
            detail_.DrawKeyHelp();
            break;
        case keys::S.scan:
            SortByTime();
            detail_.DrawKeyHelp();
            break;
        case keys::R.scan:
            ReviewTable();
            detail_.DrawDetailFrame();
            detail_.DrawKeyHelp();
            break;
        default: break;
    }
    return After::ShowEvent;
}

void Browser::RefuseReadOnly() {
    tk_.Tone(440);
    tk_.ShowNotice(NoticeRow, "READ-ONLY: this node is open for looking only", 2);
    detail_.DrawKeyHelp();
}

void Browser::ShowNoEvents() {
    tk_.ShowNotice(NoticeRow, "No events in this file", 2);
    detail_.DrawKeyHelp();
}

void Browser::DeleteEvent() {
    const int n = shown_.CurrentEvent;
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    tk_.Locate(NoticeRow, 1);
    tk_.ShowCentred("Press [ENTER] to delete event #" + NumberText(n) + " or [ESC] to cancel");
    const KeyAnswer answer = tk_.ReadKey({.ValidKeys = {CharOf(keys::Enter), CharOf(keys::Esc)},
                                          .NoEcho = true,
                                          .Help = help::DeleteQuestion});
    if (answer.Cancelled) {
        tk_.ShowNotice(NoticeRow, "Operation CANCELLED - nothing done", 2);
        return;
    }
    table_.Delete(n);
    tk_.ShowNotice(NoticeRow, "Event #" + NumberText(n) + " deleted", 2);
    detail_.ShowEvent();
}

}  // namespace kalomer
