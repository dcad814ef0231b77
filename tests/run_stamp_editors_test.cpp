// The last-run and next-run editors through whole sessions: the masked date and time fields,
// their range checks, and the six stamp bytes that End saves.
#include <gtest/gtest.h>

#include "event/DateCodec.h"
#include "tests/support/EditorSession.h"

namespace kalomer::test {

namespace {

// Kept as its own string and joined with +, because a hex escape takes in each hex digit after it:
// written in one literal, "\x1b0704" would be read as a single oversized character.
const std::string Esc = "\x1b";
const std::string DateNotice = "DATE OUT OF RANGE";
const std::string TimeNotice = "TIME OUT OF RANGE";

// Column where a centred text starts, with the half rounded down: both notices have 17 characters,
// so they start at 40 - 8 = 32.
int Centred(const std::string& text) { return 40 - static_cast<int>(text.size()) / 2; }

// The bytes of a stamp: the day number, then the seconds of the day, little-endian.
std::string StampBytes(unsigned day, std::uint32_t seconds) {
    // The day has to fit in 16 bits, since higher bits are dropped. Day 34152 is 0x8568 and gives
    // 68 85; 45240 seconds is 0xB0B8 and gives B8 B0 00 00.
    std::string b;
    b.push_back(static_cast<char>(day & 0xFF));
    b.push_back(static_cast<char>(day >> 8));
    for (int i = 0; i < 4; ++i, seconds >>= 8) b.push_back(static_cast<char>(seconds & 0xFF));
    return Hex(b);
}

// True for the range alarm alone: twenty tones of one tick each, alternating 660 and 550 and
// beginning with 660. A sound of another length or pattern is not counted by Alarms.
bool IsAlarm(const std::vector<ToneStep>& steps) {
    if (steps.size() != 20) return false;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].frequency != (i % 2 == 0 ? 660 : 550) || steps[i].ticks != 1) return false;
    return true;
}

int Alarms(const EditorSession& s) {
    int n = 0;
    for (const auto& steps : s.platform.sounds) n += IsAlarm(steps) ? 1 : 0;
    return n;
}

struct Which {
    char key;
    int offset, line, col;
    std::string dateQuestion, timeQuestion;
};
const Which Last{'L',
                 LastRunOffset,
                 13,
                 46,
                 "Enter new date for event's previous run: ",
                 "Enter new time for event's previous run: "};
const Which Next{'N',
                 NextRunOffset,
                 15,
                 42,
                 "Enter new date for event's next run: ",
                 "Enter new time for event's next run: "};

// Screens that waited for a key with the empty mask at (row, col) and the cursor on it.
int EmptyMasksAt(const EditorSession& s, int row, int col, const std::string& mask) {
    // The cursor has to stand on the mask's first column, so a mask that is merely on view while
    // another field is being typed does not count. The result tells how often a question was put,
    // provided the test does not erase a field back to empty.
    int n = 0;
    for (const auto& screen : s.platform.atKey)
        if (screen.Text(row, col, static_cast<int>(mask.size())) == mask && screen.cursorRow == row &&
            screen.cursorCol == col)
            ++n;
    return n;
}

}  // namespace

