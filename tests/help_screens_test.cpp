// F1 on every screen, through whole sessions on the scripted console: the screen's help drawn
// inside the frame, and after any key exactly the screen that was there, every cell, colour and
// the cursor, with the key doing nothing else.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "base/Cp437.h"
#include "tests/support/EditorSession.h"
#include "tests/support/ScreenText.h"

namespace kalomer::test {

namespace {

const Key F1 = keys::F(1);

EventRecord BatchEvent(int seed) {
    EventRecord r = PatternRecord(seed);
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutParameter("NIGHTLY.BAT");
    return r;
}

// Every cell with its colours, and the cursor, the same on both screens.
::testing::AssertionResult SameScreen(const ScreenModel& a, const ScreenModel& b) {
    if (a.Rows() != b.Rows()) return ::testing::AssertionFailure() << "rows differ";
    for (int row = 1; row <= a.Rows(); ++row)
        for (int col = 1; col <= ScreenColumns; ++col)
            if (a.At(row, col) != b.At(row, col))
                return ::testing::AssertionFailure()
                       << "cell " << row << "," << col << ": '" << a.At(row, col).ch << "'/"
                       << int(a.At(row, col).attr) << " then '" << b.At(row, col).ch << "'/"
                       << int(b.At(row, col).attr);
    if (a.cursorRow != b.cursorRow || a.cursorCol != b.cursorCol || a.cursorVisible != b.cursorVisible)
        return ::testing::AssertionFailure()
               << "cursor " << a.cursorRow << "," << a.cursorCol << (a.cursorVisible ? "" : " hidden")
               << " then " << b.cursorRow << "," << b.cursorCol << (b.cursorVisible ? "" : " hidden");
    return ::testing::AssertionSuccess();
}

bool Holds(const ScreenModel& s, const std::string& text) {
    for (int row = 1; row <= s.Rows(); ++row)
        if (s.RowText(row).find(text) != std::string::npos) return true;
    return false;
}

// The screens around an F1 that was key number `f1` of the session: before it, the help, and
// after the key that closed it.
struct AroundHelp {
    const ScreenModel& before;
    const ScreenModel& help;
    const ScreenModel& after;
};
AroundHelp Around(const Session& s, std::size_t f1) {
    return {s.AtKey(f1), s.AtKey(f1 + 1), s.AtKey(f1 + 2)};
}

// The help of `title` inside the frame, holding `says`, and the screen back as it was.
void ExpectHelpThenBack(const Session& s, std::size_t f1, const std::string& title,
                        const std::vector<std::string>& says) {
    ASSERT_GT(s.platform.atKey.size(), f1 + 2);
    const AroundHelp a = Around(s, f1);
    const int rows = a.help.Rows();
    const int titleCol = 40 - static_cast<int>(title.size()) / 2;
    EXPECT_EQ(a.help.Text(6, titleCol, static_cast<int>(title.size())), title);
    EXPECT_EQ(Attribute::Fore(a.help.At(6, titleCol).attr), 14);  // highlighted on a colour display
    for (const auto& text : says) EXPECT_TRUE(Holds(a.help, text)) << text;
    for (const char* common : {"Ctrl-L", "Ctrl-Z", "Ctrl-C", "F1"})
        EXPECT_TRUE(Holds(a.help, common)) << common;
    EXPECT_EQ(Utf8Row(a.help, rows - 1, 2, 77), "                       Any key goes back to the screen");
    // Inside the frame: the banner, the frame's edges and its bottom row as they were, but for a
    // divider's tees below the banner, which give way to the frame's sides in their colours.
    for (int row = 1; row <= 5; ++row) EXPECT_EQ(a.help.RowText(row), a.before.RowText(row)) << "row " << row;
    EXPECT_EQ(a.help.RowText(rows), a.before.RowText(rows));
    const auto side = [](int row, Cell c, char tee) {
        if (row >= HelpTitleRow && c.ch == static_cast<std::uint8_t>(tee))
            c.ch = static_cast<std::uint8_t>(glyph::Vertical);
        return c;
    };
    for (int row = 1; row <= rows; ++row) {
        EXPECT_EQ(a.help.At(row, 1), side(row, a.before.At(row, 1), glyph::LeftTee)) << "row " << row;
        EXPECT_EQ(a.help.At(row, 79), side(row, a.before.At(row, 79), glyph::RightTee)) << "row " << row;
    }
    EXPECT_FALSE(a.help.cursorVisible);
    EXPECT_TRUE(SameScreen(a.before, a.after));
}

struct Case {
    const char* name;
    std::function<void(EditorSession&)> reach;  // the keys after node 7 has opened
    std::string title;
    std::vector<std::string> says;
    Key closer;  // a key that would act on the screen under the help
};

const Key Esc = keys::Esc, Enter = keys::Enter, Tab = keys::Tab;

const Case Cases[] = {
    {"main screen",
     [](EditorSession&) {},
     "Keys on the main screen",
     {"PgUp, PgDn", "copies this event to other nodes",
      "Num Lock on, 9 3 7 1 0 . are PgUp PgDn Home End Ins Del", "nothing is dropped"},
     keys::End},
    {"field menu",
     [](EditorSession& s) { s.Key(keys::Home); },
     "Keys of the field menu",
     {"leaves the program at once WITHOUT SAVING: every edit of", "this node since it was opened is dropped",
      "the lowest baud rate (lowest baud rate events)"},
     Esc},
    {"action, from the menu",
     [](EditorSession& s) { s.Key(keys::Home).Type("A"); },
     "Keys of the action choice",
     {"shows the next action", "back at the field menu the program ends WITHOUT SAVING:"},
     Tab},
    {"enabled",
     [](EditorSession& s) { s.Key(keys::Home).Type("E"); },
     "Keys of the enabled choice",
     {"turns it over: YES or NO"},
     Tab},
    {"terminate",
     [](EditorSession& s) { s.Key(keys::Home).Type("T"); },
     "Keys of the terminate or shell choice",
     {"turns it over: Terminate or Shell"},
     Tab},
    {"method",
     [](EditorSession& s) { s.Key(keys::Home).Type("M"); },
     "Keys of the method choice",
     {"Flex, Soft, Hard"},
     Enter},
    {"file name",
     [](EditorSession& s) { s.Key(keys::Home).Type("Fab"); },
     "Keys of the file name entry",
     {"in capitals, at most 60 characters", "keypad's 4 and ."},
     Enter},
    {"hub question",
     [](EditorSession& s) { s.Key(keys::Home).Type("H"); },
     "Keys of the hub question",
     {"counts as L"},
     KeyOfChar('s')},
    {"hub entry",
     [](EditorSession& s) { s.Key(keys::Home).Type("HSMain"); },
     "Keys of the hub entry",
     {"the hub name as typed"},
     Esc},
    {"schedule question",
     [](EditorSession& s) { s.Key(keys::Home).Type("S"); },
     "Keys of the schedule question",
     {"back to the field menu; the schedule stays as it was"},
     KeyOfChar('d')},
    {"hourly interval",
     [](EditorSession& s) { s.Key(keys::Home).Type("SH1"); },
     "Keys of the hourly interval",
     {"1 to 23", "but 4 and . erase"},
     Enter},
    {"days",
     [](EditorSession& s) { s.Key(keys::Home).Type("SD"); },
     "Keys of the days of a daily schedule",
     {"1 is Sunday, 7 Saturday"},
     KeyOfChar('1')},
    {"monthly day",
     [](EditorSession& s) { s.Key(keys::Home).Type("SM3"); },
     "Keys of the day of a monthly schedule",
     {"ends the program at once WITHOUT SAVING"},
     Esc},
    {"yearly month",
     [](EditorSession& s) { s.Key(keys::Home).Type("SY"); },
     "Keys of the month of a yearly schedule",
     {"the month, 1 to 12"},
     Enter},
    {"yearly day",
     [](EditorSession& s) { s.Key(keys::Home).Type("SY4\r"); },
     "Keys of the day of a yearly schedule",
     {"29 in February"},
     Enter},
    {"last run date",
     [](EditorSession& s) { s.Key(keys::Home).Type("L07"); },
     "Keys of the date entry",
     {"070493"},
     keys::Backspace},
    {"next run time",
     [](EditorSession& s) { s.Key(keys::Home).Type("N010195\r12"); },
     "Keys of the time entry",
     {"TIME OUT OF RANGE"},
     keys::Backspace},
    // The new-event sequence: each step's keys, and what an Escape leads to in a new event.
    {"new event: action",
     [](EditorSession& s) { s.Key(keys::Ins); },
     "Keys of the action choice",
     {"the program ends WITHOUT SAVING when the schedule is", "unless a typed entry comes first"},
     Esc},
    {"new event: file name",
     [](EditorSession& s) { s.Key(keys::Ins).Type("\r\r"); },
     "Keys of the file name entry",
     {"unless a typed entry comes first"},
     Esc},
    {"new event: baud rate",
     [](EditorSession& s) { s.Key(keys::Ins).Type("\t\t\t\t\t\r"); },
     "Keys of the minimum baud rate",
     {"from 300 to 115200", "unless a typed entry comes first"},
     Tab},
    {"new event: schedule",
     [](EditorSession& s) { s.Key(keys::Ins).Type("\r\r\r\r\r"); },
     "Keys of the schedule question",
     {"counts as H"},
     KeyOfChar('y')},
    {"delete question",
     [](EditorSession& s) { s.Key(keys::Del); },
     "Keys of the delete question",
     {"deletes this event; the file is written only at End"},
     Enter},
    {"review table",
     [](EditorSession& s) { s.Key(keys::R); },
     "Keys of the review table",
     {"the next ten events", "back to the main screen, on event 1"},
     keys::PgUp},
    {"copy question",
     [](EditorSession& s) { s.Type("c2-"); },
     "Keys of the copy question",
     {"numbers and ranges, such as 2-30,35", "copies nothing"},
     Enter},
};

}  // namespace

TEST(HelpScreens, EachScreenShowsItsKeysAndComesBackCellForCell) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        EditorSession s({BatchEvent(3), BatchEvent(4)});
        c.reach(s);
        const std::size_t f1 = s.platform.KeysLeft();  // no key is taken before the run
        s.Key(F1).Key(c.closer);
        ASSERT_FALSE(s.Run());  // waiting for the key after the closing one
        ExpectHelpThenBack(s, f1, c.title, c.says);
        EXPECT_TRUE(s.FileUntouched());
    }
}

