#include "browser/Program.h"

namespace kalomer {

namespace {
constexpr const char* MenuKeys = "AETMFHSLNQ";
}

void Editor::FieldMenu() {
    auto& tk = p_.tk;
    for (;;) {
        tk.ClearBand(21, 24);
        if (tk.Cancelled) p_.Abandon();
        tk.ApplyColours(Highlight);
        tk.PrintAt(21, 5, "Select function: ");
        tk.PrintAt(23, 7, "[A]ction   [E]nabled   [T]erminate/Shell   [M]ethod    [F]ile Name");
        tk.PrintAt(24, 7, "[H]ub name   [S]chedule  [L]ast time  [N]ext time   [Q]uit editing");
        p_.detail.ShowSystemLine('-');
        tk.ValidKeys = MenuKeys;
        tk.NoEcho = true;
        tk.ReadKey();
        switch (tk.KeyChar[0]) {
            case 'A': EditAction(); break;
            case 'E': EditEnabled(); break;
            case 'T': EditTerminate(); break;
            case 'M': EditMethod(); break;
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
    auto& tk = p_.tk;
    auto& store = p_.store;
    if (store.EventCount >= MaxEvents) {
        tk.ShowNotice(22, "Event table is full - 200 events", 2);
        return;
    }
    tk.ClearBand(21, 24);
    tk.ApplyColours(Highlight);
    ++store.EventCount;
    p_.CurrentEvent = store.EventCount;
    p_.WorkingRecord = EventRecord{};
    store.EventTable[p_.CurrentEvent] = p_.WorkingRecord;
    p_.detail.DrawDetailFrame();
    tk.ApplyColours(Highlight);
    tk.PrintAt(6, 19, std::to_string(p_.CurrentEvent) + "/" + std::to_string(store.EventCount) + "    ");
    tk.PrintAt(6, 43, "NO ");
    tk.PrintAt(6, 67, p_.NodeText);
    p_.detail.ShowSystemLine('/');

    EditAction();
    switch (p_.CurrentFields.Action) {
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
    p_.CurrentFields.Days = 0;
    EditSchedule();
    EditLastRun();
    EditNextRun();
    store.TableChanged = true;
}

}  // namespace kalomer
