// The schedule editor through whole sessions: the four kinds, the range checks and their notice,
// Escape wherever it can be typed, and the five schedule bytes that End saves.
#include <gtest/gtest.h>

#include "tests/support/EditorSession.h"

namespace kalomer::test {

namespace {

// Kept as its own string and joined with +, because a hex escape in a literal runs on through any
// hex digits after it: "\x1b6" would be read as one escape, not as Escape followed by the key 6.
const std::string Esc = "\x1b";
const std::string RangeNotice = "NUMBER OUT OF RANGE";

// Raw byte values as they go into the record. days is a bit mask with Sunday in bit 0 and Saturday
// in bit 6; kind runs 0 hourly, 1 daily, 2 monthly, 3 yearly. The fields must stay in this order,
// since the tables below fill them by position.
struct Schedule {
    int days, kind, interval, dayOfMonth, month;
};

// The same seed gives the same bytes outside the schedule, so a start record and an expected
// record built here differ in the schedule alone and can be compared whole.
EventRecord WithSchedule(int seed, Schedule s) {
    EventRecord r = PatternRecord(seed);
    r.PutCodeByte(DaysOffset, s.days);
    r.PutCodeByte(ScheduleKindOffset, s.kind);
    r.PutCodeByte(IntervalHoursOffset, s.interval);
    r.PutCodeByte(DayOfMonthOffset, s.dayOfMonth);
    r.PutCodeByte(MonthOffset, s.month);
    return r;
}

std::string ScheduleBytes(const EventRecord& r) {
    return Hex(r, DaysOffset, 1) + " | " + Hex(r, ScheduleKindOffset, 4);
}

// One range notice sounds 660 and then 550. With times at 0 the list is empty, so comparing
// against it also proves that no tone was played.
std::vector<int> RangeTones(int times) {
    std::vector<int> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), {660, 550});
    return out;
}

// 85 is 1 + 4 + 16 + 64, bits 0, 2, 4 and 6 of the day mask.
const Schedule HourlyFive{85, HourlySchedule, 5, 0, 0};  // Sun, Tue, Thu and Sat marked
const Schedule MonthlyFifteenth{85, MonthlySchedule, 0, 15, 0};

}  // namespace

