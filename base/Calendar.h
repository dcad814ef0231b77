// The calendar service: the weekday of a two-digit-year date text, computed with <chrono>, never
// by setting the system date; and the two-digit fields that dates and times are typed in.
// Owns nothing; uses only the standard library.
#pragma once

#include <optional>
#include <string_view>

namespace kalomer {

// The number a field of two decimal digits at `at` holds; nothing when the text is too short or
// either character is no digit.
std::optional<int> TwoDigitNumber(std::string_view text, std::size_t at);
// The same for a field already checked to hold digits; 0 when it does not.
int TwoDigitValue(std::string_view text, std::size_t at);

// The year of a two-digit year: 80-99 are 1980-1999, 00-79 are 2000-2079.
int YearOfTwoDigits(int twoDigitYear);

// Month in characters 1-2, day in 4-5, two-digit year in 7-8, any separators. 0 = Sunday ..
// 6 = Saturday; -1 for an impossible date or a text that is not of that form.
int WeekdayOf(std::string_view dateText);

}  // namespace kalomer
