/*
 * Runs the two commands of the event editor: a loop that sends each menu key to one field editor,
 * and a fixed sequence that fills a new event. Both begin by clearing escapePending_ and setting
 * command_, from which EscapeHelp picks the closing help lines. ReadKey and EnterLine wrap the
 * toolkit's calls to keep that flag, and the menu loop tests it on every pass.
 */
#include "editor/Editor.h"
#include "editor/EditorHelp.h"

namespace kalomer {

namespace {
constexpr const char* MenuKeys = "AETMBFHSLNQ";
}

KeyAnswer Editor::ReadKey(const KeyRequest& request) {
    KeyAnswer answer = tk_.ReadKey(request);
    // Only sets the flag: an ordinary key read later leaves an earlier Escape pending.
    if (answer.Cancelled) escapePending_ = true;
    return answer;
}

std::optional<LineAnswer> Editor::EnterLine(const LineRequest& request) {
    std::optional<LineAnswer> answer = tk_.EnterLine(request);
    // Assigned both ways, so a finished entry also clears an Escape noted before it.
    escapePending_ = !answer;
    return answer;
}

ScreenHelp Editor::EscapeHelp(const ScreenHelp& page) const {
    return {page.title, page.lines,
            command_ == Command::AddEvent ? std::span<const HelpLine>(help::InNewEventLines)
                                          : std::span<const HelpLine>(help::FromFieldMenuLines)};
}

void Editor::FieldMenu() {
    escapePending_ = false;  // an Escape before Home (a cancelled delete, say) counts for nothing
    command_ = Command::FieldMenu;
    for (;;) {
        tk_.ClearMessageBand();
        // Catches an Escape at the menu key and one left by an editor alike, since both come back
        // to this point.
        if (escapePending_) Abandon();
        tk_.ApplyColours(Highlight);
        tk_.PrintAt(BandTop, 5, "Select function: ");
        tk_.PrintAt(HelpRow, 7, "[A]ction   [E]nabled   [T]erminate/Shell  [M]ethod  [B]aud  [F]ile Name");
        tk_.PrintAt(BandBottom, 7, "[H]ub name   [S]chedule  [L]ast time  [N]ext time   [Q]uit editing");
        detail_.ShowSystemLine('-');
        switch (ReadKey({.ValidKeys = MenuKeys, .NoEcho = true, .Help = help::FieldMenu}).Char()) {
            case 'A': EditAction(); break;
            case 'E': EditEnabled(); break;
            case 'T': EditTerminate(); break;
            case 'M': EditMethod(); break;
            case 'B': EditMinBaudOfEvent(); break;
            case 'F': EditFileName(); break;
            case 'H': EditHub(); break;
            case 'S': EditSchedule(); break;
            case 'L': EditLastRun(); break;
            case 'N': EditNextRun(); break;
            case 'Q': return;
            default: break;  // Escape: the next pass abandons
        }
    }
}

void Editor::AddEvent() {
    escapePending_ = false;
    command_ = Command::AddEvent;
    // Tested before AppendNew, so a full table stays unchanged.
    if (table_.Full()) {
        tk_.ShowNotice(NoticeRow, "Event table is full - 200 events", 2);
        return;
    }
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    shown_.AppendNew();
    detail_.DrawDetailFrame();
    tk_.ApplyColours(Highlight);
    detail_.ShowNewEventHeader();

    EditAction();
    // Relies on EditAction having stored its choice: the action decides which parameter, if any,
    // is asked for.
    switch (shown_.CurrentFields.Action) {
        case RunBatchAction:
        case RunWcCodeAction:
            EditTerminate();
            EditFileName();
            break;
        case LowestBaudAction: EditMinBaud(); break;
        case NodeMailAction: EditHub(); break;
        default: break;
    }
    EditEnabled();
    EditMethod();
    shown_.CurrentFields.Days = 0;
    EditSchedule();
    EditLastRun();
    EditNextRun();
    table_.MarkChanged();
}

}  // namespace kalomer
