// Test support: rows of the screen model as UTF-8 lines, the way an operator reads them, so that a
// test can state a whole block of the screen as text and see both blocks when they differ.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/ScreenModel.h"

namespace kalomer::test {

// Row `row` from column `col` for `length` cells, each byte as its code-page glyph in UTF-8;
// blanks at the end are dropped.
std::string Utf8Row(const ScreenModel& screen, int row, int col = 1, int length = ScreenColumns);

// Rows top .. top + expected.size() - 1 from column `col`, compared line by line with `expected`
// (blanks at the end of a line do not count). On a difference the message shows both blocks.
::testing::AssertionResult RowsRead(const ScreenModel& screen, int top, int col,
                                    const std::vector<std::string>& expected);
inline ::testing::AssertionResult RowsRead(const ScreenModel& screen, int top,
                                           const std::vector<std::string>& expected) {
    return RowsRead(screen, top, 1, expected);
}

}  // namespace kalomer::test
