// The renderer's bytes, checked against a small terminal: for each pair of screens under each
// description, the terminal shown the first and then sent the update to the second holds exactly
// the second (every glyph, character set and look, the cursor), and some updates cost what they
// must: nothing where nothing shows a change, an erase where a band is cleared.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "screen/ScreenModel.h"
#include "terminal/ScreenRenderer.h"
#include "terminal/Terminfo.h"
#include "tests/support/TerminalModel.h"

namespace kalomer::test {

namespace {

// The screen's colours as the program asks for them on a colour display and on a monochrome one.
constexpr std::uint8_t FrameColours = 0x1B, TextColours = 0x1E, Black = 0x07, Reverse = 0x70, Bright = 0x0F;

// Bytes of text are code page 437 glyph numbers, not UTF-8, so one char fills one cell. Nothing
// wraps here: the caller has to pick a start column that keeps the text within column 80.
void Write(ScreenModel& s, int row, int col, std::string_view text, std::uint8_t attr) {
    for (char c : text) s.Put(row, col++, {static_cast<std::uint8_t>(c), attr});
}

// Blank cells carry an attribute too, so this sets the background of the whole screen, column 80
// included, which the frame drawn on top leaves alone.
void Fill(ScreenModel& s, std::uint8_t attr) {
    for (int r = 1; r <= s.Rows(); ++r) Write(s, r, 1, std::string(ScreenColumns, ' '), attr);
}

// The title frame, the banner and the node prompt, as the program draws them.
ScreenModel Frame(int rows = 25, std::uint8_t frame = FrameColours, std::uint8_t text = TextColours) {
    // The box is 1 + 77 + 1 = 79 columns wide. Column 80 keeps the blank that Fill put there,
    // which lets the pairs about the last column change it without touching the border.
    ScreenModel s(rows);
    Fill(s, frame);
    Write(s, 1, 1, "\xC9" + std::string(77, '\xCD') + "\xBB", frame);
    Write(s, rows, 1, "\xC8" + std::string(77, '\xCD') + "\xBC", frame);
    for (int r = 2; r < rows; ++r) {
        Write(s, r, 1, "\xBA", frame);
        Write(s, r, 79, "\xBA", frame);
    }
    // The divider has to come after the side bars: the loop puts a bar at both ends of row 5, and
    // the two junction glyphs replace them.
    Write(s, 5, 1, "\xCC" + std::string(77, '\xCD') + "\xB9", frame);
    Write(s, 2, 13, " KALOMER, version 1.21, edits Wildcat! 4.x EVENT files ", frame);
    // The prompt is 44 characters long, columns 17 to 60, so an answer starts at column 61. The
    // pairs with a cursor at 10, 61 and the blanking in Detail depend on that length.
    Write(s, 10, 17, "Which NODE event file to edit [ENTER=Quit]: ", text);
    return s;
}

// Odd and even events differ in their action text, and the number and date change as well, so
// going from Detail(1) to Detail(2) changes a few short stretches while the frame and help lines
// stay the same.
ScreenModel Detail(int event, std::uint8_t frame = FrameColours, std::uint8_t text = TextColours) {
    ScreenModel s = Frame(25, frame, text);
    // Wipes the 44 columns of the node prompt that Frame drew, so the detail screen is built from
    // the same base without showing the question.
    Write(s, 10, 17, std::string(44, ' '), frame);
    Write(s, 6, 7, "   Event #: ", frame);
    Write(s, 6, 19, std::to_string(event) + "/200    ", text);
    Write(s, 8, 7, "   Action: ", frame);
    Write(s, 8, 19, event % 2 ? "Run a batch file              " : "Bell on                       ", text);
    Write(s, 12, 7, "Last run: ", frame);
    // The remainder keeps the day at one digit after the fixed 0, so the date has the same width
    // for every event: event 7 gives 07/07/93.
    Write(s, 12, 19, "07/0" + std::to_string(event % 10) + "/93  12:34", text);
    Write(s, 20, 1, "\xCC" + std::string(77, '\xCD') + "\xB9", frame);
    Write(s, 22, 5, "[PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit", text);
    Write(s, 23, 5, "  [INS] = add      [DEL] = delete       [R] = Review       [S] = Sort  ", text);
    return s;
}

// The screens are held as functions, so each terminal description builds them afresh when its turn
// comes. The main test goes from before to after and then back, so each pair covers both
// directions.
struct Pair {
    const char* what;
    std::function<ScreenModel()> before, after;
};

// Takes the screen by value and returns the changed copy. The cursor becomes visible unless told
// otherwise, and a visible cursor is what makes Difference check its position.
ScreenModel WithCursor(ScreenModel s, int row, int col, bool visible = true) {
    s.cursorRow = row;
    s.cursorCol = col;
    s.cursorVisible = visible;
    return s;
}

const std::vector<Pair> Pairs = {
    {"the first screen", [] { return ScreenModel(25); }, [] { return Frame(); }},
    {"a digit typed at the prompt", [] { return WithCursor(Frame(), 10, 61); },
     [] {
         // The digit lands where the cursor stood and the cursor moves one column on, which is
         // what a terminal does by itself when it prints a character.
         ScreenModel s = WithCursor(Frame(), 10, 62);
         Write(s, 10, 61, "1", TextColours);
         return s;
     }},
    {"the detail screen after the prompt", [] { return WithCursor(Frame(), 10, 61); },
     [] { return Detail(1); }},
    {"a page turn", [] { return Detail(1); }, [] { return Detail(2); }},
    {"the band cleared", [] { return Detail(1); },
     [] {
         ScreenModel s = Detail(1);
         // Columns 2 to 78 are cleared, so the bars in columns 1 and 79 stay. The two attributes
         // share a background, so cells that were blank already look no different.
         for (int r = 21; r <= 24; ++r) Write(s, r, 2, std::string(77, ' '), TextColours);
         return s;
     }},
    {"two changes with little between", [] { return Detail(1); },
     [] {
         ScreenModel s = Detail(1);
         // Column 19 already holds this R in these colours. The two real changes are at columns 22
         // and 26, with the three unchanged cells "a b" between them, a gap short enough that
         // rewriting it may be cheaper than moving the cursor.
         Write(s, 8, 19, "R", TextColours);
         Write(s, 8, 22, "X", TextColours);
         Write(s, 8, 26, "Y", FrameColours);
         return s;
     }},
    {"the last column and the bottom corner", [] { return Frame(); },
     [] {
         ScreenModel s = Frame();
         Write(s, 3, 80, "*", TextColours);
         // Both cells were blanks on the frame's background. The corner gets another blank, yet it
         // still counts as a change because Black has a different background.
         Write(s, 24, 80, "#", Black);
         Write(s, 25, 80, " ", Black);
         return s;
     }},
    // Changes that are no blanks are written as one run: its colours and character set change
    // cell by cell, and it may end at the last column or in the corner that scrolls.
    {"a run to the last column, its looks and glyphs mixed", [] { return Frame(); },
     [] {
         ScreenModel s = Frame();
         // Glyphs repeat every 3 columns and looks every 4, so the combinations repeat every 12,
         // and the 21 cells from 60 to 80 contain them all. Column 61, for instance, is the letter
         // j in TextColours, and column 62 a vertical line in Reverse.
         for (int c = 60; c <= 80; ++c)
             s.Put(3, c,
                   {static_cast<std::uint8_t>(c % 3 == 0   ? 0xCD
                                              : c % 3 == 1 ? 'a' + c % 26
                                                           : 0xB3),
                    c % 4 < 2    ? TextColours
                    : c % 4 == 2 ? Reverse
                                 : Bright});
         return s;
     }},
    {"a run along the bottom row into the corner", [] { return Frame(); },
     [] {
         ScreenModel s = Frame();
         // The 14 characters fill columns 66 to 79, over the frame's corner glyph, and the next
         // write adds column 80. Together they form one unbroken run ending in the bottom right
         // cell.
         Write(s, 25, 66, "End of events!", TextColours);
         Write(s, 25, 80, "\xBC", Reverse);
         return s;
     }},
    {"changes far apart, the cursor past them on their row", [] { return WithCursor(Frame(), 10, 61); },
     [] {
         ScreenModel s = WithCursor(Frame(), 15, 70);
         Write(s, 15, 3, "x", TextColours);
         // All five cells change, not just the y: the blanks around it get the reverse background,
         // so they cannot be skipped as unchanged.
         Write(s, 15, 40, "  y  ", Reverse);
         Write(s, 15, 60, "z", TextColours);
         return s;
     }},
    {"every glyph of the code page", [] { return Frame(); },
     [] {
         ScreenModel s = Frame();
         // Lays the bytes out as four rows of 64: byte 0 at row 12, column 8 and byte 255 at row
         // 15, column 71. Bytes below 32 are included, which a terminal would obey as controls if
         // they were sent raw.
         for (int b = 0; b < 256; ++b)
             s.Put(12 + b / 64, 8 + b % 64, {static_cast<std::uint8_t>(b), TextColours});
         return s;
     }},
    {"every attribute", [] { return Frame(); },
     [] {
         ScreenModel s = Frame();
         // Uses letters rather than blanks because Difference ignores the foreground of an
         // ordinary blank. With a letter in each cell, foreground, bold and blink are compared for
         // all 256 attributes.
         for (int a = 0; a < 256; ++a)
             s.Put(12 + a / 64, 8 + a % 64,
                   {static_cast<std::uint8_t>('A' + a % 26), static_cast<std::uint8_t>(a)});
         return s;
     }},
    {"monochrome: reverse and bright", [] { return Frame(25, Black, Bright); },
     [] {
         ScreenModel s = Detail(3, Black, Bright);
         Write(s, 21, 2, std::string(77, ' '), Reverse);
         Write(s, 21, 30, "Delete this event?", Reverse);
         return s;
     }},
    {"the cursor shown, then hidden", [] { return WithCursor(Detail(1), 22, 40); },
     [] { return WithCursor(Detail(1), 3, 3, false); }},
    {"the whole screen other", [] { return Detail(5); }, [] { return Frame(25, Black, Bright); }},
};

// One terminal to imitate: the name its description is looked up by, whether colour and UTF-8 may
// be used, and its size, which may differ from the screen's.
struct Terminal {
    const char* term;
    bool colour = true;
    bool unicode = true;
    int rows = 25, columns = 80;
};

const Terminal Terminals[] = {
    {"xterm-256color"},
    {"xterm-256color", false},  // NO_COLOR
    {"xterm", true, false},     // 8 colours, bold for bright; line drawing
    {"tmux-256color"},          // no erase in the current colours, no ECH
    {"screen", true, false},
    {"linux", true, false},
    {"putty"},
    {"rxvt-unicode"},
    {"vt100", true, false},  // no colours: bold and reverse
    {"ansi"},                // the last column wraps at once
    {"vt52", true, false},
    {"xterm-256color", true, true, 30, 100},  // larger than the screen
    {"xterm-256color", true, true, 15, 60},   // smaller: cut off
};

// Makes control bytes readable in failure messages: escape becomes \E and 0x0E becomes ^N. Bytes
// from 0x20 up pass unchanged, so the tests that expect exact output can compare against this
// form.
std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) out += "\\E";
        else if (c < 0x20) out += "^" + std::string(1, static_cast<char>(c + '@'));
        else out += static_cast<char>(c);
    }
    return out;
}