TEST(EditRunStamps, StoreTheTypedStampAndShowItOnTheDetailLine) {
    for (const Which& w : {Last, Next}) {
        SCOPED_TRACE(w.key);
        const EventRecord r = PatternRecord(3);
        EditorSession s({r});
        s.Key(keys::Home).Type(std::string(1, w.key) + "070493\r1234\rQ").Leave();
        ASSERT_TRUE(s.Run());
        const EventRecord saved = s.Saved(1);
        // 07/04/93 is day 34152 and 12:34 is 45240 seconds. The whole-record comparison below then
        // shows that no byte outside the stamp changed.
        EXPECT_EQ(Hex(saved, w.offset, 6), "68 85 B8 B0 00 00");
        EventRecord expected = r;
        SetStamp(expected, w.offset, "07/04/93", "12:34");
        EXPECT_EQ(Hex(saved), Hex(expected));

        // atKey holds the screen at each wait for a key, so an index is the number of keys taken
        // before it. Index 4 is the wait for the first date digit; six digits and Enter make the
        // time question 4 + 7, and four digits and Enter more make the menu 4 + 12.
        const ScreenModel& date = s.platform.atKey.at(4);
        EXPECT_EQ(date.Text(22, 5, static_cast<int>(w.dateQuestion.size())), w.dateQuestion);
        EXPECT_EQ(date.Text(22, w.col, 8), "  /  /  ");
        EXPECT_EQ(date.cursorCol, w.col);
        const ScreenModel& time = s.platform.atKey.at(4 + 7);
        EXPECT_EQ(time.Text(22, w.col, 8), "07/04/93");
        EXPECT_EQ(time.Text(23, 5, static_cast<int>(w.timeQuestion.size())), w.timeQuestion);
        EXPECT_EQ(time.Text(23, w.col, 5), "  :  ");
        EXPECT_EQ(time.cursorRow, 23);
        EXPECT_EQ(time.cursorCol, w.col);

        const ScreenModel& menu = s.platform.atKey.at(4 + 12);
        EXPECT_EQ(menu.Text(21, 5, 17), "Select function: ");
        EXPECT_EQ(menu.Text(w.line, 55, 20), "Sun  07/04/93  12:34");
        EXPECT_EQ(Attribute::Fore(menu.At(w.line, 60).attr), 14);
        EXPECT_TRUE(s.platform.sounds.empty());
    }
}

