#include "event/DateCodec.h"

#include "screen/Calendar.h"

namespace kalomer {

std::string TwoDigits(long v) {
    std::string s(2, '0');
    s[0] = static_cast<char>('0' + (v / 10) % 10);
    s[1] = static_cast<char>('0' + v % 10);
    return s;
}

namespace {

long FloorDiv(long a, long b) {
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The callers have checked the texts; a field that is no number reads as 0.
int Digits2(std::string_view text, std::size_t at) { return TwoDigitNumber(text, at).value_or(0); }

}  // namespace

int MonthLength(int month, int yearIndex) {
    if (month == 2) return yearIndex % 4 == 0 ? 29 : 28;
    return MonthDays[month];
}

int YearIndexOf(int twoDigitYear) { return YearOfTwoDigits(twoDigitYear) - 1900; }

CalendarDate DateOfDayNumber(unsigned dayNumber) {
    const long n = static_cast<long>(dayNumber) + 1;
    long y = n / 365;
    long r = n - 365 * y - FloorDiv(y - 1, 4);
    if (r < 1) {
        --y;
        r += 365;
        if (y % 4 == 0) ++r;
    }
    int m = 1;
    while (m < 12 && r > MonthLength(m, static_cast<int>(y))) {
        r -= MonthLength(m, static_cast<int>(y));
        ++m;
    }
    return {1900 + static_cast<int>(y), m, static_cast<int>(r)};
}

std::string DayNumberToText(unsigned dayNumber) {
    if (dayNumber >= NoDate) return "00/00/00";
    const CalendarDate d = DateOfDayNumber(dayNumber);
    return TwoDigits(d.month) + "/" + TwoDigits(d.day) + "/" + TwoDigits(d.year % 100);
}

long DayNumberOfDate(const CalendarDate& date) {
    const int y = date.year - 1900;
    if (y < 0 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > MonthLength(date.month, y))
        return -1;
    long t = date.day;
    for (int m = 1; m < date.month; ++m) t += MonthLength(m, y);
    const long d = 365L * y + FloorDiv(y - 1, 4) + t - 1;
    return d >= 0 && d <= static_cast<long>(LastStorableDay) ? d : -1;
}

StoredDay DateToDayNumber(std::string_view dateText) {
    const int month = Digits2(dateText, 0);
    const int day = Digits2(dateText, 3);
    const int y = YearIndexOf(Digits2(dateText, 6));
    long t = day;
    for (int m = 1; m < month && m <= 12; ++m) t += MonthLength(m, y);
    const long leap = FloorDiv(y - 1, 4);  // leap years among the year indices 1 .. y-1
    StoredDay out{};
    out.value = 365L * y + leap + t - 1;
    out.bytes[0] = static_cast<std::uint8_t>(out.value & 0xFF);
    out.bytes[1] = static_cast<std::uint8_t>((out.value >> 8) & 0xFF);
    return out;
}

bool DateInRange(int month, int day, int twoDigitYear) {
    if (month < 1 || month > 12 || day < 1) return false;
    const int y = YearIndexOf(twoDigitYear);
    if (day > MonthLength(month, y)) return false;
    const std::string s = TwoDigits(month) + "/" + TwoDigits(day) + "/" + TwoDigits(twoDigitYear);
    return DateToDayNumber(s).value <= static_cast<long>(LastStorableDay);
}

TimeParts TimeOfDayToText(std::int32_t t) {
    if (t < 0 || t >= SecondsPerDay) return {"00:00:00", 0, 0};
    const int hours = t / 3600;
    const int rest = t - 3600 * hours;
    const int minutes = rest / 60;
    const int seconds = rest - 60 * minutes;
    return {TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds), hours, minutes};
}

StoredTime TimeToTimeOfDay(std::string_view timeText) {
    const int hours = Digits2(timeText, 0);
    const int minutes = Digits2(timeText, 3);
    const int seconds = timeText.size() > 5 ? Digits2(timeText, 6) : 0;
    StoredTime out{};
    out.value = 3600 * hours + 60 * minutes + seconds;
    auto v = static_cast<std::uint32_t>(out.value);
    for (int i = 0; i < 4; ++i, v >>= 8) out.bytes[i] = v & 0xFF;
    return out;
}

std::string FormatRunStamp(const EventRecord& record, int offset) {
    const unsigned day = record.DayNumberAt(offset);
    const std::int32_t time = record.LongAt(offset + RunStampTimeOffset);
    return DayNumberToText(day) + "  " + TimeOfDayToText(time).text.substr(0, 5);
}

std::string_view WeekdayNameOf(std::string_view dateText) {
    const int w = WeekdayOf(dateText);
    return w < 0 ? NoWeekday : WeekdayNames[w];
}

std::string_view WeekdayNameOfDay(unsigned dayNumber) {
    if (dayNumber < FirstDayWithWeekday || dayNumber >= NoDate) return NoWeekday;
    return WeekdayNames[(dayNumber + 1) % 7];
}

}  // namespace kalomer