// The character a description's alternate set takes for a line-drawing letter.
char32_t AlternateCharOf(const TerminalStrings& s, char letter) {
    // acsc is a list of pairs, a letter followed by the character to send for it. In "l+q-" the
    // letter q is found at index 2 and gives the minus sign. The bound skips an unpaired last
    // character, and a letter that is not listed gives 0.
    for (std::size_t i = 0; i + 1 < s.acsc.size(); i += 2)
        if (s.acsc[i] == letter) return static_cast<unsigned char>(s.acsc[i + 1]);
    return 0;
}

// Expects well-formed UTF-8 and reads its first character. For E2 95 90 the lead byte announces
// two more and contributes 2; adding six bits gives 0x95, and six more give 0x2550, the double
// horizontal line.
char32_t FirstCodePoint(const std::string& utf8) {
    const auto b = static_cast<unsigned char>(utf8[0]);
    if (b < 0x80) return b;
    const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    char32_t c = b & (more == 3 ? 0x07 : more == 2 ? 0x0F : 0x1F);
    for (int i = 1; i <= more; ++i)
        c = (c << 6) | (static_cast<unsigned char>(utf8[static_cast<std::size_t>(i)]) & 0x3F);
    return c;
}

// Every cell of the terminal as the screen says it should look; the first difference, or "".
std::string Difference(const TerminalModel& model, ScreenRenderer& renderer, const ScreenModel& screen,
                       const Terminal& t) {
    // The part that both sides have: a 30 by 100 terminal is compared with the screen over 25 by
    // 80, and a 15 by 60 one only over its own size.
    const int rows = std::min(t.rows, screen.Rows()), cols = std::min(t.columns, ScreenColumns);
    for (int r = 1; r <= t.rows; ++r)
        for (int c = 1; c <= t.columns; ++c) {
            const ModelCell& got = model.At(r, c);
            const std::string where = "row " + std::to_string(r) + ", column " + std::to_string(c);
            // Cells outside the screen must be blank on the terminal's default background, which
            // the model writes as -1. This catches an erase that spills colour into the margin of
            // a larger terminal.
            if (r > rows || c > cols) {
                if (got.ch != U' ' || got.look.back != -1) return where + ": beyond the screen, not blank";
                continue;
            }
            const Cell cell = screen.At(r, c);
            const bool alternate = renderer.AlternateOf(cell.ch);
            // The expected glyph is worked out here from the tables instead of being taken from
            // GlyphOf, so a wrong choice by the renderer shows up as a difference. Byte 255 is
            // treated as a plain space under UTF-8.
            char32_t want = 0;
            if (t.unicode) want = cell.ch == 0xFF ? U' ' : Cp437Glyphs[cell.ch];
            else if (alternate) want = AlternateCharOf(renderer.Strings(), LineDrawingOf(cell.ch));
            else want = static_cast<unsigned char>(StandInOf(cell.ch));
            // The glyph the renderer chose must be the glyph of the byte.
            if (FirstCodePoint(renderer.GlyphOf(cell.ch)) != want) return where + ": the renderer's glyph";
            // A blank looks the same in either character set, so the set is compared only for
            // visible glyphs. That leaves the renderer free to write or erase blanks without
            // switching sets first.
            const bool blank = want == U' ';
            if (got.ch != want || (!blank && got.lineDrawing != alternate))
                return where + ": glyph " + std::to_string(got.ch) + (got.lineDrawing ? " (lines)" : "") +
                       ", wanted " + std::to_string(want) + (alternate ? " (lines)" : "");
            const TerminalLook& l = renderer.LookOf(cell.attr);
            const ModelLook look{l.fore, l.back, l.bold, l.blink, l.reverse};
            // A blank shows just its background, so its foreground and bold may differ, and blink
            // is not compared. Reverse video is the exception: there the foreground colour is what
            // fills the cell, so foreground and bold count again.
            const bool same =
                blank ? got.look.back == look.back && got.look.reverse == look.reverse &&
                            (!look.reverse || (got.look.fore == look.fore && got.look.bold == look.bold))
                      : got.look == look;
            if (!same)
                return where + ": look " + std::to_string(got.look.fore) + " on " +
                       std::to_string(got.look.back) + (got.look.bold ? " bold" : "") +
                       (got.look.reverse ? " reverse" : "") + ", wanted " + std::to_string(look.fore) +
                       " on " + std::to_string(look.back) + (look.bold ? " bold" : "") +
                       (look.reverse ? " reverse" : "");
        }
    // A hidden cursor may stand anywhere, but without a civis string it cannot be hidden and its
    // place counts after all. The wanted position is clamped to what the terminal has: a cursor at
    // 22, 40 is expected at 15, 40 on the 15 by 60 terminal.
    if (screen.cursorVisible || renderer.Strings().civis.empty()) {
        const int row = std::clamp(screen.cursorRow, 1, rows), col = std::clamp(screen.cursorCol, 1, cols);
        if (model.CursorRow() != row || model.CursorCol() != col)
            return "the cursor at " + std::to_string(model.CursorRow()) + "," +
                   std::to_string(model.CursorCol()) + ", wanted " + std::to_string(row) + "," +
                   std::to_string(col);
    }
    if (!renderer.Strings().civis.empty() && model.CursorVisible() != screen.cursorVisible)
        return "the cursor's visibility";
    // These two hold even when the cells match: a string the model cannot interpret might do
    // something else on a real terminal, and writing the bottom right cell must not push the
    // screen up.
    if (!model.Unknown().empty()) return "a sequence the terminal does not know: " + model.Unknown().front();
    if (model.Scrolled() != 0) return "the screen scrolled";
    return "";
}

