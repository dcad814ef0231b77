// The event detail screen, as whole sessions: every value and fallback text at its row and
// column, every kind of schedule, values printed over longer ones of the event shown before,
// the run stamps and the System line, and the colours of labels and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/support/ScreenText.h"
#include "tests/support/WatchedSession.h"

namespace kalomer::test {

namespace {

// The count is cast to an unsigned type, so a negative n becomes a huge length and std::string
// throws; callers must keep n at zero or above.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
// Expected texts are padded to the full width of their field, so a letter left over from a longer
// value fails the comparison. Pad("No sysop page", 30) adds 17 blanks to the 13 characters. The
// text must not be longer than the width, or Repeat gets a negative count.
std::string Pad(const std::string& s, int width) {
    return s + Repeat(' ', width - static_cast<int>(s.size()));
}

// An event with a long value everywhere, shown first so that the next event has to cover it.
EventRecord Busy() {
    // The pattern record gives every byte some content first; the fields the detail screen prints
    // are then set to values that take up much room.
    EventRecord r = PatternRecord(40);
    r.PutCodeByte(MethodOffset, 200);
    r.PutCodeByte(ActionOffset, 12);  // "System wide bell off", the longest name
    r.PutCodeByte(EnabledOffset, 255);
    r.PutCodeByte(TerminateOffset, 255);
    // A daily schedule with all seven day bits set (127 = bits 0 to 6) writes on every one of the
    // rows 12 to 18, so whichever schedule comes next has to clear all seven.
    r.PutCodeByte(ScheduleKindOffset, DailySchedule);
    r.PutCodeByte(DaysOffset, 127);
    r.PutCodeByte(IntervalHoursOffset, 23);
    r.PutCodeByte(DayOfMonthOffset, 23);
    r.PutCodeByte(MonthOffset, 9);
    // 55 characters fill the parameter field to its last column; one more would leave it blank, as
    // TheParameterField checks, and there would be nothing to cover.
    r.PutParameter(Repeat('B', 55));
    SetStamp(r, LastRunOffset, "01/01/95", "03:04");
    SetStamp(r, NextRunOffset, "01/02/95", "22:33");
    return r;
}

// A quiet event: the changes of each case go on top of it.
EventRecord Plain() {
    // Cases with an empty change, such as "action 0", "method 0" and "enabled 0", take their
    // expected text straight from these values, so a new value here changes what those cases test.
    EventRecord r = PatternRecord(41);
    r.PutCodeByte(MethodOffset, 0);
    r.PutCodeByte(ActionOffset, 0);
    r.PutCodeByte(EnabledOffset, 0);
    r.PutCodeByte(TerminateOffset, 0);
    // An hourly schedule of 2 prints the single line "Every 2 hours", in contrast to the seven
    // lines of Busy.
    r.PutCodeByte(ScheduleKindOffset, HourlySchedule);
    r.PutCodeByte(IntervalHoursOffset, 2);
    r.PutCodeByte(DaysOffset, 0);
    r.PutCodeByte(DayOfMonthOffset, 0);
    r.PutCodeByte(MonthOffset, 0);
    r.PutParameter("X");
    // The weekday checks rest on these dates: 12/20/26 is a Sunday and 12/25/26 a Friday.
    SetStamp(r, LastRunOffset, "12/20/26", "07:08");
    SetStamp(r, NextRunOffset, "12/25/26", "08:30");
    return r;
}

// Rows and columns count from 1. The length of the text also decides how many cells are compared,
// so trailing blanks in it are part of the check.
struct Expect {
    int row, col;
    std::string text;
};

// The schedule area (rows 12-18, columns 10-43) holding `lines`, the rest blank.
std::vector<Expect> Area(std::vector<std::string> lines) {
    // Seven entries of 34 columns each: columns 10 to 43 end just before the run labels, which
    // start at column 44. The resize adds empty lines up to seven, and Pad turns those into blank
    // rows that must really be blank on the screen.
    std::vector<Expect> out;
    lines.resize(7);
    for (int i = 0; i < 7; ++i) out.push_back({12 + i, 10, Pad(lines[static_cast<std::size_t>(i)], 34)});
    return out;
}
std::vector<Expect> AreaLine(const std::string& text) { return Area({text}); }

// The daily list with marks for the days in `marked` (0 = Sunday).
std::vector<Expect> DaysArea(std::initializer_list<int> marked) {
    // The nine blanks put the day's digit at screen column 19. Byte 0x0F is the mark as the screen
    // holds it, and the whole-screen test below reads the same cell as the glyph ☼. For {0, 6} the
    // marks stand on the first and the last row, 12 and 18.
    static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::vector<std::string> lines;
    for (int i = 0; i < 7; ++i) {
        const bool mark = std::find(marked.begin(), marked.end(), i) != marked.end();
        lines.push_back(Repeat(' ', 9) + std::to_string(i + 1) + " [" + (mark ? "\x0F" : " ") + "] " +
                        names[i]);
    }
    return Area(lines);
}

// The change is applied to a fresh Plain record, so cases don't influence each other, and each
// entry of expected is compared on its own.
struct Case {
    std::string name;
    std::function<void(EventRecord&)> change;
    std::vector<Expect> expected;
};

// Busy, then the case's event; PgUp shows the second over the first.
void CheckShownOverBusy(const Case& c) {
    // The ASSERT checks below leave only this function, so a case that fails early doesn't stop
    // the caller's loop; the trace tells which case it was.
    SCOPED_TRACE(c.name);
    TempFolder folder;
    EventRecord r = Plain();
    c.change(r);
    // Busy is record 1 and the case's record is 2. The node opens on record 1, so Busy is painted
    // first and PgUp then draws the case over it.
    WriteEventFile(folder / "EVENT.7", {Busy(), r});
    WatchedSession s;
    s.Type("7\r").Key(keys::PgUp);
    ASSERT_FALSE(s.Run());
    // This makes sure the second record is really on the screen before its values are compared.
    // The four blanks also cover the counter's field.
    ASSERT_EQ(s.Text(6, 19, 7), "2/2    ");
    // EXPECT rather than ASSERT, so that one run reports every wrong field of the case.
    for (const auto& e : c.expected)
        EXPECT_EQ(s.Text(e.row, e.col, static_cast<int>(e.text.size())), e.text)
            << "row " << e.row << " col " << e.col;
}

}  // namespace

TEST(DetailScreen, NamesAndTheirFallbacks) {
    // Action 14 is the last code with a name and 15 the first that falls back. The values also
    // show how two bytes combine: the terminate byte is put into words for actions 2 and 8, while
    // the other actions here read "Not used" whatever it holds.
    const Case cases[] = {
        {"action 15",
         [](EventRecord& r) { r.PutCodeByte(ActionOffset, 15); },
         {{8, 19, Pad("UNKNOWN EVENT TYPE", 30)}, {8, 67, "Not used "}}},
        {"action 200",
         [](EventRecord& r) {
             // The terminate byte is set as well, so that "Not used" has to come from the action
             // and not from a flag that is zero.
             r.PutCodeByte(ActionOffset, 200);
             r.PutCodeByte(TerminateOffset, 255);
         },
         {{8, 19, Pad("UNKNOWN EVENT TYPE", 30)}, {8, 67, "Not used "}}},
        {"action 14",
         [](EventRecord& r) { r.PutCodeByte(ActionOffset, 14); },
         {{8, 19, Pad("Node Mail Run", 30)}, {8, 67, "Not used "}}},
        {"action 0", [](EventRecord&) {}, {{8, 19, Pad("No sysop page", 30)}, {8, 67, "Not used "}}},
        {"batch, terminate 1",
         [](EventRecord& r) {
             r.PutCodeByte(ActionOffset, 2);
             // The value 1 counts as set just as 255 does; LabelAndValueColours expects the same
             // word for 255.
             r.PutCodeByte(TerminateOffset, 1);
         },
         {{8, 19, Pad("Run a batch file", 30)}, {8, 67, "Terminate"}}},
        {"wcCODE, shell",
         [](EventRecord& r) { r.PutCodeByte(ActionOffset, 8); },
         {{8, 19, Pad("Run wcCODE file", 30)}, {8, 67, "Shell    "}}},
        {"action 5, terminate 255",
         [](EventRecord& r) {
             // The flag is set for an action that has no use for it, and the screen must still say
             // "Not used".
             r.PutCodeByte(ActionOffset, 5);
             r.PutCodeByte(TerminateOffset, 255);
         },
         {{8, 19, Pad("Set DOS next flag", 30)}, {8, 67, "Not used "}}},
        {"method 0", [](EventRecord&) {}, {{10, 67, "Flex  "}}},
        {"method 2", [](EventRecord& r) { r.PutCodeByte(MethodOffset, 2); }, {{10, 67, "Hard  "}}},
        {"method 3", [](EventRecord& r) { r.PutCodeByte(MethodOffset, 3); }, {{10, 67, "ERROR "}}},
        {"method 7", [](EventRecord& r) { r.PutCodeByte(MethodOffset, 7); }, {{10, 67, "ERROR "}}},
        {"enabled 0", [](EventRecord&) {}, {{6, 34, "Enabled: NO "}}},
        {"enabled 1", [](EventRecord& r) { r.PutCodeByte(EnabledOffset, 1); }, {{6, 34, "Enabled: YES"}}},
        {"node", [](EventRecord&) {}, {{6, 58, " Node #: 7    "}}},
    };
    for (const auto& c : cases) CheckShownOverBusy(c);
}

TEST(DetailScreen, EveryKindOfSchedule) {
    // All five schedule bytes are written every time, so no case leans on the schedule Plain sets.
    // The inner lambda copies the arguments, because it is called only after this call has
    // returned.
    const auto kind = [](int k, int hours, int days, int day, int month) {
        return [=](EventRecord& r) {
            r.PutCodeByte(ScheduleKindOffset, k);
            r.PutCodeByte(IntervalHoursOffset, hours);
            r.PutCodeByte(DaysOffset, days);
            r.PutCodeByte(DayOfMonthOffset, day);
            r.PutCodeByte(MonthOffset, month);
        };
    };
    // Every monthly case differs only in its day byte. The ending is passed in as written text
    // instead of being worked out here, so the test doesn't repeat the program's own rule for it.
    const auto monthly = [&](int day, const std::string& text) {
        return Case{"monthly " + std::to_string(day), kind(2, 0, 0, day, 0),
                    AreaLine("Monthly, on the " + text)};
    };
    // Bit n of the days byte marks day n, with Sunday as bit 0: 65 = 1 + 64 marks Sunday and
    // Saturday, and 42 = 2 + 8 + 32 marks Monday, Wednesday and Friday. Bit 7 belongs to no day,
    // so 65 + 128 looks like 65 and 128 like none. The plural "hours" starts at 2. A kind above 3
    // must leave the whole area blank, although the other bytes are filled in.
    const Case cases[] = {
        {"every 0", kind(0, 0, 0, 0, 0), AreaLine("Every 0 hour")},
        {"every 1", kind(0, 1, 0, 0, 0), AreaLine("Every 1 hour")},
        {"every 2", kind(0, 2, 0, 0, 0), AreaLine("Every 2 hours")},
        {"every 6", kind(0, 6, 0, 0, 0), AreaLine("Every 6 hours")},
        {"daily none", kind(1, 0, 0, 0, 0), DaysArea({})},
        {"daily 65", kind(1, 0, 65, 0, 0), DaysArea({0, 6})},
        {"daily 65 and bit 7", kind(1, 0, 65 + 128, 0, 0), DaysArea({0, 6})},
        {"daily 128", kind(1, 0, 128, 0, 0), DaysArea({})},
        {"daily 42", kind(1, 0, 42, 0, 0), DaysArea({1, 3, 5})},
        monthly(1, "1st"),
        monthly(2, "2nd"),
        monthly(3, "3rd"),
        monthly(4, "4th"),
        monthly(11, "11st"),
        monthly(12, "12th"),
        monthly(13, "13th"),
        monthly(21, "21st"),
        monthly(22, "22nd"),
        monthly(23, "23rd"),
        monthly(31, "31st"),
        monthly(0, "0th"),
        monthly(200, "200th"),
        {"yearly July", kind(3, 0, 0, 4, 7), AreaLine("Yearly, on the 4th of July")},
        {"yearly December", kind(3, 0, 0, 31, 12), AreaLine("Yearly, on the 31st of December")},
        {"yearly month 13", kind(3, 0, 0, 4, 13), AreaLine("Yearly, on the 4th of ERR")},
        {"yearly month 0", kind(3, 0, 0, 22, 0), AreaLine("Yearly, on the 22nd of ")},
        {"kind 4", kind(4, 1, 127, 1, 1), Area({})},
        {"kind 255", kind(255, 1, 127, 1, 1), Area({})},
    };
    // Busy's seven marked days lie under each of these, so the blank rows in Area test the
    // clearing as much as the text.
    for (const auto& c : cases) CheckShownOverBusy(c);
}

TEST(DetailScreen, TheParameterField) {
    const auto parameter = [](const std::string& text) {
        return [=](EventRecord& r) { r.PutParameter(text); };
    };
    std::string fiftyFive;
    // Running through the alphabet makes neighbours differ, so a shifted or cut text shows, which
    // a run of one letter would hide. The last one, i = 54, is 54 % 26 = 2, the letter 'c'.
    for (int i = 0; i < 55; ++i) fiftyFive += static_cast<char>('a' + i % 26);
    // The text starts at column 19 and ends at 73 at the latest; the 57 columns from 18 on take in
    // one blank at either side. The 12 characters of the short path leave 55 - 12 = 43 blanks. A
    // length above 55, whether 56 or 79, is not cut to fit: the field stays blank, as it does for
    // length 0.
    const Case cases[] = {
        {"short after long",
         parameter("C:\\BBS\\X.BAT"),
         {{19, 7, "Parameter:  C:\\BBS\\X.BAT" + Repeat(' ', 55 - 12) + " "}}},
        {"55 characters", parameter(fiftyFive), {{19, 18, " " + fiftyFive + " "}}},
        {"56 characters", parameter(fiftyFive + "z"), {{19, 18, Repeat(' ', 57)}}},
        {"length 0", parameter(""), {{19, 18, Repeat(' ', 57)}}},
        {"length 79", parameter(Repeat('q', 79)), {{19, 18, Repeat(' ', 57)}}},
        // Only the first (length byte) characters count; the rest of the text area is not shown.
        {"length 3 over old text",
         [](EventRecord& r) {
             // The length is lowered after the text is in, so 37 more w's stay in the record
             // behind the three that count.
             r.PutParameter(Repeat('w', 40));
             r.PutCodeByte(ParameterLengthOffset, 3);
         },
         {{19, 19, "www" + Repeat(' ', 52)}}},
    };
    for (const auto& c : cases) CheckShownOverBusy(c);
}

// A "Lowest baud rate" event shows its MinBaud where the Parameter would stand, whatever the
// Parameter's bytes hold; every other action shows the Parameter.
TEST(DetailScreen, ALowestBaudRateEventShowsItsMinBaud) {
    // The rate and the parameter are both written whatever the action is, so each case shows which
    // of the two the action selects.
    const auto event = [](int action, std::int32_t rate, const std::string& parameter) {
        return [=](EventRecord& r) {
            r.PutCodeByte(ActionOffset, action);
            r.PutLong(MinBaudOffset, rate);
            r.PutParameter(parameter);
        };
    };
    // The number is printed as a signed value without being looked up in a list, so -1 appears as
    // "-1 baud". The last case stores 2400 too, but under action 6 the parameter must win. The 56
    // columns of the first case reach one past the field, to column 74.
    const Case cases[] = {
        {"2400 over a long parameter",
         event(LowestBaudAction, 2400, ""),
         {{19, 7, "Parameter:  " + Pad("2400 baud", 56)}}},
        {"115200 with a parameter text",
         event(LowestBaudAction, 115200, "MAIN"),
         {{19, 19, Pad("115200 baud", 55)}}},
        {"a rate no list has", event(LowestBaudAction, -1, ""), {{19, 19, Pad("-1 baud", 55)}}},
        {"another action shows the parameter", event(6, 2400, "MAIN"), {{19, 19, Pad("MAIN", 55)}}},
    };
    for (const auto& c : cases) CheckShownOverBusy(c);

    // Paging on from the rate to an event with a short parameter leaves no trace of it.
    TempFolder folder;
    EventRecord baud = Plain(), next = Plain();
    // The first call builds the change and the second applies it to the record; next stays as
    // Plain made it, with the parameter "X".
    event(LowestBaudAction, 28800, "")(baud);
    WriteEventFile(folder / "EVENT.7", {baud, next});
    WatchedSession s;
    s.Type("7\r").Key(keys::PgUp);
    ASSERT_FALSE(s.Run());
    // AtKey(2) is the screen after two keys, "7" and ENTER, so the first event with its rate is
    // still shown; the line after it reads the final screen, after PgUp.
    EXPECT_EQ(s.AtKey(2).Text(19, 19, 12), "28800 baud  ");
    EXPECT_EQ(s.Text(19, 19, 55), Pad("X", 55));
}

TEST(DetailScreen, RunStampsAndTheSystemLine) {
    // Only the last run is replaced; the next run keeps Plain's 12/25/26, which the "no stamp"
    // case uses to show that the two lines are independent.
    const auto stamps = [](const std::string& lastDate, const std::string& lastTime) {
        return [=](EventRecord& r) { SetStamp(r, LastRunOffset, lastDate, lastTime); };
    };
    // Day numbers count from 01/01/1900 as 0: 79 years of 365 days and 19 leap days make 28854 for
    // 01/01/79, and 364 more make 29218, which is 12/31/79. Days before 1980 keep their date but
    // lose the weekday. In "last storable day" the year 79 is 2079, when 06/05 is a Monday.
    // Seconds are dropped, so 23:59:59 reads 23:59. A time of 86400 is one past the last second of
    // a day (24 * 3600 - 1 = 86399) and reads 00:00, with the date kept.
    const Case cases[] = {
        {"weekdays from the day numbers",
         [](EventRecord&) {},
         {{13, 44, "   Last:   Sun  12/20/26  07:08"},
          {15, 44, "   Next:   Fri  12/25/26  08:30"},
          {17, 44, " System:   Tue  12/22/26  16:05"}}},
        {"first day with a weekday", stamps("01/01/80", "00:00"), {{13, 55, "Tue  01/01/80  00:00"}}},
        {"last storable day", stamps("06/05/79", "23:59:59"), {{13, 55, "Mon  06/05/79  23:59"}}},
        {"no stamp",
         [](EventRecord& r) {
             // Six bytes of 0xFF cover the day number and the time together; such a stamp reads as
             // zeros with no weekday.
             for (int i = 0; i < 6; ++i) r.PutCodeByte(LastRunOffset + i, 0xFF);
         },
         {{13, 55, "     00/00/00  00:00"}, {15, 55, "Fri  12/25/26  08:30"}}},
        {"a day before 1980",
         [](EventRecord& r) { r.PutDayNumber(LastRunOffset, 29218); },
         {{13, 55, "     12/31/79  07:08"}}},
        {"a time past the day",
         [](EventRecord& r) { r.PutLong(NextRunOffset + RunStampTimeOffset, 86400); },
         {{15, 55, "Fri  12/25/26  00:00"}}},
    };
    for (const auto& c : cases) CheckShownOverBusy(c);
}

TEST(DetailScreen, TheEventNumberCoversALongerOne) {
    TempFolder folder;
    std::vector<EventRecord> records;
    // A hundred records are needed to bring the counter to three digits on both sides of the
    // slash.
    for (int i = 0; i < 100; ++i) records.push_back(Plain());
    WriteEventFile(folder / "EVENT.7", records);
    WatchedSession s;
    // From event 1, 99 steps forward reach event 100, and 91 steps back reach 100 - 91 = 9.
    s.Type("7\r").Keys(keys::PgUp, 99).Keys(keys::PgDn, 91);
    ASSERT_FALSE(s.Run());
    // The two keys that open the node and the 99 PgUp keys come first, so this is the screen at
    // the counter's widest.
    EXPECT_EQ(s.AtKey(2 + 99).Text(6, 7, 26), "   Event #: 100/100       ");
    // Without the blanks after it, "9/100" printed over the longer counter would leave the old
    // last digits standing and read "9/10000".
    EXPECT_EQ(s.Text(6, 7, 26), "   Event #: 9/100         ");
}

// The frame and key help of the detail screen, below the title, as an operator reads them.
const std::vector<std::string> FrameTop = {
    "╠═════════════════════════════════════════════════════════════════════════════╣",
};
// These are rows 20 to 25. Two tests share them, so a change to the key help needs only this one
// edit.
const std::vector<std::string> FrameBottom = {
    "╠═════════════════════════════════════════════════════════════════════════════╣",
    "║                                                                             ║",
    "║   [PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit   ║",
    "║     [INS] = add      [DEL] = delete       [R] = Review       [S] = Sort     ║",
    "║                                                                             ║",
    "╚═════════════════════════════════════════════════════════════════════════════╝",
};

// The whole detail screen below the title, as an operator reads it: an empty node keeps every
// label and the key help (it still shows which keys add an event or leave), and an event fills
// in every value at its place.
TEST(DetailScreen, WholeScreensAsTheOperatorReadsThem) {
    // Values with a text of their own are chosen, so that no field of the filled screen shows a
    // fallback: method 1 is "Soft" and days 42 marks Monday, Wednesday and Friday.
    EventRecord r = Plain();
    r.PutCodeByte(MethodOffset, 1);
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutCodeByte(EnabledOffset, 1);
    r.PutCodeByte(TerminateOffset, 1);
    r.PutCodeByte(ScheduleKindOffset, DailySchedule);
    r.PutCodeByte(DaysOffset, 42);
    r.PutParameter("C:\\BBS\\NIGHTLY.BAT /Q");
    // Each case lists 14 full rows of 79 columns, so a stray character between the fields fails
    // too, which the checks by position would miss.
    const struct {
        const char* name;
        std::vector<EventRecord> records;
        int shown;
        std::vector<std::string> rows;  // rows 6-19
    } cases[] = {
        {"an empty node",
         {},
         0,
         {
             "║        Event #:                Enabled:                 Node #:             ║",
             "║                                                                             ║",
             "║        Action:                                 Terminate/Shell:             ║",
             "║                                                                             ║",
             "║     Event Schedule:                                     Method:             ║",
             "║                                                                             ║",
             "║                                                                             ║",
             "║                                             Last:                           ║",
             "║                                                                             ║",
             "║                                             Next:                           ║",
             "║                                                                             ║",
             "║                                           System:                           ║",
             "║                                                                             ║",
             "║     Parameter:                                                              ║",
         }},
        {"an event",
         {r, Plain()},
         1,
         {
             "║        Event #: 1/2            Enabled: YES             Node #: 7           ║",
             "║                                                                             ║",
             "║        Action:  Run a batch file               Terminate/Shell: Terminate   ║",
             "║                                                                             ║",
             "║     Event Schedule:                                     Method: Soft        ║",
             "║                                                                             ║",
             "║                 1 [ ] Sun                                                   ║",
             "║                 2 [☼] Mon                   Last:   Sun  12/20/26  07:08    ║",
             "║                 3 [ ] Tue                                                   ║",
             "║                 4 [☼] Wed                   Next:   Fri  12/25/26  08:30    ║",
             "║                 5 [ ] Thu                                                   ║",
             "║                 6 [☼] Fri                 System:   Tue  12/22/26  16:05    ║",
             "║                 7 [ ] Sat                                                   ║",
             "║     Parameter:  C:\\BBS\\NIGHTLY.BAT /Q                                       ║",
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", c.records);
        WatchedSession s;
        s.Type("7\r");
        ASSERT_FALSE(s.Run());
        // An empty node has current event 0; otherwise events count from 1.
        EXPECT_EQ(s.program->shown.CurrentEvent, c.shown);
        // The three calls join without a gap: row 5, then rows 6 to 19, then rows 20 to 25.
        EXPECT_TRUE(RowsRead(s.Screen(), 5, FrameTop));
        EXPECT_TRUE(RowsRead(s.Screen(), 6, c.rows));
        EXPECT_TRUE(RowsRead(s.Screen(), 20, FrameBottom));
    }
}

TEST(DetailScreen, TheKeyHelpLines) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", {Plain()});
    WatchedSession s;
    s.Type("7\r");
    ASSERT_FALSE(s.Run());
    EXPECT_TRUE(RowsRead(s.Screen(), 20, FrameBottom));
}

// The same screen is drawn on a colour and on a monochrome display. Labels and the frame must
// carry the normal pair of colours, values and the key help the high pair.
TEST(DetailScreen, LabelAndValueColours) {
    struct Display {
        bool colour;
        int normalFore, normalBack, highFore, highBack;
    };
    const Display displays[] = {{true, 11, 1, 14, 1}, {false, 7, 0, 15, 0}};
    // The blanks in front of a label belong to it and are checked for colour as well.
    const Expect labels[] = {
        {6, 7, "   Event #: "},       {8, 7, "   Action: "}, {10, 7, "Event Schedule: "},
        {19, 7, "Parameter: "},       {6, 34, "Enabled: "},  {13, 44, "   Last: "},
        {15, 44, "   Next: "},        {17, 44, " System: "}, {6, 58, " Node #: "},
        {8, 50, "Terminate/Shell: "}, {10, 58, " Method: "},
    };
    // Padded texts check that the blanks behind a value carry its colour too, up to the end of the
    // field.
    const Expect values[] = {
        {6, 19, "1/1    "},
        {6, 43, "YES"},
        {6, 67, "7  "},
        {8, 19, Pad("Run a batch file", 30)},
        {10, 67, "Soft "},
        {8, 67, "Terminate"},
        {13, 55, "Sun  12/20/26  07:08"},
        {15, 55, "Fri  12/25/26  08:30"},
        {17, 55, "Tue  12/22/26  16:05"},
        {19, 19, Pad("NIGHTLY.BAT", 55)},
        {12, 10, "Monthly, on the 3rd"},
    };
    EventRecord r = Plain();
    r.PutCodeByte(ActionOffset, 2);
    r.PutCodeByte(MethodOffset, 1);
    // Any other value than 1 might have been read as off; 255 must give "YES".
    r.PutCodeByte(EnabledOffset, 255);
    r.PutCodeByte(TerminateOffset, 255);
    r.PutCodeByte(ScheduleKindOffset, MonthlySchedule);
    r.PutCodeByte(DayOfMonthOffset, 3);
    r.PutParameter("NIGHTLY.BAT");
    for (const auto& d : displays) {
        SCOPED_TRACE(d.colour ? "colour" : "monochrome");
        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", {r});
        // A new session for each display, as the colour choice is made when the session is built.
        WatchedSession s(25, d.colour);
        s.Type("7\r");
        ASSERT_FALSE(s.Run());
        // The text is compared first, because colours say nothing if something else stands there.
        // An ASSERT inside the lambda ends only that one call, so the remaining labels and values
        // are still checked.
        const auto check = [&](const Expect& e, int fore, int back) {
            ASSERT_EQ(s.Text(e.row, e.col, static_cast<int>(e.text.size())), e.text);
            for (int i = 0; i < static_cast<int>(e.text.size()); ++i) {
                SCOPED_TRACE(::testing::Message() << "row " << e.row << " col " << e.col + i);
                ASSERT_EQ(s.Fore(e.row, e.col + i), fore);
                ASSERT_EQ(s.Back(e.row, e.col + i), back);
            }
        };
        for (const auto& e : labels) check(e, d.normalFore, d.normalBack);
        for (const auto& e : values) check(e, d.highFore, d.highBack);
        // One corner, 77 double lines and another corner make 79 columns, given as the code page
        // 437 bytes of the glyphs in FrameBottom's first row.
        check({20, 1, "\xCC" + Repeat('\xCD', 77) + "\xB9"}, d.normalFore, d.normalBack);
        check({22, 5, "[PgUp/PgDn] = scroll events"}, d.highFore, d.highBack);
    }
}

}  // namespace kalomer::test
