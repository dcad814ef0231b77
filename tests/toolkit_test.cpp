// The console toolkit on the scripted console: colours, bands, centred messages, direct video
// writes, pauses and tones, the key reader and the line-entry field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ProgramEnd.h"
#include "screen/KeyTable.h"
#include "screen/Toolkit.h"
#include "tests/support/ScriptedPlatform.h"

namespace kalomer::test {
namespace {

// The byte an unfilled position of the entry field shows. Entry::Shown pads with it up to the
// field's width, so the EnterLine tests that compare the whole field rest on it being the byte
// EnterLine draws.
constexpr char Fill = '\xF9';

// A scripted console that remembers whether the cursor was on view each time a key was awaited.
class WatchedPlatform : public ScriptedPlatform {
public:
    using ScriptedPlatform::ScriptedPlatform;
    // Holds one value for each WaitKey call, in order, once a screen has been shown. A wait before
    // the first shown screen adds nothing, so the list can be shorter than the number of waits.
    std::vector<bool> cursorOnViewAtWait;
    Key WaitKey() override {
        // Recorded before the base call, so a wait that throws ScriptExhausted still leaves its
        // value. The outer test guards the dereference while nothing has been shown yet.
        if (LastShown()) cursorOnViewAtWait.push_back(LastShown()->cursorVisible);
        return ScriptedPlatform::WaitKey();
    }
};

// A toolkit wired to its own scripted platform. Members are initialised in declaration order, so
// platform and end must stay above tk, which is built from them. A test puts keys into platform,
// calls tk, then reads cells from tk.screen and sounds, virtual time and remaining keys from
// platform.
struct Console {
    explicit Console(int rows = 25, bool colour = true) : platform(rows, colour), tk(platform, end) {}
    WatchedPlatform platform;
    EndState end;
    Toolkit tk;

    // Rows and columns count from 1 here and in the helpers below, so the top left cell is At(1,
    // 1).
    Cell At(int row, int col) const { return tk.screen.At(row, col); }
    int Fore(int row, int col) const { return Attribute::Fore(At(row, col).attr); }
    int Back(int row, int col) const { return Attribute::Back(At(row, col).attr); }
    std::string Text(int row, int col, int length) const { return tk.screen.Text(row, col, length); }

