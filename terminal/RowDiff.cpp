/*
 * Marks the cells of a row that need redrawing, then measures runs of identical blanks against
 * those marks; both steps must get the same wanted row.
 */
#include "terminal/RowDiff.h"

#include <algorithm>

namespace kalomer {

int RowDiff::NextChange(int col) const {
    for (int c = col + 1; c < static_cast<int>(changed.size()); ++c)
        if (changed[static_cast<std::size_t>(c)]) return c;
    return 0;
}

RowDiff DiffRows(std::span<const Appearance> want, std::span<const Appearance> shows, int from, int keep) {
    RowDiff d;
    const int cols = static_cast<int>(want.size());
    // Slot 0 stays false, so columns index directly and 0 can mean none.
    d.changed.assign(static_cast<std::size_t>(cols) + 1, false);
    for (int col = std::max(from, 1); col <= cols; ++col) {
        const auto i = static_cast<std::size_t>(col - 1);
        // Cells past the end of a shorter `shows` count as changed.
        if (col == keep || (i < shows.size() && want[i] == shows[i])) continue;
        d.changed[static_cast<std::size_t>(col)] = true;
        if (!d.first) d.first = col;
        d.last = col;
    }
    return d;
}

BlankRun BlankRunFrom(std::span<const Appearance> want, const RowDiff& diff, int col, int blank) {
    BlankRun run;
    const int cols = static_cast<int>(want.size());
    if (col < 1 || col > cols || want[static_cast<std::size_t>(col - 1)].glyph != blank) return run;
    const Appearance alike = want[static_cast<std::size_t>(col - 1)];
    // With like blanks in columns 3 to 7 and changes at 3 and 5, end is 7 and lastChanged 5.
    for (int c = col; c <= cols && want[static_cast<std::size_t>(c - 1)] == alike; ++c) {
        run.end = c;
        if (diff.Changed(c)) run.lastChanged = c;
    }
    return run;
}

}  // namespace kalomer
