// Start-up and node selection, as whole sessions: the title screen, the answers at the node
// prompt, the endings for a wrong number, a missing or oversized file, and one cycle per node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/Version.h"
#include "tests/support/WatchedSession.h"

namespace kalomer::test {

namespace {

// 44 characters with the closing blank: from column 17 it ends at column 60, and the answer starts
// at 61.
constexpr char Question[] = "Which NODE event file to edit [ENTER=Quit]: ";
constexpr char BadNumber[] = "Not a VALID node number. See program documentation.";

// The count must not be negative, since the cast would turn it into a huge size.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// A record that names its node in its parameter, so the screen tells which file was opened.
EventRecord NodeRecord(int node) {
    EventRecord r = PatternRecord(node + 1);
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutParameter("NODE" + std::to_string(node) + ".BAT");
    return r;
}

// Columns 2-78 of rows top..bottom are blank, except the rows in `skip`.
void ExpectBlankRows(const ScreenModel& s, int top, int bottom, std::initializer_list<int> skip = {}) {
    for (int row = top; row <= bottom; ++row) {
        // A skipped row is not looked at here, so the calling test has to check it itself.
        if (std::find(skip.begin(), skip.end(), row) != skip.end()) continue;
        EXPECT_EQ(Inside(s, row), Blank77) << "row " << row;
    }
}

}  // namespace

// ---- what End did, at the next node prompt ----

// After End the node prompt's band says what the save did, counted as the batch modes' change
// lines count it, until the next key.
TEST(NodePrompt, TheBandSaysWhatEndDidUntilTheNextKey) {
    // The enabled and method bytes start at 0 in all the records, so the same keys make the same
    // change whichever event is on the screen.
    const auto withAction = [](int seed, const char* next) {
        EventRecord r = PatternRecord(seed);
        r.PutCodeByte(ActionOffset, 5);  // a new event after it asks no file, rate or hub
        r.PutCodeByte(EnabledOffset, 0);
        r.PutCodeByte(MethodOffset, 0);
        SetStamp(r, NextRunOffset, "01/02/95", next);
        return r;
    };
    // The next runs stand as 10:00, 09:00, 11:00, out of order, so that the sort case has
    // something to move.
    const std::vector<EventRecord> events = {withAction(1, "10:00"), withAction(2, "09:00"),
                                             withAction(3, "11:00")};
    // The answers to the questions a new event asks, typed after Ins, two dates and times among
    // them.
    const std::string newEvent = "\r\r\rH5\r010195\r0304\r010295\r0506\r";
    // A value turned twice ends where it began. That still reads as saved, with no field changed,
    // and differs from the case without keys, which reads as unchanged.
    const struct {
        const char* name;
        std::vector<Key> keys;  // before End
        std::string said;
    } cases[] = {
        {"nothing", {}, "EVENT.7 unchanged"},
        {"one field",
         {keys::Home, KeyOfChar('E'), keys::Tab, keys::Enter, KeyOfChar('Q')},
         "EVENT.7 saved: 1 field in 1 event"},
        {"three fields in two events",
         {keys::Home, KeyOfChar('E'), keys::Tab, keys::Enter, KeyOfChar('M'), keys::Tab, keys::Enter,
          KeyOfChar('Q'), keys::PgUp, keys::Home, KeyOfChar('E'), keys::Tab, keys::Enter, KeyOfChar('Q')},
         "EVENT.7 saved: 3 fields in 2 events"},
        {"turned over and back",
         {keys::Home, KeyOfChar('E'), keys::Tab, keys::Tab, keys::Enter, KeyOfChar('Q')},
         "EVENT.7 saved: no field changed"},
        {"a delete", {keys::Del, keys::Enter}, "EVENT.7 saved: 1 event removed"},
        {"a delete and a field",
         {keys::Del, keys::Enter, keys::Home, KeyOfChar('E'), keys::Tab, keys::Enter, KeyOfChar('Q')},
         "EVENT.7 saved: 1 field in 1 event, 1 removed"},
        {"a sort", {KeyOfChar('S')}, "EVENT.7 saved: the same events in a new order"},
        {"an event added", {keys::Ins}, "EVENT.7 saved: 1 event added"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // End writes to the file, so each case needs a fresh folder and a fresh copy of the three
        // events.
        TempFolder folder;
        WriteEventFile(folder / "EVENT.7", events);
        WatchedSession s;
        s.Type("7\r");
        for (const Key& k : c.keys) s.Key(k);
        // Only the case whose single key is Ins needs the new event's answers.
        if (c.keys.size() == 1 && c.keys[0].scan == keys::Ins.scan) s.Type(newEvent);
        // The x is typed at the prompt after End and erased again. The answer is then empty, so
        // the last Enter ends the program and Run returns true.
        s.Key(keys::End).Type("x").Key(keys::Backspace).Type("\r");
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.status, 0);
        const auto& waits = s.platform.atKey;
        // Screens are kept one per wait for a key. The last three waits are for x, Backspace and
        // Enter, and with fewer than three the index below would wrap round.
        ASSERT_GE(waits.size(), 3u);
        const ScreenModel& prompt = waits[waits.size() - 3];  // waiting for x
        EXPECT_EQ(prompt.Text(10, 17, 10), "Which NODE");
        const std::string said = c.said;
        // The text is centred in the 77 columns inside the frame. "EVENT.7 unchanged" has 17
        // characters: 38 - 8 = 30 blanks before it and 77 - 30 - 17 = 30 after.
        EXPECT_EQ(Inside(prompt, 22), std::string(38 - said.size() / 2, ' ') + said +
                                          std::string(77 - (38 - said.size() / 2) - said.size(), ' '));
        // The text's first column: for 17 characters, 40 - 8 = 32. That is the 30 blanks above,
        // counted from column 2.
        EXPECT_EQ(Attribute::Fore(prompt.At(22, 40 - static_cast<int>(said.size()) / 2).attr), 14);
        // The next key takes it away, and goes to the answer as ever.
        const ScreenModel& next = waits[waits.size() - 2];
        EXPECT_EQ(Inside(next, 22), Blank77);
        EXPECT_EQ(next.Text(10, 61, 1), "x");
        EXPECT_EQ(next.cursorRow, 10);
        EXPECT_EQ(next.cursorCol, 62);
    }
}

// ---- the title screen ----

TEST(TitleScreen, FrameBannerAndDividerInTheNormalColours) {
    TempFolder folder;
    WatchedSession s;
    s.Type("\r");
    ASSERT_TRUE(s.Run());
    const ScreenModel& t = s.AtKey(0);  // as the prompt first waits

    // The frame is 79 columns wide, drawn with the double-line characters of code page 437; the
    // blank at the end is column 80.
    EXPECT_EQ(t.RowText(1), "\xC9" + Repeat('\xCD', 77) + "\xBB ");
    EXPECT_EQ(t.RowText(25), "\xC8" + Repeat('\xCD', 77) + "\xBC ");
    for (int row = 2; row <= 24; ++row) {
        SCOPED_TRACE(row);
        // Row 5 is the divider, whose ends are joints instead of plain sides; it is checked as a
        // whole below.
        if (row == 5) continue;
        EXPECT_EQ(t.Text(row, 1, 1), "\xBA");
        EXPECT_EQ(t.Text(row, 79, 1), "\xBA");
    }
    EXPECT_EQ(t.RowText(5), "\xCC" + Repeat('\xCD', 77) + "\xB9 ");

    // Line 1 is 55 characters long and starts at column 13.
    EXPECT_EQ(t.Text(2, 2, 77), Repeat(' ', 11) + " KALOMER, version " + std::string(Version) +
                                    ", edits Wildcat! 4.x EVENT files " + Repeat(' ', 11));
    // Lines 2 and 3 are 56 and 18 characters long: columns 12-67 and 31-48.
    EXPECT_EQ(t.Text(3, 2, 10), Repeat(' ', 10));
    EXPECT_EQ(t.Text(3, 68, 11), Repeat(' ', 11));
    EXPECT_NE(t.Text(3, 12, 56).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(t.Text(4, 2, 29), Repeat(' ', 29));
    EXPECT_EQ(t.Text(4, 49, 30), Repeat(' ', 30));
    EXPECT_NE(t.Text(4, 31, 18).find_first_not_of(' '), std::string::npos);

    for (int row : {1, 2, 3, 4, 5, 25})
        for (int col = 1; col <= 79; ++col) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
            // ASSERT stops at the first wrong cell; otherwise a wrong colour could give a message
            // for each of 6 x 79 = 474 cells.
            ASSERT_EQ(Attribute::Fore(t.At(row, col).attr), 11);
            ASSERT_EQ(Attribute::Back(t.At(row, col).attr), 1);
        }
}

TEST(TitleScreen, ThePromptStandsAtRow10Column17InTheHighlightColours) {
    TempFolder folder;
    WatchedSession s;
    s.Type("\r");
    ASSERT_TRUE(s.Run());
    const ScreenModel& t = s.AtKey(0);
    // Counted from column 2, 15 blanks put the question at column 17, and 15 + 44 + 18 fills the
    // 77 columns.
    EXPECT_EQ(t.Text(10, 2, 77), Repeat(' ', 15) + Question + Repeat(' ', 18));
    EXPECT_EQ(Attribute::Fore(t.At(10, 17).attr), 14);
    // Column 60 is the question's closing blank, so the background has to reach its last cell.
    EXPECT_EQ(Attribute::Back(t.At(10, 60).attr), 1);
    EXPECT_EQ(t.cursorRow, 10);
    EXPECT_EQ(t.cursorCol, 61);
    ExpectBlankRows(t, 6, 23, {10});
}

// ---- the answers at the node prompt ----

TEST(NodePrompt, AnswersSelectTheNodeFromTheirFirstThreeCharacters) {
    struct Case {
        const char* answer;
        int node;  // -1: refused as not a valid node number
    };
    // The answer is cut to three characters before blanks are dropped: "1 2" gives 12, but " 1 2"
    // is cut to " 1 " and gives 1. Halves go to the even number, 2.5 to 2 and 3.5 to 4. Text
    // without a number is node 0, and so are three blanks, unlike Enter alone, which quits.
    const Case cases[] = {
        {"7", 7},   {"007", 7}, {"  7", 7}, {"12345", 123}, {"1 2", 12},  {" 1 2", 1}, {"2.5", 2},
        {"3.5", 4}, {"0.4", 0}, {"abc", 0}, {"   ", 0},     {"250", 250}, {"251", -1}, {"-1", -1},
    };
    TempFolder folder;
    // Each node that the table accepts has a file, and the record in it names the node, so opening
    // the wrong one shows on the screen.
    for (int node : {0, 1, 2, 4, 7, 12, 123, 250})
        WriteEventFile(folder / ("EVENT." + std::to_string(node)), {NodeRecord(node)});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        WatchedSession s;
        s.Type(std::string(c.answer) + "\r");
        if (c.node < 0) {
            ASSERT_TRUE(s.Run());  // the program ends; it does not ask again
            EXPECT_EQ(s.status, 1);
            // The ending line quotes the whole answer as typed, and the screen shows its own
            // message besides.
            EXPECT_EQ(s.program->Ending().line,
                      "kalomer: " + std::string(c.answer) + ": not a valid node number (0-250)");
            EXPECT_EQ(s.Text(22, 2, 77), Repeat(' ', 8) + BadNumber + Repeat(' ', 18));
            // sizeof counts the closing zero byte, hence the - 1: the message covers columns 10 to
            // 60.
            for (int col = 10; col < 10 + static_cast<int>(sizeof BadNumber) - 1; ++col) {
                ASSERT_EQ(s.Fore(22, col), 14) << col;
                ASSERT_EQ(s.Back(22, col), 1) << col;
            }
            EXPECT_EQ(s.Text(6, 19, 1), " ");  // no detail screen: nothing was opened
            continue;
        }
        EXPECT_FALSE(s.Run());  // browsing when the keys ran out
        const std::string node = std::to_string(c.node);
        // Padded to the five columns compared, so that characters left over after a short number
        // would fail: node 7 must read "7" and four blanks.
        EXPECT_EQ(s.Text(6, 67, 5), (node + "     ").substr(0, 5));
        EXPECT_EQ(s.Text(6, 19, 7), "1/1    ");
        EXPECT_EQ(s.Text(19, 19, 12), ("NODE" + node + ".BAT     ").substr(0, 12));
    }
}

