#include "console/KeyTable.h"
#include "editor/Editor.h"
#include "event/DateCodec.h"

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
    tk.Pause(2);
    tk.Locate(HelpRow, 1);
    tk.ShowCentred("                   ");
}

void Editor::EditSchedule() {
    auto& tk = tk_;
    auto& f = shown_.CurrentFields;
    auto& detail = detail_;
    f.IntervalHours = f.DayOfMonth = f.Month = 0;
    tk.ClearMessageBand();
    tk.ApplyColours(Highlight);
    tk.PrintAt(BandTop, 5, "Select Schedule option: ");
    tk.Locate(HelpRow, 1);
    tk.ShowCentred("[H]ourly        [D]aily        [M]onthy        [Y]early");
    tk.ValidKeys = "HDMY";
    tk.ReadKey();
    const auto entry = [&](int row, int col) {
        tk.DigitsOnly = true;
        tk.EnterLine(row, col, 2);
        return tk.EnteredNumber();
    };
    switch (tk.KeyChar[0]) {
        case 'D':
            detail.DrawDaysList();
            tk.ClearMessageBand();
            tk.PrintAt(BandTop, 5, "Days event runs:");
            tk.Locate(HelpRow, 1);
            tk.ShowCentred("[C]lear ALL    [S]et all   [1234567] = Toggle day     [ENTER] = done");
            for (;;) {
                tk.ValidKeys = std::string("CS1234567") + CharOf(keys::Enter);
                tk.NoEcho = true;
                tk.ReadKey();
                const char k = tk.KeyChar[0];
                if (k == CharOf(keys::Enter)) break;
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
                tk.ClearMessageBand();
                tk.PrintAt(BandTop, 15, "Day of month event runs [1-31]: ");
                f.DayOfMonth = entry(BandTop, 47);
                if (tk.Cancelled) Abandon();
                if (f.DayOfMonth >= 1 && f.DayOfMonth <= 31) break;
                RangeMessage();
            }
            f.ScheduleKind = MonthlySchedule;
            break;
        case 'Y':
            for (;;) {
                detail.ClearScheduleArea();
                tk.ClearMessageBand();
                tk.PrintAt(BandTop, 15, "Month that event runs [1-12]: ");
                f.Month = entry(BandTop, 45);
                if (f.Month < 1 || f.Month > 12) continue;
                tk.PrintAt(NoticeRow, 15, "Day of month event runs [1-31]: ");
                f.DayOfMonth = entry(NoticeRow, 47);
                if (f.DayOfMonth < 1) f.DayOfMonth = 99;
                if (f.DayOfMonth <= YearlyMonthLength(f.Month)) break;
                RangeMessage();
            }
            f.ScheduleKind = YearlySchedule;
            break;
        default:  // H, and Escape
            for (;;) {
                detail.ClearScheduleArea();
                tk.ClearMessageBand();
                tk.PrintAt(NoticeRow, 15, "Interval in hours for this event: ");
                f.IntervalHours = entry(NoticeRow, 49);
                if (f.IntervalHours >= 1 && f.IntervalHours <= 23) break;
                RangeMessage();
            }
            f.ScheduleKind = HourlySchedule;
            break;
    }
    FinishSchedule();
}

void Editor::FinishSchedule() {
    auto& f = shown_.CurrentFields;
    if (tk_.Cancelled) Abandon();
    table_.TableChanged = true;
    shown_.StoreCodeByte(DaysOffset, f.Days);
    shown_.StoreCodeByte(ScheduleKindOffset, f.ScheduleKind);
    shown_.StoreCodeByte(IntervalHoursOffset, f.IntervalHours);
    shown_.StoreCodeByte(DayOfMonthOffset, f.DayOfMonth);
    shown_.StoreCodeByte(MonthOffset, f.Month);
    detail_.ShowSchedule();
}

}  // namespace kalomer