// A renderer and a terminal for one description, the program's start strings already sent.
struct Rig {
    // The renderer decides from its record of what was shown before, and the model holds what the
    // bytes really did. They agree only as long as all output goes through Show, or Forget follows
    // anything fed to the model directly.
    Terminal t;
    ScreenRenderer renderer;
    TerminalModel model;

    // Static so that the last test can configure a model without building a Rig. The model takes
    // its erase colour and last-column behaviour from the same description as the renderer, so
    // both work under the same rules.
    static TerminalModel::Options OptionsFor(const Terminal& t, const TerminalStrings& s) {
        TerminalModel::Options o;
        o.rows = t.rows;
        o.columns = t.columns;
        o.vt52 = std::string(t.term) == "vt52";
        o.eraseInPen = s.bce;
        o.xenl = s.xenl;
        return o;
    }
    Rig(const Terminal& term, const TerminalStrings& strings)
        : t(term), renderer(strings, term.colour, term.unicode), model(OptionsFor(term, strings)) {
        model.Feed(renderer.Enter());
    }
    // Sends one update and returns its bytes, so that a test can check their cost as well as their
    // effect. The first call draws from nothing; later calls send the change from the screen shown
    // before.
    std::string Show(const ScreenModel& screen) {
        std::string out;
        renderer.Render(screen, t.rows, t.columns, out);
        model.Feed(out);
        return out;
    }
};

