// The texts by which the screens show a record's fields: the detail screen's values (without
// the blanks that cover a longer earlier value) and the review table's rows. Pure functions of
// the record, so that the screens and the batch modes (the plain-text list, the JSON export and
// import) show one and the same text. Uses the record layout and the date and time codec.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "event/EventRecord.h"

namespace kalomer {

// "st", "nd", "rd" or "th" for a day number (11, 12 and 13 as the screens have always shown them).
const char* OrdinalSuffix(int day);

// ---- detail screen values ----

std::string_view MethodText(const EventRecord& r);     // "Flex", "Soft", "Hard" or "ERROR"
std::string_view ActionText(const EventRecord& r);     // the long action name
std::string_view EnabledText(const EventRecord& r);    // "YES" or "NO"
std::string_view TerminateText(const EventRecord& r);  // "Terminate", "Shell" or "Not used"
// The schedule line of an hourly, monthly or yearly schedule ("Every 6 hours", "Monthly, on
// the 3rd", "Yearly, on the 4th of July"); empty for a daily schedule, which the screen shows
// as a list of weekdays, and for an unknown kind, which shows nothing.
std::string ScheduleLine(int kind, int intervalHours, int dayOfMonth, int month);
std::string ScheduleLine(const EventRecord& r);
// The schedule as one text: the schedule line, or "Daily" for a daily schedule.
std::string ScheduleText(const EventRecord& r);
inline constexpr std::string_view DailyText = "Daily";

// The schedule values a schedule text stands for; those its kind does not use are 0, as the
// schedule editor writes them. The empty text, which an unknown kind shows, stands for the
// first kind past the yearly one.
struct ScheduleValues {
    int kind, hours = 0, day = 0, month = 0;
};
// Reads what ScheduleText writes, and also "Every 1 hours", "Every 6 hour", any of the four
// suffixes after any day and numbers of up to three digits that a byte holds; a month past
// December is "ERR". Nothing for any other text.
std::optional<ScheduleValues> ParseScheduleText(std::string_view text);
// A run stamp's line: weekday (three letters, or blanks), two blanks, "mm/dd/yy  hh:mm".
std::string StampLine(const EventRecord& r, int offset);

// ---- review table ----

inline constexpr std::string_view ReviewHeading =
    "#  Act  Description  Schedule Type Start    Last Executed      Parameters ";
inline constexpr std::string_view ReviewRule =
    "-- --- ------------- -------- ---- ----- -------------------  ------------";
// Rows start one column left of the heading: the number is right-aligned under "#".
inline constexpr int ReviewRowIndent = 1;

std::string ReviewScheduleText(const EventRecord& r);  // nine characters, or none for an unknown kind
std::string ReviewFileName(const EventRecord& r);      // twelve characters
// One row of the table as it starts at column 2 of the screen, without padding to the frame.
std::string ReviewRow(int number, const EventRecord& r);

}  // namespace kalomer