TEST(EditSchedule, StoresEachKindAfterItsChecks) {
    struct Case {
        const char* name;
        Schedule start;
        std::string keys;  // after S at the menu
        Schedule stored;
        int rangeMessages;
        std::string shown;  // the schedule area's first line afterwards
    };
    const Case cases[] = {
        {"hourly 0 then 23", HourlyFive, "H0\r23\r", {85, 0, 23, 0, 0}, 1, "Every 23 hours"},
        {"hourly 24 then 1", HourlyFive, "h24\r1\r", {85, 0, 1, 0, 0}, 1, "Every 1 hour "},
        {"monthly to hourly, empty first", MonthlyFifteenth, "H\r6\r", {85, 0, 6, 0, 0}, 1, "Every 6 hours"},
        {"hourly with a blank", HourlyFive, "H 7\r", {85, 0, 7, 0, 0}, 0, "Every 7 hours"},
        {"hourly ignores letters", HourlyFive, "Hx1a2\r", {85, 0, 12, 0, 0}, 0, "Every 12 hours"},
        {"daily set all, Sun and Sat off", HourlyFive, "DS17\r", {62, 1, 0, 0, 0}, 0, "         1 [ ] Sun"},
        {"daily clear all", HourlyFive, "dC\r", {0, 1, 0, 0, 0}, 0, "         1 [ ] Sun"},
        {"hourly to daily keeps the days", HourlyFive, "D2\r", {87, 1, 0, 0, 0}, 0, "         1 [\x0F] Sun"},
        {"daily ignores other keys", HourlyFive, "Dx9H1\r", {84, 1, 0, 0, 0}, 0, "         1 [ ] Sun"},
        {"monthly 32 then 31", HourlyFive, "M32\r31\r", {85, 2, 0, 31, 0}, 1, "Monthly, on the 31st"},
        {"monthly 0 then 1", HourlyFive, "m0\r1\r", {85, 2, 0, 1, 0}, 1, "Monthly, on the 1st"},
        {"yearly 13, 4/31, then 4/30",
         MonthlyFifteenth,
         "Y13\r4\r31\r4\r30\r",
         {85, 3, 0, 30, 4},
         1,
         "Yearly, on the 30th of April"},
        {"yearly 29 February",
         HourlyFive,
         "y2\r29\r",
         {85, 3, 0, 29, 2},
         0,
         "Yearly, on the 29th of February"},
        {"yearly 30 February",
         HourlyFive,
         "Y2\r30\r2\r28\r",
         {85, 3, 0, 28, 2},
         1,
         "Yearly, on the 28th of February"},
        {"yearly day 0", HourlyFive, "Y1\r0\r1\r5\r", {85, 3, 0, 5, 1}, 1, "Yearly, on the 5th of January"},
        {"yearly month 0",
         HourlyFive,
         "Y0\r12\r31\r",
         {85, 3, 0, 31, 12},
         0,
         "Yearly, on the 31st of December"},
        {"escape in the interval", HourlyFive, "H" + Esc + "5\r", {85, 0, 5, 0, 0}, 1, "Every 5 hours"},
        {"escape in the yearly month",
         HourlyFive,
         "Y" + Esc + "3\r15\r",
         {85, 3, 0, 15, 3},
         0,
         "Yearly, on the 15th of March"},
        {"escape in the yearly day",
         HourlyFive,
         "Y3\r" + Esc + "3\r15\r",
         {85, 3, 0, 15, 3},
         1,
         "Yearly, on the 15th of March"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EventRecord r = WithSchedule(3, c.start);
        EditorSession s({r});
        s.Key(keys::Home).Type("S" + c.keys + "Q").Leave();
        ASSERT_TRUE(s.Run());
        ASSERT_EQ(s.status, 0);
        const EventRecord expected = WithSchedule(3, c.stored);
        EXPECT_EQ(ScheduleBytes(s.Saved(1)), ScheduleBytes(expected));
        EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
        EXPECT_EQ(s.Tones(), RangeTones(c.rangeMessages));
        EXPECT_EQ(s.TimesShown(23, 40 - 9, RangeNotice) > 0, c.rangeMessages > 0);
        // Back at the menu, the schedule area shows the new schedule.
        const ScreenModel& menu = s.platform.atKey.at(s.platform.atKey.size() - 3);
        EXPECT_EQ(menu.Text(21, 5, 17), "Select function: ");
        EXPECT_EQ(menu.Text(12, 10, static_cast<int>(c.shown.size())), c.shown);
    }
}

// The keys stop at the question and no Leave follows, so Run returns false and the screen stays as
// the user would see it while typing.
TEST(EditSchedule, AsksEachQuestionInItsPlace) {
    struct Case {
        std::string keys;  // up to the entry
        int row, col;
        std::string prompt;
        int fieldRow, fieldCol;
    };
    const Case cases[] = {
        {"S", 21, 5, "Select Schedule option: ", 0, 0},
        {"SH", 22, 15, "Interval in hours for this event: ", 22, 49},
        {"SM", 21, 15, "Day of month event runs [1-31]: ", 21, 47},
        {"SY", 21, 15, "Month that event runs [1-12]: ", 21, 45},
        {"SY7\r", 22, 15, "Day of month event runs [1-31]: ", 22, 47},
        {"SD", 21, 5, "Days event runs:", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        EditorSession s({WithSchedule(4, HourlyFive)});
        s.Key(keys::Home).Type(c.keys);
        EXPECT_FALSE(s.Run());
        EXPECT_EQ(s.Text(c.row, c.col, static_cast<int>(c.prompt.size())), c.prompt);
        EXPECT_EQ(s.Fore(c.row, c.col), 14);
        // A fieldRow of 0 marks a question answered by a single key, which has no entry field.
        // Otherwise the field starts right after the prompt: the interval prompt is 34 characters
        // from column 15, so its field is at 49.
        if (c.fieldRow != 0) {
            // Two fill characters and then a blank pin the field's width at two digits.
            EXPECT_EQ(s.Text(c.fieldRow, c.fieldCol, 3), "\xF9\xF9 ");
            EXPECT_EQ(s.program->tk.screen.cursorRow, c.fieldRow);
            EXPECT_EQ(s.program->tk.screen.cursorCol, c.fieldCol);
        }
    }
    {
        EditorSession s({WithSchedule(4, HourlyFive)});
        s.Key(keys::Home).Type("S");
        EXPECT_FALSE(s.Run());
        const std::string kinds = "[H]ourly        [D]aily        [M]onthy        [Y]early";
        EXPECT_EQ(s.Text(23, 40 - static_cast<int>(kinds.size()) / 2, static_cast<int>(kinds.size())), kinds);
    }
}

TEST(EditSchedule, TheDaysListFollowsEveryKey) {
    EditorSession s({WithSchedule(5, HourlyFive)});
    s.Key(keys::Home).Type("SDS1");
    EXPECT_FALSE(s.Run());
    const std::string help = "[C]lear ALL    [S]et all   [1234567] = Toggle day     [ENTER] = done";
    EXPECT_EQ(s.Text(23, 40 - static_cast<int>(help.size()) / 2, static_cast<int>(help.size())), help);
    const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.Text(12 + i, 19, 9),
                  std::to_string(i + 1) + " [" + (i == 0 ? ' ' : '\x0F') + "] " + names[i]);
    }
    // Before any key the list showed the event's own days: Sun, Tue, Thu and Sat.
    const ScreenModel& first = s.platform.atKey.at(5);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(first.At(12 + i, 22).ch, i % 2 == 0 ? 0x0F : ' ') << i;
}

