// The screen model as bytes for one terminal description: what the terminal shows is kept (every
// cell's glyph and look, the cursor, the pen: colours, attributes and character set), and each
// update sends the least bytes this renderer finds to turn that into the model. Row by row it
// weighs the cheapest cursor move against rewriting the cells in between, erasing to the end of
// the line or n characters where the description can, and the one colour sequence that gets
// the pen from where it is to what the next cell needs; a blank whose look stays the same needs
// no colour change. Every string comes from the description (terminal/Terminfo.h).
// Owns the terminal's shown state; uses the screen model, code page 437 and the description.
// Written here because the curses screen, the library that does this, sets up far more than this
// program uses at every start, and resets the pen after every update. The search is kept cheap
// and still finds the same least: a cell is told unchanged at a glance when the screen's byte
// and attribute there are those last drawn; a row is compared with what is shown only from its
// first change; only the cells near a change (those that may be rewritten) are looked at, and
// only the columns some way reaches, as sets of columns; a run of changes that are no blanks is
// one step, since every way through the row writes them all; a move's cost is summed from
// tables made once, without building the move; only the pens reached at a column are looked at.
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
    // One step of a row's update, as the row's search chose it.
    struct Step {
        enum class Kind : std::uint8_t { Move, Write, EraseChars, EraseLine } kind;
        std::int16_t col = 0;     // where it happens (Move: where the cursor goes)
        std::int16_t count = 0;   // EraseChars: cells erased; Write: cells written
        std::int16_t moveTo = 0;  // EraseChars: the column the cursor goes on to, 0 for none
        std::int16_t after = 0;   // the pen after it (after the first cell of a Write), of the row's pens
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

    // A cursor move of up to three pieces, each a string of the description and its number.
    enum class Piece : std::uint8_t { None, Cup, Home, Cr, Hpa, Vpa, Right, Left, Down, Up };
    struct MovePlan {
        Piece piece[3] = {Piece::None, Piece::None, Piece::None};
        int arg[3] = {0, 0, 0};
        int size = 0;
    };
    MovePlan PlanMove(int fromRow, int fromCol, bool known, int toRow, int toCol);
    // PlanMove's size, found without making the plan: the search asks this at nearly every cell
    // it passes. The parts that depend only on the rows and the column gone to are worked out
    // once for each place the search moves to (MoveTarget), the rest from tables.
    struct MoveTarget {
        int fromRow = 0, toRow = 0, toCol = 0;
        int unknown = 0;         // from nowhere known: cup or home
        int vertical = -1;       // to the row (0: on it), -1: no way
        int hpa = -1;            // to the column from anywhere on the row
        int viaStart = INT_MAX;  // cr, to the row, then to the column (from any column but the first)
    };
    MoveTarget TargetOf(int fromRow, int toRow, int toCol);
    int MoveCost(const MoveTarget& target, int fromCol, bool known);
    int MoveCost(int fromRow, int fromCol, bool known, int toRow, int toCol) {
        return MoveCost(TargetOf(fromRow, toRow, toCol), fromCol, known);
    }
    void MoveTo(int row, int col, std::string& out);  // from the cursor as known
    void AppendPiece(Piece piece, int arg, std::string& out);
    void FillPiece(Piece piece, int arg, std::string& out) const;
    // The length of a string filled in with n (-1 when the description lacks it), and of a move
    // by n cells with `one` n times or `many` filled in, whichever is shorter. A description
    // prints its numbers with %d, so the length is found once for each count of digits (and for
    // the numbers whose next has one digit more, for the strings that add one first).
    using Lengths = std::array<int, 6>;
    // Numbers of one printed length, apart from those whose next is one digit longer.
    static int DigitClass(int n) {
        return n < 9 ? 0 : n == 9 ? 1 : n < 99 ? 2 : n == 99 ? 3 : n == 999 ? 5 : 4;
    }
    int LengthOf(const std::string& capability, int n, Lengths& cache) const {
        int& length = cache[static_cast<std::size_t>(DigitClass(std::max(0, n)))];
        return length != -2 ? length : FirstLengthOf(capability, n, length);
    }
    int FirstLengthOf(const std::string& capability, int n, int& length) const;
    int CountedCost(const std::string& one, const std::string& many, int n, Lengths& cache) const {
        const int filled = LengthOf(many, n, cache);
        const int repeated = one.empty() ? -1 : static_cast<int>(one.size()) * n;
        if (filled < 0) return repeated;
        return repeated < 0 ? filled : std::min(filled, repeated);
    }
    int CupCost(int row, int col) {
        int& length = cupLengths_[static_cast<std::size_t>(DigitClass(row - 1) * 6 + DigitClass(col - 1))];
        return length != -2 ? length : FirstCupCost(row, col, length);
    }
    int FirstCupCost(int row, int col, int& length);
    // The lengths of the moves PlanMove weighs (-1: no way): to a column or a row, and by n cells.
    int Hpa(int col) const { return LengthOf(t_.hpa, col - 1, hpaLengths_); }
    int Vpa(int row) const { return LengthOf(t_.vpa, row - 1, vpaLengths_); }
    int Right(int n) const { return CountedCost(t_.cuf1, t_.cuf, n, cufLengths_); }
    int Left(int n) const { return CountedCost(t_.cub1, t_.cub, n, cubLengths_); }
    // The same along a row, for every column and count a row has, made at the first move.
    static constexpr int Span = ScreenColumns + 2;
    struct AlongRow {
        std::array<std::int16_t, Span> hpa, right, left;
        std::array<std::uint8_t, Span> digits;  // DigitClass(col - 1)
    };
    std::optional<AlongRow> along_;
    const AlongRow& Along();
    int Down(int n) const { return CountedCost(t_.cud1, t_.cud, n, cudLengths_); }
    int Up(int n) const { return CountedCost(t_.cuu1, t_.cuu, n, cuuLengths_); }
    const std::string& EraseChars(int n);
    void ClearAll(const ScreenModel& screen, int rows, int cols, std::string& out);
    void RenderRow(const Cell* cells, int row, int cols, int firstChanged, int nextRow, int nextCol,
                   std::string& out);
    void Emit(const Cell* cells, int row, const Step& step, std::string& out);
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
    mutable Lengths hpaLengths_, vpaLengths_, cufLengths_, cubLengths_, cudLengths_, cuuLengths_, echLengths_;
    std::array<int, 36> cupLengths_;
    std::vector<std::optional<std::string>> echCache_;
    std::unordered_map<int, std::string> moves_;  // the strings of the moves made so far

    // The working space of a row's search, kept between rows.
    struct Transition {
        int bytes = -1;  // -1: not worked out yet
        int pen = 0;
    };
    struct RowSpace {
        // Per column (0 to the row's end + 1), grown to the widest row and never cleared whole.
        std::vector<int> look, lookSlot, runLast, writeEnd, writeCost;  // of the cells near a change
        std::vector<char> blank;
        std::vector<std::uint64_t> reached, ended;  // the pens reached at each column
        std::vector<int> rowLooks, slotOfLook;
        std::vector<Pen> pens;
        std::vector<Transition> transitions;
        // Per node of the search.
        std::vector<int> cost, from;
        std::vector<Step> how;
        std::vector<std::uint32_t> stamp;  // the row whose search reached each node
        std::uint32_t generation = 0;
        std::vector<Step> steps;
        std::vector<int> first;  // the first column of each row that shows otherwise
    } space_;
    const Transition& PenFor(int pen, int slot, bool anyBlank);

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
