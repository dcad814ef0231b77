// The calendar service: the weekday of a two-digit-year date text, computed, never by
// setting the system date.
#pragma once

#include <string_view>

namespace kalomer {

// Month in characters 1-2, day in 4-5, two-digit year in 7-8 (80-99 = 1980-1999,
// 00-79 = 2000-2079), any separators. 0 = Sunday .. 6 = Saturday; -1 for an impossible
// date or a text that is not of that form.
int WeekdayOf(std::string_view dateText);

// Days from 1 January 1970 of a Gregorian date (any year).
long DaysFromCivil(int year, int month, int day);

}  // namespace kalomer
