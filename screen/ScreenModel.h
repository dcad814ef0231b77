// The screen as the program draws it: 80 columns x rows of code-page-437 cells with PC
// attributes, and the cursor. The terminal only ever shows this model.
// Owns the cells and the cursor; uses nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalomer {

inline constexpr int ScreenColumns = 80;

// A PC attribute: foreground 0-15 in bits 0-3, background 0-7 in bits 4-6, blink in bit 7.
struct Attribute {
    static std::uint8_t Make(int fore, int back) {
        return static_cast<std::uint8_t>((fore & 15) | ((back & 7) << 4) | (fore >= 16 ? 0x80 : 0));
    }
    static int Fore(std::uint8_t a) { return a & 15; }
    static int Back(std::uint8_t a) { return (a >> 4) & 7; }
    static bool Blink(std::uint8_t a) { return (a & 0x80) != 0; }
};

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

class ScreenModel {
public:
    explicit ScreenModel(int rows) : rows_(rows), cells_(static_cast<std::size_t>(rows) * ScreenColumns) {}

    int Rows() const { return rows_; }
    bool Inside(int row, int col) const {
        return row >= 1 && row <= rows_ && col >= 1 && col <= ScreenColumns;
    }
    // 1-based; a cell outside the model reads as a blank and is never written.
    Cell At(int row, int col) const { return Inside(row, col) ? cells_[Index(row, col)] : Cell{}; }
    void Put(int row, int col, Cell c) {
        if (!Inside(row, col)) {
            ++refusedWrites_;
            return;
        }
        auto& cell = cells_[Index(row, col)];
        if (cell != c) {
            cell = c;
            ++version_;
        }
    }
    void PutChar(int row, int col, std::uint8_t ch) {
        if (Inside(row, col)) Put(row, col, {ch, cells_[Index(row, col)].attr});
        else ++refusedWrites_;
    }

    // The cells of one row (1 to Rows()), left to right, for a reader of whole rows.
    const Cell* RowCells(int row) const { return &cells_[Index(row, 1)]; }

    // The characters of `length` cells from (row, col), as bytes.
    std::string Text(int row, int col, int length) const {
        std::string s;
        for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(At(row, col + i).ch));
        return s;
    }
    std::string RowText(int row) const { return Text(row, 1, ScreenColumns); }

    int cursorRow = 1;
    int cursorCol = 1;
    bool cursorVisible = false;

    // Rises with every change of a cell, so a renderer can tell when there is nothing to do.
    std::uint64_t Version() const { return version_; }
    // Checks for the tests: the cells there are, and the writes aimed outside them (dropped).
    std::size_t CellCount() const { return cells_.size(); }
    std::uint64_t RefusedWrites() const { return refusedWrites_; }

private:
    std::size_t Index(int row, int col) const {
        return static_cast<std::size_t>(row - 1) * ScreenColumns + static_cast<std::size_t>(col - 1);
    }
    int rows_;
    std::vector<Cell> cells_;
    std::uint64_t version_ = 0;
    std::uint64_t refusedWrites_ = 0;
};

}  // namespace kalomer
