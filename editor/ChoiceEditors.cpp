#include "editor/Editor.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

constexpr const char* ChoiceKeys = "\t\r";
constexpr const char* ViewChoices = "Press [TAB] to view choices, [ENTER] to accept selection";
constexpr const char* Toggle = "Press [TAB] to toggle,  [ENTER] to accept selection";

}  // namespace

// Clears the band, writes the prompt and help line, then reads keys until one is not TAB;
// each TAB runs `onTab`, which moves to the next value and shows it. True when a TAB was pressed.
// Without one, an editor stores only a value its byte does not already stand for (the new event
// carries the last event's action and method): a byte out of the names' range, which the screen
// shows as the last name, stays as it is.
template <typename OnTab>
bool Editor::ChooseWithTab(const char* prompt, int promptCol, const char* helpLine, const ScreenHelp& help,
                           OnTab onTab) {
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    tk_.PrintAt(BandTop, promptCol, prompt);
    tk_.Locate(HelpRow, 1);
    tk_.ShowCentred(helpLine);
    for (bool chosen = false;; chosen = true) {
        if (ReadKey({.ValidKeys = ChoiceKeys, .Help = EscapeHelp(help)}).Char() != CharOf(keys::Tab))
            return chosen;
        onTab();
        table_.MarkChanged();
    }
}

void Editor::EditAction() {
    int& code = shown_.CurrentFields.Action;
    const bool chosen = ChooseWithTab("Select Action:  ", 5, ViewChoices, help::ActionChoice, [&] {
        code = code + 1 > LastAction ? 0 : code + 1;
        detail_.ShowAction(code);
    });
    if (chosen || ActionIndex(shown_.WorkingRecord.CodeByte(ActionOffset)) != code)
        shown_.StoreCodeByte(ActionOffset, code);
}

void Editor::EditMethod() {
    int& code = shown_.CurrentFields.Method;
    const bool chosen = ChooseWithTab("Event Method:     ", 5, ViewChoices, help::MethodChoice, [&] {
        code = code + 1 > LastMethod ? 0 : code + 1;
        detail_.ShowMethod(code);
    });
    if (chosen || MethodIndex(shown_.WorkingRecord.CodeByte(MethodOffset)) != code)
        shown_.StoreCodeByte(MethodOffset, code);
}

void Editor::EditEnabled() {
    bool yes = shown_.WorkingRecord.CodeByte(EnabledOffset) != 0;
    if (ChooseWithTab("Enable/Disable: ", 5, Toggle, help::EnabledChoice, [&] {
            yes = !yes;
            detail_.ShowEnabled(yes);
        }))
        shown_.StoreCodeByte(EnabledOffset, yes ? Yes : No);
}

void Editor::EditTerminate() {
    const int action = shown_.CurrentFields.Action;
    if (action != RunBatchAction && action != RunWcCodeAction) {
        tk_.ShowNotice(HelpRow, "Not required for this event", 2);
        return;
    }
    bool terminate = shown_.WorkingRecord.CodeByte(TerminateOffset) != 0;
    if (ChooseWithTab("Terminate/Shell:", 5, Toggle, help::TerminateChoice, [&] {
            terminate = !terminate;
            detail_.ShowTerminate(terminate);
        }))
        shown_.StoreCodeByte(TerminateOffset, terminate ? Yes : No);
}

void Editor::EditMinBaud() {
    std::size_t index = 0;
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    tk_.Locate(HelpRow, 1);
    tk_.ShowCentred(ViewChoices);
    tk_.PrintAt(BandTop, 18, "Minimum baud rate: ");
    for (;;) {
        // The rate is written before every key, so the prompt always shows what ENTER stores.
        tk_.PrintAt(BandTop, 36, " " + std::to_string(BaudRates[index]) + " " + "      ");
        if (ReadKey({.ValidKeys = ChoiceKeys, .Help = EscapeHelp(help::BaudChoice)}).Char() !=
            CharOf(keys::Tab))
            break;
        index = (index + 1) % BaudRates.size();
    }
    shown_.StoreLong(MinBaudOffset, BaudRates[index]);
}

}  // namespace kalomer
