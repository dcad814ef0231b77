/*
 * Converts between stored day numbers and times of day and their written forms, in a calendar
 * where day 0 is 2 January 1900 and every fourth year is a leap year. The conversions to a day
 * number go through DayNumberOfDate, which also decides whether a date exists, so checking and
 * converting cannot disagree. In the other direction DateOfDayNumber undoes the same arithmetic.
 * Formatting turns values out of range into zeros or no text, while the two stamp parsers refuse
 * them.
 */
#include "event/DateCodec.h"

#include <algorithm>

#include "base/Calendar.h"

namespace kalomer {

std::string TwoDigits(long v) {
    std::string s(2, '0');
    s[0] = static_cast<char>('0' + (v / 10) % 10);
    s[1] = static_cast<char>('0' + v % 10);
    return s;
}

namespace {

// C++ division truncates toward zero, so -1 / 4 is 0 where the calendar needs -1. That case arises
// for 1900, where y - 1 is -1.
long FloorDiv(long a, long b) {
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits of `v` into `at`, then `separator` (none when 0): the texts are built in place, as
// the JSON reader writes every stamp of every event again to compare it.
char* PutTwo(char* at, long v, char separator = 0) {
    *at++ = static_cast<char>('0' + (v / 10) % 10);
    *at++ = static_cast<char>('0' + v % 10);
    if (separator) *at++ = separator;
    return at;
}

// The value of the decimal digits text[at .. at+count), or -1 when one of them is no digit.
int DigitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // A text that ends too early also gives -1, so callers need no length check of their own
    // before reading digits.
    if (text.size() < at + count) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i])) return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// "hh:mm" or "hh:mm:ss" from `at` to the end of `text`, as seconds of the day; nothing for any
// other form or a time past 23:59:59.
std::optional<std::int32_t> TimeOfText(std::string_view text, std::size_t at) {
    // Limiting `at` to the length keeps substr from throwing when it lies past the end; the empty
    // rest then fails the length test.
    const std::string_view t = text.substr(std::min(at, text.size()));
    // The length is tested first, so positions 2 and 5 are read only where they exist.
    if ((t.size() != 5 && t.size() != 8) || t[2] != ':' || (t.size() == 8 && t[5] != ':'))
        return std::nullopt;
    const int hh = DigitsAt(t, 0, 2), mm = DigitsAt(t, 3, 2), ss = t.size() == 8 ? DigitsAt(t, 6, 2) : 0;
    if (hh < 0 || mm < 0 || ss < 0 || !TimeInRange(hh, mm, ss)) return std::nullopt;
    return hh * 3600 + mm * 60 + ss;
}

}  // namespace

// `yearIndex` counts from 1900. The month indexes a table, so it must already be within 1 to 12.
int MonthLength(int month, int yearIndex) {
    if (month == 2) return yearIndex % 4 == 0 ? 29 : 28;
    return MonthDays[month];
}

CalendarDate DateOfDayNumber(unsigned dayNumber) {
    const long n = static_cast<long>(dayNumber) + 1;
    long y = n / 365;
    // Takes off one day for each leap year before y. For day 29219, n is 29220, y is 80 and r is
    // 20 - 19 = 1, which is 1 January 1980.
    long r = n - 365 * y - FloorDiv(y - 1, 4);
    // Dividing by 365 overshoots near the end of a year. Day 29218 gives y = 80 and r = 0, so it
    // steps back to day 365 of 1979. One step is enough, as the leap days to take off never pass
    // 44 within the stored range.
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
    // Exactly the eight characters of the date, without a terminator, so the string is built with
    // its length.
    char text[8];
    PutTwo(PutTwo(PutTwo(text, d.month, '/'), d.day, '/'), d.year % 100);
    return std::string(text, sizeof text);
}

long DayNumberOfDate(const CalendarDate& date) {
    const int y = date.year - 1900;
    // The month is checked before MonthLength uses it as an index, so the order of these tests
    // matters.
    if (y < 0 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > MonthLength(date.month, y))
        return -1;
    long t = date.day;
    for (int m = 1; m < date.month; ++m) t += MonthLength(m, y);
    const long d = 365L * y + FloorDiv(y - 1, 4) + t - 1;
    // 1 January 1900 comes to -1 and is refused here, as is 6 June 2079, which comes to 65535, the
    // value kept for no date.
    return d >= 0 && d <= static_cast<long>(LastStorableDay) ? d : -1;
}

// Reads the digits at fixed positions and does not look at the separators. A refused date becomes
// 65535, with both bytes FF. Day 29219 is hex 7223 and is stored as 23 72.
StoredDay DateToDayNumber(std::string_view dateText) {
    const long day = DayNumberOfDate({YearOfTwoDigits(TwoDigitValue(dateText, 6)), TwoDigitValue(dateText, 0),
                                      TwoDigitValue(dateText, 3)});
    StoredDay out{};
    out.value = day < 0 ? static_cast<long>(NoDate) : day;
    out.bytes[0] = static_cast<std::uint8_t>(out.value & 0xFF);
    out.bytes[1] = static_cast<std::uint8_t>((out.value >> 8) & 0xFF);
    return out;
}

