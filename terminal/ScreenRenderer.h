// The screen model as bytes for one terminal description: what the terminal shows is kept (every
// cell's glyph and look, the cursor, the pen: colours, attributes and character set), and each
// update sends the least bytes this renderer finds to turn that into the model. Row by row it
// weighs the cheapest cursor move against rewriting the cells in between, erasing to the end of
// the line or n characters where the description can, and the one colour sequence that gets
// the pen from where it is to what the next cell needs; a blank whose look stays the same needs
// no colour change. Every string comes from the description (terminal/Terminfo.h).
// Owns the terminal's shown state; uses the screen model, code page 437 and the description.
// Written here because the curses screen, the library that does this, costs more at start and
// per update than the whole program otherwise does, and resets the pen after every update.
#pragma once

#include <array>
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
    const TerminalLook& LookOf(std::uint8_t attr) const { return looks_[lookOfAttr_[attr]]; }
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
    };
    struct Colouring {
        std::string text;
        bool resets = false;  // goes through sgr0
    };
    // One step of a row's update, as the row's search chose it.
    struct Step {
        enum class Kind { Move, Write, EraseChars, EraseLine } kind;
        int col = 0;  // where it happens (Move: where the cursor goes)
        int count = 0;   // EraseChars
        int moveTo = 0;  // EraseChars: the column the cursor goes on to, 0 for none
        Pen before, after;
    };

    int LookIndex(const TerminalLook& look);
    TerminalLook LookOfPc(std::uint8_t attr) const;
    void MakeGlyphs();
    const Colouring& ColouringOf(int from, int to);  // the pen's look from `from` to `to`
    Charset CharsetAfter(Charset before, const Colouring& c) const;
    bool Blank(std::uint8_t ch) const { return glyphs_[ch].kind == blankKind_; }
    bool SameOnScreen(const Cell& target, const Shown& shown) const;

    // The cheapest cursor move, in up to three pieces of cached strings.
    struct MovePlan {
        const std::string* pieces[3] = {nullptr, nullptr, nullptr};
        std::size_t size = 0;
    };
    MovePlan PlanMove(int fromRow, int fromCol, bool known, int toRow, int toCol);
    std::size_t MoveCost(int fromRow, int fromCol, bool known, int toRow, int toCol) {
        return PlanMove(fromRow, fromCol, known, toRow, toCol).size;
    }
    void MoveTo(int row, int col, std::string& out);  // from the cursor as known
    const std::string& Cup(int row, int col);
    // A capability filled in with n (`many`), or `one` n times, whichever is shorter; null when
    // the description has neither.
    const std::string* Repeated(std::vector<std::optional<std::string>>& cache, const std::string& one,
                                const std::string& many, int n);
    const std::string* Absolute(std::vector<std::optional<std::string>>& cache, const std::string& capability, int n);
    const std::string& EraseChars(int n);

    void ClearAll(const ScreenModel& screen, int rows, int cols, std::string& out);
    void RenderRow(const ScreenModel& screen, int row, int cols, int nextRow, int nextCol, std::string& out);
    void Emit(const ScreenModel& screen, int row, const Step& step, std::string& out);
    void WriteCell(int row, int col, const Cell& cell, std::string& out);  // at the cursor
    void FillCorner(const ScreenModel& screen, int rows, int cols, std::string& out);

    TerminalStrings t_;
    bool colour_;
    bool unicode_;
    bool brightColours_;
    std::vector<TerminalLook> looks_;   // 0 is the terminal's own look (after sgr0)
    std::vector<int> blankOf_;          // per look: the look a blank shows, as a look index
    std::array<int, 256> lookOfAttr_{};
    std::array<Glyph, 256> glyphs_;
    int blankKind_ = 0;
    std::unordered_map<int, Colouring> colourings_;
    std::vector<std::optional<std::string>> cufCache_, cubCache_, cudCache_, cuuCache_, hpaCache_, vpaCache_;
    std::vector<std::optional<std::string>> echCache_;
    std::unordered_map<int, std::string> cupCache_;
    const std::string nothing_;

    // What the terminal shows.
    int shownRows_ = 0, shownCols_ = 0;
    std::vector<Shown> shown_;
    bool screenKnown_ = false;
    Pen pen_;
    int cursorRow_ = 1, cursorCol_ = 1;
    bool cursorKnown_ = false;
    int cursorVisible_ = -1;  // -1 unknown, 0 hidden, 1 shown
    int rows_ = 0, cols_ = 0; // of the terminal, during an update
};

}  // namespace kalomer
