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

// The band of a choice editor: cleared, with the prompt and the help line.
void Editor::OpenChoice(const char* prompt, int promptCol, const char* helpLine) {
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    tk_.PrintAt(BandTop, promptCol, prompt);
    tk_.Locate(HelpRow, 1);
    tk_.ShowCentred(helpLine);
}

// Reads the next key of a choice editor: true for TAB, which steps to the next value (the caller
// moves to it and shows it; the table counts as changed), false for the key that ends the choice.
// Without a TAB, an editor stores only a value its byte does not already stand for (the new event
// carries the last event's action and method): a byte out of the names' range, which the screen
// shows as the last name, stays as it is.
bool Editor::NextTab(const ScreenHelp& help) {
    if (ReadKey({.ValidKeys = ChoiceKeys, .Help = EscapeHelp(help)}).Char() != CharOf(keys::Tab))
        return false;
    table_.MarkChanged();
    return true;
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
    OpenChoice(choice.prompt, 5, ViewChoices);
    bool chosen = false;
    for (; NextTab(choice.help); chosen = true) {
        code = code + 1 > choice.last ? 0 : code + 1;
        (detail_.*choice.show)(code);
    }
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
    OpenChoice("Enable/Disable: ", 5, Toggle);
    bool chosen = false;
    for (; NextTab(help::EnabledChoice); chosen = true) {
        yes = !yes;
        detail_.ShowEnabled(yes);
    }
    if (chosen) shown_.StoreCodeByte(EnabledOffset, yes ? Yes : No);
}

void Editor::EditTerminate() {
    const int action = shown_.CurrentFields.Action;
    if (action != RunBatchAction && action != RunWcCodeAction) {
        tk_.ShowNotice(HelpRow, "Not required for this event", 2);
        return;
    }
    bool terminate = shown_.WorkingRecord.CodeByte(TerminateOffset) != 0;
    OpenChoice("Terminate/Shell:", 5, Toggle);
    bool chosen = false;
    for (; NextTab(help::TerminateChoice); chosen = true) {
        terminate = !terminate;
        detail_.ShowTerminate(terminate);
    }
    if (chosen) shown_.StoreCodeByte(TerminateOffset, terminate ? Yes : No);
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