bool DateInRange(int month, int day, int twoDigitYear) {
    return DayNumberOfDate({YearOfTwoDigits(twoDigitYear), month, day}) >= 0;
}

bool TimeInRange(int hours, int minutes, int seconds) {
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 59;
}

TimeParts TimeOfDayToText(std::int32_t t) {
    if (t < 0 || t >= SecondsPerDay) return {"00:00:00", 0, 0};
    const int hours = t / 3600;
    const int rest = t - 3600 * hours;
    const int minutes = rest / 60;
    const int seconds = rest - 60 * minutes;
    char text[8];
    PutTwo(PutTwo(PutTwo(text, hours, ':'), minutes, ':'), seconds);
    return {std::string(text, sizeof text), hours, minutes};
}

StoredTime TimeToTimeOfDay(std::string_view timeText) {
    const int hours = TwoDigitValue(timeText, 0);
    const int minutes = TwoDigitValue(timeText, 3);
    // A text of hh:mm has five characters, so seconds are read only from a longer one.
    const int seconds = timeText.size() > 5 ? TwoDigitValue(timeText, 6) : 0;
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

std::string StampText(unsigned day, std::int32_t time) {
    return DayNumberToText(day) + " " + TimeOfDayToText(time).text;
}

// Only a missing day gives no text; a time outside the day is still written, as 00:00:00.
std::optional<std::string> StampIsoText(unsigned day, std::int32_t time) {
    if (day >= NoDate) return std::nullopt;
    const CalendarDate d = DateOfDayNumber(day);
    // Ten characters of date, the T and the eight that TimeOfDayToText gives fill this buffer
    // exactly.
    char text[19];
    char* at = PutTwo(PutTwo(text, d.year / 100), d.year % 100, '-');
    at = PutTwo(PutTwo(at, d.month, '-'), d.day, 'T');
    const std::string clock = TimeOfDayToText(time).text;
    std::copy(clock.begin(), clock.end(), at);
    return std::string(text, sizeof text);
}

std::optional<StampParts> ParseStampText(std::string_view text) {
    if (text.size() < 8 || text[2] != '/' || text[5] != '/') return std::nullopt;
    const int month = DigitsAt(text, 0, 2), day = DigitsAt(text, 3, 2), year = DigitsAt(text, 6, 2);
    std::size_t at = 8;
    while (at < text.size() && text[at] == ' ') ++at;
    // `at` still being 8 means that no blank stood between the date and the time.
    if (month < 0 || day < 0 || year < 0 || at == 8) return std::nullopt;
    const auto time = TimeOfText(text, at);
    if (!time) return std::nullopt;
    StampParts parts{std::nullopt, *time};
    // All zeros means no date, but the time is kept. A zero in only one or two of the parts goes
    // on and is refused as an impossible date.
    if (month == 0 && day == 0 && year == 0) return parts;
    // Two digits of the year name 1980-2079 first, as the date editor reads them; a date that no
    // day number holds then (such as 12/31/79) is the one of 1900-1979 that the stamps can hold.
    const int preferred = YearOfTwoDigits(year);
    long number = DayNumberOfDate({preferred, month, day});
    // For 06/06/79 the year 2079 fails and 1979 is found. For years 80 to 99 the second try lands
    // after 2079 and fails too, so an impossible date stays refused.
    if (number < 0)
        number = DayNumberOfDate({preferred >= 2000 ? preferred - 100 : preferred + 100, month, day});
    if (number < 0) return std::nullopt;
    parts.day = static_cast<unsigned>(number);
    return parts;
}

// Four digits of year leave no century to choose, and there is no form for a missing date: a
// result from here has a day.
std::optional<StampParts> ParseStampIso(std::string_view text) {
    if (text.size() < 11 || text[4] != '-' || text[7] != '-' || text[10] != 'T') return std::nullopt;
    const int year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    const auto time = TimeOfText(text, 11);
    if (year < 0 || month < 0 || day < 0 || !time) return std::nullopt;
    const long number = DayNumberOfDate({year, month, day});
    if (number < 0) return std::nullopt;
    return StampParts{static_cast<unsigned>(number), *time};
}

std::string_view WeekdayNameOf(std::string_view dateText) {
    const int w = WeekdayOf(dateText);
    return w < 0 ? NoWeekday : WeekdayNames[w];
}

std::string_view WeekdayNameOfDay(unsigned dayNumber) {
    if (dayNumber < FirstDayWithWeekday || dayNumber >= NoDate) return NoWeekday;
    // Day 29219 gives 29220 % 7 = 2, and 1 January 1980 was a Tuesday, so the names count from
    // Sunday.
    return WeekdayNames[(dayNumber + 1) % 7];
}

}  // namespace kalomer