TEST(EditRunStamps, CheckTheDate) {
    struct Case {
        std::string digits;
        bool accepted;
        unsigned day;
        std::string weekday;
    };
    const Case cases[] = {
        {"070493", true, 34152, "Sun"}, {"022992", true, 33661, "Sat"}, {"022993", false, 0, ""},
        {"022900", true, 36583, "Tue"}, {"010100", true, 36524, "Sat"}, {"123199", true, 36523, "Fri"},
        {"122226", true, 46376, "Tue"}, {"060579", true, 65534, "Mon"}, {"060679", false, 0, ""},
        {"123179", false, 0, ""},       {"043193", false, 0, ""},       {"130193", false, 0, ""},
        {"001093", false, 0, ""},       {"050093", false, 0, ""},       {"010180", true, 29219, "Tue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        EditorSession s({PatternRecord(4)});
        // A refused date is followed by 07/04/93, so the entry always ends.
        s.Key(keys::Home).Type("L" + c.digits + "\r" + (c.accepted ? "" : "070493\r") + "1234\rQ").Leave();
        ASSERT_TRUE(s.Run());
        const EventRecord saved = s.Saved(1);
        const unsigned day = c.accepted ? c.day : 34152;
        EXPECT_EQ(Hex(saved, LastRunOffset, 6), StampBytes(day, 45240));
        const ScreenModel& menu = s.platform.atKey.at(s.platform.atKey.size() - 3);
        EXPECT_EQ(menu.Text(13, 55, 3), c.accepted ? c.weekday : "Sun");
        if (c.accepted) {
            EXPECT_EQ(menu.Text(13, 60, 8),
                      c.digits.substr(0, 2) + "/" + c.digits.substr(2, 2) + "/" + c.digits.substr(4));
            EXPECT_EQ(s.TimesShown(23, Centred(DateNotice), DateNotice), 0);
            EXPECT_EQ(Alarms(s), 0);
        } else {
            EXPECT_GT(s.TimesShown(23, Centred(DateNotice), DateNotice), 0);
            EXPECT_EQ(Alarms(s), 1);
            EXPECT_EQ(s.platform.sounds.size(), 1u);
            // The date question again with an empty mask.
            EXPECT_EQ(EmptyMasksAt(s, 22, 46, "  /  /  "), 2);
        }
    }
}

// Over a slow link a date typed at an ordinary pace arrives in one burst: every digit lands.
// Keys pressed while the out-of-range alarm sounds go with the notice; the date asked again
// takes only what is typed after it.
TEST(EditRunStamps, DigitsTypedAheadAllLandAndKeysDuringTheAlarmGo) {
    const auto typeAhead = [](EditorSession& s, const std::string& text) {
        for (char c : text) s.platform.TypeAhead(KeyOfChar(static_cast<std::uint8_t>(c)));
    };
    {
        EditorSession s({PatternRecord(4)});
        s.Key(keys::Home).Type("L");
        typeAhead(s, "010427\r1230\r");
        s.Type("Q").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(Hex(s.Saved(1), LastRunOffset, 6), StampBytes(DateToDayNumber("01/04/27").value, 45000));
        const ScreenModel& menu = s.platform.atKey.at(s.platform.atKey.size() - 3);
        EXPECT_EQ(menu.Text(13, 60, 8), "01/04/27");
        EXPECT_EQ(Alarms(s), 0);
    }
    {
        EditorSession s({PatternRecord(4)});
        s.Key(keys::Home).Type("L");
        typeAhead(s, "130193\r");  // out of range: the alarm
        typeAhead(s, "99\r");      // typed while it sounds
        s.Type("070493\r1234\rQ").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(Alarms(s), 1);
        EXPECT_EQ(Hex(s.Saved(1), LastRunOffset, 6), StampBytes(34152, 45240));
    }
}

TEST(EditRunStamps, CheckTheTimeAndAskOnlyItAgain) {
    struct Case {
        std::string digits;
        bool accepted;
        std::uint32_t seconds;
    };
    const Case cases[] = {
        {"2400", false, 0}, {"1260", false, 0},    {"9999", false, 0},
        {"0000", true, 0},  {"2359", true, 86340}, {"1234", true, 45240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        EditorSession s({PatternRecord(5)});
        // After a refused time only the time is typed again; a date question would swallow it.
        s.Key(keys::Home).Type("N070493\r" + c.digits + "\r" + (c.accepted ? "" : "1234\r") + "Q").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(Hex(s.Saved(1), NextRunOffset, 6), StampBytes(34152, c.accepted ? c.seconds : 45240));
        if (c.accepted) {
            EXPECT_EQ(Alarms(s), 0);
            continue;
        }
        EXPECT_EQ(Alarms(s), 1);
        EXPECT_EQ(s.platform.sounds.size(), 1u);
        EXPECT_GT(s.TimesShown(24, Centred(TimeNotice), TimeNotice), 0);
        // While the time is typed again, the notice and the accepted date stay on view.
        const ScreenModel& again = s.platform.atKey.at(4 + 7 + 5);
        EXPECT_EQ(again.Text(24, Centred(TimeNotice), static_cast<int>(TimeNotice.size())), TimeNotice);
        EXPECT_EQ(again.Text(22, 42, 8), "07/04/93");
        EXPECT_EQ(again.Text(23, 5, 37), "Enter new time for event's next run: ");
        EXPECT_EQ(again.Text(23, 42, 5), "  :  ");
        EXPECT_EQ(EmptyMasksAt(s, 22, 42, "  /  /  "), 1);
    }
}

TEST(EditRunStamps, EraseKeysAndIgnoredKeys) {
    struct Step {
        kalomer::Key key;
        std::string shown;  // the date field after the key
    };
    const kalomer::Key bs = keys::Backspace, rubout = KeyOfChar(127);
    const auto k = [](char c) { return KeyOfChar(static_cast<std::uint8_t>(c)); };
    const Step steps[] = {
        {k('1'), "1 /  /  "},    {bs, "  /  /  "},          {bs, "  /  /  "},        {k('0'), "0 /  /  "},
        {k('7'), "07/  /  "},    {keys::Enter, "07/  /  "}, {k('0'), "07/0 /  "},    {rubout, "07/  /  "},
        {k('0'), "07/0 /  "},    {k('4'), "07/04/  "},      {k('9'), "07/04/9 "},    {k('3'), "07/04/93"},
        {k('5'), "07/04/93"},    {keys::Left, "07/04/93"},  {keys::Del, "07/04/93"}, {k('x'), "07/04/93"},
        {keys::Esc, "07/04/93"}, {keys::F(2), "07/04/93"},  {bs, "07/04/9 "},        {k('4'), "07/04/94"},
    };
    EditorSession s({PatternRecord(6)});
    s.Key(keys::Home).Type("L");
    for (const auto& st : steps) s.Key(st.key);
    // Enter, then a time with an erase: 1 2 3, Backspace, 5 4 gives 12:54.
    s.Type("\r123").Key(bs).Type("54\rQ").Leave();
    ASSERT_TRUE(s.Run());
    const std::size_t first = 4;  // the field's first key
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const ScreenModel& after = s.platform.atKey.at(first + i + 1);
        EXPECT_EQ(after.Text(22, 46, 8), steps[i].shown);
    }
    // With digits shown the cursor stands just behind the field.
    EXPECT_EQ(s.platform.atKey.at(first + 12).cursorCol, 54);
    EXPECT_TRUE(s.platform.sounds.empty());
    EXPECT_EQ(Hex(s.Saved(1), LastRunOffset, 6), StampBytes(34517, 12 * 3600 + 54 * 60));
}

TEST(EditRunStamps, EscapeInTheFieldsIsIgnoredAndForgotten) {
    EditorSession s({PatternRecord(7)});
    s.Key(keys::Home).Type("L" + Esc + "0704" + Esc + "93" + Esc + "\r12" + Esc + "34" + Esc + "\rQ").Leave();
    ASSERT_TRUE(s.Run());
    // No key left over means that none of the five Escapes ended the session early; each was read
    // and dropped by the field it was typed in.
    EXPECT_EQ(s.platform.KeysLeft(), 0u);
    // The menu came back without abandoning: Q left it and End saved the stamp.
    EXPECT_EQ(Hex(s.Saved(1), LastRunOffset, 6), "68 85 B8 B0 00 00");
}

TEST(EditRunStamps, NextRunRewritesTheSystemLineEachTimeItAsksTheDate) {
    for (const Which& w : {Next, Last}) {
        SCOPED_TRACE(w.key);
        EditorSession s({PatternRecord(8)});
        // One second before the minute turns, so that the alarm's twenty ticks are enough to carry
        // the clock to 16:06.
        s.platform.clock = {2026, 12, 22, 16, 5, 59};
        // The refused date sounds the alarm, which takes the clock past the minute.
        s.Key(keys::Home).Type(std::string(1, w.key) + "022993\r070493\r1234\rQ").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.platform.atKey.at(4).Text(17, 55, 20), "Tue  12-22-26  16:05");
        // The first wait after the refused date: six digits and Enter were taken since index 4.
        // Only the next-run editor shows 16:06 here; the last-run editor leaves the line as it
        // was.
        const ScreenModel& again = s.platform.atKey.at(4 + 7);
        EXPECT_EQ(again.Text(22, w.col, 8), "  /  /  ");
        EXPECT_EQ(again.Text(17, 55, 20), w.key == 'N' ? "Tue  12-22-26  16:06" : "Tue  12-22-26  16:05");
    }
}

