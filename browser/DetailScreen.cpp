/*
 * Draws the detail screen in layers: the frame puts down the labels, ShowEvent prints the values
 * beside them, and the schedule area is drawn last from the decoded fields. ShowEvent copies the
 * table entry into the program's working record and decodes it into the current fields, which the
 * schedule drawing reads. Values are printed over the old ones without clearing, so shorter texts
 * are padded with blanks.
 */
#include "browser/DetailScreen.h"

#include "browser/Program.h"
#include "event/DateCodec.h"

namespace kalomer {

namespace {

// The value columns in ShowEvent follow from these: the event label starts at column 7 and is 12
// long, so its value stands at 19. Moving a label means moving its value.
struct Label {
    int row, col;
    const char* text;
};
constexpr Label Labels[] = {
    {6, 7, "   Event #: "},  {8, 7, "   Action: "},  {10, 7, "Event Schedule: "},
    {19, 7, "Parameter: "},  {6, 34, "Enabled: "},   {13, 44, "   Last: "},
    {15, 44, "   Next: "},   {17, 44, " System: "},  {6, 58, " Node #: "},
    {8, 50, "Terminate/Shell: "}, {10, 58, " Method: "},
};

constexpr const char* DayLines[] = {"1 [ ] Sun", "2 [ ] Mon", "3 [ ] Tue", "4 [ ] Wed",
                                    "5 [ ] Thu", "6 [ ] Fri", "7 [ ] Sat"};

// Seven rows, one for each day line, and columns 10 to 43, which end just before the labels at
// column 44.
constexpr int ScheduleTop = 12, ScheduleBottom = 18, ScheduleColumn = 10, ScheduleWidth = 34;
constexpr int ParameterWidth = 55;

std::string PadTo(std::string_view text, std::size_t width) {
    std::string s(text);
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

std::string ActionNameField(int action) { return PadTo(ActionNames[ActionIndex(action)], 30); }

// A number outside 1 to 31 gets "th", so a stray stored byte still shows as text.
const char* OrdinalSuffix(int day) {
    switch (day) {
        case 1: case 11: case 21: case 31: return "st";
        case 2: case 22: return "nd";
        case 3: case 23: return "rd";
        default: return "th";
    }
}

// Rows 6 to 23 take in the key help too, so DrawKeyHelp has to come after this.
void DetailScreen::DrawDetailFrame() {
    auto& tk = p_.tk;
    tk.ClearBand(6, 23);
    tk.ApplyColours(Normal);
    for (const auto& l : Labels) tk.PrintAt(l.row, l.col, l.text);
    tk.DividerRow = 20;
    tk.DrawDivider();
}

void DetailScreen::ShowEvent() {
    auto& tk = p_.tk;
    auto& store = p_.store;
    // The empty table is dealt with first: the limits below would turn 0 into 1 and ask for an
    // entry that is not there.
    if (store.EventCount == 0) {
        DrawDetailFrame();
        p_.CurrentEvent = 0;
        return;
    }
    if (p_.CurrentEvent > store.EventCount) p_.CurrentEvent = store.EventCount;
    if (p_.CurrentEvent < 1) p_.CurrentEvent = 1;
    p_.WorkingRecord = p_.CurrentEntry();
    const EventRecord& r = p_.WorkingRecord;
    tk.ApplyColours(Highlight);

    // 200/200 takes 7 columns and 1/1 takes 3, so four blanks wipe even the longest text before
    // it.
    tk.PrintAt(6, 19, std::to_string(p_.CurrentEvent) + "/" + std::to_string(store.EventCount) + "    ");
    tk.PrintAt(6, 43, r.CodeByte(EnabledOffset) != 0 ? "YES" : "NO ");
    tk.PrintAt(6, 67, p_.NodeText + "  ");

    auto& f = p_.CurrentFields;
    // The field holds the limited index for the name tables; the working record keeps the byte as
    // stored.
    f.Action = ActionIndex(r.CodeByte(ActionOffset));
    tk.PrintAt(8, 19, ActionNameField(f.Action));
    f.Method = MethodIndex(r.CodeByte(MethodOffset));
    tk.PrintAt(10, 67, std::string(MethodNames[f.Method]) + " ");
    f.Days = r.CodeByte(DaysOffset);
    f.ScheduleKind = r.CodeByte(ScheduleKindOffset);
    f.IntervalHours = r.CodeByte(IntervalHoursOffset);
    f.DayOfMonth = r.CodeByte(DayOfMonthOffset);
    f.Month = r.CodeByte(MonthOffset);

    const char* terminate = "Not used ";
    if (f.Action == RunBatchAction || f.Action == RunWcCodeAction)
        terminate = r.CodeByte(TerminateOffset) != 0 ? "Terminate" : "Shell    ";
    tk.PrintAt(8, 67, terminate);

    const auto stampLine = [&](int row, int offset) {
        const std::string s = FormatRunStamp(r, offset);
        // The weekday of a stored stamp comes from its day number.
        tk.PrintAt(row, 55, std::string(WeekdayNameOfDay(r.DayNumberAt(offset)).substr(0, 3)) + "  " + s);
    };
    stampLine(13, LastRunOffset);
    stampLine(15, NextRunOffset);
    ShowSystemLine('/');

    // The field runs from column 19 to 73; a length of 0 or above 55, say 60, shows as blanks.
    const int n = r.CodeByte(ParameterLengthOffset);
    if (n >= 1 && n <= ParameterWidth)
        tk.PrintAt(19, 19, PadTo(r.Parameter(), ParameterWidth));
    else
        tk.PrintAt(19, 19, std::string(ParameterWidth, ' '));
    ShowSchedule();
}

void DetailScreen::ShowSystemLine(char sep) { p_.tk.PrintAt(17, 55, p_.SystemLineText(sep)); }

void DetailScreen::ShowSchedule() {
    auto& tk = p_.tk;
    const auto& f = p_.CurrentFields;
    switch (f.ScheduleKind) {
        case HourlySchedule:
            ClearScheduleArea();
            tk.ApplyColours(Highlight);
            tk.PrintAt(ScheduleTop, ScheduleColumn, "Every " + std::to_string(f.IntervalHours) + " hour" +
                                                        (f.IntervalHours > 1 ? "s" : ""));
            break;
        case DailySchedule:
            DrawDaysList();
            break;
        case MonthlySchedule:
            ClearScheduleArea();
            tk.PrintAt(ScheduleTop, ScheduleColumn,
                       "Monthly, on the " + std::to_string(f.DayOfMonth) + OrdinalSuffix(f.DayOfMonth));
            break;
        case YearlySchedule: {
            ClearScheduleArea();
            tk.ApplyColours(Highlight);
            // A month beyond the table shows as ERR, as the review table shows it.
            const std::string month = f.Month <= 12 ? std::string(MonthNames[f.Month]) : "ERR";
            tk.PrintAt(ScheduleTop, ScheduleColumn, "Yearly, on the " + std::to_string(f.DayOfMonth) +
                                                        OrdinalSuffix(f.DayOfMonth) + " of " + month);
            break;
        }
        default:
            ClearScheduleArea();
            break;
    }
}

void DetailScreen::DrawDaysList() {
    auto& tk = p_.tk;
    ClearScheduleArea();
    for (int i = 0; i < 7; ++i) tk.PrintAt(ScheduleTop + i, 19, DayLines[i]);
    // The marks go into the brackets at column 22, the fourth character of a line begun at 19, so
    // the lines have to be printed first.
    for (int i = 0; i < 7; ++i)
        tk.PrintAt(ScheduleTop + i, 22, (p_.CurrentFields.Days & DayBits[i]) ? std::string(1, glyph::DayMark) : " ");
}

void DetailScreen::ClearScheduleArea() {
    const std::string blanks(ScheduleWidth, ' ');
    for (int row = ScheduleTop; row <= ScheduleBottom; ++row) p_.tk.WriteVideoText(blanks, 0, row, ScheduleColumn);
}

// Clearing rows 21 to 24 removes what a prompt or notice left there, which is why commands call
// this when they are done.
void DetailScreen::DrawKeyHelp() {
    auto& tk = p_.tk;
    tk.ClearBand(21, 24);
    tk.ApplyColours(Highlight);
    tk.PrintAt(22, 5, "[PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit");
    tk.PrintAt(23, 5, "  [INS] = add      [DEL] = delete       [R] = Review       [S] = Sort  ");
}

}  // namespace kalomer
