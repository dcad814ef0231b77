#include "editor/Editor.h"
#include "editor/EditorHelp.h"
#include "event/DateCodec.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

// A yearly schedule has no year: 29 February exists in the leap years, such as year index 0.
int YearlyMonthLength(int month) { return MonthLength(month, 0); }

}  // namespace

void Editor::RangeMessage() {
    auto& tk = tk_;
    tk.Locate(HelpRow, 1);
    tk.ShowCentred("NUMBER OUT OF RANGE");
    tk.Tone(660);
    tk.Tone(550);
    // Holds the notice on the screen, as the callers loop straight back to a prompt that clears
    // the band.
    tk.Pause(2);
    tk.Locate(HelpRow, 1);
    tk.ShowCentred("                   ");
}

void Editor::EditSchedule() {
    auto& tk = tk_;
    auto& f = shown_.CurrentFields;
    const EventFields before = f;
    f.IntervalHours = f.DayOfMonth = f.Month = 0;
    tk.ClearMessageBand();
    tk.ApplyColours(Highlight);
    tk.PrintAt(BandTop, 5, "Select Schedule option: ");
    tk.Locate(HelpRow, 1);
    tk.ShowCentred("[H]ourly        [D]aily        [M]onthy        [Y]early");
    // The chosen letter is never seen: each kind's prompt clears the band before the next showing.
    const bool fromMenu = command_ == Command::FieldMenu;
    const KeyAnswer kind = ReadKey(
        {.ValidKeys = "HDMY", .NoEcho = true, .Help = fromMenu ? help::ScheduleKind : help::NewScheduleKind});
    if (kind.Cancelled && fromMenu) {
        // Escape at the first question takes the operator back to the field menu with the
        // schedule as it was; the Escape is spent here, so the menu does not end the program.
        f = before;
        escapePending_ = false;
        return;
    }
    switch (kind.Char()) {
        case 'D': EditDays(); break;
        case 'M': EditDayOfMonth(); break;
        case 'Y': EditDayOfYear(); break;
        default: EditInterval(); break;  // H, and Escape in a new event, which must have a schedule
    }
    FinishSchedule();
}

int Editor::ScheduleNumber(int row, int col, const ScreenHelp& help) {
    const std::optional<LineAnswer> answer =
        EnterLine({.row = row, .col = col, .maxLength = 2, .DigitsOnly = true, .Help = help});
    // An Escape gives 0, which is below the lower limit of every question asked through here, so
    // it can never pass as an answer.
    return answer ? answer->EnteredNumber() : 0;
}

int Editor::AskInRange(const RangedNumber& number) {
    for (;;) {
        SchedulePrompt(number.row, number.promptCol, number.prompt);
        const int value = ScheduleNumber(number.row, number.entryCol, number.help);
        if (number.escapeAbandons && escapePending_) Abandon();
        if (value >= 1 && value <= number.highest) return value;
        RangeMessage();
    }
}

// A fresh prompt for one number of the schedule, on a cleared schedule area and message band.
void Editor::SchedulePrompt(int row, int col, const char* prompt) {
    detail_.ClearScheduleArea();
    tk_.ClearMessageBand();
    tk_.PrintAt(row, col, prompt);
}

void Editor::EditDays() {
    auto& tk = tk_;
    auto& f = shown_.CurrentFields;
    detail_.DrawDaysList();
    tk.ClearMessageBand();
    tk.PrintAt(BandTop, 5, "Days event runs:");
    tk.Locate(HelpRow, 1);
    tk.ShowCentred("[C]lear ALL    [S]et all   [1234567] = Toggle day     [ENTER] = done");
    for (;;) {
        const char k = ReadKey({.ValidKeys = std::string("CS1234567") + CharOf(keys::Enter),
                                .NoEcho = true,
                                .Help = help::DaysEntry})
                           .Char();
        if (k == CharOf(keys::Enter)) break;
        if (k == 'C') f.Days = 0;
        if (k == 'S') f.Days = 127;
        if (k >= '1' && k <= '7') f.Days ^= DayBits[k - '1'];
        detail_.DrawDaysList();
    }
    f.ScheduleKind = DailySchedule;
}

void Editor::EditDayOfMonth() {
    shown_.CurrentFields.DayOfMonth = AskInRange({.row = BandTop,
                                                  .promptCol = 15,
                                                  .prompt = "Day of month event runs [1-31]: ",
                                                  .entryCol = 47,
                                                  .highest = 31,
                                                  .help = help::MonthlyDayEntry,
                                                  .escapeAbandons = true});
    shown_.CurrentFields.ScheduleKind = MonthlySchedule;
}

// A month out of range asks again at once; a day past the month's end gets the range notice.
void Editor::EditDayOfYear() {
    auto& f = shown_.CurrentFields;
    for (;;) {
        SchedulePrompt(BandTop, 15, "Month that event runs [1-12]: ");
        f.Month = ScheduleNumber(BandTop, 45, help::YearlyMonthEntry);
        // Also keeps the month within 1 to 12 before YearlyMonthLength uses it.
        if (f.Month < 1 || f.Month > 12) continue;
        tk_.PrintAt(NoticeRow, 15, "Day of month event runs [1-31]: ");
        f.DayOfMonth = ScheduleNumber(NoticeRow, 47, help::YearlyDayEntry);
        // Turns 0 into a number longer than any month, so the single upper test below refuses it
        // too.
        if (f.DayOfMonth < 1) f.DayOfMonth = 99;
        // 29 February passes, as 29 is not above 29. Day 31 of month 4 is above 30, so the notice
        // appears and the month is asked for again.
        if (f.DayOfMonth <= YearlyMonthLength(f.Month)) break;
        RangeMessage();
    }
    f.ScheduleKind = YearlySchedule;
}

void Editor::EditInterval() {
    shown_.CurrentFields.IntervalHours = AskInRange({.row = NoticeRow,
                                                     .promptCol = 15,
                                                     .prompt = "Interval in hours for this event: ",
                                                     .entryCol = 49,
                                                     .highest = 23,
                                                     .help = help::IntervalEntry,
                                                     .escapeAbandons = false});
    shown_.CurrentFields.ScheduleKind = HourlySchedule;
}

void Editor::FinishSchedule() {
    auto& f = shown_.CurrentFields;
    // Stands ahead of the change mark and the stores, so an abandoned schedule does not reach the
    // table entry.
    if (escapePending_) Abandon();
    table_.MarkChanged();
    // All five are written whatever the kind, so the zeros set by EditSchedule replace what an
    // earlier kind left in the entry.
    shown_.StoreCodeByte(DaysOffset, f.Days);
    shown_.StoreCodeByte(ScheduleKindOffset, f.ScheduleKind);
    shown_.StoreCodeByte(IntervalHoursOffset, f.IntervalHours);
    shown_.StoreCodeByte(DayOfMonthOffset, f.DayOfMonth);
    shown_.StoreCodeByte(MonthOffset, f.Month);
    detail_.ShowSchedule();
}

}  // namespace kalomer
