/*
 * Works out a weekday by arithmetic alone. WeekdayOf parses and checks the text, then passes a
 * date it has proved to exist to DaysFromCivil, which tests nothing itself, and reduces the day
 * count to a weekday.
 */
#include "console/Calendar.h"

namespace kalomer {

namespace {

// A two-character decimal number with an optional leading sign; false for anything else.
bool ReadTwo(std::string_view text, std::size_t at, int& value) {
    const char a = text[at], b = text[at + 1];
    if (b < '0' || b > '9') return false;
    if (a == '+' || a == '-') {
        value = (a == '-' ? -1 : 1) * (b - '0');
        return true;
    }
    if (a < '0' || a > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// Counts years from March, so that January and February belong to the year before and a leap day
// falls at its end. 1 January 1970 becomes year 1969, era 4, yoe 369, doy 306, and the sum comes
// to 0.
long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int WeekdayOf(std::string_view text) {
    if (text.size() != 8) return -1;
    int month = 0, day = 0, yy = 0;
    if (!ReadTwo(text, 0, month) || !ReadTwo(text, 3, day) || !ReadTwo(text, 6, yy)) return -1;
    if (yy < 0) return -1;
    const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return -1;
    const int length = month == 2 && IsLeap(year) ? 29 : lengths[month - 1];
    if (day > length) return -1;
    const long days = DaysFromCivil(year, month, day);  // 1 January 1970 was a Thursday
    // Day 0 gives 4, Thursday.
    return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

}  // namespace kalomer
