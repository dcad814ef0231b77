// The detail screen's layout: one table of its fields, each with its label (the text drawn in
// the frame, and where) and the place of its value (where it stands, and the width its text is
// padded to). The detail screen draws its frame and places its values by it, and the editors and
// the tests find every place in it. Rows and columns are 1-based.
// Owns that table only; uses nothing else.
#pragma once

namespace kalomer {

enum class DetailField {
    EventNumber,  // "n/count"
    Enabled,
    Node,
    Action,
    Terminate,
    Method,
    LastRun,  // weekday, date and time of the last run
    NextRun,
    SystemLine,  // today's weekday, date and time
    Parameter,
    Schedule,  // the schedule area: rows Row .. Row + ScheduleRows - 1
};

struct FieldPlace {
    DetailField field;
    int labelRow;
    int labelCol;
    const char* label;
    int row;  // the value's place
    int col;
    int width;
};

// In the order the frame draws the labels.
inline constexpr FieldPlace DetailLayout[] = {
    {DetailField::EventNumber, 6, 7, "   Event #: ", 6, 19, 0},
    {DetailField::Action, 8, 7, "   Action: ", 8, 19, 30},
    {DetailField::Schedule, 10, 7, "Event Schedule: ", 12, 10, 34},
    {DetailField::Parameter, 19, 7, "Parameter: ", 19, 19, 60},
    {DetailField::Enabled, 6, 34, "Enabled: ", 6, 43, 3},
    {DetailField::LastRun, 13, 44, "   Last: ", 13, 55, 0},
    {DetailField::NextRun, 15, 44, "   Next: ", 15, 55, 0},
    {DetailField::SystemLine, 17, 44, " System: ", 17, 55, 0},
    {DetailField::Node, 6, 58, " Node #: ", 6, 67, 0},
    {DetailField::Terminate, 8, 50, "Terminate/Shell: ", 8, 67, 9},
    {DetailField::Method, 10, 58, " Method: ", 10, 67, 6},
};

constexpr FieldPlace PlaceOf(DetailField field) {
    for (const auto& place : DetailLayout)
        if (place.field == field) return place;
    return {field, 0, 0, "", 0, 0, 0};
}

// Every field has one entry, and a label that ends before its value where both share a row.
constexpr bool LayoutIsWhole() {
    for (int f = 0; f <= static_cast<int>(DetailField::Schedule); ++f) {
        int entries = 0;
        for (const auto& place : DetailLayout) {
            if (static_cast<int>(place.field) != f) continue;
            ++entries;
            int length = 0;
            while (place.label[length] != '\0') ++length;
            if (place.labelRow == place.row && place.labelCol + length > place.col) return false;
        }
        if (entries != 1) return false;
    }
    return true;
}
static_assert(LayoutIsWhole());

// The schedule area's rows, and where the daily drawing puts its day lines and marks.
inline constexpr int ScheduleRows = 7;
inline constexpr int DayLinesColumn = 19;
inline constexpr int DayMarkColumn = 22;

// A run-stamp line: the weekday at its column, the date 5 and the time 15 columns to the right.
inline constexpr int StampDateOffset = 5;
inline constexpr int StampTimeOffset = 15;

// Parameters longer than this are not shown (the editors store up to the field's width).
inline constexpr int ShownParameterLength = 55;

}  // namespace kalomer
