// Sort by execution time and the review summary table, as whole sessions: the order a sort
// leaves in the file, its notices, and the review's pages, paging and row layout.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/WatchedSession.h"

namespace kalomer::test {

namespace {

// Returns n copies of c. A count of 0 gives an empty string, but n must not be negative, because
// the cast to size_t would turn it into a huge length.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Builds the whole 77-column interior of a row, columns 2 to 78, with the text centred on column
// 40. "Sorting events by execution time" has 32 characters, so col is 40 - 16 = 24, with 22 blanks
// before it and 23 after. The sort tests look for that notice at column 24. "Not enough events to
// sort" has 25, the halving rounds down to 12, and it starts at column 28.
std::string Centred(const std::string& text) {
    const int col = 40 - static_cast<int>(text.size()) / 2;
    return Repeat(' ', col - 2) + text + Repeat(' ', 77 - (col - 2) - static_cast<int>(text.size()));
}

// Exactly 77 characters, so that it can be compared with the full interior of row 22. A leftover
// of a longer notice would show up in the comparison.
const std::string HelpLine22 =
    "   [PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit   ";
// A header that is not zeros, so that writing the file leaves a trace even when the records stay
// as they were: the image expected afterwards has zeros here.
const std::string OldHeader = Repeat('h', RecordSize);

// Event n names itself in its parameter and runs next at `time` on `date`.
EventRecord Timed(int n, const std::string& time, const std::string& date = "01/02/95") {
    // The parameter moves with its record when the table is sorted, so the file name on the screen
    // tells which event came first.
    EventRecord r = PatternRecord(n);
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutParameter("EVENT" + std::to_string(n) + ".BAT");
    SetStamp(r, NextRunOffset, date, time);
    return r;
}
// Puts the number straight into the time half of the next-run stamp, for values such as -1, 86400
// or -5 that no clock text gives. The date half stays as it was. The record is taken by value, so
// the caller's own copy is not changed.
EventRecord WithRawTime(EventRecord r, std::int32_t time) {
    r.PutLong(NextRunOffset + RunStampTimeOffset, time);
    return r;
}

}  // namespace

// ---- sort ----

TEST(SortByTime, OrdersByTheMinuteOfTheNextRunAndKeepsTiesInOrder) {
    struct Case {
        const char* name;
        std::vector<EventRecord> events;
        std::vector<int> order;  // positions (1-based) of the events after the sort
        std::string firstTime;   // the Next line's time of event 1 afterwards
    };
    // The sort key these cases pin down is the minute of the day, without seconds or date, and
    // equal keys keep their file order. A raw time outside the day counts as minute 0. In the case
    // with 86400 and -5 the keys are 30, 0, 1439 and 0, which gives the order 2, 4, 1, 3. The
    // stored number itself is not put right: the file must still hold the records as they were
    // given.
    const Case cases[] = {
        {"23:59, 00:00, 12:00",
         {Timed(1, "23:59"), Timed(2, "00:00"), Timed(3, "12:00")},
         {2, 3, 1},
         "00:00"},
        {"same minute, seconds differ", {Timed(1, "12:00:30"), Timed(2, "12:00:10")}, {1, 2}, "12:00"},
        {"same time, different dates",
         {Timed(1, "08:00", "01/05/95"), Timed(2, "08:00", "01/01/95")},
         {1, 2},
         "08:00"},
        {"FF FF FF FF sorts as 00:00",
         {Timed(1, "00:01"), WithRawTime(Timed(2, "00:00"), -1), Timed(3, "00:00"), Timed(4, "23:00")},
         {2, 3, 1, 4},
         "00:00"},
        {"a time past the day and a negative one",
         {Timed(1, "00:30"), WithRawTime(Timed(2, "00:00"), 86400), Timed(3, "23:59:59"),
          WithRawTime(Timed(4, "00:00"), -5)},
         {2, 4, 1, 3},
         "00:00"},
        {"ties among several",
         {Timed(1, "10:00"), Timed(2, "09:00"), Timed(3, "10:00:59"), Timed(4, "09:00:01"),
          Timed(5, "00:00")},
         {5, 2, 4, 1, 3},
         "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", c.events, OldHeader);
        // A new session and folder for each case, since the sort rewrites the file.
        WatchedSession s;
        // From the last event: the screen comes back on event 1.
        s.Type("7\r").Keys(keys::PgUp, static_cast<int>(c.events.size()) - 1).Type("s").Key(keys::End);
        // The script stops after End with no Enter behind it, and Run is expected to return false.
        // The sessions that go on with Enter after End expect true.
        ASSERT_FALSE(s.Run());
        // Keys count from 0: "7" and Enter are 0 and 1, then come size - 1 PgUps, then the s. With
        // three events the s is key 4 and the End is key 5.
        const std::size_t sortKey = 2 + c.events.size() - 1;
        const ScreenModel& after = s.AtKey(sortKey + 1);  // waiting for the End
        const std::string count = std::to_string(c.events.size());
        // The count is padded and cut to seven columns, so "1/3" becomes "1/3" and four blanks.
        // The blanks prove that no digits of an earlier, longer number are left behind.
        EXPECT_EQ(after.Text(6, 19, 7), ("1/" + count + "     ").substr(0, 7));
        EXPECT_EQ(after.Text(19, 19, 11), "EVENT" + std::to_string(c.order[0]) + ".BAT ");
        EXPECT_EQ(after.Text(15, 70, 5), c.firstTime);
        EXPECT_EQ(after.Text(22, 2, 77), HelpLine22);
        const std::string notice = "Sorting events by execution time";
        // The notice is gone again by the time the next key is awaited, so it has to be looked for
        // among the screens shown in between.
        const ScreenModel* shown = s.FirstShowing(22, 24, notice);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Inside(*shown, 22), Centred(notice));
        // The time from the s to the End covers the whole sort, notice and pause included. The
        // upper bound catches a second pause or a wait that is too long.
        const auto waited = s.platform.keyTimes[sortKey + 1] - s.platform.keyTimes[sortKey];
        EXPECT_GE(waited, 900);  // a pause of about a second
        EXPECT_LT(waited, 1200);

        std::vector<EventRecord> sorted;
        // The order list counts from 1 and the vector from 0, hence the n - 1.
        for (int n : c.order) sorted.push_back(c.events[static_cast<std::size_t>(n - 1)]);
        // Comparing the whole file shows that records move as a unit, with no byte of one left in
        // another, and that none is lost or doubled.
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), FileImage(sorted));
    }
}

