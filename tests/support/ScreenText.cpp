/*
 * Reads cells of the screen model as UTF-8 text and judges a block of rows against expected lines.
 * RowsRead gets each row through Utf8Row and puts the expected line through the same trimming, so
 * both sides are compared in one form.
 */
#include "tests/support/ScreenText.h"

#include <sstream>

#include "base/Cp437.h"

namespace kalomer::test {

namespace {

std::string WithoutTrailingBlanks(std::string s) {
    // For an empty string or one of blanks the search gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

std::string Utf8Row(const ScreenModel& screen, int row, int col, int length) {
    std::string out;
    for (int c = col; c < col + length; ++c) AppendUtf8(out, Cp437Glyphs[screen.At(row, c).ch]);
    return WithoutTrailingBlanks(out);
}

::testing::AssertionResult RowsRead(const ScreenModel& screen, int top, int col,
                                    const std::vector<std::string>& expected) {
    // Columns count from 1, so column 1 takes ScreenColumns cells.
    const int length = ScreenColumns - col + 1;
    bool same = true;
    std::ostringstream shown, wanted;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int row = top + static_cast<int>(i);
        const std::string line = Utf8Row(screen, row, col, length);
        const bool differs = line != WithoutTrailingBlanks(expected[i]);
        same = same && !differs;
        shown << (differs ? "! " : "  ") << row << " |" << line << "|\n";
        wanted << (differs ? "! " : "  ") << row << " |" << WithoutTrailingBlanks(expected[i]) << "|\n";
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rows from column " << col << " read\n"
                                         << shown.str() << "where the test expects\n"
                                         << wanted.str();
}

}  // namespace kalomer::test
