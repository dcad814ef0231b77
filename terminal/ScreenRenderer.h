// The screen model as bytes for one terminal description: what the terminal shows is kept (every
// cell's glyph and look, the cursor, the pen: colours, attributes and character set), and each
// update sends few bytes to turn that into the model. Row by row, in three parts: the difference
// of the row shown and the row wanted (terminal/RowDiff.h); the cost tables of the cursor moves
// and erases (terminal/CursorMoves.h); and a writer that takes the changes from left to right,
// each written or erased (n characters, or to the end of the line, where the description can),
// each stretch of unchanged cells between two changes rewritten where that is cheaper than the
// move over it, with the one colour sequence that gets the pen from where it is to what the next
// cell needs; a blank whose look stays the same needs no colour change. Every string comes from
// the description (terminal/Terminfo.h).
// Owns the terminal's shown state; uses the screen model, code page 437 and the description.
// Written here because the curses screen, the library that does this, sets up far more than this
// program uses at every start, and resets the pen after every update. A cell is told unchanged
// at a glance when the screen's byte and attribute there are those last drawn, and a row is
// compared with what is shown only from its first change.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "screen/ScreenModel.h"
#include "terminal/CursorMoves.h"
#include "terminal/RowDiff.h"
#include "terminal/Terminfo.h"

namespace kalomer {

// How a cell looks on the terminal: colour numbers as the description's colour strings take
// them (-1: the terminal's own), and the attributes that exist on it.
struct TerminalLook {
    int fore = -1;
    int back = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const TerminalLook&) const = default;
};

class ScreenRenderer {
public:
    // `colour`: colour strings are used (the description has them and NO_COLOR is not set);
    // `unicode`: the terminal takes UTF-8, else the line drawing and ASCII stand-ins.
    ScreenRenderer(TerminalStrings strings, bool colour, bool unicode);

    // What to send when the program takes the terminal, and when it gives it back (the cursor
    // shown, the keypad and cursor keys in normal mode, the normal screen, the pen reset).
    // Either way the renderer then knows nothing of what the terminal shows.
    std::string Enter();
    std::string Leave();
    // Someone else may have written to the terminal: the next update draws everything.
    void Forget();

    // Appends what brings a terminal of `rows` x `columns` from what it shows to `screen`, clipped
    // to the smaller of the two.
    void Render(const ScreenModel& screen, int rows, int columns, std::string& out);

    // The screen for the terminal's normal screen after the end, each row ended by a line end;
    // the pen is left as the terminal's own.
    std::string Printout(const ScreenModel& screen, int rows, int columns);

    // The look and the bytes of a cell, as this terminal shows it.
    const TerminalLook& LookOf(std::uint8_t attr) {
        return looks_[static_cast<std::size_t>(LookOfAttr(attr))];
    }
    const std::string& GlyphOf(std::uint8_t byte) const { return glyphs_[byte].text; }
    bool AlternateOf(std::uint8_t byte) const { return glyphs_[byte].alternate; }
    const TerminalStrings& Strings() const { return t_; }
    bool Colour() const { return colour_; }

private:
    enum class Charset : std::uint8_t { Normal, Alternate, Unknown };
    struct Pen {
        int look = -1;  // an index of looks_, -1: unknown
        Charset charset = Charset::Unknown;
        bool operator==(const Pen&) const = default;
    };
    struct Glyph {
        std::string text;
        bool alternate = false;  // drawn in the alternate (line-drawing) character set
        int kind = 0;            // bytes that show alike share it
    };
    struct Shown {
        int glyph = -1;  // a Glyph kind, -1: unknown
        int look = 0;
        // A cell of the screen known to show as this (its byte and attribute), so that it is
        // told apart at a glance; NotDrawn when none is known.
        std::uint32_t drawn = NotDrawn;
    };
    static constexpr std::uint32_t NotDrawn = 1u << 16;
    static std::uint32_t DrawnKey(Cell c) { return c.ch | static_cast<std::uint32_t>(c.attr) << 8; }
    // SameOnScreen, remembered for the next update.
    bool Unchanged(const Cell& target, Shown& shown) {
        const std::uint32_t key = DrawnKey(target);
        if (shown.drawn == key) return true;
        if (!SameOnScreen(target, shown)) return false;
        shown.drawn = key;
        return true;
    }
    struct Colouring {
        std::string text;
        bool resets = false;  // goes through sgr0
    };
    int LookIndex(const TerminalLook& look);
    TerminalLook LookOfPc(std::uint8_t attr) const;
    void MakeGlyphs();
    const Colouring& ColouringOf(int from, int to);  // the pen's look from `from` to `to`
    Charset CharsetAfter(Charset before, const Colouring& c) const;
    bool Blank(std::uint8_t ch) const { return kindOf_[ch] == blankKind_; }
    // Whether a cell shows as the screen wants it: the same glyph, and the same look (for a
    // blank, the same blank look).
    bool SameOnScreen(const Cell& target, const Shown& shown) {
        const int kind = kindOf_[target.ch];
        if (shown.glyph != kind) return false;
        const int look = LookOfAttr(target.attr);
        return kind == blankKind_ ? blankOf_[static_cast<std::size_t>(look)] ==
                                        blankOf_[static_cast<std::size_t>(shown.look)]
                                  : look == shown.look;
    }
    int LookOfAttr(std::uint8_t attr) {  // looks_'s index, worked out when first asked
        const int l = lookOfAttr_[attr];
        return l >= 0 ? l : NewLookOfAttr(attr);
    }
    int NewLookOfAttr(std::uint8_t attr);