// Every help stands inside the frame: the divider's row (the main screen's and the review
// table's divider) shows the frame's sides or the divider whole, never text or blanks between
// the divider's tees; and the divider is back once the help is closed.
TEST(HelpScreens, TheDividerRowShowsTheFrameSidesOrTheWholeDivider) {
    const std::string divider =
        std::string(1, glyph::LeftTee) + std::string(77, glyph::Horizontal) + glyph::RightTee;
    const int row = WorkBottom + 1;
    int overDivider = 0;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        EditorSession s({BatchEvent(3), BatchEvent(4)});
        c.reach(s);
        const std::size_t f1 = s.platform.KeysLeft();
        s.Key(F1).Key(c.closer);
        ASSERT_FALSE(s.Run());
        const auto [before, help, after] = Around(s, f1);
        const std::string shown = help.Text(row, 1, FrameRightColumn);
        const bool insideTheSides = shown.front() == glyph::Vertical && shown.back() == glyph::Vertical;
        EXPECT_TRUE(insideTheSides || shown == divider) << Cp437ToUtf8(shown);
        EXPECT_EQ(after.Text(row, 1, FrameRightColumn), before.Text(row, 1, FrameRightColumn));
        if (before.Text(row, 1, FrameRightColumn) == divider) ++overDivider;
    }
    EXPECT_GE(overDivider, 2);  // the main screen and the review table at least
}

