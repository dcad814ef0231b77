// The event editor: the field menu, the new-event sequence and the editor of every field. Each
// editor stores its field into the shown event (working record and table entry alike) and shows
// it through the detail screen. Escape at the menu or in the schedule editor abandons: the
// Abandoned exception unwinds to the program, which ends without writing anything.
// An Escape typed inside a field editor ends that editor as Enter does and stays pending: the
// field menu abandons when it comes back to it, and the schedule editor before it stores. A line
// entry that starts later forgets it, and the date and time fields ignore Escape and forget it
// too, so in the new-event sequence only an Escape that no line entry follows abandons.
// F1 shows the keys of the editor waiting, and what its Escape leads to from where it was reached.
// Uses the toolkit, the event table, the shown event and the detail screen.
#pragma once

#include <optional>
#include <string>

#include "base/ProgramEnd.h"
#include "detail/DetailScreen.h"
#include "detail/EventEditing.h"
#include "event/EventTable.h"
#include "event/ShownEvent.h"
#include "screen/Toolkit.h"

namespace kalomer {

struct CodeChoice;

class Editor : public EventEditing {
public:
    Editor(Toolkit& tk, EventTable& table, ShownEvent& shown, DetailScreen& detail)
        : tk_(tk), table_(table), shown_(shown), detail_(detail) {}

    void FieldMenu() override;
    void AddEvent() override;

    // Choice editors.
    void EditAction();
    void EditEnabled();
    void EditTerminate();
    void EditMethod();
    void EditMinBaud();         // a new event's: from 300, always stored
    void EditMinBaudOfEvent();  // the field menu's: from the rate stored, for lowest baud rate events
    // Parameter editors.
    void EditFileName();
    void EditHub();
    // Schedule.
    void EditSchedule();
    // Run stamps.
    void EditLastRun();
    void EditNextRun();

private:
    [[noreturn]] static void Abandon() { throw Abandoned{}; }
    void WriteParameter(const std::string& text);
    void WarnIfMissing(const std::string& name);
    void RangeMessage();
    void FinishSchedule();
    void EditDays();
    void EditDayOfMonth();
    void EditDayOfYear();
    void EditInterval();
    int ScheduleNumber(int row, int col, const ScreenHelp& help);
    // A number of the schedule from 1 to `highest`, asked on a fresh prompt until it lies there,
    // with the range notice after every other answer.
    struct RangedNumber {
        int row;
        int promptCol;
        const char* prompt;
        int entryCol;
        int highest;
        const ScreenHelp& help;
        bool escapeAbandons;  // an Escape in the entry ends the program at once
    };
    int AskInRange(const RangedNumber& number);
    void SchedulePrompt(int row, int col, const char* prompt);
    // The text of a date or time in range, or nothing after the range notice.
    std::optional<std::string> DateField(int row, int col);
    std::optional<std::string> TimeField(int row, int col);
    char ReadFieldKey(bool digitsWanted, const ScreenHelp& help);
    std::string MaskedEntry(int row, int col, const char* mask, int groups, const ScreenHelp& help);
    void EditRunStamp(bool next);
    // The action or the method: TAB steps through its names, and the code is stored as chosen.
    void EditCode(const CodeChoice& choice);
    // The minimum baud rate chosen from BaudRates, from entry `index` on; true when TAB moved it.
    bool ChooseBaudRate(std::size_t& index);
    void OpenChoice(const char* prompt, int promptCol, const char* helpLine);
    bool NextTab(const ScreenHelp& help);
    // An editor's help with what its Escape leads to: the field menu's end, or a new event's.
    ScreenHelp EscapeHelp(const ScreenHelp& page) const;
    // The toolkit's key read and line entry, noting an Escape as pending (and a line entry's
    // start as forgetting it).
    KeyAnswer ReadKey(const KeyRequest& request);
    std::optional<LineAnswer> EnterLine(const LineRequest& request);

    bool escapePending_ = false;
    // Which command the editors run under, for what their help says of Escape.
    enum class Command { FieldMenu, AddEvent };
    Command command_ = Command::FieldMenu;

    Toolkit& tk_;
    EventTable& table_;
    ShownEvent& shown_;
    DetailScreen& detail_;
};

}  // namespace kalomer
