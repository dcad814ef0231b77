/*
 * Puts the shown event on the screen: labels first, then values over them, both placed by
 * DetailLayout. ShowEvent has shown_ take the current event and then prints from its working
 * record and decoded fields, so the frame must already stand. Single values go through PrintField,
 * which does not erase what was there; the callers add the blanks that do. The schedule area is
 * cleared and redrawn as a block. Colours carry over from one call to the next, so whoever prints
 * a value sets them beforehand.
 */
#include "detail/DetailScreen.h"

#include "event/DateCodec.h"

namespace kalomer {

namespace {

// One line for each of the ScheduleRows, Sunday first, in step with DayBits. Printed at column 19,
// the blank between the brackets falls on column 22, DayMarkColumn.
constexpr const char* DayLines[] = {"1 [ ] Sun", "2 [ ] Mon", "3 [ ] Tue", "4 [ ] Wed",
                                    "5 [ ] Thu", "6 [ ] Fri", "7 [ ] Sat"};

constexpr FieldPlace ScheduleArea = PlaceOf(DetailField::Schedule);

// Fills but never cuts: a text longer than the width is printed whole.
std::string PadTo(std::string_view text, int width) {
    std::string s(text);
    if (static_cast<int>(s.size()) < width) s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

}  // namespace

std::string ActionNameField(int action) {
    return PadTo(ActionNames[ActionIndex(action)], PlaceOf(DetailField::Action).width);
}

std::string SystemLineText(const LocalTime& now, char sep) {
    // The weekday is looked up from a dashed date whatever `sep` is, so `sep` changes only what is
    // shown. Three letters and two blanks put the date at offset 5, and its 8 characters and two
    // blanks put the time at 15, as on the run-stamp lines.
    const std::string dashed = TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year);
    const std::string shown = TwoDigits(now.month) + sep + TwoDigits(now.day) + sep + TwoDigits(now.year);
    return std::string(WeekdayNameOf(dashed).substr(0, 3)) + "  " + shown + "  " + TwoDigits(now.hour) + ":" +
           TwoDigits(now.minute);
}

void DetailScreen::PrintField(DetailField field, std::string_view text, int column) {
    const FieldPlace place = PlaceOf(field);
    tk_.PrintAt(place.row, place.col + column, text);
}

void DetailScreen::DrawDetailFrame() {
    // The clearing runs on past the work area into the message band, so the divider between them
    // has to be drawn again below.
    tk_.ClearBand(WorkTop, BandBottom - 1);
    tk_.ApplyColours(Normal);
    for (const auto& place : DetailLayout) tk_.PrintAt(place.labelRow, place.labelCol, place.label);
    tk_.DrawDivider(WorkBottom + 1);
}

void DetailScreen::ShowEventNumber() {
    // The four blanks wipe out a longer number: "1/9" with them is 7 characters, enough to cover
    // "100/120".
    PrintField(DetailField::EventNumber,
               std::to_string(shown_.CurrentEvent) + "/" + std::to_string(table_.Count()) + "    ");
}

void DetailScreen::ShowEvent() {
    // Must come before the record and fields are read. When there is nothing to take, the bare
    // frame is drawn, so no values of an earlier event stay in view.
    if (!shown_.TakeCurrent()) {
        DrawDetailFrame();
        return;
    }
    const EventRecord& r = shown_.WorkingRecord;
    const EventFields& f = shown_.CurrentFields;
    // Holds for all the values below, including a monthly schedule line, which sets no colours
    // itself.
    tk_.ApplyColours(Highlight);

    ShowEventNumber();
    ShowEnabled(r.CodeByte(EnabledOffset) != 0);
    PrintField(DetailField::Node, nodeText_ + "  ");
    ShowAction(f.Action);
    ShowMethod(f.Method);
    PrintField(DetailField::Terminate, PadTo(TerminateText(r), PlaceOf(DetailField::Terminate).width));
    PrintField(DetailField::LastRun, StampLine(r, LastRunOffset));
    PrintField(DetailField::NextRun, StampLine(r, NextRunOffset));
    ShowSystemLine('/');

    ShowParameterPlace();
    ShowSchedule();
}

void DetailScreen::ShowParameterPlace() {
    const EventRecord& r = shown_.WorkingRecord;
    if (shown_.CurrentFields.Action == LowestBaudAction) {
        ShowMinBaud(r.LongAt(MinBaudOffset));
        return;
    }
    const int n = r.CodeByte(ParameterLengthOffset);
    // A length of 0 or above 55 shows an empty place, not a shortened text: 55 is shown whole, 56
    // gives only blanks. ShowParameter pads to 60, so the previous text goes too.
    ShowParameter(n >= 1 && n <= ShownParameterLength ? r.Parameter() : std::string());
}

void DetailScreen::ShowMinBaud(std::int32_t rate) { ShowParameter(std::to_string(rate) + " baud"); }

void DetailScreen::ShowSystemLine(char sep) {
    PrintField(DetailField::SystemLine, SystemLineText(tk_.platform.Now(), sep));
}

void DetailScreen::ShowAction(int action) { PrintField(DetailField::Action, ActionNameField(action)); }

void DetailScreen::ShowMethod(int method) {
    PrintField(DetailField::Method, std::string(MethodNames[MethodIndex(method)]) + " ");
}

// The blank after "NO" erases the S of "YES".
void DetailScreen::ShowEnabled(bool yes) { PrintField(DetailField::Enabled, yes ? "YES" : "NO "); }

void DetailScreen::ShowTerminate(bool terminate) {
    PrintField(DetailField::Terminate,
               PadTo(terminate ? "Terminate" : "Shell", PlaceOf(DetailField::Terminate).width));
}

void DetailScreen::ShowParameter(std::string_view text) {
    PrintField(DetailField::Parameter, PadTo(text, PlaceOf(DetailField::Parameter).width));
}

void DetailScreen::ShowEnteredStamp(DetailField stamp, std::string_view weekday, std::string_view date,
                                    std::string_view time) {
    PrintField(stamp, date, StampDateOffset);
    PrintField(stamp, time, StampTimeOffset);
    PrintField(stamp, weekday);
}

// Does not take the current event: only its number and the table's count are read, and NO is shown
// whatever the working record holds.
void DetailScreen::ShowNewEventHeader() {
    ShowEventNumber();
    ShowEnabled(false);
    PrintField(DetailField::Node, nodeText_);
    ShowSystemLine('/');
}

void DetailScreen::ShowSchedule() {
    const auto& f = shown_.CurrentFields;
    if (f.ScheduleKind == DailySchedule) {
        // DrawDaysList clears the area itself, hence the return before the clearing below.
        DrawDaysList();
        return;
    }
    ClearScheduleArea();
    // The monthly line keeps the colours that are current; the others are drawn highlighted.
    if (f.ScheduleKind == HourlySchedule || f.ScheduleKind == YearlySchedule) tk_.ApplyColours(Highlight);
    // An empty line leaves the area blank.
    const std::string line = ScheduleLine(f.ScheduleKind, f.IntervalHours, f.DayOfMonth, f.Month);
    if (!line.empty()) tk_.PrintAt(ScheduleArea.row, ScheduleArea.col, line);
}

void DetailScreen::DrawDaysList() {
    ClearScheduleArea();
    for (int i = 0; i < ScheduleRows; ++i) tk_.PrintAt(ScheduleArea.row + i, DayLinesColumn, DayLines[i]);
    for (int i = 0; i < ScheduleRows; ++i)
        tk_.PrintAt(ScheduleArea.row + i, DayMarkColumn,
                    (shown_.CurrentFields.Days & DayBits[i]) ? std::string(1, glyph::DayMark) : " ");
}

// Blanks rows 12 to 18, columns 10 to 43, and so stops just short of the "Last:" and "Next:"
// labels at column 44. WriteVideoText takes the text before the row and column, unlike PrintAt.
void DetailScreen::ClearScheduleArea() {
    const std::string blanks(static_cast<std::size_t>(ScheduleArea.width), ' ');
    for (int row = ScheduleArea.row; row < ScheduleArea.row + ScheduleRows; ++row)
        tk_.WriteVideoText(blanks, row, ScheduleArea.col);
}

void DetailScreen::DrawKeyHelp() {
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    tk_.PrintAt(NoticeRow, 5, "[PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit");
    tk_.PrintAt(NoticeRow + 1, 5, "  [INS] = add      [DEL] = delete       [R] = Review       [S] = Sort  ");
}

}  // namespace kalomer
