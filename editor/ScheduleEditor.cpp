#include "browser/Program.h"

namespace kalomer {

namespace {

// Digits of a small number field; blanks are skipped and an empty text is 0.
int NumberOf(const std::string& text) {
    int n = 0;
    for (char c : text)
        if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
    return n;
}

// A yearly schedule has no year: 29 February exists in the leap years.
int YearlyMonthLength(int month) { return month == 2 ? 29 : MonthDays[month]; }

}  // namespace

void Editor::RangeMessage() {
    auto& tk = p_.tk;
    tk.Locate(23, 1);
    tk.ShowCentred("NUMBER OUT OF RANGE");
    tk.Tone(660);
    tk.Tone(550);
    tk.Pause(2);
    tk.Locate(23, 1);
    tk.ShowCentred("                   ");
}

void Editor::EditSchedule() {
    auto& tk = p_.tk;
    auto& f = p_.CurrentFields;
    auto& detail = p_.detail;
    f.IntervalHours = f.DayOfMonth = f.Month = 0;
    tk.ClearBand(21, 24);
    tk.ApplyColours(Highlight);
    tk.PrintAt(21, 5, "Select Schedule option: ");
    tk.Locate(23, 1);
    tk.ShowCentred("[H]ourly        [D]aily        [M]onthy        [Y]early");
    tk.ValidKeys = "HDMY";
    tk.ReadKey();
    const auto entry = [&](int row, int col) {
        tk.DigitsOnly = true;
        tk.EnterLine(row, col, 2);
        return NumberOf(tk.LineText);
    };
    switch (tk.KeyChar[0]) {
        case 'D':
            detail.DrawDaysList();
            tk.ClearBand(21, 24);
            tk.PrintAt(21, 5, "Days event runs:");
            tk.Locate(23, 1);
            tk.ShowCentred("[C]lear ALL    [S]et all   [1234567] = Toggle day     [ENTER] = done");
            for (;;) {
                tk.ValidKeys = std::string("CS1234567") + keycode::Enter;
                tk.NoEcho = true;
                tk.ReadKey();
                const char k = tk.KeyChar[0];
                if (k == keycode::Enter) break;
                if (k == 'C') f.Days = 0;
                if (k == 'S') f.Days = 127;
                if (k >= '1' && k <= '7') f.Days ^= DayBits[k - '1'];
                detail.DrawDaysList();
            }
            f.ScheduleKind = DailySchedule;
            break;
        case 'M':
            for (;;) {
                detail.ClearScheduleArea();
                tk.ClearBand(21, 24);
                tk.PrintAt(21, 15, "Day of month event runs [1-31]: ");
                f.DayOfMonth = entry(21, 47);
                if (tk.Cancelled) p_.Abandon();
                if (f.DayOfMonth >= 1 && f.DayOfMonth <= 31) break;
                RangeMessage();
            }
            f.ScheduleKind = MonthlySchedule;
            break;
        case 'Y':
            for (;;) {
                detail.ClearScheduleArea();
                tk.ClearBand(21, 24);
                tk.PrintAt(21, 15, "Month that event runs [1-12]: ");
                f.Month = entry(21, 45);
                if (f.Month < 1 || f.Month > 12) continue;
                tk.PrintAt(22, 15, "Day of month event runs [1-31]: ");
                f.DayOfMonth = entry(22, 47);
                if (f.DayOfMonth < 1) f.DayOfMonth = 99;
                if (f.DayOfMonth <= YearlyMonthLength(f.Month)) break;
                RangeMessage();
            }
            f.ScheduleKind = YearlySchedule;
            break;
        default:  // H, and Escape
            for (;;) {
                detail.ClearScheduleArea();
                tk.ClearBand(21, 24);
                tk.PrintAt(22, 15, "Interval in hours for this event: ");
                f.IntervalHours = entry(22, 49);
                if (f.IntervalHours >= 1 && f.IntervalHours <= 23) break;
                RangeMessage();
            }
            f.ScheduleKind = HourlySchedule;
            break;
    }
    FinishSchedule();
}

void Editor::FinishSchedule() {
    auto& f = p_.CurrentFields;
    if (p_.tk.Cancelled) p_.Abandon();
    p_.store.TableChanged = true;
    p_.StoreCodeByte(DaysOffset, f.Days);
    p_.StoreCodeByte(ScheduleKindOffset, f.ScheduleKind);
    p_.StoreCodeByte(IntervalHoursOffset, f.IntervalHours);
    p_.StoreCodeByte(DayOfMonthOffset, f.DayOfMonth);
    p_.StoreCodeByte(MonthOffset, f.Month);
    p_.detail.ShowSchedule();
}

}  // namespace kalomer