std::string NameOf(const Terminal& t) {
    return std::string(t.term) + (t.colour ? "" : " NO_COLOR") + (t.unicode ? " UTF-8" : " narrow") + " " +
           std::to_string(t.columns) + "x" + std::to_string(t.rows);
}

}  // namespace

TEST(ScreenRenderer, EveryUpdateLeavesTheTerminalShowingTheScreen) {
    for (const auto& t : Terminals) {
        const auto strings = ReadTerminalDescription(t.term);
        // Descriptions that cannot be read on this machine are passed over, so how many terminals
        // are covered depends on the terminfo entries installed.
        if (!strings) continue;
        for (const auto& pair : Pairs) {
            SCOPED_TRACE(NameOf(t) + ": " + pair.what);
            // A new rig for each pair starts from an unknown screen, so no pair inherits the pen
            // or cursor of the one before. Within a pair the three steps build on each other,
            // hence the ASSERTs.
            Rig rig(t, *strings);
            const ScreenModel before = pair.before(), after = pair.after();
            const std::string first = rig.Show(before);
            ASSERT_EQ(Difference(rig.model, rig.renderer, before, t), "") << Printable(first);
            const std::string update = rig.Show(after);
            ASSERT_EQ(Difference(rig.model, rig.renderer, after, t), "") << Printable(update);
            // And back again, from the pen and cursor the update left.
            const std::string back = rig.Show(before);
            ASSERT_EQ(Difference(rig.model, rig.renderer, before, t), "") << Printable(back);
        }
    }
}