TEST(EditRunStamps, NewEventWritesBothStampsLastRunFirst) {
    EventRecord shown = PatternRecord(9);
    shown.PutCodeByte(ActionOffset, 5);
    EditorSession s({shown});
    s.Key(keys::Ins).Type("\r\r\rH5\r010195\r0304\r122226\r2359\r").Leave();
    ASSERT_TRUE(s.Run());
    ASSERT_EQ(s.SavedCount(), 2);
    // 01/01/95 is day 34698. The typed order matters: the first date and time go to the last run,
    // the second pair to the next run, so swapped questions would swap these bytes.
    EXPECT_EQ(Hex(s.Saved(2), LastRunOffset, 6), StampBytes(34698, 3 * 3600 + 4 * 60));
    EXPECT_EQ(Hex(s.Saved(2), NextRunOffset, 6), StampBytes(46376, 86340));
    // The new-event screen's System line has slashes until the next-run question rewrites it.
    for (const auto& screen : s.platform.atKey) {
        // The question's text picks the screens to check, which covers each wait while it is on
        // view without counting keys.
        if (screen.Text(22, 5, static_cast<int>(Last.dateQuestion.size())) == Last.dateQuestion) {
            EXPECT_EQ(screen.Text(17, 55, 20), "Tue  12/22/26  16:05");
        }
        if (screen.Text(22, 5, static_cast<int>(Next.dateQuestion.size())) == Next.dateQuestion) {
            EXPECT_EQ(screen.Text(17, 55, 20), "Tue  12-22-26  16:05");
        }
    }
    // The loop above would pass without checking anything if a question never appeared; these
    // counts show that each date mask waited for input exactly once.
    EXPECT_EQ(EmptyMasksAt(s, 22, 46, "  /  /  "), 1);
    EXPECT_EQ(EmptyMasksAt(s, 22, 42, "  /  /  "), 1);
}

}  // namespace kalomer::test
