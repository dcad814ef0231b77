// What a cursor move and an erase cost on one terminal, and their bytes: the tables the renderer
// weighs a move against rewriting the cells in between with. A move is up to three pieces of the
// description (cup or home; cr; hpa or vpa; the counted moves by one cell or by n), the shortest
// that takes the cursor there; every length is found once per count of digits, since a
// description prints its numbers with %d, and every move's string once.
// Owns those tables; uses the description's strings (terminal/Terminfo.h). Pure: it never looks
// at a screen.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "terminal/Terminfo.h"

namespace kalomer {

class CursorMoves {
public:
    explicit CursorMoves(const TerminalStrings& strings);

    // The bytes of the shortest move from (fromRow, fromCol) to (toRow, toCol); `known`: the
    // cursor's place is known (else only the absolute moves serve). 0 for no move at all.
    int Cost(int fromRow, int fromCol, bool known, int toRow, int toCol);
    // That move's bytes, appended to `out`.
    void Append(int fromRow, int fromCol, bool known, int toRow, int toCol, std::string& out);

    // Erasing n cells from the cursor on (ech), and its length; empty when the description has none.
    const std::string& EraseChars(int n);
    int EraseCharsCost(int n) { return static_cast<int>(EraseChars(n).size()); }

private:
    enum class Piece : std::uint8_t { None, Cup, Home, Cr, Hpa, Vpa, Right, Left, Down, Up };
    struct Plan {
        Piece piece[3] = {Piece::None, Piece::None, Piece::None};
        int arg[3] = {0, 0, 0};
        int size = 0;
    };
    Plan PlanOf(int fromRow, int fromCol, bool known, int toRow, int toCol);
    void AppendPiece(Piece piece, int arg, std::string& out);
    void FillPiece(Piece piece, int arg, std::string& out) const;

    // The length of a string filled in with n (-1 when the description lacks it), cached by the
    // printed length of n (and for the numbers whose next has one digit more, for the strings
    // that add one first).
    using Lengths = std::array<int, 6>;
    static int DigitClass(int n) {
        return n < 9 ? 0 : n == 9 ? 1 : n < 99 ? 2 : n == 99 ? 3 : n == 999 ? 5 : 4;
    }
    int LengthOf(const std::string& capability, int n, Lengths& cache) const;
    // By n cells with `one` n times or `many` filled in, whichever is shorter.
    int CountedCost(const std::string& one, const std::string& many, int n, Lengths& cache) const;
    int CupCost(int row, int col);

    TerminalStrings t_;
    mutable Lengths hpa_, vpa_, cuf_, cub_, cud_, cuu_;
    std::array<int, 36> cup_;
    std::vector<std::optional<std::string>> ech_;
    std::unordered_map<int, std::string> pieces_;  // the strings of the pieces made so far
};

}  // namespace kalomer
