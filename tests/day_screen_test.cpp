// D on the main screen: the day of every node of the folder, drawn through the screen model on
// the scripted console (Tuesday 12/22/26 16:05, in UTC): the rows and their letters, the cursor
// and the band, the next day, the colours and monochrome, and the main screen put back.
#include <gtest/gtest.h>

#include "tests/support/WatchedSession.h"

namespace kalomer::test {
namespace {

constexpr int FirstCell = 7;  // the column of 00:00-00:20
constexpr int Flex = 0, Soft = 1, Hard = 2;

EventRecord Event(int action, int method, int kind, const std::string& date, const std::string& time,
                  int interval = 0, int days = 0, int dayOfMonth = 0, int month = 0, bool enabled = true) {
    EventRecord r;
    r.PutCodeByte(ActionOffset, action);
    r.PutCodeByte(MethodOffset, method);
    r.PutCodeByte(EnabledOffset, enabled ? Yes : No);
    r.PutCodeByte(ScheduleKindOffset, kind);
    r.PutCodeByte(IntervalHoursOffset, interval);
    r.PutCodeByte(DaysOffset, days);
    r.PutCodeByte(DayOfMonthOffset, dayOfMonth);
    r.PutCodeByte(MonthOffset, month);
    SetStamp(r, NextRunOffset, date, time);
    return r;
}

int Column(int hour, int minute) { return FirstCell + (hour * 60 + minute) / 20; }

// The screens at the waits for a key whose row 6 holds `text`, in order.
std::vector<const ScreenModel*> Waits(const Session& s, const std::string& text) {
    std::vector<const ScreenModel*> found;
    for (const ScreenModel& m : s.platform.atKey)
        if (m.RowText(6).find(text) != std::string::npos) found.push_back(&m);
    return found;
}
// The index of the first wait at which `text` stands at (row, col), or -1.
int WaitWith(const Session& s, int row, int col, const std::string& text) {
    for (std::size_t i = 0; i < s.platform.atKey.size(); ++i)
        if (s.platform.atKey[i].Text(row, col, static_cast<int>(text.size())) == text)
            return static_cast<int>(i);
    return -1;
}

struct Board {
    TempFolder folder;
    Board() {
        WriteEventFile(folder / "EVENT.1",
                       {Event(RunBatchAction, Hard, DailySchedule, "12/22/26", "03:30", 0, 127),
                        Event(9, Flex, HourlySchedule, "12/22/26", "01:00", 6),
                        Event(13, Soft, HourlySchedule, "12/22/26", "16:10", 0, 0, 0, 0, false)});
        WriteEventFile(folder / "EVENT.2", {Event(9, Soft, MonthlySchedule, "11/22/26", "16:15", 0, 0, 22)});
        WriteEventFile(folder / "EVENT.5",
                       {Event(4, Flex, YearlySchedule, "12/23/25", "10:00", 0, 0, 23, 12)});
    }
};

TEST(DayScreen, DrawsARowPerNodeWithTheLettersOfItsRuns) {
    const Board b;
    WatchedSession s;
    s.Type("2\r").Type("d").Key(keys::PgUp).Type("x").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    const auto days = Waits(s, "The runs of");
    ASSERT_EQ(days.size(), 2u);
    const ScreenModel& day = *days[0];
    EXPECT_EQ(day.Text(6, 20, 40).find("The runs of Tue 2026-12-22 on every node"), 0u) << day.RowText(6);
    EXPECT_EQ(day.Text(7, 2, 5), "Node ");
    EXPECT_EQ(day.Text(7, FirstCell, 8), "00    02");
    // Nodes 1, 2 and 5 in order, node 2 (on screen) marked.
    EXPECT_EQ(day.Text(8, 2, 5), "   1 ");
    EXPECT_EQ(day.Text(9, 2, 5), "\x10  2 ");
    EXPECT_EQ(day.Text(10, 2, 5), "   5 ");
    EXPECT_EQ(day.Text(11, 2, 5), "     ");
    // Node 1: Hard at 03:30, Flex every 6 hours from 01:00; the disabled event is not there.
    std::string one(72, ' ');
    for (int c = 0; c < 72; c += 3) one[static_cast<std::size_t>(c)] = '\xF9';
    for (const int h : {1, 7, 13, 19}) one[static_cast<std::size_t>(Column(h, 0) - FirstCell)] = 'F';
    one[static_cast<std::size_t>(Column(3, 30) - FirstCell)] = 'H';
    EXPECT_EQ(day.Text(8, FirstCell, 72), one);
    EXPECT_EQ(day.Text(9, Column(16, 15), 1), "S");
    EXPECT_EQ(day.Text(10, FirstCell, 72).find_first_of("FSH"), std::string::npos);  // 12/23 only
    // Colours by method; the cursor at 16:05 in reverse.
    EXPECT_EQ(Attribute::Fore(day.At(8, Column(3, 30)).attr), 12);
    EXPECT_EQ(Attribute::Fore(day.At(8, Column(1, 0)).attr), 10);
    EXPECT_EQ(Attribute::Back(day.At(9, Column(16, 5)).attr), 7);
    EXPECT_EQ(Attribute::Back(day.At(8, Column(16, 5)).attr), 7);
    EXPECT_EQ(Attribute::Back(day.At(8, Column(16, 25)).attr), 1);
    // The band names the run under the cursor and the keys.
    EXPECT_NE(day.RowText(21).find("16:00-16:20: EVENT.2 event 1 at 16:15 Bell on, Soft"), std::string::npos)
        << day.RowText(21);
    EXPECT_NE(day.RowText(23).find("[PgUp/PgDn]"), std::string::npos) << day.RowText(23);

    const ScreenModel& next = *days[1];  // after PgUp: Wednesday
    EXPECT_NE(next.RowText(6).find("Wed 2026-12-23"), std::string::npos) << next.RowText(6);
    EXPECT_EQ(next.Text(10, Column(10, 0), 1), "F");
    EXPECT_EQ(next.Text(8, Column(3, 30), 1), "H");
    EXPECT_EQ(next.Text(9, FirstCell, 72).find_first_of("FSH"), std::string::npos);
}

TEST(DayScreen, AnyOtherKeyPutsBackTheMainScreenCellForCell) {
    const Board b;
    WatchedSession s;
    s.Type("1\r").Key(keys::PgUp).Type("d").Key(keys::Right).Type("q").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    // The waits: the main screen as D is typed, the day screen (Right), the day screen (q), the
    // main screen again (End).
    const int first = WaitWith(s, 6, 20, "The runs of");
    ASSERT_GT(first, 0);
    const ScreenModel& before = s.platform.atKey[static_cast<std::size_t>(first - 1)];
    const ScreenModel& moved = s.platform.atKey[static_cast<std::size_t>(first + 1)];
    const ScreenModel& after = s.platform.atKey[static_cast<std::size_t>(first + 2)];
    for (int row = 1; row <= before.Rows(); ++row) {
        SCOPED_TRACE(row);
        for (int col = 1; col <= ScreenColumns; ++col) EXPECT_EQ(after.At(row, col), before.At(row, col));
    }
    EXPECT_EQ(after.cursorRow, before.cursorRow);
    EXPECT_EQ(after.cursorCol, before.cursorCol);
    EXPECT_EQ(Attribute::Back(moved.At(8, Column(16, 20)).attr), 7);  // Right moved the cursor
    EXPECT_EQ(Attribute::Back(moved.At(8, Column(16, 0)).attr), 1);
    EXPECT_EQ(after.Text(6, 19, 7), "2/3    ");
}

TEST(DayScreen, MonochromeKeepsTheLettersAndF1ExplainsTheScreen) {
    const Board b;
    WatchedSession s(25, false);
    s.Type("1\r").Type("d").Key(keys::F(1)).Type("x").Type("x").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    const int first = WaitWith(s, 6, 20, "The runs of");
    ASSERT_GT(first, 0);
    const ScreenModel& day = s.platform.atKey[static_cast<std::size_t>(first)];
    EXPECT_EQ(day.Text(8, Column(3, 30), 1), "H");
    EXPECT_EQ(Attribute::Fore(day.At(8, Column(3, 30)).attr), 15);
    EXPECT_EQ(Attribute::Back(day.At(8, Column(3, 30)).attr), 0);
    const ScreenModel& help = s.platform.atKey[static_cast<std::size_t>(first + 1)];
    EXPECT_NE(help.RowText(6).find("Keys of the day on every node"), std::string::npos) << help.RowText(6);
    const ScreenModel& back = s.platform.atKey[static_cast<std::size_t>(first + 2)];  // the day again
    EXPECT_EQ(back.Text(8, Column(3, 30), 1), "H");
}

TEST(DayScreen, KeepsTheFrameOfATwentyFourRowScreen) {
    const Board b;
    WatchedSession s(24);
    s.Type("1\r").Type("d").Type("x").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    const auto days = Waits(s, "The runs of");
    ASSERT_EQ(days.size(), 1u);
    const ScreenModel& day = *days[0];
    EXPECT_EQ(day.Text(24, 1, 1), std::string(1, glyph::BottomLeft));
    EXPECT_EQ(day.Text(24, 2, 77), std::string(77, glyph::Horizontal));
    EXPECT_EQ(day.Text(24, 79, 1), std::string(1, glyph::BottomRight));
    EXPECT_EQ(day.Text(20, 1, 1), std::string(1, glyph::LeftTee));
    for (int row = 6; row <= 23; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(day.Text(row, 1, 1), std::string(1, row == 20 ? glyph::LeftTee : glyph::Vertical));
        EXPECT_EQ(day.Text(row, 79, 1), std::string(1, row == 20 ? glyph::RightTee : glyph::Vertical));
    }
    EXPECT_NE(day.RowText(23).find("[F1] help"), std::string::npos) << day.RowText(23);
}

TEST(DayScreen, UpAndDownReachTheNodesPastTheTwelveThatFit) {
    TempFolder folder;
    for (int n = 0; n < 14; ++n)
        WriteEventFile(folder / ("EVENT." + std::to_string(n)),
                       {Event(9, Flex, HourlySchedule, "12/22/26", "01:00", 1 + n)});
    WatchedSession s;
    s.Type("13\r").Type("d").Key(keys::Up).Key(keys::Up).Key(keys::Up).Key(keys::Down).Type("x");
    s.Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    const auto days = Waits(s, "The runs of");
    ASSERT_EQ(days.size(), 5u);
    // The node on screen, the last, is on the last row; the band names Up and Down.
    EXPECT_EQ(days[0]->Text(8, 2, 4), "   2");
    EXPECT_EQ(days[0]->Text(19, 2, 4), "\x10 13");
    EXPECT_NE(days[0]->RowText(23).find("[Up/Down] nodes"), std::string::npos) << days[0]->RowText(23);
    EXPECT_EQ(days[1]->Text(8, 2, 4), "   1");
    EXPECT_EQ(days[2]->Text(8, 2, 4), "   0");
    EXPECT_EQ(days[3]->Text(8, 2, 4), "   0");  // the first node is at the top: Up does nothing
    EXPECT_EQ(days[4]->Text(8, 2, 4), "   1");
    EXPECT_EQ(days[4]->Text(19, 2, 4), "  12");
}

}  // namespace
}  // namespace kalomer::test