// Character 19 is Ctrl-S, S being the 19th letter. The Alt key is built apart from the others
// because it does not arrive as a plain letter. All four must leave the same file, with the events
// in the order 2, 3, 1.
TEST(SortByTime, SWithShiftCtrlOrAltSortsAsPlainS) {
    const Key keysForS[] = {KeyOfChar('s'), KeyOfChar('S'), KeyOfChar(19), AltKeyOfChar('s')};
    for (const Key& key : keysForS) {
        SCOPED_TRACE(::testing::Message() << "key " << int(key.ch) << "/" << int(key.scan));
        TempFolder folder;
        const std::vector<EventRecord> events = {Timed(1, "23:59"), Timed(2, "00:00"), Timed(3, "12:00")};
        WriteEventFile(folder / "EVENT.7", events);
        WatchedSession s;
        s.Type("7\r").Key(key).Key(keys::End);
        ASSERT_FALSE(s.Run());
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), FileImage({events[1], events[2], events[0]}));
    }
}

// With none or one event there is nothing to reorder, yet the table still counts as changed and is
// written on the way out. The old header of h's makes that write visible, as the records alone
// would look the same.
TEST(SortByTime, TooFewEventsStillMarkTheTableChanged) {
    for (int count : {0, 1}) {
        SCOPED_TRACE(count);
        TempFolder folder;
        std::vector<EventRecord> events;
        if (count == 1) events.push_back(Timed(1, "12:00"));
        WriteEventFile(folder / "EVENT.7", events, OldHeader);
        SetModifiedTime(folder / "EVENT.7", 1000000000, 5);
        WatchedSession s;
        // No PgUp is needed here, so the s is key 2 and the End key 3.
        s.Type("7\r").Type("s").Key(keys::End);
        ASSERT_FALSE(s.Run());
        const std::string notice = "Not enough events to sort";
        const ScreenModel* shown = s.FirstShowing(22, 28, notice);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Inside(*shown, 22), Centred(notice));
        // The two notices exclude each other: a table that is too small must not announce a sort
        // first.
        EXPECT_FALSE(s.Showed(22, 24, "Sorting events by execution time"));
        // This notice stays for about two seconds, twice as long as the one for a sort that is
        // done.
        const auto waited = s.platform.keyTimes[3] - s.platform.keyTimes[2];
        EXPECT_GE(waited, 1900);
        EXPECT_LT(waited, 2200);

        const ScreenModel& after = s.AtKey(3);
        // An empty table has no current event, so the number field stays blank instead of showing
        // something like "1/0".
        EXPECT_EQ(after.Text(6, 19, 7), count == 1 ? "1/1    " : "       ");
        EXPECT_EQ(after.Text(22, 2, 77), HelpLine22);
        // The header comes back as zeros: the unchanged table was written.
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), FileImage(events));
    }
}