TEST(EditSchedule, RangeNoticeIsWipedAfterItsPause) {
    EditorSession s({WithSchedule(6, HourlyFive)});
    s.Key(keys::Home).Type("SH30\r");
    EXPECT_FALSE(s.Run());
    // This looks back through the session, since the notice is already gone from the final screen.
    EXPECT_GT(s.TimesShown(23, 31, RangeNotice), 0);
    EXPECT_EQ(s.Text(23, 2, 77), std::string(77, ' '));
    EXPECT_EQ(s.Text(22, 49, 2), "\xF9\xF9");  // the same question again
    EXPECT_GE(s.platform.virtualMs, 2000);
}

// Unlike the interval and the yearly day, where Escape counts as a number out of range, the
// monthly day takes it as the end of the program. The days loop does not stop at Escape either: it
// goes on taking keys, and the program ends at ENTER.
TEST(EditSchedule, EscapeThatEndsTheProgramWithoutSaving) {
    const std::pair<const char*, std::string> cases[] = {
        {"at the monthly day", "M" + Esc},
        {"at the monthly day after a range notice", "M40\r" + Esc},
        {"in the days loop, then ENTER", "D1" + Esc + "\r"},
        {"in the days loop, more toggles, then ENTER", "D" + Esc + "23\r"},
    };
    for (const auto& [name, keys] : cases) {
        SCOPED_TRACE(name);
        const EventRecord r = WithSchedule(7, HourlyFive);
        EditorSession s({r});
        s.Key(keys::Home).Type("A\t\rS" + keys + "Q").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.status, 0);
        // Q and the two keys of Leave remain. Had the days loop ended at Escape itself, its ENTER
        // would be left over as well, making four. The exit status is 0 here just as after a
        // normal save, so it cannot tell the two apart.
        EXPECT_EQ(s.platform.KeysLeft(), 3u);
        // This covers the file on disk; the check after it covers the table in memory, where
        // toggles made before the end must not show up either.
        EXPECT_TRUE(s.FileUntouched());
        // Nothing of the schedule was stored.
        EXPECT_EQ(ScheduleBytes(*s.program->table.Entry(1)), ScheduleBytes(r));
    }
}