TEST(ScreenRenderer, ARepaintAfterForgettingDrawsEverythingAgain) {
    const auto strings = ReadTerminalDescription("xterm-256color");
    ASSERT_TRUE(strings);
    const Terminal t{"xterm-256color"};
    Rig rig(t, *strings);
    const ScreenModel screen = Detail(7);
    rig.Show(screen);
    // Clears the screen, prints a message and leaves the cursor and colours changed, all behind
    // the renderer's back. Without the Forget that follows, showing the same screen would send
    // nothing and the message would stay.
    rig.model.Feed("\033[2J\033[5;5Hmessage from another program\033[0;31;42m");
    rig.renderer.Forget();
    const std::string repaint = rig.Show(screen);
    EXPECT_EQ(Difference(rig.model, rig.renderer, screen, t), "") << Printable(repaint);
}

TEST(ScreenRenderer, WhatDoesNotShowAChangeCostsNothing) {
    const auto strings = ReadTerminalDescription("xterm-256color");
    ASSERT_TRUE(strings);
    const Terminal t{"xterm-256color"};
    const struct {
        const char* what;
        std::function<void(ScreenModel&)> change;
    } cases[] = {
        {"the same screen again", [](ScreenModel&) {}},
        {"blanks in another foreground on the same background",
         [](ScreenModel& s) { Write(s, 14, 2, std::string(77, ' '), TextColours); }},
        {"bytes 0, 32 and 255, which all show as a blank",
         [](ScreenModel& s) {
             s.Put(15, 3, {0, FrameColours});
             s.Put(15, 4, {0xFF, FrameColours});
         }},
        {"the cursor moved while hidden", [](ScreenModel& s) { s.cursorRow = 7; }},
    };
    // Each case edits the screen that was just shown and shows it again. The last one moves
    // cursorRow alone, so it relies on Detail(1) having a hidden cursor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(t, *strings);
        ScreenModel screen = Detail(1);
        rig.Show(screen);
        c.change(screen);
        EXPECT_EQ(Printable(rig.Show(screen)), "");
        EXPECT_EQ(Difference(rig.model, rig.renderer, screen, t), "");
    }
}