// ---- review ----

namespace {

const std::string Heading = "#  Act  Description  Schedule Type Start    Last Executed      Parameters ";
// The dashes give the field widths: 2, 3, 13, 8, 4, 5, 19 and 12, with one blank between fields
// and two before the last. That makes 74 columns, and the tests add one blank before and two after
// to fill the 77.
const std::string Rule = "-- --- ------------- -------- ---- ----- -------------------  ------------";
const std::string KeyLine = "[PgUp] [PgDn] = view event summary           [HOME] = return to main screen";

// The number field of a review row, or blanks for a row without an event.
std::string NumberAt(const ScreenModel& s, int row) { return s.Text(row, 2, 3); }

// The events shown on the page of a screen, in row order; 0 for a blank row.
std::vector<int> Page(const ScreenModel& s) {
    std::vector<int> out;
    // Rows 8 to 17 are the ten event rows of a page.
    for (int row = 8; row <= 17; ++row) {
        if (Inside(s, row) == Blank77) {
            out.push_back(0);
            continue;
        }
        // stoi skips the leading blanks, so " 11" gives 11. A row that is neither blank nor starts
        // with a number makes it throw, which fails the test.
        out.push_back(std::stoi(NumberAt(s, row)));
    }
    return out;
}
// The page expected from Page(): the numbers first to last, filled up with zeros to ten rows.
// Events(11, 12) is 11, 12 and eight zeros. A last below first, as in Events(1, 0), gives a page
// of ten blank rows.
std::vector<int> Events(int first, int last) {
    std::vector<int> out;
    for (int n = first; n <= last; ++n) out.push_back(n);
    out.resize(10, 0);
    return out;
}

}  // namespace

// Paging moves the top event by ten and holds it between 1 and the last event. With 12 events the
// top goes 1, 11, then 12 instead of 21, then back to 2, and then to 1 instead of -8. The pages
// therefore need not start at 1, 11, 21 and so on.
TEST(ReviewTable, PagesOfTenEventsPagedUpAndDown) {
    const Key leaving[] = {keys::Esc, keys::Home, keys::Enter, KeyOfChar('a'), keys::F(2)};
    for (const Key& leave : leaving) {
        SCOPED_TRACE(::testing::Message() << "leaving with " << int(leave.ch) << "/" << int(leave.scan));
        TempFolder folder;
        std::vector<EventRecord> events;
        for (int n = 1; n <= 12; ++n) events.push_back(Timed(n, "10:00"));
        WriteEventFile(folder / "EVENT.7", events);
        // An old time with 5 nanoseconds serves as a mark: a write would replace it even if the
        // bytes came out the same.
        SetModifiedTime(folder / "EVENT.7", 1000000000, 5);
        const std::string before = ReadBytes(folder / "EVENT.7");
        WatchedSession s;
        // Two PgUps make event 3 the current one before the review opens. This shows that the
        // review starts at event 1 all the same, and that leaving it goes to event 1 and not back
        // to 3.
        s.Type("7\r").Key(keys::PgUp).Key(keys::PgUp).Type("r");
        // The r is key 4, so these are keys 5 to 8, the leaving key is 9 and the End is 10.
        // AtKey(k) is the screen as it stood while key k was awaited, so the effect of key 5 is
        // seen at 6.
        s.Key(keys::PgUp)
            .Key(keys::PgUp)
            .Key(keys::PgDn)
            .Key(keys::PgDn)
            .Key(leave)
            .Key(keys::End)
            .Type("\r");
        ASSERT_TRUE(s.Run());
        ASSERT_EQ(s.AtKey(4).Text(6, 19, 7), "3/12   ");

        const ScreenModel& first = s.AtKey(5);
        EXPECT_EQ(Inside(first, 6), " " + Heading + "  ");
        EXPECT_EQ(Inside(first, 7), " " + Rule + "  ");
        EXPECT_EQ(Inside(first, 22), " " + KeyLine + " ");
        for (int row : {18, 19, 21, 23, 24}) EXPECT_EQ(Inside(first, row), Blank77) << row;
        EXPECT_EQ(first.RowText(20), "\xCC" + Repeat('\xCD', 77) + "\xB9 ");

        EXPECT_EQ(Page(s.AtKey(5)), Events(1, 10));
        EXPECT_EQ(Page(s.AtKey(6)), Events(11, 12));  // PgUp: the higher numbers
        EXPECT_EQ(Page(s.AtKey(7)), Events(12, 12));  // the top stops at the last event
        EXPECT_EQ(Page(s.AtKey(8)), Events(2, 11));   // PgDn: ten lower
        EXPECT_EQ(Page(s.AtKey(9)), Events(1, 10));   // and no lower than 1
        // Paging must leave the key line in place; the first page was checked above.
        for (std::size_t k = 6; k <= 9; ++k) EXPECT_EQ(Inside(s.AtKey(k), 22), " " + KeyLine + " ") << k;

        const ScreenModel& back = s.AtKey(10);  // waiting for the End
        EXPECT_EQ(back.Text(6, 7, 19), "   Event #: 1/12   ");
        EXPECT_EQ(back.Text(19, 19, 11), "EVENT1.BAT ");
        EXPECT_EQ(back.Text(8, 7, 11), "   Action: ");
        EXPECT_EQ(back.Text(7, 2, 77), Blank77);  // the rule line is gone
        EXPECT_EQ(back.Text(22, 2, 77), HelpLine22);
        EXPECT_EQ(ReadBytes(folder / "EVENT.7"), before);  // the review changes nothing
        EXPECT_EQ(ModifiedTime(folder / "EVENT.7").tv_nsec, 5);
    }
}