TEST(NodePrompt, TheInvalidNumberMessageOnAMonochromeDisplay) {
    TempFolder folder;
    WatchedSession s(25, false);
    s.Type("251\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.Text(22, 10, 51), BadNumber);
    // The highlight is 15 on 0 here, where the colour display has 14 on 1.
    EXPECT_EQ(s.Fore(22, 10), 15);
    EXPECT_EQ(s.Back(22, 10), 0);
    EXPECT_EQ(s.Fore(10, 17), 15);  // the prompt in the highlight colours
}

TEST(NodePrompt, AnEmptyAnswerEndsWithoutOpeningAnything) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.0", {NodeRecord(0)});
    // The 5 nanoseconds are a mark: a write to the file would give it a new time, so finding the 5
    // again at the end shows that it was not written.
    SetModifiedTime(folder / "EVENT.0", 1000000000, 5);
    WatchedSession s;
    s.Type("\r").Type("7\r");  // nothing after the empty answer is read
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.status, 0);
    // The 7 and its Enter are still waiting, so the program ended at the empty answer.
    EXPECT_EQ(s.platform.KeysLeft(), 2u);
    ExpectBlankRows(s.Screen(), 6, 23, {10});
    EXPECT_EQ(s.Text(10, 17, 44), Question);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.0").tv_nsec, 5);
}

