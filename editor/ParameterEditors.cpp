/*
 * Edits an event's one text parameter, which is a batch or wcCODE file name, a hub name or the
 * name of a hub list file, depending on the event. Both editors loop over prompt, entry, trimming
 * and checking until a text is accepted or nothing is typed. An accepted text goes through
 * WriteParameter, which stores it, marks the table changed and redraws it.
 */
#include "editor/Editor.h"
#include "editor/EditorHelp.h"
#include "files/FileServices.h"

namespace kalomer {

namespace {

constexpr int MaxParameter = 60;
constexpr const char* InvalidName = " * * * INVALID FILE NAME * * * ";

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    // A text of blanks alone becomes empty, which the callers treat as nothing typed.
    if (first == std::string::npos) return {};
    // For "  A.BAT " the first non-blank is at 2 and the last at 6, so 6 - 2 + 1 = 5 characters
    // are kept.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

void Editor::WriteParameter(const std::string& text) {
    shown_.StoreParameter(text);
    table_.MarkChanged();
    detail_.ShowParameter(text);
}

// The name is only looked up; it is never opened or run.
void Editor::WarnIfMissing(const std::string& name) {
    auto& tk = tk_;
    // A missing file brings only a warning; the caller stores the name either way.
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
        // The field menu offers F for every action, so an event without a file has to be turned
        // away here.
        if (action != RunBatchAction && action != RunWcCodeAction) {
            tk.Locate(HelpRow, 1);
            tk.ShowCentred("No file required for this event");
            tk.Pause(2);
            return;
        }
        tk.Locate(NoticeRow, 1);
        tk.ShowCentred("Enter complete path and filename for file:");
        const std::optional<LineAnswer> answer = EnterLine({.row = BandBottom,
                                                            .col = 10,
                                                            .maxLength = MaxParameter,
                                                            .UpperCase = true,
                                                            .Help = EscapeHelp(help::FileNameEntry)});
        const std::string name = answer ? Trimmed(answer->LineText) : std::string();
        // Escape, a bare Enter and blanks alone all end here, with the stored name left as it was.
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
    // The answer to S/L is echoed after the prompt when the question comes again after an
    // invalid name, not the first time: the key reads that lead here do not echo.
    for (bool again = false;; again = true) {
        tk.ClearMessageBand();
        tk.ApplyColours(Highlight);
        tk.PrintAt(BandTop, 5, "[S]ingle HUB or [L]ist of HUBS? [S/L]: ");
        // Escape counts as L.
        const bool single =
            ReadKey({.ValidKeys = "SL", .NoEcho = !again, .Help = help::HubQuestion, .DropTypedAhead = again})
                .KeyChar == "S";
        // The answer also settles the entry below: a hub name keeps its case, a list file name is
        // put in capitals.
        if (single) tk.PrintAt(NoticeRow, 5, "  Enter Mail HUB Name:");
        else tk.PrintAt(NoticeRow, 5, "  Enter complete name of HUB list file: ");
        const std::optional<LineAnswer> answer = EnterLine({.row = HelpRow,
                                                            .col = 10,
                                                            .maxLength = MaxParameter,
                                                            .UpperCase = !single,
                                                            .Help = EscapeHelp(help::HubEntry)});
        const std::string text = answer ? Trimmed(answer->LineText) : std::string();
        if (text.empty()) return;
        // Only a list file name is refused for an inner blank; a single hub called "MAIN HUB" is
        // accepted.
        if (!single && text.find(' ') != std::string::npos) {
            tk.Locate(BandBottom, 1);
            tk.ShowCentred(InvalidName);
            tk.Pause(2);
            continue;
        }
        // Unlike a batch file, a list file is not looked up first, so a missing one gives no
        // warning.
        WriteParameter(text);
        return;
    }
}

}  // namespace kalomer
