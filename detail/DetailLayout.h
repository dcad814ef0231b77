// Where every value of the detail screen stands: one table of (field, row, column, width) that
// the detail screen, the editors and the tests all place their texts by. Rows and columns are
// 1-based; the width is what a value's text is padded to.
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
    int row;
    int col;
    int width;
};

inline constexpr FieldPlace DetailLayout[] = {
    {DetailField::EventNumber, 6, 19, 0}, {DetailField::Enabled, 6, 43, 3},
    {DetailField::Node, 6, 67, 0},        {DetailField::Action, 8, 19, 30},
    {DetailField::Terminate, 8, 67, 9},   {DetailField::Method, 10, 67, 6},
    {DetailField::LastRun, 13, 55, 0},    {DetailField::NextRun, 15, 55, 0},
    {DetailField::SystemLine, 17, 55, 0}, {DetailField::Parameter, 19, 19, 60},
    {DetailField::Schedule, 12, 10, 34},
};

constexpr FieldPlace PlaceOf(DetailField field) {
    for (const auto& place : DetailLayout)
        if (place.field == field) return place;
    return {field, 0, 0, 0};
}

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
