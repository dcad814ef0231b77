// The renderer's parts, each on its own: the difference of two rows, the cost tables of the
// cursor moves and erases under real descriptions, and the writer's choices on a row (rewrite
// or move, erase or write), seen in the bytes it sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/ScreenModel.h"
#include "terminal/CursorMoves.h"
#include "terminal/RowDiff.h"
#include "terminal/ScreenRenderer.h"
#include "terminal/Terminfo.h"
#include "tests/support/TerminalModel.h"

namespace kalomer::test {

namespace {

constexpr int Blank = 32;  // the glyph kind the tests give a blank

// A row of appearances from text: a letter is its own glyph in look 1, '_' a blank in look 1,
// '.' a blank in look 2, '?' a cell nothing is known of.
std::vector<Appearance> RowOf(const std::string& text) {
    std::vector<Appearance> row;
    for (char c : text) {
        if (c == '?') row.push_back({-1, 0});
        else if (c == '_') row.push_back({Blank, 1});
        else if (c == '.') row.push_back({Blank, 2});
        else row.push_back({c, 1});
    }
    return row;
}

std::string ChangedOf(const RowDiff& d, int cols) {
    std::string out;
    for (int c = 1; c <= cols; ++c) out += d.Changed(c) ? '^' : ' ';
    return out;
}

}  // namespace

TEST(RowDiff, MarksEveryCellThatShowsOtherwise) {
    struct Case {
        const char* what;
        std::string want, shows;
        int from, keep;
        std::string changed;
        int first, last;
    };
    const Case cases[] = {
        {"the same row", "abc__", "abc__", 1, 0, "     ", 0, 0},
        {"a letter", "abX__", "abc__", 1, 0, "  ^  ", 3, 3},
        {"a blank of another look", "ab._c", "ab__c", 1, 0, "  ^  ", 3, 3},
        {"cells nothing is known of", "ab_", "???", 1, 0, "^^^", 1, 3},
        {"only from the first change on", "Xb_Y", "ab_c", 3, 0, "   ^", 4, 4},
        {"the kept cell is left", "abXY", "abcd", 1, 4, "  ^ ", 3, 3},
        {"changes apart", "Xbc_eY", "abc_ef", 1, 0, "^    ^", 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto want = RowOf(c.want), shows = RowOf(c.shows);
        const RowDiff d = DiffRows(want, shows, c.from, c.keep);
        const int cols = static_cast<int>(want.size());
        EXPECT_EQ(ChangedOf(d, cols), c.changed);
        EXPECT_EQ(d.first, c.first);
        EXPECT_EQ(d.last, c.last);
        // NextChange walks the same columns.
        std::string walked(static_cast<std::size_t>(cols), ' ');
        for (int col = d.first; col; col = d.NextChange(col)) walked[static_cast<std::size_t>(col - 1)] = '^';
        EXPECT_EQ(walked, c.changed);
    }
}

TEST(RowDiff, ABlankRunEndsWhereTheBlanksStopBeingAlike) {
    const auto want = RowOf("a____..b___"), shows = RowOf("a_x_y..b_z_");
    const RowDiff d = DiffRows(want, shows);
    const struct {
        int col;
        int end, lastChanged;
    } cases[] = {
        {2, 5, 5},    // the blanks of look 1, changed at 3 and 5
        {6, 7, 0},    // the blanks of look 2, none changed
        {9, 11, 10},  // to the row's end
        {1, 0, 0},    // a letter begins no run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.col);
        const BlankRun run = BlankRunFrom(want, d, c.col, Blank);
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.lastChanged, c.lastChanged);
    }
}

// Every move's cost is the length of the bytes it sends, and those bytes take the cursor there
// on a terminal of that description; some moves have a known least.
TEST(CursorMoves, EachCostIsItsBytesAndTheBytesArriveWhereAsked) {
    for (const char* term : {"xterm-256color", "vt100", "vt52", "linux", "ansi", "screen-256color"}) {
        const auto strings = ReadTerminalDescription(term);
        if (!strings) continue;
        SCOPED_TRACE(term);
        CursorMoves moves(*strings);
        const int places[][2] = {{1, 1},  {1, 80}, {5, 10},  {5, 11}, {5, 22},
                                 {6, 10}, {24, 1}, {25, 80}, {10, 9}};
        for (const auto& from : places)
            for (const auto& to : places)
                for (bool known : {true, false}) {
                    std::string bytes;
                    moves.Append(from[0], from[1], known, to[0], to[1], bytes);
                    ASSERT_EQ(moves.Cost(from[0], from[1], known, to[0], to[1]),
                              static_cast<int>(bytes.size()));
                    TerminalModel::Options o;
                    o.vt52 = std::string(term) == "vt52";
                    TerminalModel model(o);
                    if (known) model.Feed(Format(strings->cup, from[0] - 1, from[1] - 1));
                    model.Feed(bytes);
                    EXPECT_EQ(model.CursorRow(), to[0])
                        << from[0] << "," << from[1] << " to " << to[0] << "," << to[1];
                    EXPECT_EQ(model.CursorCol(), to[1])
                        << from[0] << "," << from[1] << " to " << to[0] << "," << to[1];
                }
    }
    const auto xterm = ReadTerminalDescription("xterm-256color");
    ASSERT_TRUE(xterm);
    CursorMoves moves(*xterm);
    const auto bytes = [&](int fr, int fc, bool known, int tr, int tc) {
        std::string out;
        moves.Append(fr, fc, known, tr, tc, out);
        return out;
    };
    EXPECT_EQ(bytes(5, 10, true, 5, 10), "");
    EXPECT_EQ(bytes(5, 10, true, 5, 11), "\033[C");
    EXPECT_EQ(bytes(5, 10, true, 5, 1), "\r");
    EXPECT_EQ(bytes(5, 10, true, 6, 10), "\n");
    EXPECT_EQ(bytes(5, 10, true, 5, 30), "\033[30G");
    EXPECT_EQ(bytes(5, 10, false, 5, 11), "\033[5;11H");
    EXPECT_EQ(bytes(9, 9, false, 1, 1), "\033[H");
    EXPECT_EQ(moves.EraseChars(12), "\033[12X");
    EXPECT_EQ(moves.EraseCharsCost(5), 4);
}

TEST(CursorMoves, ADescriptionWithoutEraseCharsHasNone) {
    const auto vt100 = ReadTerminalDescription("vt100");
    ASSERT_TRUE(vt100);
    CursorMoves moves(*vt100);
    EXPECT_EQ(moves.EraseChars(4), "");
    EXPECT_EQ(moves.EraseCharsCost(4), 0);
}

// The writer's choices on one row of xterm, the rest of the screen alike: the bytes of the
// update from the first screen to the second (the first left the cursor on that row).
TEST(RowWriter, RewritesShortStretchesMovesOverLongOnesAndErasesRunsOfBlanks) {
    const auto xterm = ReadTerminalDescription("xterm-256color");
    ASSERT_TRUE(xterm);
    constexpr std::uint8_t Text = 0x07;
    struct Case {
        const char* what;
        std::string before, after;  // row 5 from column 1
        std::string bytes;
    };
    const std::string wide(60, 'x');
    const Case cases[] = {
        {"two changes one cell apart: the cell between rewritten", "abcdef", "aXcYef", "\033[2GXcY"},
        {"two changes far apart: a move between", "abcdefghijklmnopqrstuvwxyz", "aXcdefghijklmnopqrstuvwxYz",
         "\033[2GX\033[25GY"},
        {"a long run of blanks in the middle: erased", "ab" + wide + "cd", "ab" + std::string(60, ' ') + "cd",
         "\033[3G\033[60X"},
        {"blanks to the row's end: erased to the end", "ab" + wide, "ab", "\033[3G\033[K"},
        {"two blanks: written, not erased", "abcdef", "a  def", "\033[2G  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRenderer renderer(*xterm, false, true);
        ScreenModel s(25);
        for (int col = 1; col <= 80; ++col) s.Put(5, col, {' ', Text});
        for (std::size_t i = 0; i < c.before.size(); ++i)
            s.Put(5, static_cast<int>(i) + 1, {static_cast<std::uint8_t>(c.before[i]), Text});
        s.cursorVisible = false;
        std::string out;
        renderer.Enter();
        renderer.Render(s, 25, 80, out);
        for (int col = 1; col <= 80; ++col) s.Put(5, col, {' ', Text});
        for (std::size_t i = 0; i < c.after.size(); ++i)
            s.Put(5, static_cast<int>(i) + 1, {static_cast<std::uint8_t>(c.after[i]), Text});
        out.clear();
        renderer.Render(s, 25, 80, out);
        EXPECT_EQ(out, c.bytes);
    }
}

}  // namespace kalomer::test
