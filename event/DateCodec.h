// Run stamps: a 16-bit day number followed by a 32-bit time of day, and their text forms.
// Pure functions; out-of-range values show as all-zero texts and never fail. Uses the record
// layout and the screen layer's calendar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "event/EventRecord.h"

namespace kalomer {

inline constexpr unsigned NoDate = 65535;
inline constexpr unsigned LastStorableDay = 65534;      // 06/05/79, that is 5 June 2079
inline constexpr unsigned FirstDayWithWeekday = 29219;  // 01/01/80
inline constexpr std::int32_t SecondsPerDay = 86400;

// Days of a month in the stamps' calendar, where every fourth year is a leap year, 1900 included.
int MonthLength(int month, int yearIndex);

// The last two decimal digits of a non-negative number, "07" for 7 and "26" for 2026.
std::string TwoDigits(long v);

std::string DayNumberToText(unsigned dayNumber);  // mm/dd/yy, or "00/00/00" for no date

// A date of the stored calendar (every fourth year a leap year, 1900 included) by its full year.
struct CalendarDate {
    int year;  // 1900-2079
    int month;
    int day;
    bool operator==(const CalendarDate&) const = default;
};
// The date of a day number below NoDate.
CalendarDate DateOfDayNumber(unsigned dayNumber);
// The day number of a date, or -1 when the date does not exist or no day number holds it.
long DayNumberOfDate(const CalendarDate& date);

struct StoredDay {
    long value;             // the day number
    std::uint8_t bytes[2];  // its 16 bits, little-endian
};
// The day number of a date text mm?dd?yy (the year as the date editor reads two digits), which
// the caller has checked with DateInRange; NoDate for a date that it would have refused.
StoredDay DateToDayNumber(std::string_view dateText);
// True when the date exists and a day number can hold it.
bool DateInRange(int month, int day, int twoDigitYear);
// True for a time of day that a day holds: hours 0-23, minutes and seconds 0-59.
bool TimeInRange(int hours, int minutes, int seconds = 0);

struct TimeParts {
    std::string text;  // hh:mm:ss, or "00:00:00" for no time
    int hours;
    int minutes;
};
TimeParts TimeOfDayToText(std::int32_t timeOfDay);

struct StoredTime {
    std::int32_t value;
    std::uint8_t bytes[4];
};
StoredTime TimeToTimeOfDay(std::string_view timeText);  // hh:mm or hh:mm:ss

// "mm/dd/yy  hh:mm" of the stamp at `offset` (NextRunOffset or LastRunOffset).
std::string FormatRunStamp(const EventRecord& record, int offset);

// A whole stamp as the batch modes write and read it: "mm/dd/yy hh:mm:ss" ("00/00/00" for no
// date), and "yyyy-mm-ddThh:mm:ss" (nothing for no date).
std::string StampText(unsigned dayNumber, std::int32_t timeOfDay);
std::optional<std::string> StampIsoText(unsigned dayNumber, std::int32_t timeOfDay);

// What a stamp text says: a date (none for 00/00/00) and a time of day.
struct StampParts {
    std::optional<unsigned> day;
    std::int32_t time;
};
// "mm/dd/yy hh:mm" or "mm/dd/yy hh:mm:ss", any number of blanks between; a two-digit year is
// 1980-2079 where a day number holds that date, else 1900-1979. Nothing for any other text, an
// impossible date or time, or a date no day number holds.
std::optional<StampParts> ParseStampText(std::string_view text);
// "yyyy-mm-ddThh:mm" or "yyyy-mm-ddThh:mm:ss", within the days a day number holds.
std::optional<StampParts> ParseStampIso(std::string_view text);

// Weekday name of a date text (month in 1-2, day in 4-5, year in 7-8, any separators);
// three blanks when the date has no weekday.
std::string_view WeekdayNameOf(std::string_view dateText);
// Weekday name of a stored day number; three blanks before 01/01/80 and for no date.
std::string_view WeekdayNameOfDay(unsigned dayNumber);

inline constexpr std::string_view NoWeekday = "   ";

}  // namespace kalomer
