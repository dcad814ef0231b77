#include "browser/Program.h"

namespace kalomer {

namespace {

constexpr const char* ChoiceKeys = "\t\r";
constexpr const char* ViewChoices = "Press [TAB] to view choices, [ENTER] to accept selection";
constexpr const char* Toggle = "Press [TAB] to toggle,  [ENTER] to accept selection";

}  // namespace

// Clears the band, writes the prompt and help line, then reads keys until one is not TAB;
// each TAB runs `onTab`, which moves to the next value and shows it.
template <typename OnTab>
void Editor::ChooseWithTab(const char* prompt, int promptCol, const char* help, OnTab onTab) {
    auto& tk = p_.tk;
    tk.ClearBand(21, 24);
    tk.ApplyColours(Highlight);
    tk.PrintAt(21, promptCol, prompt);
    tk.Locate(23, 1);
    tk.ShowCentred(help);
    for (;;) {
        tk.ValidKeys = ChoiceKeys;
        tk.ReadKey();
        if (tk.KeyChar[0] != keycode::Tab) return;
        onTab();
        p_.store.TableChanged = true;
    }
}

void Editor::EditAction() {
    int& code = p_.CurrentFields.Action;
    ChooseWithTab("Select Action:  ", 5, ViewChoices, [&] {
        code = code + 1 > LastAction ? 0 : code + 1;
        p_.tk.PrintAt(8, 19, ActionNameField(code));
    });
    p_.StoreCodeByte(ActionOffset, code);
}

void Editor::EditMethod() {
    int& code = p_.CurrentFields.Method;
    ChooseWithTab("Event Method:     ", 5, ViewChoices, [&] {
        code = code + 1 > LastMethod ? 0 : code + 1;
        p_.tk.PrintAt(10, 67, std::string(MethodNames[code]) + " ");
    });
    p_.StoreCodeByte(MethodOffset, code);
}

void Editor::EditEnabled() {
    bool yes = p_.WorkingRecord.CodeByte(EnabledOffset) != 0;
    ChooseWithTab("Enable/Disable: ", 5, Toggle, [&] {
        yes = !yes;
        p_.tk.PrintAt(6, 43, yes ? "YES" : "NO ");
    });
    p_.StoreCodeByte(EnabledOffset, yes ? Yes : No);
}

void Editor::EditTerminate() {
    auto& tk = p_.tk;
    const int action = p_.CurrentFields.Action;
    if (action != RunBatchAction && action != RunWcCodeAction) {
        tk.ShowNotice(23, "Not required for this event", 2);
        return;
    }
    bool terminate = p_.WorkingRecord.CodeByte(TerminateOffset) != 0;
    ChooseWithTab("Terminate/Shell:", 5, Toggle, [&] {
        terminate = !terminate;
        p_.tk.PrintAt(8, 67, terminate ? "Terminate" : "Shell    ");
    });
    p_.StoreCodeByte(TerminateOffset, terminate ? Yes : No);
}

void Editor::EditMinBaud() {
    auto& tk = p_.tk;
    std::size_t index = 0;
    tk.ClearBand(21, 24);
    tk.ApplyColours(Highlight);
    tk.Locate(23, 1);
    tk.ShowCentred(ViewChoices);
    tk.PrintAt(21, 18, "Minimum baud rate: ");
    for (;;) {
        // The rate is written before every key, so the prompt always shows what ENTER stores.
        tk.PrintAt(21, 36, " " + std::to_string(BaudRates[index]) + " " + "      ");
        tk.ValidKeys = ChoiceKeys;
        tk.ReadKey();
        if (tk.KeyChar[0] != keycode::Tab) break;
        index = (index + 1) % BaudRates.size();
    }
    p_.WorkingRecord.PutLong(MinBaudOffset, BaudRates[index]);
    p_.CurrentEntry().PutLong(MinBaudOffset, BaudRates[index]);
}

}  // namespace kalomer