TEST(HelpScreens, TheNodePromptHasHelpAndKeepsWhatWasTyped) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", {BatchEvent(3)});
    Session s(25, true, true);
    s.Type("7").Key(F1).Key(Enter);
    ASSERT_FALSE(s.Run());
    ExpectHelpThenBack(s, 1, "Keys of the node prompt",
                       {"the node number, 0 to 250", "with nothing typed, ends"});
    EXPECT_EQ(s.Text(10, 61, 2), "7 ");
}

// Edits kept after a hangup are offered when the node opens next; F1 there is help, not the
// "any other key" that drops them.
TEST(HelpScreens, TheQuestionOfKeptEditsHasHelpAndF1DropsNothing) {
    TempFolder folder;
    const std::vector<EventRecord> events = {BatchEvent(3), BatchEvent(4)};
    WriteEventFile(folder / "EVENT.7", events);
    {
        Session hungUp(25, true, true);
        hungUp.Type("7\r").Key(keys::Home).Type("E\t\r");
        hungUp.platform.beforeKey = [](int n) {
            if (n == 6) throw SignalStop{SIGHUP};
        };
        ASSERT_TRUE(hungUp.Run());
    }
    Session s(25, true, true);
    s.Type("7\r").Key(F1).Key(Esc).Type("r").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    ExpectHelpThenBack(s, 2, "Keys of the question of kept edits", {"restores the edits that were kept"});
    EventRecord toggled = events[0];
    toggled.PutCodeByte(EnabledOffset, events[0].CodeByte(EnabledOffset) ? No : Yes);
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), FileImage({toggled, events[1]}));  // restored and saved
}