TEST(NodePrompt, TheAnswerIsTypedUpToTheFramesRightEdgeAndBackspaceErases) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", {NodeRecord(7)});
    WatchedSession s;
    // Backspace erases the 9; then 7 and more characters than fit before the frame.
    s.Type("9\b7").Type(Repeat('x', 30)).Type("\r");
    EXPECT_FALSE(s.Run());
    // The last wait is in the opened node, where the keys ran out; the one before it still shows
    // the full answer.
    const ScreenModel& before = s.AtKey(s.platform.atKey.size() - 2);  // waiting for the Enter
    // Columns 61 to 78 hold 18 characters: the 7 and 17 of the 30 x's. The rest are dropped and
    // the frame in column 79 stays whole.
    EXPECT_EQ(before.Text(10, 61, 18), "7" + Repeat('x', 17));
    EXPECT_EQ(before.Text(10, 79, 2), "\xBA ");
    // Waits count from 0: for the 9, for Backspace, and this one for the 7.
    EXPECT_EQ(s.AtKey(2).Text(10, 61, 2), "  ");  // the 9 was erased from the screen
    // The first three characters are "7xx", which still select node 7.
    EXPECT_EQ(s.Text(6, 67, 3), "7  ");
}

TEST(NodePrompt, AMissingFileEndsWithTheNotFoundMessage) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "empty");
    // With PATH naming only an empty folder, a search along it cannot turn up the file either.
    setenv("PATH", (folder / "empty").c_str(), 1);
    // EVENT.1 is there so that reading only the first digit of 12 would open a file instead of
    // failing.
    WriteEventFile(folder / "EVENT.1", {NodeRecord(1)});
    WatchedSession s;
    s.Type("12\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.program->Ending().line, "kalomer: /EVENT.12: not found");
    const std::string message = "/EVENT.12 not found. Check program documentation.";
    EXPECT_EQ(s.Text(22, 2, 77),
              Repeat(' ', 8) + message + Repeat(' ', 77 - 8 - static_cast<int>(message.size())));
    EXPECT_EQ(s.Fore(22, 10), 14);
    EXPECT_EQ(s.Back(22, 10), 1);
}

