#include <algorithm>

#include "editor/Editor.h"
#include "editor/EditorHelp.h"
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

// The two editors that step through a name table, one entry each: where the code is kept, how
// far it goes before TAB wraps to 0, which byte it is stored in, which name a stored byte stands
// for, and where the detail screen shows it.
struct CodeChoice {
    const char* prompt;
    const ScreenHelp& help;
    int EventFields::*code;
    int last;
    int offset;
    int (*shownIndex)(int);
    void (DetailScreen::*show)(int);
};

namespace {

constexpr CodeChoice ActionChoice{.prompt = "Select Action:  ",
                                  .help = help::ActionChoice,
                                  .code = &EventFields::Action,
                                  .last = LastAction,
                                  .offset = ActionOffset,
                                  .shownIndex = ActionIndex,
                                  .show = &DetailScreen::ShowAction};
constexpr CodeChoice MethodChoice{.prompt = "Event Method:     ",
                                  .help = help::MethodChoice,
                                  .code = &EventFields::Method,
                                  .last = LastMethod,
                                  .offset = MethodOffset,
                                  .shownIndex = MethodIndex,
                                  .show = &DetailScreen::ShowMethod};

}  // namespace

void Editor::EditCode(const CodeChoice& choice) {
    int& code = shown_.CurrentFields.*choice.code;
    const bool chosen = ChooseWithTab(choice.prompt, 5, ViewChoices, choice.help, [&] {
        code = code + 1 > choice.last ? 0 : code + 1;
        (detail_.*choice.show)(code);
    });
    if (chosen || choice.shownIndex(shown_.WorkingRecord.CodeByte(choice.offset)) != code)
        shown_.StoreCodeByte(choice.offset, code);
}

void Editor::EditAction() {
    const bool wasLowestBaud = shown_.CurrentFields.Action == LowestBaudAction;
    EditCode(ActionChoice);
    // The Parameter's place shows a lowest baud rate event's MinBaud: it follows the new action.
    // A new event's places stay empty until the event is shown whole.
    if (command_ == Command::FieldMenu && wasLowestBaud != (shown_.CurrentFields.Action == LowestBaudAction))
        detail_.ShowParameterPlace();
}

void Editor::EditMethod() { EditCode(MethodChoice); }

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
    ChooseBaudRate(index);
    shown_.StoreLong(MinBaudOffset, BaudRates[index]);
}

// The same choice, but from the rate the event holds (300 for one not in the list), and, as the
// other choices do, nothing stored without a TAB. Only lowest baud rate events have a use for it.
void Editor::EditMinBaudOfEvent() {
    if (shown_.CurrentFields.Action != LowestBaudAction) {
        tk_.ShowNotice(HelpRow, "Not required for this event", 2);
        return;
    }
    const auto stored =
        std::find(BaudRates.begin(), BaudRates.end(), shown_.WorkingRecord.LongAt(MinBaudOffset));
    std::size_t index = stored == BaudRates.end() ? 0 : static_cast<std::size_t>(stored - BaudRates.begin());
    if (!ChooseBaudRate(index)) return;
    shown_.StoreLong(MinBaudOffset, BaudRates[index]);
    table_.MarkChanged();
    detail_.ShowMinBaud(BaudRates[index]);
}

bool Editor::ChooseBaudRate(std::size_t& index) {
    bool chosen = false;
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
            return chosen;
        index = (index + 1) % BaudRates.size();
        chosen = true;
    }
}

}  // namespace kalomer