TEST(ScreenRenderer, ThePenIsKeptAndBlanksAreErased) {
    const auto strings = ReadTerminalDescription("xterm-256color");
    ASSERT_TRUE(strings);
    const Terminal t{"xterm-256color"};
    Rig rig(t, *strings);
    ScreenModel screen = Detail(1);
    rig.Show(screen);
    // Text in the colours the last update left the pen in: no colour string at all.
    Write(screen, 8, 19, "Bell on ", TextColours);
    rig.Show(screen);
    Write(screen, 8, 19, "Bell off", TextColours);
    // Only columns 25 and 26 differ, so the update needs just "ff". The text written contains no
    // m, so finding one would mean a colour string, which ends in that letter.
    const std::string sameColours = rig.Show(screen);
    EXPECT_EQ(sameColours.find('m'), std::string::npos) << Printable(sameColours);
    // A band of text cleared to blanks of the same background: erased by count, in far fewer
    // bytes than its cells, and still without a colour string.
    for (int r = 21; r <= 24; ++r) Write(screen, r, 2, std::string(77, ' '), TextColours);
    const std::string cleared = rig.Show(screen);
    // X ends the erase-by-count sequence and does not occur in blanks, so finding it proves the
    // erase. Rows 21 and 24 were blank on this background already, so just the text of rows 22 and
    // 23 has to go.
    EXPECT_NE(cleared.find('X'), std::string::npos) << Printable(cleared);
    EXPECT_LT(cleared.size(), 40u) << Printable(cleared);
    EXPECT_EQ(cleared.find('m'), std::string::npos) << Printable(cleared);
    EXPECT_EQ(Difference(rig.model, rig.renderer, screen, t), "");
    // A row blank to its end: erased to the end of the line.
    Write(screen, 12, 70, "abcdefghijk", TextColours);
    // The eleven letters reach from column 70 to 80 and cover the frame's bar at 79. Clearing them
    // therefore leaves nothing visible up to the end of the row, which is what permits an erase to
    // the line's end.
    rig.Show(screen);
    Write(screen, 12, 70, std::string(11, ' '), TextColours);
    const std::string tail = rig.Show(screen);
    EXPECT_NE(tail.find("\033[K"), std::string::npos) << Printable(tail);
    EXPECT_EQ(Difference(rig.model, rig.renderer, screen, t), "");
    // A digit typed where the cursor stands, the cursor moving on: the digit alone.
    screen = WithCursor(screen, 10, 40);
    rig.Show(screen);
    Write(screen, 10, 40, "7", TextColours);
    screen.cursorCol = 41;
    EXPECT_EQ(Printable(rig.Show(screen)), "7");
    // Further along the cursor's row: one column move, and a blank rewritten rather than moved
    // over on the way to where the cursor is to stand.
    Write(screen, 10, 60, "8", TextColours);
    // After the 8 the terminal's cursor is at 61, one short of the target. The cell there is blank
    // in the current background, so a single space both keeps it and moves the cursor, in fewer
    // bytes than a move sequence.
    screen.cursorCol = 62;
    EXPECT_EQ(Printable(rig.Show(screen)), "\\E[60G8 ");
    EXPECT_EQ(Difference(rig.model, rig.renderer, screen, t), "");
}