TEST(NodePrompt, AFileOfMoreThan200EventsIsNotOpened) {
    TempFolder folder;
    std::vector<EventRecord> records;
    // 201 is one more than the limit; the test of exactly 200 holds the other side.
    for (int i = 0; i < 201; ++i) records.push_back(NodeRecord(7));
    WriteEventFile(folder / "EVENT.7", records);
    SetModifiedTime(folder / "EVENT.7", 1000000000, 77);
    // Kept to show that a refused file is left alone, in its bytes as well as in its time.
    const std::string bytes = ReadBytes(folder / "EVENT.7");
    WatchedSession s;
    s.Type("7\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.Text(22, 10, 48), "EVENT.7 holds more than 200 events. Not opened. ");
    EXPECT_EQ(s.Fore(22, 10), 14);
    EXPECT_EQ(s.Back(22, 10), 1);
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), bytes);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.7").tv_nsec, 77);
}

TEST(NodePrompt, ExactlyTwoHundredEventsAndATrailingPieceAreOpened) {
    TempFolder folder;
    std::vector<EventRecord> records;
    for (int i = 0; i < 200; ++i) records.push_back(NodeRecord(7));
    WriteEventFile(folder / "EVENT.7", records);
    // The 104 bytes after the last record must neither count as event 201, which would refuse the
    // file, nor show in the total.
    WriteBytes(folder / "EVENT.7", ReadBytes(folder / "EVENT.7") + Repeat('z', 104));
    WatchedSession s;
    s.Type("7\r");
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.Text(6, 19, 11), "1/200      ");
}

// ---- one cycle per node ----