    // Every row filled with `ch` in 7 on 0, so that a test sees which cells an operation touched.
    void Cover(char ch) {
        // SetConsoleColours takes the colours as given. ApplyColours would turn 7 on 0 into 11 on
        // 1 on a colour display and would also settle ScreenRows, which some tests need still
        // unset. Cover leaves 7 on 0 as the current colours, so a test picks its own colours and
        // cursor position afterwards.
        tk.SetConsoleColours(7, 0);
        for (int row = 1; row <= tk.screen.Rows(); ++row) tk.PrintAt(row, 1, std::string(80, ch));
    }
    // A copy of the whole screen, row by row, for comparing before and after. Cell (row, col) is
    // at index (row - 1) * 80 + col - 1, so the first 23 * 80 entries are rows 1 to 23.
    std::vector<Cell> Cells() const {
        std::vector<Cell> cells;
        for (int row = 1; row <= tk.screen.Rows(); ++row)
            for (int col = 1; col <= 80; ++col) cells.push_back(At(row, col));
        return cells;
    }
};

// A sound as (frequency, ticks) pairs, comparable and printable.
std::vector<std::pair<int, int>> Steps(const std::vector<ToneStep>& sound) {
    std::vector<std::pair<int, int>> steps;
    for (const auto& s : sound) steps.emplace_back(s.frequency, s.ticks);
    return steps;
}
using StepList = std::vector<std::pair<int, int>>;

// Letters that run through the alphabet and start again, so Sample(28) ends in "ZAB". Text shifted
// by a column or cut at the wrong end then fails the comparison, which a single repeated letter
// would not show. Length 0 gives an empty string.
std::string Sample(int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

// ---- the scripted console itself ----

TEST(ScriptedPlatform, KeysTypedAheadAreInTheBufferOthersComeWhenAwaited) {
    ScriptedPlatform p;
    // Type scripts a key that comes only when WaitKey asks for it. TakeKey and WaitForKey do not
    // see it, which lets a test place a key after a pause or a poll without timing it.
    p.Type(KeyOfChar('a'));
    EXPECT_FALSE(p.TakeKey().has_value());  // not typed yet
    EXPECT_FALSE(p.WaitForKey(500));
    EXPECT_EQ(p.virtualMs, 500);  // the wait ran its course
    EXPECT_EQ(p.WaitKey(), KeyOfChar('a'));
    // An empty script throws instead of blocking. The EnterLine tests use this to stop in the
    // middle of an entry and look at the field as it stands.
    EXPECT_THROW(p.WaitKey(), ScriptExhausted);

    p.TypeAhead(keys::F(2));
    EXPECT_TRUE(p.WaitForKey(10000));
    // The first wait used 500 ms and only 1 ms has been added since. Had this wait run its course,
    // the clock would read at least 10500.
    EXPECT_EQ(p.virtualMs, 501);  // a waiting key ends the wait at once
    EXPECT_EQ(p.TakeKey(), keys::F(2));
    EXPECT_EQ(p.KeysLeft(), 0u);
}

TEST(ScriptedPlatform, TypesTextWithScanCodes) {
    ScriptedPlatform p;
    p.Type("Sr\r");
    // The scan code belongs to the key and not to the letter's case: 'S' carries 31 here, and so
    // does the lower-case 's' in the ReadKey tests.
    EXPECT_EQ(p.WaitKey(), (Key{'S', 31}));
    EXPECT_EQ(p.WaitKey(), (Key{'r', 19}));
    EXPECT_EQ(p.WaitKey(), keys::Enter);
}

TEST(ScriptedPlatform, TheClockRunsWithVirtualTime) {
    ScriptedPlatform p;
    // The time at virtualMs 0. Now adds the whole seconds that have passed: 999 ms adds none and
    // leaves second 58, while 2500 ms adds two, so 58 + 2 carries through minute, hour, day, month
    // and year.
    p.clock = {2026, 12, 31, 23, 59, 58};
    p.virtualMs = 999;
    auto t = p.Now();
    EXPECT_EQ(t.second, 58);
    p.virtualMs = 2500;  // over midnight into the new year
    t = p.Now();
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
}

TEST(ScriptedPlatform, SoundsAreRecordedAndTakeTheirTime) {
    ScriptedPlatform p;
    p.Sound({{660, 1}, {550, 1}});
    ASSERT_EQ(p.sounds.size(), 1u);
    EXPECT_EQ(Steps(p.sounds[0]), (StepList{{660, 1}, {550, 1}}));
    // The ticks are added up before the result is cut to whole milliseconds. Cutting each step by
    // itself could come out a millisecond short.
    EXPECT_EQ(p.virtualMs, static_cast<std::int64_t>(2 * MillisecondsPerTick));
}

// ---- ShowCentred ----

TEST(ShowCentred, StartColumnsByLength) {
    struct Case {
        int length;
        int column;
    };
    // The start column is 40 less half the length, rounded down, with the length first capped at
    // 76. Length 39 gives 40 - 19 = 21, and 75 gives 40 - 37 = 3. From 76 on the column stays at
    // 2, so 77, 80 and 120 share it.
    const Case cases[] = {
        {0, 40},  {1, 40},  {2, 39}, {3, 39}, {39, 21}, {43, 19}, {51, 15}, {52, 14},
        {56, 12}, {57, 12}, {75, 3}, {76, 2}, {77, 2},  {80, 2},  {120, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        Console con;
        con.Cover('#');
        // Only the row counts. Column 5 is there to show that the message does not start at the
        // cursor.
        con.tk.Locate(22, 5);
        const std::string text = Sample(c.length);
        con.tk.ShowCentred(text);
        const int shown = std::min(c.length, 76);
        EXPECT_EQ(con.Text(22, c.column, shown), text.substr(0, static_cast<std::size_t>(shown)));
        // Nothing else on the row is touched, and a long message is cut, not wrapped.
        EXPECT_EQ(con.Text(22, 1, c.column - 1), std::string(static_cast<std::size_t>(c.column - 1), '#'));
        // The cell just after the text. For the longest message that is column 2 + 76 = 78, so the
        // check stays on the row in each case.
        EXPECT_EQ(con.At(22, c.column + shown).ch, '#');
        EXPECT_EQ(con.Text(23, 1, 80), std::string(80, '#'));
        EXPECT_EQ(con.tk.screen.cursorRow, 22);
        EXPECT_EQ(con.tk.screen.cursorCol, c.column + shown);
    }
}

TEST(ShowCentred, SeventySixCharactersEndAtColumn77) {
    Console con;
    con.Cover('#');
    con.tk.Locate(21, 1);
    con.tk.ShowCentred(std::string(90, 'M'));
    EXPECT_EQ(con.Text(21, 2, 76), std::string(76, 'M'));
    EXPECT_EQ(con.At(21, 1).ch, '#');
    EXPECT_EQ(con.At(21, 78).ch, '#');
}

TEST(ShowCentred, MessagesOfTheSystemStartWhereExpected) {
    struct Case {
        const char* text;
        int column;
    };
    // Spaces at the ends of a message count towards its length. The five-second line has 57
    // characters with its two outer spaces and the fifteen-second line has 56 without any. Half of
    // each, rounded down, is 28, so both start at column 12.
    const Case cases[] = {
        {">>PLEASE WRITE DOWN THE ERROR INFORMATION<<", 19},
        {" Program will terminate in 5 seconds - or strike any key ", 12},
        {"Program will terminate in 15 seconds - or strike any key", 12},
        {"DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY", 15},
        {"FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER", 14},
        {"FAULTY FLOPPY DISK - PLEASE USE ANOTHER", 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Console con;
        con.Cover('#');
        con.tk.Locate(22, 1);
        con.tk.ShowCentred(c.text);
        const std::string text = c.text;
        EXPECT_EQ(con.Text(22, c.column, static_cast<int>(text.size())), text);
        EXPECT_EQ(con.At(22, c.column - 1).ch, '#');
    }
}

TEST(ShowCentred, PrintsInTheCurrentColours) {
    Console con;
    con.tk.ApplyColours(Highlight);
    con.tk.Locate(22, 1);
    con.tk.ShowCentred("OK");
    // Two characters start at 40 - 1 = 39 and fill columns 39 and 40, which makes 41 the first
    // cell outside the text.
    EXPECT_EQ(con.Fore(22, 39), 14);
    EXPECT_EQ(con.Back(22, 39), 1);
    EXPECT_EQ(con.Fore(22, 41), 7);  // the cell after the text is not touched
}

// ---- ApplyColours ----

TEST(ApplyColours, TranslatesForColourAndMonochromeDisplays) {
    struct Case {
        bool colour;
        int fore, back;
        int shownFore, shownBack;
    };
    // On a colour display background 0 becomes 1, and foreground 15 becomes 14 and 7 becomes 11,
    // with an added 16 kept, so 31 gives 30. On monochrome, background 7 stays and forces
    // foreground 0, and the other backgrounds become 0. There a foreground of 1 to 7 shows as 7
    // and a higher one as 15, again keeping the 16: 4 gives 7, 9 gives 15 and 20 gives 31.
    const Case cases[] = {
        {true, 15, 0, 14, 1},  {true, 7, 0, 11, 1}, {true, 0, 7, 0, 7},   {true, 31, 0, 30, 1},
        {true, 15, 1, 14, 1},  {true, 3, 0, 3, 1},  {true, 14, 4, 14, 4}, {true, 11, 1, 11, 1},
        {false, 15, 0, 15, 0}, {false, 7, 0, 7, 0}, {false, 0, 7, 0, 7},  {false, 31, 0, 31, 0},
        {false, 15, 1, 15, 0}, {false, 4, 6, 7, 0}, {false, 9, 0, 15, 0}, {false, 20, 3, 31, 0},
        {false, 15, 7, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.colour ? "colour " : "monochrome ") + std::to_string(c.fore) + " on " +
                     std::to_string(c.back));
        Console con(25, c.colour);
        con.tk.ApplyColours(c.fore, c.back);
        EXPECT_EQ(con.tk.CurrentFore(), c.shownFore);
        EXPECT_EQ(con.tk.CurrentBack(), c.shownBack);
        con.tk.PrintAt(3, 3, "x");
        const auto attr = con.At(3, 3).attr;
        // The toolkit's foreground runs to 31, but a cell keeps the colour in four bits and
        // blinking apart from it. A current foreground of 30 is therefore stored as 14 with blink
        // set.
        EXPECT_EQ(Attribute::Fore(attr), c.shownFore & 15);
        EXPECT_EQ(Attribute::Back(attr), c.shownBack);
        EXPECT_EQ(Attribute::Blink(attr), c.shownFore >= 16);
    }
}

TEST(ApplyColours, SettlesScreenRows) {
    struct Case {
        int displayRows;
        int screenRows;
    };
    // A display that reports no row count is taken as 24 rows.
    const Case cases[] = {{24, 24}, {25, 25}, {43, 43}, {50, 50}, {0, 24}, {1, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayRows);
        Console con(c.displayRows);
        // The row count stays 0 until the first ApplyColours or ClearBand settles it, so 0 means
        // not yet known. In the cases above, a reported count of 1 is treated like a missing one.
        EXPECT_EQ(con.tk.ScreenRows(), 0);
        con.tk.ApplyColours(Normal);
        EXPECT_EQ(con.tk.ScreenRows(), c.screenRows);
    }
}

// ---- ClearBand and DrawDivider ----

TEST(ClearBand, BlanksTheInteriorColumnsInTheCurrentColoursAndKeepsTheBottomEdge) {
    struct Case {
        int rows, top, bottom;
        // The smaller of the band's bottom and the row above the screen's last. With 24 rows and a
        // band of 21 to 30, the bottom is lowered to 24, rows 21 to 23 are blanked and row 24 is
        // redrawn as the edge. With 25 rows a band of 21 to 24 stops short of the edge and leaves
        // it alone.
        int lastCleared;
        int edge;  // the frame's bottom row, drawn again; 0 when the band stops above it
    };
    const Case cases[] = {
        {24, 20, 23, 23, 0},  {24, 21, 24, 23, 24},  // the band's last row is the frame's bottom edge here
        {25, 21, 24, 24, 0},  {24, 21, 30, 23, 24},  // lowered to the last row
        {25, 21, 30, 24, 25}, {24, 22, 22, 22, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, band " + std::to_string(c.top) + "-" +
                     std::to_string(c.bottom));
        Console con(c.rows);
        // Settles ScreenRows before the band is cleared. Without it ClearBand would have to find
        // the row count itself, which the next test covers.
        con.tk.ApplyColours(Normal);
        con.Cover('#');
        con.tk.ApplyColours(Highlight);
        con.tk.ClearBand(c.top, c.bottom);
        for (int row = 1; row <= c.rows; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const bool cleared = row >= c.top && row <= c.lastCleared;
            if (row == c.edge) {
                EXPECT_EQ(con.Text(row, 2, 77), std::string(77, glyph::Horizontal));
                EXPECT_EQ(con.Fore(row, 40), 11);  // the frame's colours, not the band's
                EXPECT_EQ(con.Back(row, 40), 1);
            } else {
                EXPECT_EQ(con.Text(row, 2, 77), std::string(77, cleared ? ' ' : '#'));
                // 14 on 1 is what Highlight gives on this colour display. 7 on 0 is what Cover
                // left, so a row outside the band must keep both its character and its colours.
                EXPECT_EQ(con.Fore(row, 40), cleared ? 14 : 7);
                EXPECT_EQ(con.Back(row, 40), cleared ? 1 : 0);
            }
            // The band is the 77 columns from 2 to 78. Columns 1 and 79 belong to the frame's
            // sides and 80 lies outside it, so none of them may be blanked.
            EXPECT_EQ(con.At(row, 1).ch, '#');
            EXPECT_EQ(con.Text(row, 79, 2), "##");
        }
        // The cursor is left after the last cell printed, and the colours are the band's again.
        EXPECT_EQ(con.tk.screen.cursorRow, c.edge ? c.edge : c.lastCleared);
        EXPECT_EQ(con.tk.screen.cursorCol, 79);
        EXPECT_EQ(con.tk.CurrentFore(), 14);
        EXPECT_EQ(con.tk.CurrentBack(), 1);
    }
}

TEST(ClearBand, BeforeAnyApplyColoursTakesTheDisplaysRowCount) {
    Console con(24);
    con.Cover('#');
    con.tk.ClearBand(21, 24);
    // No colours were applied, so the count was still 0 when ClearBand was called. It has to
    // settle the count first, or it could not tell that row 24 is the bottom edge to redraw and
    // not a row to blank.
    EXPECT_EQ(con.tk.ScreenRows(), 24);
    EXPECT_EQ(con.Text(23, 2, 77), std::string(77, ' '));
    EXPECT_EQ(con.Text(24, 2, 77), std::string(77, glyph::Horizontal));
    EXPECT_EQ(con.Text(20, 2, 77), std::string(77, '#'));
}

TEST(ClearBand, ADisplayWithoutARowCountClearsNothing) {
    // No fallback to 24 rows here, unlike ApplyColours: an error during start-up on such a
    // display finds no rows at all.
    Console con(0);
    con.tk.Locate(5, 7);
    con.tk.ClearBand(21, 24);
    EXPECT_EQ(con.tk.ScreenRows(), 0);
    EXPECT_EQ(con.tk.screen.cursorRow, 5);
    EXPECT_EQ(con.tk.screen.cursorCol, 7);
    // Version is still 0 because no cell was written; Locate moves the cursor without raising it.
    // This test therefore must not call Cover, which prints.
    EXPECT_EQ(con.tk.screen.Version(), 0u);
}

TEST(DrawDivider, JoinsTheFrameAtTheDividerRow) {
    Console con;
    con.Cover('#');
    con.tk.ApplyColours(Normal);
    con.tk.DrawDivider(20);
    EXPECT_EQ(con.At(20, 1).ch, 204);
    EXPECT_EQ(con.Text(20, 2, 77), std::string(77, '\xCD'));
    EXPECT_EQ(con.At(20, 79).ch, 185);
    EXPECT_EQ(con.At(20, 80).ch, '#');
    EXPECT_EQ(con.Text(19, 1, 80), std::string(80, '#'));
    EXPECT_EQ(con.Text(21, 1, 80), std::string(80, '#'));
    EXPECT_EQ(con.Fore(20, 40), 11);
    EXPECT_EQ(con.Back(20, 40), 1);

    // A second row shows that the divider follows the argument and is not tied to row 20.
    con.tk.DrawDivider(5);
    EXPECT_EQ(con.At(5, 1).ch, 204);
    EXPECT_EQ(con.At(5, 79).ch, 185);
}

// ---- WriteVideoText ----

TEST(WriteVideoText, KeepsTheColoursOnTheScreenAndWrapsToTheNextRow) {
    Console con;
    con.Cover('.');
    // Two strips in different colours lie on either side of the row break, and the current colours
    // end up as 2 on 4. Ten characters from column 76 put five in row 3 and five in row 4. Row 3
    // would turn 2 on 4 if the write used the current colours, and row 4 would turn 14 on 1 if it
    // carried the first cell's colours along.
    con.tk.SetConsoleColours(14, 1);
    con.tk.PrintAt(3, 70, std::string(11, '-'));
    con.tk.SetConsoleColours(2, 4);
    con.tk.PrintAt(4, 1, std::string(10, '-'));
    const auto before = con.Cells();

    con.tk.WriteVideoText("0123456789", 3, 76);

    EXPECT_EQ(con.Text(3, 70, 11), "------01234");
    EXPECT_EQ(con.Text(4, 1, 10), "56789-----");
    for (int col = 76; col <= 80; ++col) {
        EXPECT_EQ(con.Fore(3, col), 14);
        EXPECT_EQ(con.Back(3, col), 1);
    }
    for (int col = 1; col <= 5; ++col) {
        EXPECT_EQ(con.Fore(4, col), 2);
        EXPECT_EQ(con.Back(4, col), 4);
    }
    // Only those ten cells changed.
    const auto after = con.Cells();
    int changed = 0;
    // Adds 1 for each cell that differs. The digits written all differ from the '-' under them, so
    // each written cell counts and a stray write elsewhere would push the total past ten.
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 10);
}

TEST(WriteVideoText, NeverWritesOutsideTheModel) {
    Console con(24);
    con.Cover('.');
    const auto before = con.Cells();
    // From column 41 of the last row only 40 cells remain, so 40 of the 200 characters are written
    // and the other 160 are dropped.
    con.tk.WriteVideoText(std::string(200, 'W'), 24, 41);
    EXPECT_EQ(con.Text(24, 41, 40), std::string(40, 'W'));
    EXPECT_EQ(con.Text(24, 1, 40), std::string(40, '.'));
    const auto after = con.Cells();
    // Rows 1-23 are as they were: nothing came round to the top.
    for (std::size_t i = 0; i < 23 * 80; ++i) ASSERT_EQ(after[i], before[i]) << "cell " << i;
    // The model must not grow to make room for the overflow either.
    EXPECT_EQ(con.tk.screen.CellCount(), 24u * 80u);

    con.tk.WriteVideoText("ZZ", 30, 1);  // below the last row
    EXPECT_EQ(con.Cells(), after);
}

TEST(WriteVideoText, EmptyTextWritesNothing) {
    Console con;
    con.tk.WriteVideoText("", 5, 5);
    EXPECT_EQ(con.tk.screen.Version(), 0u);
}

TEST(WriteVideoText, LeavesTheCursorAlone) {
    Console con;
    con.tk.Locate(7, 9);
    con.tk.WriteVideoText("ABC", 12, 30);
    EXPECT_EQ(con.Text(12, 30, 3), "ABC");
    EXPECT_EQ(con.tk.screen.cursorRow, 7);
    EXPECT_EQ(con.tk.screen.cursorCol, 9);
}

// ---- Pause, Tone and Alarm ----

TEST(Pause, ZeroSecondsReturnsAtOnceAndLeavesAWaitingKey) {
    // A negative number of seconds counts as zero: no time passes and the waiting key is not
    // looked at.
    for (int seconds : {0, -3}) {
        SCOPED_TRACE(seconds);
        Console con;
        con.platform.TypeAhead(KeyOfChar('k'));
        con.tk.Pause(seconds);
        EXPECT_EQ(con.platform.virtualMs, 0);
        EXPECT_EQ(con.platform.KeysLeft(), 1u);
    }
}

TEST(Pause, LastsAboutTheSecondsAsked) {
    struct Case {
        int seconds;
        std::int64_t startMs;
    };
    const Case cases[] = {{1, 0}, {2, 30}, {5, 0}, {5, 1234}, {15, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s from " + std::to_string(c.startMs) + " ms");
        Console con;
        con.platform.virtualMs = c.startMs;
        con.tk.Pause(c.seconds);
        const auto took = con.platform.virtualMs - c.startMs;
        // Counted in changes of the tenth-second clock: the first step is partial.
        EXPECT_GT(took, c.seconds * 1000 - 100);
        EXPECT_LE(took, c.seconds * 1000);
    }
}

TEST(Pause, AKeyEndsItAndIsConsumed) {
    Console con;
    con.platform.TypeAhead(KeyOfChar('q'));
    // Scripted with Type, so it comes only when a read waits for it. Pause polls and does not
    // await a key, so this one must still be there afterwards.
    con.platform.Type(KeyOfChar('y'));
    con.tk.Pause(5);
    EXPECT_LT(con.platform.virtualMs, 200);
    EXPECT_EQ(con.platform.KeysLeft(), 1u);
    EXPECT_EQ(con.tk.ReadKey().KeyChar, "y");  // the key that ended the pause is gone
}

// Every key pressed while a notice's pause stands goes with it: the operator had not seen what
// they would answer. A key typed after the pause is the next key read.
TEST(Pause, KeysPressedDuringItGoWithIt) {
    for (bool early : {true, false}) {
        SCOPED_TRACE(early ? "a key ends it early" : "it runs its time");
        Console con;
        if (early)
            for (char c : std::string("sql")) con.platform.TypeAhead(KeyOfChar(static_cast<std::uint8_t>(c)));
        con.platform.Type(KeyOfChar('y'));
        con.tk.Pause(2);
        // One comparison checks both cases: with keys waiting the pause must end within 200 ms,
        // and without them it must not. In the early case all three waiting keys have to go, not
        // just the one that ended the pause, or the read below would give "q" or "l".
        EXPECT_EQ(con.platform.virtualMs < 200, early);
        EXPECT_EQ(con.platform.KeysLeft(), 1u);
        EXPECT_EQ(con.tk.ReadKey().KeyChar, "y");
    }
}

TEST(Pause, AnExtendedKeyEndsItToo) {
    Console con;
    // F1 has no character, so the pause must go by the arrival of a key and not by a character
    // that is not zero.
    con.platform.TypeAhead(keys::F(1));
    con.tk.Pause(3);
    EXPECT_LT(con.platform.virtualMs, 200);
    EXPECT_EQ(con.platform.KeysLeft(), 0u);
}

TEST(Sound, ToneIsTwoTicksOfItsFrequency) {
    Console con;
    con.tk.Tone(440);
    con.tk.Tone(660);
    ASSERT_EQ(con.platform.sounds.size(), 2u);
    EXPECT_EQ(Steps(con.platform.sounds[0]), (StepList{{440, 2}}));
    EXPECT_EQ(Steps(con.platform.sounds[1]), (StepList{{660, 2}}));
    // Each tone sounds for its full duration, about 110 ms.
    EXPECT_NEAR(static_cast<double>(con.platform.virtualMs), 2 * 2 * MillisecondsPerTick, 2.0);
}

TEST(Sound, AlarmIsTenPairsOf660And550) {
    Console con;
    con.tk.Alarm();
    ASSERT_EQ(con.platform.sounds.size(), 1u);
    const auto& steps = con.platform.sounds[0];
    // The whole alarm is one sound of ten pairs, not twenty separate ones. Twenty ticks of about
    // 55 ms give the 1100 ms checked at the end.
    ASSERT_EQ(steps.size(), 20u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].frequency, i % 2 == 0 ? 660 : 550);
        EXPECT_EQ(steps[i].ticks, 1);
    }
    EXPECT_NEAR(static_cast<double>(con.platform.virtualMs), 1100.0, 15.0);
}

// ---- ReadKey ----

TEST(ReadKey, ValidKeysUpperCasesAndIgnoresEverythingElse) {
    Console con;
    con.tk.Locate(22, 30);
    con.platform.Type(KeyOfChar('x'));
    con.platform.Type(keys::PgUp);
    con.platform.Type(keys::F(1));
    con.platform.Type(KeyOfChar('\r'));
    con.platform.Type(KeyOfChar('s'));
    // With ValidKeys set, one call goes on reading until a key matches, so five scripted keys give
    // one answer and the four ignored ones are used up. The match is made on the upper-cased
    // letter, so 's' is accepted for "SL", and LastScan is that of the accepted key.
    const KeyAnswer answer = con.tk.ReadKey({.ValidKeys = "SL"});
    EXPECT_EQ(answer.KeyChar, "S");
    EXPECT_EQ(answer.LastScan, 31);
    EXPECT_FALSE(answer.Cancelled);
    EXPECT_EQ(con.platform.KeysLeft(), 0u);
    // Only the accepted key is echoed, upper-cased.
    EXPECT_EQ(con.At(22, 30).ch, 'S');
    EXPECT_EQ(con.At(22, 31).ch, ' ');
    EXPECT_EQ(con.tk.screen.cursorCol, 31);
}

// Keys typed while the program was busy are taken, in order; a question that follows a notice
// drops them, before its wait and again after a key it ignores.
TEST(ReadKey, KeysTypedAheadAreTakenInOrderUnlessTheQuestionDropsThem) {
    struct Case {
        const char* name;
        bool drop;
        std::vector<std::string> answers;
        std::size_t left;
    };
    const Case cases[] = {
        {"taken", false, {"S", "L", "S", "L"}, 0},
        {"dropped", true, {"L"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Console con;
        con.platform.TypeAhead(KeyOfChar('s'));  // typed while the program was busy
        con.platform.TypeAhead(KeyOfChar('l'));
        con.platform.Type(KeyOfChar('x'));       // ignored
        con.platform.TypeAhead(KeyOfChar('s'));  // typed before the wait started again
        con.platform.Type(KeyOfChar('l'));
        std::vector<std::string> got;
        // Without dropping, the reads give S and L, then skip x and give S, then L. With dropping,
        // the first read discards s and l, waits and gets x, discards the s that followed it and
        // takes the last l. That single answer empties the script and ends the loop.
        while (con.platform.KeysLeft() > 0)
            got.push_back(con.tk.ReadKey({.ValidKeys = "SL", .DropTypedAhead = c.drop}).KeyChar);
        EXPECT_EQ(got, c.answers);
        EXPECT_EQ(con.platform.KeysLeft(), c.left);
    }
}

TEST(ReadKey, KeysTypedAheadOfAnyKindKeepTheirOrder) {
    Console con;
    const std::vector<Key> typed = {keys::PgUp, KeyOfChar('s'), keys::Del, keys::Enter, keys::F(2)};
    for (Key k : typed) con.platform.TypeAhead(k);
    // NoEcho keeps keys that have a character or a printable 0 from writing to the screen while
    // only their order is of interest.
    for (Key k : typed) {
        const KeyAnswer answer = con.tk.ReadKey({.NoEcho = true});
        EXPECT_EQ(answer.KeyChar[0], static_cast<char>(k.ch));
        EXPECT_EQ(answer.LastScan, k.scan);
    }
    EXPECT_EQ(con.platform.KeysLeft(), 0u);
}

TEST(ReadKey, EscCancelsAtOnceWithoutEcho) {
    for (const std::string valid : {"", "SL", "YN"}) {
        SCOPED_TRACE("ValidKeys \"" + valid + "\"");
        Console con;
        con.Cover('#');
        con.tk.Locate(23, 40);
        con.platform.Type(keys::Esc);
        con.platform.Type(KeyOfChar('s'));
        // Esc is in none of these sets and still ends the read, while the 's' behind it stays for
        // the next reader. KeyChar and LastScan describe Esc as they would any other key, so
        // Cancelled is the field to test.
        const KeyAnswer answer = con.tk.ReadKey({.ValidKeys = valid});
        EXPECT_TRUE(answer.Cancelled);
        EXPECT_EQ(answer.KeyChar, "\x1b");
        EXPECT_EQ(answer.LastScan, 1);
        EXPECT_EQ(con.At(23, 40).ch, '#');
        EXPECT_EQ(con.tk.screen.cursorCol, 40);
        EXPECT_EQ(con.platform.KeysLeft(), 1u);
    }
}

TEST(ReadKey, AnEscapeIsNotCarriedIntoTheNextRead) {
    Console con;
    con.platform.Type(keys::Esc);
    con.platform.Type(KeyOfChar('a'));
    EXPECT_TRUE(con.tk.ReadKey().Cancelled);
    const KeyAnswer next = con.tk.ReadKey();
    EXPECT_FALSE(next.Cancelled);
    EXPECT_EQ(next.KeyChar, "a");
}

TEST(ReadKey, AnyKeyWithoutValidKeys) {
    struct Case {
        const char* name;
        Key key;
        bool echoed;
    };
    const Case cases[] = {
        {"lower-case letter", KeyOfChar('x'), true},
        {"digit", KeyOfChar('7'), true},
        {"PgUp", keys::PgUp, true},  // character 0 is printed
        {"F1", keys::F(1), true},
        {"Enter", keys::Enter, false},  // control characters are actions, not text
        {"Tab", keys::Tab, false},
        {"Backspace", keys::Backspace, false},
        {"Ctrl-S", KeyOfChar(19), false},
        {"upper-half byte", KeyOfChar(0x82), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Console con;
        // The cover lets a printed character 0 be told from a cell that was never touched.
        con.Cover('#');
        con.tk.Locate(22, 10);
        con.platform.Type(c.key);
        const KeyAnswer answer = con.tk.ReadKey();
        // KeyChar is one character long even when that character is 0, as for PgUp. The expected
        // value is therefore built with a count; a C string would end up empty.
        EXPECT_EQ(answer.KeyChar, std::string(1, static_cast<char>(c.key.ch)));  // not upper-cased
        EXPECT_EQ(answer.LastScan, c.key.scan);
        EXPECT_FALSE(answer.Cancelled);
        EXPECT_EQ(con.At(22, 10).ch, c.echoed ? c.key.ch : '#');
        EXPECT_EQ(con.tk.screen.cursorCol, c.echoed ? 11 : 10);
    }
}

TEST(ReadKey, NoEchoPrintsNothingAndHoldsForThatReadOnly) {
    Console con;
    con.Cover('#');
    con.tk.Locate(22, 10);
    con.platform.Type(KeyOfChar('y'));
    con.platform.Type(KeyOfChar('n'));
    EXPECT_EQ(con.tk.ReadKey({.ValidKeys = "YN", .NoEcho = true}).KeyChar, "Y");
    EXPECT_EQ(con.At(22, 10).ch, '#');
    EXPECT_EQ(con.tk.screen.cursorCol, 10);
    EXPECT_EQ(con.tk.ReadKey().KeyChar, "n");
    EXPECT_EQ(con.At(22, 10).ch, 'n');
}

TEST(ReadKey, CursorOnViewWhileWaitingAndHiddenAfter) {
    for (bool visibleBefore : {false, true}) {
        SCOPED_TRACE(visibleBefore);
        Console con;
        con.tk.SetCursorVisible(visibleBefore);
        con.platform.Type(KeyOfChar('b'));
        con.platform.Type(KeyOfChar('a'));
        con.tk.ReadKey({.ValidKeys = "A"});
        // Two waits are recorded because 'b' is ignored and 'a' accepted. ReadKey has to show the
        // cursor before each of them, whatever its state was before the call.
        EXPECT_EQ(con.platform.cursorOnViewAtWait, (std::vector<bool>{true, true}));
        EXPECT_FALSE(con.tk.screen.cursorVisible);
    }
    // Esc leaves ReadKey by another way out, and the cursor must be hidden there as well.
    Console con;
    con.tk.SetCursorVisible(true);
    con.platform.Type(keys::Esc);
    con.tk.ReadKey();
    EXPECT_FALSE(con.tk.screen.cursorVisible);
}

// ---- EnterLine ----

// A field of `width` at (row, col) with keys typed one by one, then the field read back.
struct Entry {
    explicit Entry(int width = 10, int row = 24, int col = 10) : width(width), row(row), col(col) {
        con.Cover('#');
    }
    Console con;
    int width, row, col;
    bool upperCase = false, digitsOnly = false;

    // Keys and Typed both add to the script with Type and return the entry, so calls chain in
    // typing order. These keys arrive one at a time as they are awaited. A burst that is waiting
    // all at once has to go through con.platform.TypeAhead instead.
    Entry& Keys(std::initializer_list<Key> keys) {
        for (Key k : keys) con.platform.Type(k);
        return *this;
    }
    Entry& Typed(const std::string& text) {
        con.platform.Type(text);
        return *this;
    }
    // Gives no value on Esc and throws ScriptExhausted when the script holds neither Enter nor
    // Esc, leaving the screen as it was at that moment. The options are read from the fields at
    // each call, so an entry can be run again with other flags.
    std::optional<LineAnswer> Run() {
        return con.tk.EnterLine(
            {.row = row, .col = col, .maxLength = width, .UpperCase = upperCase, .DigitsOnly = digitsOnly});
    }
    // The text Enter gave, or "<Escape>".
    std::string Text() {
        // Keeps Esc apart from Enter on an empty field, which is an answer whose text is "".
        const std::optional<LineAnswer> answer = Run();
        return answer ? answer->LineText : "<Escape>";
    }
    std::string Field() const { return con.Text(row, col, width); }
    // The text must not be longer than the field: the subtraction is unsigned and would wrap round
    // to a huge count.
    std::string Shown(const std::string& text) const {
        return text + std::string(static_cast<std::size_t>(width) - text.size(), Fill);
    }
};

TEST(EnterLine, DrawsTheFieldAndTakesTheTextOnEnter) {
    Entry e(60, 24, 10);
    e.Typed("event.bat\r");
    EXPECT_EQ(e.Text(), "event.bat");
    EXPECT_EQ(e.Field(), e.Shown("event.bat"));
    // A field of 60 from column 10 ends at 69, so 9 and 70 are its neighbours and must stay
    // covered. The nine characters typed leave the cursor at 10 + 9 = 19.
    EXPECT_EQ(e.con.At(24, 9).ch, '#');
    EXPECT_EQ(e.con.At(24, 70).ch, '#');
    EXPECT_EQ(e.con.tk.screen.cursorCol, 19);
}

TEST(EnterLine, EraseKeysRemoveTheLastCharacter) {
    struct Case {
        const char* name;
        Key key;
    };
    // The last two keys carry a printable character together with the scan code of Left or Del.
    // They must erase, so EnterLine has to look at the scan code before it takes the character as
    // text.
    const Case cases[] = {
        {"Backspace", keys::Backspace},
        {"rubout", KeyOfChar(127)},
        {"Left arrow", keys::Left},
        {"Del", keys::Del},
        {"keypad 4 with Num Lock", Key{'4', 75}},
        {"keypad . with Num Lock", Key{'.', 83}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Entry e(10, 22, 20);
        e.Typed("abc").Keys({c.key});
        // There is no Enter in the script, so the entry stops at the wait after the erase. The
        // field can then be checked with two characters left and the cursor at 20 + 2.
        EXPECT_THROW(e.Run(), ScriptExhausted);
        EXPECT_EQ(e.Field(), e.Shown("ab"));
        EXPECT_EQ(e.con.tk.screen.cursorCol, 22);

        Entry f(10, 22, 20);
        f.Typed("abc").Keys({c.key, c.key}).Typed("d\r");
        EXPECT_EQ(f.Text(), "ad");
        EXPECT_EQ(f.Field(), f.Shown("ad"));
    }
}

TEST(EnterLine, ErasingTheOnlyCharacterRedrawsTheField) {
    Entry e(5, 21, 47);
    e.Typed("x").Keys({keys::Backspace});
    EXPECT_THROW(e.Run(), ScriptExhausted);
    EXPECT_EQ(e.Field(), e.Shown(""));
    EXPECT_EQ(e.con.tk.screen.cursorRow, 21);
    EXPECT_EQ(e.con.tk.screen.cursorCol, 47);
}

TEST(EnterLine, EraseInAnEmptyFieldRedrawsItAndStaysEmpty) {
    Entry e(4, 21, 47);
    e.Keys({keys::Del, keys::Backspace, keys::Left}).Typed("7\r");
    EXPECT_EQ(e.Text(), "7");
    EXPECT_EQ(e.Field(), e.Shown("7"));
    // Erasing with nothing to erase is no error and sounds no tone.
    EXPECT_TRUE(e.con.platform.sounds.empty());
}

TEST(EnterLine, DigitsOnlyAcceptsTheSpaceAndRejectsOthersSilently) {
    struct Case {
        const char* typed;
        const char* text;
        int number;
    };
    // In "a 7" the letter is dropped and the space kept, which gives " 7" and the number 7. In
    // "x-1.2" the sign and the point go too, leaving "12". Empty or blank text counts as 0, so a
    // caller that must tell it from a typed 0 has to look at LineText.
    const Case cases[] = {
        {"a 7\r", " 7", 7}, {"7 \r", "7 ", 7}, {"x-1.2\r", "12", 12}, {"AB\r", "", 0}, {"  \r", "  ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Entry e(2, 22, 49);
        e.digitsOnly = true;
        e.Typed(c.typed);
        const std::optional<LineAnswer> answer = e.Run();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->LineText, c.text);
        EXPECT_EQ(answer->EnteredNumber(), c.number);
        EXPECT_EQ(e.Field(), e.Shown(c.text));
        EXPECT_TRUE(e.con.platform.sounds.empty());
    }
}

TEST(EnterLine, AFullFieldSoundsTheToneAndDropsTheCharacter) {
    Entry e(2, 22, 49);
    e.digitsOnly = true;
    e.Typed("12x3 \r");  // x is rejected by the filter before the length is looked at
    EXPECT_EQ(e.Text(), "12");
    EXPECT_EQ(e.Field(), "12");
    EXPECT_EQ(e.con.At(22, 51).ch, '#');
    // The 3 and the space both pass the filter and find the field full, so each sounds a tone.
    // They come one at a time as awaited; a burst that is already waiting gets by with one tone,
    // as the paste test shows.
    ASSERT_EQ(e.con.platform.sounds.size(), 2u);
    for (const auto& s : e.con.platform.sounds) EXPECT_EQ(Steps(s), (StepList{{440, 2}}));
}

TEST(EnterLine, TabAndOtherControlCharactersAreStoredAndPrinted) {
    Entry e(10);
    e.Keys({KeyOfChar('a'), keys::Tab, KeyOfChar(19), KeyOfChar('b'), keys::Enter});
    // The literal is split because a hex escape takes in each hex digit that follows, and "\x13b"
    // would be read as one character.
    EXPECT_EQ(e.Text(),
              "a\t\x13"
              "b");
    EXPECT_EQ(e.Field(), e.Shown("a\t\x13"
                                 "b"));
}

TEST(EnterLine, KeysWithoutACharacterAreIgnored) {
    Entry e(10);
    // None of these has a character and none has an erasing scan code, so they leave both text and
    // field alone. Left and Del also lack a character but are not in this list, because they
    // erase.
    e.Typed("a").Keys({keys::PgUp, keys::Home, keys::F(1), keys::Up, keys::Right, keys::Ins}).Typed("b\r");
    EXPECT_EQ(e.Text(), "ab");
    EXPECT_EQ(e.Field(), e.Shown("ab"));
}

TEST(EnterLine, UpperCaseStoresAndShowsCapitals) {
    Entry e(60, 24, 10);
    e.upperCase = true;
    e.Typed("c:\\bbs\\Night.bat\r");
    EXPECT_EQ(e.Text(), "C:\\BBS\\NIGHT.BAT");
    EXPECT_EQ(e.Field(), e.Shown("C:\\BBS\\NIGHT.BAT"));
}

TEST(EnterLine, WithoutUpperCaseKeepsTheCase) {
    Entry e(20);
    e.Typed("MixedCase\r");
    EXPECT_EQ(e.Text(), "MixedCase");
}

TEST(EnterLine, EscGivesNoText) {
    Entry e(10, 23, 10);
    e.Typed("hub").Keys({keys::Esc});
    EXPECT_EQ(e.Text(), "<Escape>");
    EXPECT_EQ(e.Field(), e.Shown("hub"));  // what was typed stays on the screen
}

TEST(EnterLine, EnterOnAnEmptyField) {
    Entry e(2, 22, 49);
    e.Keys({keys::Enter});
    EXPECT_EQ(e.Text(), "");
    EXPECT_EQ(e.Field(), e.Shown(""));
}

TEST(EnterLine, OptionsHoldForTheirEntryOnly) {
    Entry e(5);
    e.upperCase = true;
    e.digitsOnly = true;
    e.Typed("1a\r");
    EXPECT_EQ(e.Text(), "1");
    // The second run starts from an empty text and a fresh field. With both flags off the 'a' that
    // was rejected before is now kept, in lower case.
    e.upperCase = e.digitsOnly = false;
    e.Typed("1a\r");
    EXPECT_EQ(e.Text(), "1a");
}

TEST(EnterLine, TakesKeysTypedAheadInOrderAndLeavesTheCursorAlone) {
    Entry e(5);
    e.con.platform.TypeAhead(KeyOfChar('1'));
    e.con.platform.TypeAhead(KeyOfChar('2'));
    e.con.platform.Type(KeyOfChar('3'));
    e.con.platform.Type(keys::Enter);
    e.con.tk.SetCursorVisible(true);
    EXPECT_EQ(e.Text(), "123");
    // ReadKey hides the cursor when it returns; EnterLine must leave it as the caller set it.
    EXPECT_TRUE(e.con.tk.screen.cursorVisible);
}

}  // namespace
}  // namespace kalomer::test

namespace kalomer::test {
namespace {

// A paste runs past the field: the field fills, the rest of the burst is dropped under one tone,
// and an Enter, Esc or erase key in it or after it acts at once.
TEST(EnterLine, APasteLongerThanTheFieldFillsItUnderOneTone) {
    const std::string paste = Sample(300);
    struct Case {
        const char* name;
        int width;
        bool digitsOnly;
        std::string burst;       // typed ahead, all waiting at once
        std::vector<Key> after;  // typed once the burst is taken
        std::string text;        // "<Escape>" for none
        std::size_t tones;
        std::size_t left = 0;  // keys after the Enter, left for the next reader
    };
    // With Enter in the middle, 60 of the first 100 letters are stored, 40 are dropped under one
    // tone, and the 200 behind the Enter stay unread. With the erase key, "abc" fills the field
    // and "def" goes under the first tone, then the erase leaves "ab", g fills the field again and
    // h sounds the second tone, giving "abg".
    const Case cases[] = {
        {"Enter at the end of the burst", 60, false, paste + "\r", {}, paste.substr(0, 60), 1},
        {"Esc at the end of the burst", 60, false, paste + "\x1b", {}, "<Escape>", 1},
        {"Enter typed after the burst", 60, false, paste, {keys::Enter}, paste.substr(0, 60), 1},
        {"Enter in the middle of the burst",
         60,
         false,
         paste.substr(0, 100) + "\r" + paste.substr(100),
         {},
         paste.substr(0, 60),
         1,
         200},
        {"digits into a two-digit field", 2, true, "1234567890\r", {}, "12", 1},
        {"an erase key in the burst acts and the field fills again", 3, false, "abcdef\bgh\r", {}, "abg", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Entry e(c.width, 23, 10);
        e.digitsOnly = c.digitsOnly;
        // TypeAhead makes the whole burst wait at once, which is what lets the dropped keys share
        // a tone. Scripted with Type, each character past the field's end would sound its own.
        for (char ch : c.burst) e.con.platform.TypeAhead(KeyOfChar(static_cast<std::uint8_t>(ch)));
        for (Key k : c.after) e.con.platform.Type(k);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.con.platform.sounds.size(), c.tones);
        EXPECT_EQ(e.con.platform.KeysLeft(), c.left);
    }
}

}  // namespace
}  // namespace kalomer::test