    void MoveTo(int row, int col, std::string& out);  // from the cursor as known
    void ClearAll(const ScreenModel& screen, int rows, int cols, std::string& out);
    // A row's update: the difference of what it shows and what it is to show, then each change
    // written or erased from left to right, the stretches between them rewritten or moved over.
    Appearance AppearanceOf(const Cell& cell);
    Appearance AppearanceOf(const Shown& shown) const;
    void WriteRow(const Cell* cells, int row, int cols, int firstChanged, int toRow, int toCol,
                  std::string& out);
    // The change at `col` and the way on: the next change, 0 for none, -1 when the line was
    // erased to its end.
    int Settle(const Cell* cells, int row, int col, const RowDiff& diff, std::string& out);
    std::optional<int> EraseIfCheaper(const Cell* cells, int row, int col, const RowDiff& diff,
                                      std::string& out);
    void Cross(const Cell* cells, int row, int to, std::string& out);  // from the cursor to `to` on its row
    bool RewriteIfCheaper(const Cell* cells, int row, int to, std::string& out);
    void WriteCell(int row, int col, const Cell& cell, std::string& out);  // at the cursor
    void FillCorner(const ScreenModel& screen, int rows, int cols, std::string& out);

    TerminalStrings t_;
    bool colour_;
    bool unicode_;
    bool brightColours_;
    std::vector<TerminalLook> looks_;  // 0 is the terminal's own look (after sgr0)
    std::vector<int> blankOf_;         // per look: the look a blank shows, as a look index
    std::array<int, 256> lookOfAttr_{};
    std::array<Glyph, 256> glyphs_;
    std::array<int, 256> kindOf_{};  // glyphs_[b].kind, packed
    int blankKind_ = 0;
    std::unordered_map<int, Colouring> colourings_;
    std::unordered_map<int, int> lookIds_;  // a look's key to its index
    CursorMoves moves_;
    std::vector<Appearance> want_, shows_;  // the row being updated, as wanted and as shown
    std::vector<int> firstChanges_;         // of each row, during an update

    // What the terminal shows.
    int shownRows_ = 0, shownCols_ = 0;
    std::vector<Shown> shown_;
    bool screenKnown_ = false;
    Pen pen_;
    int cursorRow_ = 1, cursorCol_ = 1;
    bool cursorKnown_ = false;
    int cursorVisible_ = -1;                   // -1 unknown, 0 hidden, 1 shown
    int rows_ = 0, cols_ = 0;                  // of the terminal, during an update
    const ScreenModel* drawnModel_ = nullptr;  // the model last drawn, and its version then
    std::uint64_t drawnVersion_ = 0;
};

}  // namespace kalomer
