// The difference of two rows of a screen: the row the terminal is to show and the row it shows,
// each cell as it appears (its glyph and its look), compared cell by cell. Pure: a row in, the
// columns to change out, with the runs of blanks alike that an erase could make in one go.
// Uses nothing but the standard library.
#pragma once

#include <span>
#include <vector>

namespace kalomer {

// How a cell appears. `glyph`: the kind of its glyph (glyphs that show alike share one; -1: not
// known). `look`: its colours and attributes, for a blank the look a blank shows in them (so
// that two blanks whose look shows alike are alike).
struct Appearance {
    int glyph = -1;
    int look = 0;
    bool operator==(const Appearance&) const = default;
};

struct RowDiff {
    // Columns from 1; changed[c] for the cells that show otherwise than wanted.
    std::vector<bool> changed;
    int first = 0, last = 0;  // the first and last changed column, 0 for none
    // The first changed column after `col`, 0 for none.
    int NextChange(int col) const;
    bool Changed(int col) const { return col >= 1 && col < static_cast<int>(changed.size()) && changed[col]; }
};

// What differs between `want` and `shows` (the same length), column `from` on; a column
// `keep` (0: none) is left as it is whatever it shows (the cell that would scroll the screen).
RowDiff DiffRows(std::span<const Appearance> want, std::span<const Appearance> shows, int from = 1,
                 int keep = 0);

// From `col`, the run of cells that are blanks alike (`blank` glyph kind) in `want`: its last
// column, and the last changed column in it (0 when none is).
struct BlankRun {
    int end = 0;
    int lastChanged = 0;
};
BlankRun BlankRunFrom(std::span<const Appearance> want, const RowDiff& diff, int col, int blank);

}  // namespace kalomer