// The help of the main screen as it reads on the smallest screen: every row inside the frame.
TEST(HelpScreens, TheMainScreensHelpFitsTwentyFourRows) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", {BatchEvent(3)});
    Session s(24, true, true);
    s.Type("7\r").Key(F1);
    ASSERT_FALSE(s.Run());
    // Row 20, the divider's, shows the frame's sides around the help, and the bottom edge of a
    // 24-row screen, which the band's clearing keeps, stays whole.
    EXPECT_TRUE(
        RowsRead(s.AtKey(3), 6,
                 {
                     "║                           Keys on the main screen                           ║",
                     "║  PgUp, PgDn    the next event (the next higher number), the one before      ║",
                     "║  Home          edits this event: the field menu                             ║",
                     "║  End           writes the node if anything changed, asks for the next one   ║",
                     "║  Ins           adds an event at the end and asks for each of its fields     ║",
                     "║  Del           deletes this event: Enter deletes it, Esc keeps it           ║",
                     "║  S             sorts the events by the time of day of their next run        ║",
                     "║  R, D          reviews ten events a page; D: one day of every node          ║",
                     "║  C             copies this event to other nodes, such as 2-30,35            ║",
                     "║  Keypad        with Num Lock on, 9 3 7 1 0 . are PgUp PgDn Home End Ins Del ║",
                     "║                (xterm sends digits then: turn Num Lock off there)           ║",
                     "║  Esc, others   show this event again; nothing is dropped                    ║",
                     "║  H             lists this node's last saves; U there undoes the last one    ║",
                     "║  Ctrl-L        draws the whole screen again                                 ║",
                     "║  Ctrl-Z        suspends the program; fg brings it back as it was            ║",
                     "║  Ctrl-C        no interrupt here: it ends nothing and drops nothing         ║",
                     "║  F1            this help; any key goes back to the screen                   ║",
                     "║                       Any key goes back to the screen                       ║",
                     "╚═════════════════════════════════════════════════════════════════════════════╝",
                 }));
    // Keys highlighted, what they do in the normal colours.
    EXPECT_EQ(Attribute::Fore(s.AtKey(3).At(7, 4).attr), 14);
    EXPECT_EQ(Attribute::Fore(s.AtKey(3).At(7, 18).attr), 11);
}

// The key that closes the help is taken by the help alone: End does not leave the node, Escape
// does not leave the field menu or abandon at the monthly day, Enter does not delete; and what
// comes after works as without the help.
TEST(HelpScreens, TheKeyThatClosesTheHelpDoesNothingElse) {
    const auto enabledTurned = [](const EditorSession& s) {
        ASSERT_EQ(s.SavedCount(), 2);
        EXPECT_EQ(s.Saved(1).CodeByte(EnabledOffset), BatchEvent(3).CodeByte(EnabledOffset) ? No : Yes);
    };
    struct Closing {
        const char* name;
        std::function<void(EditorSession&)> play;  // after node 7 opened, before End
        std::function<void(const EditorSession&)> expect;
    };
    const Closing cases[] = {
        {"End on the main screen",
         [](EditorSession& s) { s.Key(F1).Key(keys::End).Key(keys::Home).Type("E\t\rQ"); }, enabledTurned},
        {"Esc at the field menu", [](EditorSession& s) { s.Key(keys::Home).Key(F1).Key(Esc).Type("E\t\rQ"); },
         enabledTurned},
        {"Enter at the delete question",
         [](EditorSession& s) { s.Key(keys::Del).Key(F1).Key(Enter).Key(Esc); },
         [](const EditorSession& s) { EXPECT_TRUE(s.FileUntouched()); }},
        {"Esc at the monthly day",
         [](EditorSession& s) { s.Key(keys::Home).Type("SM").Key(F1).Key(Esc).Type("5\rQ"); },
         [](const EditorSession& s) {
             EXPECT_EQ(s.Saved(1).CodeByte(ScheduleKindOffset), MonthlySchedule);
             EXPECT_EQ(s.Saved(1).CodeByte(DayOfMonthOffset), 5);
         }},
        {"Tab in the action choice",
         [](EditorSession& s) { s.Key(keys::Home).Type("A").Key(F1).Key(Tab).Type("\rQ"); },
         [](const EditorSession& s) { EXPECT_TRUE(s.FileUntouched()); }},
    };
    for (const Closing& c : cases) {
        SCOPED_TRACE(c.name);
        EditorSession s({BatchEvent(3), BatchEvent(4)});
        c.play(s);
        s.Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.Status(), 0);
        c.expect(s);
    }
}

}  // namespace kalomer::test
