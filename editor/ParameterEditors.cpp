#include "browser/Program.h"
#include "console/FileServices.h"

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
    p_.WorkingRecord.PutParameter(text);
    p_.CurrentEntry().PutParameter(text);
    p_.store.TableChanged = true;
    const int pad = 59 - static_cast<int>(text.size());
    p_.tk.PrintAt(19, 19, text + std::string(pad > 0 ? pad : 0, ' '));
}

void Editor::EditFileName() {
    auto& tk = p_.tk;
    const int action = p_.CurrentFields.Action;
    for (;;) {
        tk.ClearBand(21, 24);
        tk.ApplyColours(Highlight);
        if (action == RunBatchAction) tk.PrintAt(21, 5, "Batch file name:");
        if (action == RunWcCodeAction) tk.PrintAt(21, 5, "wcCODE filename:");
        if (action != RunBatchAction && action != RunWcCodeAction) {
            tk.Locate(23, 1);
            tk.ShowCentred("No file required for this event");
            tk.Pause(2);
            return;
        }
        tk.Locate(22, 1);
        tk.ShowCentred("Enter complete path and filename for file:");
        tk.UpperCase = true;
        tk.EnterLine(24, 10, MaxParameter);
        const std::string name = Trimmed(tk.LineText);
        if (name.empty()) return;
        if (name.find(' ') != std::string::npos) {
            tk.Locate(24, 1);
            tk.ShowCentred(InvalidName);
            tk.Pause(2);
            continue;
        }
        // The name is only looked up; it is never opened or run.
        if (CountFiles(name) == 0) {
            const std::string blanks(77, ' ');
            tk.PrintAt(22, 2, blanks);
            tk.Locate(22, 1);
            tk.ShowCentred("WARNING: New file name does not exist");
            tk.Tone(660);
            tk.Tone(550);
            tk.Tone(440);
            tk.Pause(3);
            tk.PrintAt(22, 2, blanks);
        }
        WriteParameter(name);
        return;
    }
}

void Editor::EditHub() {
    auto& tk = p_.tk;
    for (;;) {
        tk.ClearBand(21, 24);
        tk.ApplyColours(Highlight);
        tk.PrintAt(21, 5, "[S]ingle HUB or [L]ist of HUBS? [S/L]: ");
        tk.ValidKeys = "SL";
        tk.ReadKey();
        const bool single = tk.KeyChar == "S";
        if (single) {
            tk.PrintAt(22, 5, "  Enter Mail HUB Name:");
        } else {
            tk.PrintAt(22, 5, "  Enter complete name of HUB list file: ");
            tk.UpperCase = true;
        }
        tk.EnterLine(23, 10, MaxParameter);
        const std::string text = Trimmed(tk.LineText);
        if (text.empty()) return;
        if (!single && text.find(' ') != std::string::npos) {
            tk.Locate(24, 1);
            tk.ShowCentred(InvalidName);
            tk.Pause(2);
            continue;
        }
        WriteParameter(text);
        return;
    }
}

}  // namespace kalomer
