/*
 * Turns the two-digit fields of a typed date into numbers, a full year and a weekday; WeekdayOf
 * reads its fields through TwoDigitNumber and widens the year before the calendar sees it.
 */
#include "base/Calendar.h"

#include <chrono>

namespace kalomer {

std::optional<int> TwoDigitNumber(std::string_view text, std::size_t at) {
    if (text.size() < at + 2) return std::nullopt;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

int TwoDigitValue(std::string_view text, std::size_t at) { return TwoDigitNumber(text, at).value_or(0); }

int YearOfTwoDigits(int twoDigitYear) {
    return twoDigitYear >= 80 ? 1900 + twoDigitYear : 2000 + twoDigitYear;
}

int WeekdayOf(std::string_view text) {
    using namespace std::chrono;
    if (text.size() != 8) return -1;
    const auto month = TwoDigitNumber(text, 0), day = TwoDigitNumber(text, 3), yy = TwoDigitNumber(text, 6);
    if (!month || !day || !yy) return -1;
    const year_month_day date{year{YearOfTwoDigits(*yy)}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // The conversion to sys_days would carry an impossible day into the next month, so it is
    // refused first: 02/29/23 gives -1, 02/29/24 gives 4, a Thursday.
    if (!date.ok()) return -1;
    return static_cast<int>(weekday{sys_days{date}}.c_encoding());
}

}  // namespace kalomer
