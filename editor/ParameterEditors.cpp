#include "editor/Editor.h"
#include "files/FileServices.h"

namespace kalomer {

namespace {

constexpr int MaxParameter = 60;
constexpr const char* InvalidName = " * * * INVALID FILE NAME * * * ";

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

void Editor::WriteParameter(const std::string& text) {
    shown_.StoreParameter(text);
    table_.TableChanged = true;
    detail_.ShowParameter(text);
}

// The name is only looked up; it is never opened or run.
void Editor::WarnIfMissing(const std::string& name) {
    auto& tk = tk_;
    if (CountFiles(name) != 0) return;
    const std::string blanks(77, ' ');
    tk.PrintAt(NoticeRow, 2, blanks);
    tk.Locate(NoticeRow, 1);
    tk.ShowCentred("WARNING: New file name does not exist");
    tk.Tone(660);
    tk.Tone(550);
    tk.Tone(440);
    tk.Pause(3);
    tk.PrintAt(NoticeRow, 2, blanks);
}

void Editor::EditFileName() {
    auto& tk = tk_;
    const int action = shown_.CurrentFields.Action;
    for (;;) {
        tk.ClearMessageBand();
        tk.ApplyColours(Highlight);
        if (action == RunBatchAction) tk.PrintAt(BandTop, 5, "Batch file name:");
        if (action == RunWcCodeAction) tk.PrintAt(BandTop, 5, "wcCODE filename:");
        if (action != RunBatchAction && action != RunWcCodeAction) {
            tk.Locate(HelpRow, 1);
            tk.ShowCentred("No file required for this event");
            tk.Pause(2);
            return;
        }
        tk.Locate(NoticeRow, 1);
        tk.ShowCentred("Enter complete path and filename for file:");
        tk.UpperCase = true;
        tk.EnterLine(BandBottom, 10, MaxParameter);
        const std::string name = Trimmed(tk.LineText);
        if (name.empty()) return;
        if (name.find(' ') != std::string::npos) {
            tk.Locate(BandBottom, 1);
            tk.ShowCentred(InvalidName);
            tk.Pause(2);
            continue;
        }
        WarnIfMissing(name);
        WriteParameter(name);
        return;
    }
}

void Editor::EditHub() {
    auto& tk = tk_;
    for (;;) {
        tk.ClearMessageBand();
        tk.ApplyColours(Highlight);
        tk.PrintAt(BandTop, 5, "[S]ingle HUB or [L]ist of HUBS? [S/L]: ");
        tk.ValidKeys = "SL";
        tk.ReadKey();
        const bool single = tk.KeyChar == "S";
        if (single) {
            tk.PrintAt(NoticeRow, 5, "  Enter Mail HUB Name:");
        } else {
            tk.PrintAt(NoticeRow, 5, "  Enter complete name of HUB list file: ");
            tk.UpperCase = true;
        }
        tk.EnterLine(HelpRow, 10, MaxParameter);
        const std::string text = Trimmed(tk.LineText);
        if (text.empty()) return;
        if (!single && text.find(' ') != std::string::npos) {
            tk.Locate(BandBottom, 1);
            tk.ShowCentred(InvalidName);
            tk.Pause(2);
            continue;
        }
        WriteParameter(text);
        return;
    }
}

}  // namespace kalomer