// Event 11 comes up on row 8, where event 1 stood. Its row is much shorter, so if the drawing did
// not clear the rest of the line, the end of "EVENT1.BAT" would remain.
TEST(ReviewTable, AShortRowLeavesNothingOfTheLongerRowBefore) {
    TempFolder folder;
    std::vector<EventRecord> events;
    for (int n = 1; n <= 11; ++n) events.push_back(Timed(n, "10:00"));
    events[0].PutCodeByte(MethodOffset, 9);         // "ERROR" makes the row one column longer
    events[10].PutCodeByte(ScheduleKindOffset, 7);  // no schedule text: nine columns shorter
    events[10].PutCodeByte(ActionOffset, 5);        // and no file name
    events[10].PutCodeByte(MethodOffset, 0);
    WriteEventFile(folder / "EVENT.7", events);
    WatchedSession s;
    s.Type("7\rr").Key(keys::PgUp);
    ASSERT_FALSE(s.Run());
    // The file name normally starts at column 65. "ERROR" is one column longer than "Soft" or
    // "Hard", which pushes it to 66.
    ASSERT_EQ(s.AtKey(3).Text(8, 66, 13), "EVENT1.BAT   ");
    // The pattern decides whether the event is enabled, so the expected text is taken from the
    // record. The schedule adds nothing, not even blanks, and the method follows the name
    // directly.
    const std::string row = " 11" + std::string(" ") +
                            (events[10].CodeByte(EnabledOffset) ? "YES " : "NO  ") + "Set DOS next " + " " +
                            "Flex" + " " + "10:00" + " ";
    EXPECT_EQ(s.Text(8, 2, static_cast<int>(row.size())), row);
    // Skips the 19 columns of the last run, which come from the pattern, and the two blanks after
    // them. The row so far has 33 characters, so the check starts at column 56 and covers the 23
    // columns up to 78.
    EXPECT_EQ(s.Text(8, 2 + static_cast<int>(row.size()) + 19 + 2, 77 - static_cast<int>(row.size()) - 21),
              Repeat(' ', 77 - static_cast<int>(row.size()) - 21));
    EXPECT_EQ(Inside(s.Screen(), 9), Blank77);
}

// The table uses up the Esc, so the Home after it is the first key the editor gets. The function
// prompt must be on the screen when key 5, the q, is awaited.
TEST(ReviewTable, EscLeavingTheTableDoesNotCountInTheEditor) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", {Timed(1, "10:00"), Timed(2, "11:00")});
    WatchedSession s;
    s.Type("7\rr").Key(keys::Esc).Key(keys::Home).Type("q").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    // No key may be left over: a key swallowed or taken twice on the way would put the rest of the
    // script out of step.
    EXPECT_EQ(s.platform.KeysLeft(), 0u);
    EXPECT_EQ(s.AtKey(5).Text(21, 5, 17), "Select function: ");
}

