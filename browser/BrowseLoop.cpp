#include "browser/Program.h"

namespace kalomer {

void Browser::BrowseLoop() {
    auto& tk = p_.tk;
    auto& store = p_.store;
    for (;;) {
        tk.NoEcho = true;
        tk.ReadKey();
        switch (tk.LastScan) {
            case keycode::PgUp:
                if (++p_.CurrentEvent > store.EventCount) p_.CurrentEvent = store.EventCount;
                break;
            case keycode::PgDn:
                if (--p_.CurrentEvent <= 0) p_.CurrentEvent = 1;
                break;
            case keycode::Home:
                if (store.EventCount == 0) {
                    ShowNoEvents();
                    break;
                }
                tk.Cancelled = false;
                p_.editor.FieldMenu();
                p_.detail.DrawKeyHelp();
                continue;  // the screen keeps what the editors wrote
            case keycode::End:
                store.SaveEventTable();
                return;
            case keycode::Ins:
                tk.Cancelled = false;
                p_.editor.AddEvent();
                p_.detail.DrawKeyHelp();
                break;
            case keycode::Del:
                if (store.EventCount == 0) {
                    ShowNoEvents();
                    break;
                }
                DeleteEvent();
                p_.detail.DrawKeyHelp();
                break;
            case keycode::S:
                SortByTime();
                p_.detail.DrawKeyHelp();
                break;
            case keycode::R:
                ReviewTable();
                p_.detail.DrawDetailFrame();
                p_.detail.DrawKeyHelp();
                break;
            default:
                break;
        }
        if (p_.CurrentEvent != 0 && p_.CurrentEvent <= store.EventCount) p_.detail.ShowEvent();
    }
}

void Browser::ShowNoEvents() {
    auto& tk = p_.tk;
    tk.ShowNotice(22, "No events in this file", 2);
    p_.detail.DrawKeyHelp();
}

void Browser::DeleteEvent() {
    auto& tk = p_.tk;
    auto& store = p_.store;
    const int n = p_.CurrentEvent;
    tk.ClearBand(21, 24);
    tk.ApplyColours(Highlight);
    tk.Locate(22, 1);
    tk.ShowCentred("Press [ENTER] to delete event #" + NumberText(n) + " or [ESC] to cancel");
    tk.ValidKeys = std::string{keycode::Enter, keycode::Esc};
    tk.NoEcho = true;
    tk.ReadKey();
    if (tk.KeyChar[0] == keycode::Esc) {
        tk.ShowNotice(22, "Operation CANCELLED - nothing done", 2);
        return;
    }
    for (int i = n; i < store.EventCount; ++i) store.EventTable[i] = store.EventTable[i + 1];
    store.EventTable[store.EventCount].reset();
    store.TableChanged = true;
    --store.EventCount;
    tk.ShowNotice(22, "Event #" + NumberText(n) + " deleted", 2);
    p_.detail.ShowEvent();
}

}  // namespace kalomer