// From the field menu, Escape at the kind question is the way back: the menu comes again, with
// the schedule, the screen and the pending edits as they were, and End saves only those edits.
TEST(EditSchedule, EscapeAtTheKindQuestionGoesBackToTheMenu) {
    const Schedule DailyWeekdays{62, DailySchedule, 0, 0, 0};
    const struct {
        const char* name;
        Schedule start;
        std::string before;  // edits at the menu before S
        std::string after;   // keys at the menu once it is back
    } cases[] = {
        {"daily, nothing else", DailyWeekdays, "", "Q"},
        {"daily, after an action edit", DailyWeekdays, "A\t\r", "Q"},
        {"monthly, then an enabled edit", MonthlyFifteenth, "", "E\t\rQ"},
        {"hourly, the schedule asked again", HourlyFive, "", "S" + Esc + "Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EventRecord r = WithSchedule(9, c.start);
        EditorSession s({r});
        s.Key(keys::Home).Type(c.before + "S" + Esc + c.after).Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.platform.KeysLeft(), 0u);  // the empty answer at the node prompt ended it
        EXPECT_TRUE(s.Tones().empty());
        // The menu came back at once, over the schedule area as the event showed it.
        const ScreenModel* question = s.FirstShowing(21, 5, "Select Schedule option: ");
        ASSERT_NE(question, nullptr);
        const std::size_t back = c.before.empty() ? 5 : 8;  // after 7, Enter, Home, the edit, S, Esc
        const ScreenModel& menu = s.AtKey(back);
        EXPECT_EQ(menu.Text(21, 5, 17), "Select function: ");
        for (int row = 12; row <= 18; ++row) EXPECT_EQ(menu.RowText(row), question->RowText(row)) << row;

        EventRecord expected = r;
        if (c.before == "A\t\r") expected.PutCodeByte(ActionOffset, r.CodeByte(ActionOffset) + 1);
        if (c.after == "E\t\rQ") expected.PutCodeByte(EnabledOffset, r.CodeByte(EnabledOffset) ? 0 : 255);
        if (expected == r) {
            EXPECT_TRUE(s.FileUntouched());
        } else {
            ASSERT_EQ(s.SavedCount(), 1);
            EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
            EXPECT_EQ(ScheduleBytes(s.Saved(1)), ScheduleBytes(r));
        }
    }
}

// A new event has no schedule to go back to: Escape at its kind question goes on as H.
TEST(EditSchedule, EscapeAtANewEventsKindQuestionIsHourly) {
    EventRecord shown = WithSchedule(8, MonthlyFifteenth);
    shown.PutCodeByte(ActionOffset, 5);
    EditorSession s({shown});
    s.Key(keys::Ins).Type("\r\r\r" + Esc + "6\r010195\r0304\r010295\r0506\r").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.platform.KeysLeft(), 0u);
    ASSERT_EQ(s.SavedCount(), 2);
    EXPECT_EQ(ScheduleBytes(s.Saved(2)), ScheduleBytes(WithSchedule(8, {0, 0, 6, 0, 0})));
    EXPECT_TRUE(s.Showed(22, 15, "Interval in hours for this event: "));
}

// An Escape in a choice step does not stop the new event at once. It stays pending until a later
// step acts on it, so the kind of schedule picked next decides whether the event survives.
TEST(EditSchedule, EscapeInANewEventsChoiceStepCountsOnlyWhenNoEntryFollows) {
    EventRecord shown = WithSchedule(8, HourlyFive);
    shown.PutCodeByte(ActionOffset, 5);  // no steps between the action and the enabled flag
    {
        // Escape in the enabled step, then a daily schedule: ENTER on the days abandons.
        EditorSession s({shown});
        s.Key(keys::Ins).Type("\r" + Esc + "\rD2\r010195\r0304\r").Leave();
        ASSERT_TRUE(s.Run());
        // The date and time keys are still waiting, which shows that the program ended at the days
        // list and never asked for them.
        EXPECT_GT(s.platform.KeysLeft(), 0u);
        EXPECT_TRUE(s.FileUntouched());
    }
    {
        // Escape in the method step, then an hourly schedule: the interval entry forgets it.
        EditorSession s({shown});
        s.Key(keys::Ins).Type("\r\r" + Esc + "H5\r010195\r0304\r010295\r0506\r").Leave();
        ASSERT_TRUE(s.Run());
        // All keys were used, so the session went through the dates and the normal way out.
        EXPECT_EQ(s.platform.KeysLeft(), 0u);
        ASSERT_EQ(s.SavedCount(), 2);
        // Just the schedule bytes are compared, because the expected record has neither the
        // changed action nor the dates typed in this session.
        EXPECT_EQ(ScheduleBytes(s.Saved(2)), ScheduleBytes(WithSchedule(8, {0, 0, 5, 0, 0})));
    }
    {
        // A new event made daily starts with no day marked.
        EditorSession s({shown});
        // Key 3 toggles bit 2, so an empty mask becomes 4. Had the days been taken over from the
        // event on screen, 85 would have become 81.
        s.Key(keys::Ins).Type("\r\r\rD3\r010195\r0304\r010295\r0506\r").Leave();
        ASSERT_TRUE(s.Run());
        ASSERT_EQ(s.SavedCount(), 2);
        EXPECT_EQ(ScheduleBytes(s.Saved(2)), ScheduleBytes(WithSchedule(8, {4, 1, 0, 0, 0})));
    }
}

}  // namespace kalomer::test