TEST(ReviewTable, AnEmptyTableShowsBlankRowsAndComesBackOnEvent1) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", {});
    WatchedSession s;
    std::vector<int> current;
    // Notes the current event before each key, so the index into this list is the same key number
    // that AtKey takes. The screen alone could not tell, as it shows no number for an empty table.
    s.platform.beforeKey = [&](int) { current.push_back(s.program->shown.CurrentEvent); };
    s.Type("7\rr").Key(keys::PgUp).Key(keys::PgDn).Key(keys::Home).Key(keys::End);
    ASSERT_FALSE(s.Run());
    // Key 3 sees the page as opened, and 4 and 5 see it after PgUp and PgDn. Paging with no events
    // must neither move to a row that does not exist nor draw one.
    for (std::size_t k = 3; k <= 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Inside(s.AtKey(k), 6), " " + Heading + "  ");
        EXPECT_EQ(Page(s.AtKey(k)), Events(1, 0));
    }
    EXPECT_EQ(current.at(6), 1);                             // R leaves the current event at 1
    EXPECT_EQ(s.AtKey(6).Text(6, 19, 11), Repeat(' ', 11));  // nothing is shown
    EXPECT_EQ(s.AtKey(6).Text(22, 2, 77), HelpLine22);
}

TEST(ReviewTable, RowFieldsAtTheirColumns) {
    // The texts expected in a row, set to what the unchanged base record shows. A case overwrites
    // just the fields its change affects, so the others are checked to have stayed the same.
    struct Fields {
        std::string enabled = " YES ", name = "Run a Batch  ", schedule = "12 hours ", method = "Soft",
                    start = "03:04", last = "Sun 01/01/95  05:06", file = "NIGHTLY.BAT ";
    };
    struct Case {
        const char* name;
        // Edits the base record before it is written; expect then makes the matching edit to the
        // row's texts.
        std::function<void(EventRecord&)> change;
        std::function<void(Fields&)> expect;
    };
    const auto byte = [](int offset, int value) {
        // Captures by value, because the returned function is called after the arguments of this
        // one are gone.
        return [=](EventRecord& r) { r.PutCodeByte(offset, value); };
    };
    // Sets all five schedule bytes, so that nothing left by the base record or the pattern can
    // decide the text.
    const auto schedule = [](int kind, int hours, int days, int day, int month) {
        return [=](EventRecord& r) {
            r.PutCodeByte(ScheduleKindOffset, kind);
            r.PutCodeByte(IntervalHoursOffset, hours);
            r.PutCodeByte(DaysOffset, days);
            r.PutCodeByte(DayOfMonthOffset, day);
            r.PutCodeByte(MonthOffset, month);
        };
    };
    const auto shows = [](const std::string& text) { return [=](Fields& f) { f.schedule = text; }; };
    // Hours of 30 show as 0, while 23 stay 23. Daily schedules are a bit mask with Sunday as bit
    // 0: 65 is 64 + 1, Saturday and Sunday, and 190 is 128 + 62, where 62 gives Monday to Friday
    // and the 128 shows nothing. In a yearly schedule a month outside 1 to 12 gives ERR, and day
    // 40 shows as 1.
    const Case cases[] = {
        {"as built", [](EventRecord&) {}, [](Fields&) {}},
        {"enabled 0", byte(EnabledOffset, 0), [](Fields& f) { f.enabled = " NO  "; }},
        {"enabled 1", byte(EnabledOffset, 1), [](Fields&) {}},
        {"hourly 30", schedule(0, 30, 0, 0, 0), shows("0 hours  ")},
        {"hourly 1", schedule(0, 1, 0, 0, 0), shows("1 hour   ")},
        {"hourly 0", schedule(0, 0, 0, 0, 0), shows("0 hours  ")},
        {"hourly 23", schedule(0, 23, 0, 0, 0), shows("23 hours ")},
        {"daily 65", schedule(1, 0, 65, 0, 0), shows("S     S  ")},
        {"daily 127", schedule(1, 0, 127, 0, 0), shows("SMTWTFS  ")},
        {"daily 190", schedule(1, 0, 190, 0, 0), shows(" MTWTF   ")},
        {"monthly 11", schedule(2, 0, 0, 11, 0), shows("11st     ")},
        {"monthly 2", schedule(2, 0, 0, 2, 0), shows(" 2nd     ")},
        {"monthly 0", schedule(2, 0, 0, 0, 0), shows(" 0th     ")},
        {"monthly 23", schedule(2, 0, 0, 23, 0), shows("23rd     ")},
        {"yearly 13/40", schedule(3, 0, 0, 40, 13), shows("ERR  1st ")},
        {"yearly 7/4", schedule(3, 0, 0, 4, 7), shows("Jul  4th ")},
        {"yearly 12/31", schedule(3, 0, 0, 31, 12), shows("Dec 31st ")},
        {"yearly 0/12", schedule(3, 0, 0, 12, 0), shows("ERR 12th ")},
        {"kind 4", schedule(4, 1, 1, 1, 1), shows("")},
        {"action 40", byte(ActionOffset, 40),
         [](Fields& f) {
             f.name = "UNKNOWN TYPE ";
             // An unknown action shows no file name, although the record still holds its
             // parameter.
             f.file = Repeat(' ', 12);
         }},
        {"action 15", byte(ActionOffset, 15),
         [](Fields& f) {
             f.name = "UNKNOWN TYPE ";
             f.file = Repeat(' ', 12);
         }},
        {"action 5", byte(ActionOffset, 5),
         [](Fields& f) {
             f.name = "Set DOS next ";
             f.file = Repeat(' ', 12);
         }},
        {"wcCODE without a folder",
         [](EventRecord& r) {
             r.PutCodeByte(ActionOffset, 8);
             r.PutParameter("NOSLASHNAMELONG.WCX");
         },
         [](Fields& f) {
             f.name = "wcCODE file  ";
             // With no backslash the name starts at the beginning of the parameter, and it is cut
             // to the 12 columns of the field.
             f.file = "NOSLASHNAMEL";
         }},
        {"batch ending in a backslash", [](EventRecord& r) { r.PutParameter("C:\\BBS\\"); },
         [](Fields& f) { f.file = Repeat(' ', 12); }},
        {"method 7", byte(MethodOffset, 7), [](Fields& f) { f.method = "ERROR"; }},
        {"method 2", byte(MethodOffset, 2), [](Fields& f) { f.method = "Hard"; }},
        {"last run day 65535", [](EventRecord& r) { r.PutDayNumber(LastRunOffset, 65535); },
         [](Fields& f) { f.last = "    00/00/00  05:06"; }},
        {"last run all FF",
         [](EventRecord& r) {
             // Covers the day number and the time together. The case before sets just the day, and
             // there the time 05:06 is still shown.
             for (int i = 0; i < 6; ++i) r.PutCodeByte(LastRunOffset + i, 0xFF);
         },
         [](Fields& f) { f.last = "    00/00/00  00:00"; }},
        {"next run time FF", [](EventRecord& r) { r.PutLong(NextRunOffset + RunStampTimeOffset, -1); },
         [](Fields& f) { f.start = "00:00"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern fills the record first, then each field that a row displays gets a known
        // value, so the row does not depend on the pattern. Enabled is 255 here, and the cases
        // with 1 and 0 show that a value other than zero may mean YES.
        EventRecord r = PatternRecord(9);
        r.PutCodeByte(EnabledOffset, 255);
        r.PutCodeByte(ActionOffset, RunBatchAction);
        r.PutCodeByte(MethodOffset, 1);
        r.PutCodeByte(ScheduleKindOffset, HourlySchedule);
        r.PutCodeByte(IntervalHoursOffset, 12);
        // Just the part after the last backslash reaches the row: "NIGHTLY.BAT", 11 characters and
        // one blank.
        r.PutParameter("C:\\BBS\\BATCH\\NIGHTLY.BAT");
        SetStamp(r, NextRunOffset, "01/02/95", "03:04");
        SetStamp(r, LastRunOffset, "01/01/95", "05:06");
        c.change(r);
        Fields f;
        c.expect(f);
        // The fields are joined without fixed columns, so a longer or shorter one shifts all that
        // follow it. The base row has 75 characters and two blanks to the edge. With schedule kind
        // 4 the nine columns of the schedule fall away, leaving 66 and 11 blanks.
        const std::string row = "  1" + f.enabled + f.name + " " + f.schedule + f.method + " " + f.start +
                                " " + f.last + "  " + f.file;

        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", {r});
        WatchedSession s;
        s.Type("7\rr");
        ASSERT_FALSE(s.Run());
        EXPECT_EQ(s.Text(8, 2, 77), row + Repeat(' ', 77 - static_cast<int>(row.size())));
        // One event fills one row, and the row below must stay blank.
        EXPECT_EQ(Inside(s.Screen(), 9), Blank77);
        EXPECT_EQ(s.Fore(8, 2), 14);
        EXPECT_EQ(s.Back(8, 2), 1);
    }
}

}  // namespace kalomer::test