TEST(NodeCycle, AfterEndThePromptComesBackOnACleanScreen) {
    TempFolder folder;
    EventRecord daily = NodeRecord(7);
    daily.PutCodeByte(ScheduleKindOffset, DailySchedule);
    // 127 sets all seven day bits. With the 55-character parameter this fills the detail screen,
    // so anything not cleared would be seen later.
    daily.PutCodeByte(DaysOffset, 127);
    daily.PutParameter(Repeat('P', 55));
    WriteEventFile(folder / "EVENT.7", {daily});
    WatchedSession s;
    s.Type("7\r").Key(keys::End);
    EXPECT_FALSE(s.Run());  // waiting at the prompt again
    const ScreenModel& first = s.AtKey(0);
    // Waits 0 and 1 are for the 7 and its Enter; this one is for End, with the node on the screen.
    const ScreenModel& browsing = s.AtKey(2);
    // These two make sure there is something to clear, or the blank rows below would prove little.
    ASSERT_EQ(browsing.Text(20, 1, 1), "\xCC");  // the detail screen had its divider
    ASSERT_EQ(browsing.Text(19, 19, 55), Repeat('P', 55));

    const ScreenModel& again = s.Screen();
    for (int row = 1; row <= 5; ++row) EXPECT_EQ(again.RowText(row), first.RowText(row)) << row;
    EXPECT_EQ(again.RowText(25), first.RowText(25));
    // Row 10 holds the prompt and row 22 the band that says what End did; both are checked by
    // themselves below.
    ExpectBlankRows(again, 6, 23, {10, 22});
    EXPECT_EQ(again.Text(10, 2, 77), Repeat(' ', 15) + Question + Repeat(' ', 18));
    EXPECT_EQ(again.Text(22, 32, 17), "EVENT.7 unchanged");  // what End did, until the next key
    // The detail screen's divider ended in joints on this row, so the plain sides of the frame
    // have to be drawn again.
    EXPECT_EQ(again.RowText(20), "\xBA" + Blank77 + "\xBA ");
    for (int row = 6; row <= 23; ++row) {
        EXPECT_EQ(again.Text(row, 1, 1), "\xBA") << row;
        EXPECT_EQ(again.Text(row, 79, 1), "\xBA") << row;
    }
    EXPECT_EQ(Attribute::Fore(again.At(20, 1).attr), 11);
    EXPECT_EQ(Attribute::Fore(again.At(10, 17).attr), 14);
    EXPECT_EQ(again.cursorRow, 10);
    EXPECT_EQ(again.cursorCol, 61);
}

TEST(NodeCycle, TwoNodesInOneRunAndASavedNodeDoesNotTouchTheNext) {
    TempFolder folder;
    EventRecord late = NodeRecord(7), early = NodeRecord(7);
    SetStamp(late, NextRunOffset, "01/02/95", "23:00");
    SetStamp(early, NextRunOffset, "01/02/95", "01:00");
    early.PutParameter("EARLY.BAT");
    // The later event comes first in the file, so the sort has to swap the two, and End has a
    // change to save.
    WriteEventFile(folder / "EVENT.7", {late, early}, Repeat('h', RecordSize));
    WriteEventFile(folder / "EVENT.8", {NodeRecord(8), NodeRecord(8), NodeRecord(8)},
                   Repeat('k', RecordSize));
    SetModifiedTime(folder / "EVENT.8", 1000000000, 88);
    // Node 8 is only paged through, so it must keep these bytes and its 88 nanoseconds though node
    // 7 was saved in the same run.
    const std::string eight = ReadBytes(folder / "EVENT.8");

    WatchedSession s;
    // Node 7: sort (a change) and leave; node 8: page and leave unchanged; then quit.
    s.Type("7\r").Type("s").Key(keys::End).Type("8\r").Key(keys::PgUp).Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    // Counted from 0, the waits are 7, Enter, s, End, 8, Enter, PgUp and then this End. PgUp has
    // moved from event 1 to event 2 of 3.
    const ScreenModel& eightShown = s.AtKey(7);  // waiting for the End on node 8
    EXPECT_EQ(eightShown.Text(6, 19, 7), "2/3    ");
    EXPECT_EQ(eightShown.Text(6, 67, 5), "8    ");
    EXPECT_EQ(eightShown.Text(19, 19, 10), "NODE8.BAT ");
    // The expected image is given the two records in order of time, 01:00 before 23:00, and not
    // the block of h's the file was first written with.
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), FileImage({early, late}));
    EXPECT_EQ(ReadBytes(folder / "EVENT.8"), eight);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.8").tv_nsec, 88);
    // The run ends at the node prompt, where the last Enter was an empty answer.
    EXPECT_EQ(s.Text(10, 17, 44), Question);
}

}  // namespace kalomer::test
