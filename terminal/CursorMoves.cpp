/*
 * Finds the cheapest cursor move by pricing a few fixed candidates, then writes the winner out.
 * PlanOf prices its pieces through LengthOf, CountedCost and CupCost, which measure a sample
 * string for each digit class and not the real number. Cost hands back the plan's size; Append
 * makes the plan again and turns its pieces into bytes through AppendPiece and FillPiece. The
 * caches fill as calls come in, so no call has to precede another.
 */
#include "terminal/CursorMoves.h"

#include <algorithm>
#include <climits>

namespace kalomer {

namespace {

// A number of each DigitClass.
constexpr int ClassSample[6] = {5, 9, 50, 99, 500, 999};

}  // namespace

CursorMoves::CursorMoves(const TerminalStrings& strings) : t_(strings) {
    // -2 marks a length not measured yet; -1 is taken, since LengthOf stores it for a string the
    // description lacks.
    for (Lengths* l : {&hpa_, &vpa_, &cuf_, &cub_, &cud_, &cuu_}) l->fill(-2);
    cup_.fill(-2);
}

// One sample serves its whole class: for n = 42 the string is measured with 50, and that length is
// reused for 10 to 98. The cache does not record which capability it was filled from, so each
// cache must stay with one capability.
int CursorMoves::LengthOf(const std::string& capability, int n, Lengths& cache) const {
    int& length = cache[static_cast<std::size_t>(DigitClass(std::max(0, n)))];
    if (length == -2)
        length = capability.empty()
                     ? -1
                     : static_cast<int>(Format(capability, ClassSample[DigitClass(std::max(0, n))]).size());
    return length;
}

// Gives -1 only when both forms are missing. With a one-cell string of 3 bytes and a filled one of
// 4, one cell costs 3 and two cells cost 4, not 6.
int CursorMoves::CountedCost(const std::string& one, const std::string& many, int n, Lengths& cache) const {
    const int filled = LengthOf(many, n, cache);
    const int repeated = one.empty() ? -1 : static_cast<int>(one.size()) * n;
    if (filled < 0) return repeated;
    return repeated < 0 ? filled : std::min(filled, repeated);
}

// Indexed by the classes of both zero-based numbers: row 10, column 80 gives 9 and 79, classes 1
// and 2, so slot 1 * 6 + 2 = 8, measured with 9 and 50.
int CursorMoves::CupCost(int row, int col) {
    int& length = cup_[static_cast<std::size_t>(DigitClass(row - 1) * 6 + DigitClass(col - 1))];
    if (length == -2)
        length = static_cast<int>(
            Format(t_.cup, ClassSample[DigitClass(row - 1)], ClassSample[DigitClass(col - 1)]).size());
    return length;
}

// n must not be negative, as it indexes the vector. A larger n may move the slots, so the returned
// reference is good only until the next call.
const std::string& CursorMoves::EraseChars(int n) {
    if (ech_.size() <= static_cast<std::size_t>(n)) ech_.resize(static_cast<std::size_t>(n) + 1);
    auto& slot = ech_[static_cast<std::size_t>(n)];
    if (!slot) slot = t_.ech.empty() ? std::string() : Format(t_.ech, n);
    return *slot;
}

CursorMoves::Plan CursorMoves::PlanOf(int fromRow, int fromCol, bool known, int toRow, int toCol) {
    Plan best;
    if (known && fromRow == toRow && fromCol == toCol) return best;
    best.size = INT_MAX;  // nothing found yet
    struct Option {
        Piece piece = Piece::None;
        int arg = 0;
        int cost = 0;  // -1: the description has no way
    };
    // One missing piece rules out the whole candidate, and on a tie the earlier candidate stays.
    const auto consider = [&](Option a, Option b, Option c) {
        if (a.cost < 0 || b.cost < 0 || c.cost < 0) return;
        const int size = a.cost + b.cost + c.cost;
        if (size >= best.size) return;
        best = {{a.piece, b.piece, c.piece}, {a.arg, b.arg, c.arg}, size};
    };
    // With both missing this returns b, whose -1 makes consider drop the candidate.
    const auto shorter = [](Option a, Option b) {
        return a.cost < 0 ? b : b.cost < 0 ? a : b.cost < a.cost ? b : a;
    };
    const Option none{};
    // Row and column share one int, so columns must stay below 1024: row 5, column 80 is 5200,
    // which FillPiece splits into 5 and 80 again.
    consider({Piece::Cup, toRow * 1024 + toCol, CupCost(toRow, toCol)}, none, none);
    if (toRow == 1 && toCol == 1 && !t_.home.empty())
        consider({Piece::Home, 0, static_cast<int>(t_.home.size())}, none, none);
    // The remaining candidates keep a row or column or count cells from the start, so they need a
    // known place.
    if (!known) return best;
    const Option vertical =
        toRow == fromRow
            ? none
            : shorter({Piece::Vpa, toRow, LengthOf(t_.vpa, toRow - 1, vpa_)},
                      toRow > fromRow ? Option{Piece::Down, toRow - fromRow,
                                               CountedCost(t_.cud1, t_.cud, toRow - fromRow, cud_)}
                                      : Option{Piece::Up, fromRow - toRow,
                                               CountedCost(t_.cuu1, t_.cuu, fromRow - toRow, cuu_)});
    const Option hpa{Piece::Hpa, toCol, LengthOf(t_.hpa, toCol - 1, hpa_)};
    const Option across =
        toCol == fromCol
            ? none
            : shorter(hpa, toCol > fromCol ? Option{Piece::Right, toCol - fromCol,
                                                    CountedCost(t_.cuf1, t_.cuf, toCol - fromCol, cuf_)}
                                           : Option{Piece::Left, fromCol - toCol,
                                                    CountedCost(t_.cub1, t_.cub, fromCol - toCol, cub_)});
    consider(vertical, across, none);
    // A carriage return puts the cursor in column 1, so the move right afterwards counts toCol - 1
    // cells, whatever fromCol was.
    if (!t_.cr.empty() && fromCol != 1) {
        const Option fromFirst =
            toCol == 1
                ? none
                : shorter(hpa, {Piece::Right, toCol - 1, CountedCost(t_.cuf1, t_.cuf, toCol - 1, cuf_)});
        consider({Piece::Cr, 0, static_cast<int>(t_.cr.size())}, vertical, fromFirst);
    }
    return best;
}

int CursorMoves::Cost(int fromRow, int fromCol, bool known, int toRow, int toCol) {
    return PlanOf(fromRow, fromCol, known, toRow, toCol).size;
}

void CursorMoves::Append(int fromRow, int fromCol, bool known, int toRow, int toCol, std::string& out) {
    const Plan plan = PlanOf(fromRow, fromCol, known, toRow, toCol);
    for (int i = 0; i < 3; ++i) AppendPiece(plan.piece[i], plan.arg[i], out);
}

void CursorMoves::AppendPiece(Piece piece, int arg, std::string& out) {
    if (piece == Piece::None) return;
    // A screen moves to the same places again and again: each piece's string is made once.
    const int key = static_cast<int>(piece) << 24 | arg;
    // The piece sits above bit 24 of the key, so an argument must fit in the 24 bits below it or
    // two pieces could share a string.
    const auto found = pieces_.find(key);
    if (found != pieces_.end()) {
        out += found->second;
        return;
    }
    std::string text;
    FillPiece(piece, arg, text);
    out += text;
    pieces_.emplace(key, std::move(text));
}

void CursorMoves::FillPiece(Piece piece, int arg, std::string& out) const {
    // A move by n cells: the string filled in with n, or the one-cell string n times, whichever
    // is shorter now that both are known exactly.
    const auto counted = [&](const std::string& one, const std::string& many) {
        const std::string filled = Format(many, arg);
        // An empty filled string means only the one-cell form can make the move.
        if (!filled.empty() && (one.empty() || filled.size() <= one.size() * static_cast<std::size_t>(arg))) {
            out += filled;
        } else {
            for (int i = 0; i < arg; ++i) out += one;
        }
    };
    switch (piece) {
        case Piece::None: break;
        // Positions count from 1 here but from 0 in cup, hpa and vpa, hence the - 1; the counted
        // moves take their number as it is.
        case Piece::Cup: out += Format(t_.cup, arg / 1024 - 1, arg % 1024 - 1); break;
        case Piece::Home: out += t_.home; break;
        case Piece::Cr: out += t_.cr; break;
        case Piece::Hpa: out += Format(t_.hpa, arg - 1); break;
        case Piece::Vpa: out += Format(t_.vpa, arg - 1); break;
        case Piece::Right: counted(t_.cuf1, t_.cuf); break;
        case Piece::Left: counted(t_.cub1, t_.cub); break;
        case Piece::Down: counted(t_.cud1, t_.cud); break;
        case Piece::Up: counted(t_.cuu1, t_.cuu); break;
    }
}

}  // namespace kalomer
