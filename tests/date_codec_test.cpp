// The run-stamp codec: day numbers and dates both ways, times, whole stamps and weekdays.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Calendar.h"
#include "event/DateCodec.h"
#include "tests/support/Hex.h"

namespace kalomer {
namespace {

using test::Hex;

// Pins the conversions between stored day numbers, seconds of the day, six-byte run stamps and
// their texts. Day numbers run from 0 for 01/02/1900 to 65534 for 06/05/2079, and 65535 means no
// date. Tables of fixed cases anchor each direction by itself; loops over the days then check that
// the directions undo each other, which alone would miss an error made alike in both. A two-digit
// year drops the century, so a day before 1980 may come back from its text as a later one, while
// the full-year forms return the same day.
struct DayText {
    unsigned day;
    const char* text;
};

// Day numbers whose text is fixed whatever century a two-digit year is read in.
TEST(DayNumberToText, ShowsEveryAnchor) {
    // The count gives 1900 a leap day, which the Gregorian calendar does not. January 2 to 31 take
    // 0 to 29, February 1 is 30 and February 29 is 30 + 28 = 58, so every later number depends on
    // that extra day. Days 58 and 36583 show the same text, a century apart.
    const DayText cases[] = {
        {0, "01/02/00"},     {58, "02/29/00"},    {59, "03/01/00"},    {364, "12/31/00"},
        {365, "01/01/01"},   {29219, "01/01/80"}, {33661, "02/29/92"}, {34152, "07/04/93"},
        {36523, "12/31/99"}, {36524, "01/01/00"}, {36583, "02/29/00"}, {36584, "03/01/00"},
        {36889, "12/31/00"}, {36890, "01/01/01"}, {46376, "12/22/26"}, {65534, "06/05/79"},
        {65535, "00/00/00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(DayNumberToText(c.day), c.text);
    }
}

// Day 36524 is 01/01/2000, so an offset here is the day of the year counted from 0: 31 days of
// January plus 28 give 59 for February 29.
TEST(DayNumberToText, TheYear2000HasALeapDayAnd366Days) {
    EXPECT_EQ(DayNumberToText(36524 + 59), "02/29/00");
    EXPECT_EQ(DayNumberToText(36524 + 365), "12/31/00");
    EXPECT_EQ(DayNumberToText(36524 + 366), "01/01/01");
}

// The bytes are the stored form as hex, low byte first: 29219 is 0x7223 and is written "23 72".
struct DateDay {
    const char* text;
    long day;
    const char* bytes;
};

// Two-digit years 80-99 are 1980-1999, 00-79 are 2000-2079.
TEST(DateToDayNumber, ReadsTwoDigitYearsAcrossBothCenturies) {
    // 01/02/00 must give 36525, although day 0 shows the same text: reading settles on 2000, so
    // showing and reading are not inverses for the early days.
    const DateDay cases[] = {
        {"01/01/80", 29219, "23 72"}, {"02/29/92", 33661, "7D 83"}, {"07/04/93", 34152, "68 85"},
        {"12/31/99", 36523, "AB 8E"}, {"01/01/00", 36524, "AC 8E"}, {"01/02/00", 36525, "AD 8E"},
        {"02/29/00", 36583, "E7 8E"}, {"03/01/00", 36584, "E8 8E"}, {"12/31/00", 36889, "19 90"},
        {"01/01/01", 36890, "1A 90"}, {"12/22/26", 46376, "28 B5"}, {"06/05/79", 65534, "FE FF"},
        {"12-22-26", 46376, "28 B5"},  // the separators are not read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const StoredDay d = DateToDayNumber(c.text);
        EXPECT_EQ(d.value, c.day);
        EXPECT_EQ(Hex(d.bytes, 2), c.bytes);
    }
}

// Every storable day from 01/01/80 on survives text and back.
TEST(DateToDayNumber, InvertsDayNumberToTextOverTheWholeRange) {
    // Starting any earlier would fail: a day of 1900 to 1978 shows a text that is read as a day a
    // century later.
    for (unsigned day = FirstDayWithWeekday; day <= LastStorableDay; ++day) {
        const std::string text = DayNumberToText(day);
        ASSERT_EQ(DateToDayNumber(text).value, static_cast<long>(day)) << text;
    }
}

TEST(DateInRange, AcceptsRealDatesUpToTheLastStorableDay) {
    struct Case {
        int month, day, year;
        bool ok;
    };
    // The year is taken as two digits, so 0 is the leap year 2000 and accepts February 29, while 1
    // is 2001 and does not. 6/6/79 is a real date but would need 65535, the number kept for no
    // date; 12/31/79 lies further past the end.
    const Case cases[] = {
        {6, 5, 79, true},   {6, 6, 79, false},  {12, 31, 79, false}, {1, 1, 80, true},   {2, 29, 0, true},
        {2, 29, 92, true},  {2, 29, 1, false},  {2, 28, 1, true},    {4, 31, 95, false}, {12, 31, 99, true},
        {0, 10, 90, false}, {13, 1, 90, false}, {5, 0, 90, false},   {12, 22, 26, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
        EXPECT_EQ(DateInRange(c.month, c.day, c.year), c.ok);
    }
}

TEST(TimeOfDayToText, ShowsTimesAndNoTimeAsMidnight) {
    struct Case {
        std::int32_t t;
        const char* text;
        int hours, minutes;
    };
    // Values outside 0 to 86399 are replaced by midnight, not wrapped into a day: wrapping would
    // show -1 as 23:59:59 and INT32_MAX as 03:14:07. The hours and minutes must become 0 along
    // with the text.
    const Case cases[] = {
        {0, "00:00:00", 0, 0},         {59, "00:00:59", 0, 0},      {60, "00:01:00", 0, 1},
        {3600, "01:00:00", 1, 0},      {45296, "12:34:56", 12, 34}, {86399, "23:59:59", 23, 59},
        {86400, "00:00:00", 0, 0},     {-1, "00:00:00", 0, 0},      {INT32_MIN, "00:00:00", 0, 0},
        {INT32_MAX, "00:00:00", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const TimeParts p = TimeOfDayToText(c.t);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.hours, c.hours);
        EXPECT_EQ(p.minutes, c.minutes);
    }
}

TEST(TimeToTimeOfDay, ReadsShortAndLongTimeTexts) {
    struct Case {
        const char* text;
        std::int32_t t;
        const char* bytes;
    };
    // Missing seconds count as 0: 12:34 is 12 * 3600 + 34 * 60 = 45240, or 0xB0B8, stored in four
    // bytes with the low byte first.
    const Case cases[] = {
        {"12:34", 45240, "B8 B0 00 00"},    {"23:59", 86340, "44 51 01 00"},
        {"12:34:56", 45296, "F0 B0 00 00"}, {"00:00", 0, "00 00 00 00"},
        {"23:59:59", 86399, "7F 51 01 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const StoredTime s = TimeToTimeOfDay(c.text);
        EXPECT_EQ(s.value, c.t);
        EXPECT_EQ(Hex(s.bytes, 4), c.bytes);
        // The text shown has seconds even when the one read had none, so only its first
        // characters, as many as were read, are compared: "12:34" against the start of "12:34:00".
        EXPECT_EQ(TimeOfDayToText(s.value).text.substr(0, std::string(c.text).size()), c.text);
    }
}

TEST(FormatRunStamp, ShowsDateAndMinutesOfEitherStamp) {
    struct Case {
        const char* name;
        std::uint8_t stamp[6];
        const char* text;
    };
    // A stamp is two bytes of day and then four of time, both low byte first: 68 85 is 34152 and
    // B8 B0 00 00 is 45240. Seconds are cut, not rounded, so 16:05:59 shows 16:05. All FF means
    // day 65535 and time -1, whereas day 0 is a real date.
    const Case cases[] = {
        {"07/04/93 12:34", {0x68, 0x85, 0xB8, 0xB0, 0x00, 0x00}, "07/04/93  12:34"},
        {"no date, no time", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "00/00/00  00:00"},
        {"12/22/26 16:05:59", {0x28, 0xB5, 0x67, 0xE2, 0x00, 0x00}, "12/22/26  16:05"},
        {"day 0, time 86400", {0x00, 0x00, 0x80, 0x51, 0x01, 0x00}, "01/02/00  00:00"},
    };
    // Running the same cases at both offsets catches a reader that ignores the offset it is given.
    for (int offset : {NextRunOffset, LastRunOffset}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << offset);
            EventRecord r;
            r.bytes.fill(0x5A);  // the other stamp and every neighbour hold something else
            for (int i = 0; i < RunStampSize; ++i) r.bytes[offset + i] = c.stamp[i];
            EXPECT_EQ(FormatRunStamp(r, offset), c.text);
        }
    }
}

TEST(WeekdayNameOf, NamesTheWeekdayOfEveryDateFrom1980To2079) {
    struct Case {
        const char* text;
        std::string_view name;
    };
    // The text must be eight characters with two-digit fields, but dashes pass as separators.
    // 12/31/79 is read as 2079 and has a weekday although no day number holds it, so this check is
    // wider than DateInRange.
    const Case cases[] = {
        {"12/22/26", "Tuesday"}, {"12-22-26", "Tuesday"},   {"01/01/80", "Tuesday"}, {"07/04/93", "Sunday"},
        {"07-04-93", "Sunday"},  {"02/29/92", "Saturday"},  {"01/01/95", "Sunday"},  {"01/01/00", "Saturday"},
        {"02/29/00", "Tuesday"}, {"03/15/05", "Tuesday"},   {"06/05/79", "Monday"},  {"12/31/79", "Sunday"},
        {"00/00/00", NoWeekday}, {"02/30/95", NoWeekday},   {"02/29/01", NoWeekday}, {"13/01/90", NoWeekday},
        {"04/31/90", NoWeekday}, {"01/00/90", NoWeekday},   {"ab/cd/ef", NoWeekday}, {"1/1/90", NoWeekday},
        {"", NoWeekday},         {"01/01/1990", NoWeekday},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WeekdayNameOf(c.text), c.name);
    }
}

TEST(WeekdayNameOfDay, TakesTheWeekdayFromTheDayNumber) {
    // Day 29219 is a Tuesday, and 46376 lies 17157 days or exactly 2451 weeks after it, so it is
    // one too. Days before 29219 have no weekday here, and neither has 65535.
    const std::pair<unsigned, std::string_view> cases[] = {
        {0, NoWeekday},      {29218, NoWeekday}, {29219, "Tuesday"}, {34152, "Sunday"},  {33661, "Saturday"},
        {36524, "Saturday"}, {46376, "Tuesday"}, {65534, "Monday"},  {65535, NoWeekday},
    };
    for (const auto& [day, name] : cases) {
        SCOPED_TRACE(day);
        EXPECT_EQ(WeekdayNameOfDay(day), name);
    }
}

// The stored stamp and its date text agree about the weekday on every day that has one.
TEST(WeekdayNameOfDay, AgreesWithTheWeekdayOfItsDateText) {
    // The two differ just below the start: day 29218 has no weekday, but its text 12/31/79 is read
    // as 2079 and gives Sunday.
    for (unsigned day = FirstDayWithWeekday; day <= LastStorableDay; ++day)
        ASSERT_EQ(WeekdayNameOfDay(day), WeekdayNameOf(DayNumberToText(day))) << day;
}

// Full-year dates, for texts that keep the century (ISO 8601).
TEST(DateOfDayNumber, GivesTheFullYearOfEveryAnchor) {
    // {1900, 2, 29} has to be accepted both ways, since day 58 stands for it; a strict Gregorian
    // check would leave that number without a date.
    const std::pair<unsigned, CalendarDate> anchors[] = {
        {0, {1900, 1, 2}},     {58, {1900, 2, 29}},    {59, {1900, 3, 1}},
        {364, {1900, 12, 31}}, {365, {1901, 1, 1}},    {36523, {1999, 12, 31}},
        {36524, {2000, 1, 1}}, {36583, {2000, 2, 29}}, {65534, {2079, 6, 5}},
    };
    for (const auto& [day, date] : anchors) {
        SCOPED_TRACE(day);
        EXPECT_EQ(DateOfDayNumber(day), date);
        EXPECT_EQ(DayNumberOfDate(date), static_cast<long>(day));
    }
}

TEST(DayNumberOfDate, InvertsDateOfDayNumberAndRefusesWhatNoDayNumberHolds) {
    for (unsigned day = 0; day <= LastStorableDay; ++day)
        ASSERT_EQ(DayNumberOfDate(DateOfDayNumber(day)), static_cast<long>(day)) << day;
    // The first three are real dates outside the range: 1900-01-01 is one day before day 0, and
    // 2079-06-06 would land on 65535. The others do not exist in the calendar.
    const CalendarDate refused[] = {{1900, 1, 1},  {2079, 6, 6},  {1899, 12, 31}, {1993, 2, 29},
                                    {1993, 4, 31}, {1993, 13, 1}, {1993, 0, 1},   {1993, 1, 0}};
    // The refusal is -1 and not 0, because 0 is the valid day 1900-01-02.
    for (const auto& d : refused)
        EXPECT_EQ(DayNumberOfDate(d), -1) << d.year << "-" << d.month << "-" << d.day;
}

TEST(TimeInRange, TakesEveryTimeOfADayAndNothingPastIt) {
    struct Case {
        int h, m, s;
        bool ok;
    };
    // Each refused case breaks a single field by one step, so a missing bound shows up by itself.
    // Second 60 is refused, which leaves no room for leap seconds.
    const Case cases[] = {
        {0, 0, 0, true},     {23, 59, 59, true}, {24, 0, 0, false}, {23, 60, 0, false},
        {12, 34, 60, false}, {-1, 0, 0, false},  {0, -1, 0, false}, {0, 0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s);
        EXPECT_EQ(TimeInRange(c.h, c.m, c.s), c.ok);
    }
}

// Every day a stamp can hold, with a time, comes back from its ISO form, and from its text from
// 1980 on; an earlier day's two-digit year reads as the day of 2000-2079 that has the same text,
// where a day number holds one.
TEST(StampText, EveryStoredDayComesBackFromBothTexts) {
    for (unsigned day = 0; day < NoDate; ++day) {
        // Gives neighbouring days widely spread times without a second loop: day 1 gets 7919,
        // which is 02:11:59, and day 11 gets 87109 - 86400 = 709, or 00:11:49.
        const std::int32_t time = static_cast<std::int32_t>(day * 7919 % SecondsPerDay);
        const auto text = ParseStampText(StampText(day, time));
        ASSERT_TRUE(text && text->day && text->time == time) << StampText(day, time);
        if (day >= FirstDayWithWeekday) {
            ASSERT_EQ(*text->day, day);
        }
        // Holds before 1980 too, where the day itself may change: day 0 shows 01/02/00, is read
        // back as 36525, and that shows 01/02/00 again.
        ASSERT_EQ(StampText(*text->day, time), StampText(day, time));
        // The result can be dereferenced because the loop stops before NoDate, the day for which
        // there is no ISO text.
        const std::string iso = *StampIsoText(day, time);
        const auto fromIso = ParseStampIso(iso);
        ASSERT_TRUE(fromIso && fromIso->day == day && fromIso->time == time) << iso;
    }
    // A missing date does not discard the time in this text, while the ISO form has no way to
    // write such a stamp and gives nothing.
    EXPECT_EQ(StampText(NoDate, 45296), "00/00/00 12:34:56");
    EXPECT_EQ(StampIsoText(NoDate, 45296), std::nullopt);
    EXPECT_EQ(StampIsoText(34152, 86400), "1993-07-04T00:00:00");  // a time past the day shows as none
}

TEST(StampText, ReadsTheShortFormsAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        bool ok;
        long day;  // -1: no date
        std::int32_t time;
    };
    // This reader is stricter than DateToDayNumber: slashes, two digits per field and at least one
    // space are required, and nothing may follow the time. 00/00/00 is accepted as no date, but a
    // zero month alone, as in 00/01/93, is refused.
    const Case cases[] = {
        {"07/04/93 12:34", true, 34152, 45240}, {"07/04/93    12:34:56", true, 34152, 45296},
        {"00/00/00 00:00", true, -1, 0},        {"00/00/00 23:59:59", true, -1, 86399},
        {"12/31/79 00:00", true, 29218, 0},  // no day number holds 2079-12-31: 1979
        {"06/05/79 00:00", true, 65534, 0},     {"07/04/9312:34", false, 0, 0},
        {"07/04/93 12:34:5", false, 0, 0},      {"07/04/93 12:34:", false, 0, 0},
        {"07/04/93 12:34 ", false, 0, 0},       {" 07/04/93 12:34", false, 0, 0},
        {"07-04-93 12:34", false, 0, 0},        {"7/4/93 12:34", false, 0, 0},
        {"07/04/93 24:00", false, 0, 0},        {"07/04/93 23:60", false, 0, 0},
        {"07/04/93 23:59:60", false, 0, 0},     {"02/29/93 00:00", false, 0, 0},
        {"13/01/93 00:00", false, 0, 0},        {"00/01/93 00:00", false, 0, 0},
        {"07/04/93 1a:34", false, 0, 0},        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parts = ParseStampText(c.text);
        ASSERT_EQ(parts.has_value(), c.ok);
        // A refused text has no parts to look at, so the day and time in its row are mere fillers.
        if (!c.ok) continue;
        // An absent day becomes -1 to match the table; the cast to long keeps that apart from
        // every unsigned day number.
        EXPECT_EQ(parts->day ? static_cast<long>(*parts->day) : -1, c.day);
        EXPECT_EQ(parts->time, c.time);
    }
}

TEST(StampIsoText, ReadsTheShortFormAndOnlyDaysADayNumberHolds) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The T is required, the year has four digits and no zone suffix is taken. 1900-01-01 is a
    // valid date yet refused, since it comes before day 0.
    const Case cases[] = {
        {"1993-07-04T12:34", true},     {"1900-01-02T00:00:00", true},   {"2079-06-05T23:59:59", true},
        {"1900-01-01T00:00:00", false}, {"2079-06-06T00:00:00", false},  {"1993-02-29T00:00:00", false},
        {"1993-07-04 12:34:00", false}, {"1993-07-04T12:34:00Z", false}, {"93-07-04T12:34", false},
        {"1993-07-04T24:00", false},    {"1993-7-4T12:34", false},       {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only acceptance is checked here; the values that ParseStampIso returns are compared in
        // the loop over every stored day.
        EXPECT_EQ(ParseStampIso(c.text).has_value(), c.ok);
    }
}

}  // namespace
}  // namespace kalomer
