// The schedule text and its reader: every schedule the bytes can hold reads back from the text
// the screens show to the values that text shows, and nothing else is taken for a schedule.
#include <gtest/gtest.h>

#include <string>

#include "event/EventText.h"

namespace kalomer {
namespace {

EventRecord Schedule(int kind, int hours, int day, int month) {
    EventRecord r;
    r.PutCodeByte(ScheduleKindOffset, kind);
    r.PutCodeByte(IntervalHoursOffset, hours);
    r.PutCodeByte(DayOfMonthOffset, day);
    r.PutCodeByte(MonthOffset, month);
    return r;
}

// The values a kind does not show are read back as 0, as the schedule editor writes them; a
// month past December shows as ERR and reads back as 13.
TEST(ScheduleText, EveryScheduleReadsBackToTheValuesItShows) {
    for (int kind = 0; kind <= 5; ++kind)
        for (int a = 0; a <= 255; ++a)
            for (int month : {0, 1, 7, 12, 13, 255}) {
                const EventRecord r = Schedule(kind, a, a, month);
                const std::string text = ScheduleText(r);
                const auto v = ParseScheduleText(text);
                ASSERT_TRUE(v) << text;
                const bool known = kind <= YearlySchedule;
                EXPECT_EQ(v->kind, known ? kind : YearlySchedule + 1) << text;
                EXPECT_EQ(v->hours, kind == HourlySchedule ? a : 0) << text;
                EXPECT_EQ(v->day, kind == MonthlySchedule || kind == YearlySchedule ? a : 0) << text;
                EXPECT_EQ(v->month, kind == YearlySchedule ? std::min(month, 13) : 0) << text;
                if (v->kind <= YearlySchedule) {
                    EXPECT_EQ(ScheduleText(Schedule(v->kind, v->hours, v->day, v->month)), text);
                }
            }
}

TEST(ScheduleText, ReadsLooseFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"Every 1 hours", true},
        {"Every 6 hour", true},
        {"Every 007 hours", true},
        {"Monthly, on the 3th", true},
        {"Yearly, on the 1st of ", true},
        {"Every 256 hours", false},
        {"Every 1000 hours", false},
        {"Every  6 hours", false},
        {"Every 6 hours ", false},
        {"Every hours", false},
        {"every 6 hours", false},
        {"Monthly, on the 3", false},
        {"Monthly, on the 3rd ", false},
        {"Monthly, on the 256th", false},
        {"Yearly, on the 4th of Juli", false},
        {"Yearly, on the 4th of july", false},
        {"Yearly, on the 4th ofJuly", false},
        {"Yearly, on the 4th", false},
        {"Daily ", false},
        {" ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseScheduleText(c.text).has_value(), c.ok);
    }
}

}  // namespace
}  // namespace kalomer