TEST(ScreenRenderer, TheLastScreenIsWrittenWithTheDescriptionsStrings) {
    for (const char* term : {"xterm-256color", "vt100", "vt52", "linux"}) {
        SCOPED_TRACE(term);
        const auto strings = ReadTerminalDescription(term);
        if (!strings) continue;
        const bool unicode = std::string(term) == "xterm-256color";
        ScreenRenderer renderer(*strings, true, unicode);
        const Terminal t{term, true, unicode};
        TerminalModel model(Rig::OptionsFor(t, *strings));
        model.Feed(renderer.Enter());
        const ScreenModel screen = Detail(9);
        std::string out;
        renderer.Render(screen, 25, 80, out);
        model.Feed(out);
        // Leave has to undo what Enter set up: the alternate screen, the keypad mode and a hidden
        // cursor are each checked to be back to normal.
        model.Feed(renderer.Leave());
        EXPECT_FALSE(model.Alternate());
        EXPECT_FALSE(model.KeypadApplication());
        EXPECT_TRUE(model.CursorVisible());
        // The printout on a terminal one row taller, so the last line end does not scroll.
        Terminal taller = t;
        taller.rows = 26;
        TerminalModel normal(Rig::OptionsFor(taller, *strings));
        // The printout goes to a fresh model that was not sent Enter, as it is meant for the
        // normal screen. Its 25 line ends leave the cursor at the start of row 26.
        normal.Feed(renderer.Printout(screen, 25, 80));
        EXPECT_EQ(normal.CursorRow(), 26);
        EXPECT_EQ(normal.CursorCol(), 1);
        for (int r = 1; r <= 25; ++r) {
            SCOPED_TRACE(r);
            for (int c = 1; c <= 80; ++c) {
                const Cell cell = screen.At(r, c);
                const ModelCell& got = normal.At(r, c);
                // Unlike Difference, this has no special case for byte 255, which Detail does not
                // use. Only glyphs are compared here, not looks.
                const char32_t want = unicode ? Cp437Glyphs[cell.ch]
                                      : renderer.AlternateOf(cell.ch)
                                          ? AlternateCharOf(*strings, LineDrawingOf(cell.ch))
                                          : static_cast<unsigned char>(StandInOf(cell.ch));
                ASSERT_EQ(got.ch, want) << "column " << c;
            }
        }
        // The streamed front() is evaluated only when the check fails, and the list then has an
        // entry, so it is not called on an empty list.
        EXPECT_TRUE(normal.Unknown().empty()) << normal.Unknown().front();
        // The pen is the terminal's own below the screen.
        normal.Feed("x");
        // Looks are compared by printing one character under the screen: a colour, bold or reverse
        // left switched on by the printout would show in that cell.
        EXPECT_EQ(normal.At(26, 1).look, ModelLook{});
    }
}

}  // namespace kalomer::test
