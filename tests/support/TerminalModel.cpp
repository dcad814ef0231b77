/*
 * Applies a terminal's output to a grid of cells byte by byte, so that a test can read back what
 * the screen would show. Feed is a state machine: plain bytes go to Text or Control, and an ESC
 * leads through Escape to Csi, a character set choice or a VT52 cursor address. The parser state
 * outlives the call, so a sequence or a UTF-8 character may be split over two calls of Feed. The
 * handlers share the cursor, the pen and the character set choice, which shape the characters
 * written after them. Sequences the model does not know are added to a list instead of stopping
 * the parse.
 */
#include "tests/support/TerminalModel.h"

#include <algorithm>

namespace kalomer::test {

// The grid keeps this size: scrolling and inserting drop as many cells as they add, and cursor
// moves stop at the edges. The unchecked indexing in the handlers relies on both.
TerminalModel::TerminalModel(const Options& options)
    : o_(options),
      cells_(static_cast<std::size_t>(options.rows),
             std::vector<ModelCell>(static_cast<std::size_t>(options.columns))) {}

// Positions count from 1 here but from 0 in row_ and col_. They are not checked, so row must be 1
// to rows and col 1 to columns.
const ModelCell& TerminalModel::At(int row, int col) const {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
}

void TerminalModel::Feed(std::string_view bytes) {
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (state_) {
            case State::Text:
                if (utf8More_ > 0) {
                    if ((b & 0xC0) == 0x80) {
                        // Each continuation byte adds six bits. The bytes E2 94 80 start with 2,
                        // become 0x94 and then 0x2500, which is written as one character.
                        utf8_ = (utf8_ << 6) | (b & 0x3F);
                        if (--utf8More_ == 0) Text(utf8_);
                        continue;
                    }
                    // The byte that cut the character short is not dropped: it falls through and
                    // is handled as a fresh one.
                    utf8More_ = 0;
                    unknown_.push_back("broken UTF-8");
                }
                if (b == 0x1B) {
                    state_ = State::Esc;
                    seq_.clear();
                } else if (b < 0x20 || b == 0x7F) {
                    Control(b);
                } else if (b >= 0xC0) {
                    // The lead byte tells how many bytes follow and which of its own low bits
                    // belong to the character.
                    utf8More_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                    utf8_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
                } else if (b >= 0x80) {
                    unknown_.push_back("stray byte " + std::to_string(b));
                } else {
                    Text(b);
                }
                break;
            case State::Esc: Escape(b); break;
            case State::Csi:
                // Parameter bytes gather in seq_ until a byte from 0x40 to 0x7E ends the sequence
                // and names its function.
                if (b >= 0x40 && b <= 0x7E) {
                    state_ = State::Text;
                    Csi(seq_, static_cast<char>(b));
                } else {
                    seq_ += static_cast<char>(b);
                }
                break;
            case State::Charset: {
                // The designator 0 selects line drawing; any other one selects ordinary characters
                // for that slot.
                const bool lines = b == '0';
                if (charsetSlot_ == '(') g0Lines_ = lines;
                else g1Lines_ = lines;
                state_ = State::Text;
                break;
            }
            case State::Vt52Row:
                // The row waits here until the column byte arrives, so the cursor moves once. Both
                // are sent with 32 added: the bytes 37 and 42 mean row 5, column 10, counted from
                // 0.
                vt52Row_ = b - 32;
                state_ = State::Vt52Col;
                break;
            case State::Vt52Col:
                row_ = std::clamp(vt52Row_, 0, o_.rows - 1);
                col_ = std::clamp(b - 32, 0, o_.columns - 1);
                wrapPending_ = false;
                state_ = State::Text;
                break;
        }
    }
}

void TerminalModel::Text(char32_t c) {
    // The wrap left over from the last column happens now, before the cell is chosen, so this
    // character lands at the start of the next line.
    if (wrapPending_) {
        wrapPending_ = false;
        col_ = 0;
        LineFeed();
    }
    ModelCell& cell = cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)];
    // The shift picks G1 or G0; whether that slot draws lines was settled when it was designated.
    const bool lines = shifted_ ? g1Lines_ : g0Lines_;
    cell.lineDrawing = lines;
    cell.ch = c;
    cell.look = pen_;
    // Three behaviours at the right edge: with xenl the cursor stays and the wrap waits, without
    // it an ANSI terminal wraps at once, and a VT52 stays put so that the next character
    // overwrites this cell.
    if (col_ == o_.columns - 1) {
        if (o_.xenl) {
            wrapPending_ = true;
        } else if (!o_.vt52) {
            col_ = 0;
            LineFeed();
        }
    } else {
        ++col_;
    }
}

void TerminalModel::LineFeed() {
    if (row_ < o_.rows - 1) {
        ++row_;
        return;
    }
    // On the last row the cursor stays and the lines move up instead: the top one is lost, a blank
    // one comes in below, and the scroll is counted.
    cells_.erase(cells_.begin());
    cells_.emplace_back(static_cast<std::size_t>(o_.columns));
    ++scrolled_;
}

void TerminalModel::Control(unsigned char c) {
    switch (c) {
        case '\r':
            col_ = 0;
            wrapPending_ = false;
            break;
        case '\n':
            // The column is kept, so a new line at the left edge needs a carriage return as well.
            LineFeed();
            wrapPending_ = false;
            break;
        case '\b':
            col_ = std::max(0, col_ - 1);
            wrapPending_ = false;
            break;
        case 0x0E: shifted_ = true; break;
        case 0x0F: shifted_ = false; break;
        case 0x07: break;
        default: unknown_.push_back("control " + std::to_string(c)); break;
    }
}

void TerminalModel::Escape(unsigned char c) {
    // Set first, so that a sequence ends here unless a case below asks for more bytes by choosing
    // another state.
    state_ = State::Text;
    if (o_.vt52) {
        switch (c) {
            case 'A': row_ = std::max(0, row_ - 1); break;
            case 'B': row_ = std::min(o_.rows - 1, row_ + 1); break;
            case 'C': col_ = std::min(o_.columns - 1, col_ + 1); break;
            case 'D': col_ = std::max(0, col_ - 1); break;
            case 'H': row_ = col_ = 0; break;
            case 'J':
                Erase(row_, col_, o_.columns);
                for (int r = row_ + 1; r < o_.rows; ++r) Erase(r, 0, o_.columns);
                break;
            case 'K': Erase(row_, col_, o_.columns); break;
            case 'F': g0Lines_ = true; break;
            case 'G': g0Lines_ = false; break;
            case 'Y': state_ = State::Vt52Row; break;
            case '=': keypad_ = true; break;
            case '>': keypad_ = false; break;
            default: unknown_.push_back(std::string("ESC ") + static_cast<char>(c)); break;
        }
        wrapPending_ = false;
        return;
    }
    switch (c) {
        case '[': state_ = State::Csi; break;
        case '(':
        case ')':
            charsetSlot_ = static_cast<char>(c);
            state_ = State::Charset;
            break;
        case '=': keypad_ = true; break;
        case '>': keypad_ = false; break;
        case 'E':
            col_ = 0;
            LineFeed();
            break;
        case 'D': LineFeed(); break;
        case 'M':
            if (row_ > 0) {
                --row_;
            } else {
                // Already on the top row, so the lines move down and the bottom one is lost.
                // Scrolled does not count this, as nothing leaves at the top.
                cells_.pop_back();
                cells_.insert(cells_.begin(), std::vector<ModelCell>(static_cast<std::size_t>(o_.columns)));
            }
            break;
        default: unknown_.push_back(std::string("ESC ") + static_cast<char>(c)); break;
    }
}

void TerminalModel::Erase(int row, int from, int to) {
    ModelCell blank;
    // Of the pen, the background alone is taken over; an erased cell is a space without bold,
    // blink, reverse or a foreground colour.
    if (o_.eraseInPen) blank.look.back = pen_.back;
    for (int c = from; c < to; ++c)
        cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = blank;
}

void TerminalModel::Csi(const std::string& params, char final) {
    const bool priv = !params.empty() && params[0] == '?';
    std::vector<int> p;
    std::string body = priv ? params.substr(1) : params;
    std::size_t start = 0;
    // The bound includes the size itself, so an empty list gives one parameter 0 and a trailing
    // semicolon gives a last 0. A bare CSI m therefore resets the pen.
    while (start <= body.size()) {
        const std::size_t semi = body.find(';', start);
        const std::string item =
            body.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (!item.empty() && item.find_first_not_of("0123456789") != std::string::npos) {
            unknown_.push_back("CSI " + params + final);
            return;
        }
        p.push_back(item.empty() ? 0 : std::stoi(item));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    // A parameter that is absent or 0 counts as the fallback. CSI H thus goes to the top left, and
    // CSI 5;10H to row_ 4, col_ 9.
    const auto arg = [&](std::size_t i, int fallback = 1) {
        return i < p.size() && p[i] != 0 ? p[i] : fallback;
    };
    if (priv) {
        if (final != 'h' && final != 'l') return;  // the Linux console's cursor shape
        for (int n : p) {
            const bool on = final == 'h';
            if (n == 25) cursorVisible_ = on;
            else if (n == 1049) alternateScreen_ = on;
            else if (n == 1) keypad_ = on;  // cursor keys mode goes with the keypad here
            else if (n != 12) unknown_.push_back("CSI ?" + std::to_string(n) + final);
        }
        return;
    }
    // A change of look keeps a waiting wrap, so a colour set between the last column and the next
    // character does not make that character overwrite the cell.
    if (final != 'm') wrapPending_ = false;
    switch (final) {
        case 'H':
        case 'f':
            row_ = std::clamp(arg(0) - 1, 0, o_.rows - 1);
            col_ = std::clamp(arg(1) - 1, 0, o_.columns - 1);
            break;
        case 'A': row_ = std::max(0, row_ - arg(0)); break;
        case 'B': row_ = std::min(o_.rows - 1, row_ + arg(0)); break;
        case 'C': col_ = std::min(o_.columns - 1, col_ + arg(0)); break;
        case 'D': col_ = std::max(0, col_ - arg(0)); break;
        case 'G':
        case '`': col_ = std::clamp(arg(0) - 1, 0, o_.columns - 1); break;
        case 'd': row_ = std::clamp(arg(0) - 1, 0, o_.rows - 1); break;
        case 'K': {
            // Read without arg, because 0 is a mode of its own here: from the cursor to the end of
            // the line. Mode 1 includes the cursor's cell, hence col_ + 1.
            const int mode = p.empty() ? 0 : p[0];
            if (mode == 0) Erase(row_, col_, o_.columns);
            else if (mode == 1) Erase(row_, 0, col_ + 1);
            else Erase(row_, 0, o_.columns);
            break;
        }
        case 'X': Erase(row_, col_, std::min(o_.columns, col_ + arg(0))); break;
        case '@': {
            auto& line = cells_[static_cast<std::size_t>(row_)];
            // Capped at the cells left in the line: with 80 columns, col_ 78 and a count of 5, two
            // blanks go in. The resize then cuts off what was pushed past the edge.
            const int n = std::min(arg(0), o_.columns - col_);
            line.insert(line.begin() + col_, static_cast<std::size_t>(n), ModelCell{});
            line.resize(static_cast<std::size_t>(o_.columns));
            break;
        }
        case 'J': {
            const int mode = p.empty() ? 0 : p[0];
            if (mode == 2) {
                for (int r = 0; r < o_.rows; ++r) Erase(r, 0, o_.columns);
            } else if (mode == 0) {
                Erase(row_, col_, o_.columns);
                for (int r = row_ + 1; r < o_.rows; ++r) Erase(r, 0, o_.columns);
            } else {
                unknown_.push_back("CSI 1J");
            }
            break;
        }
        case 'm': Sgr(p); break;
        case 't': break;  // window title stack: no cell changes
        case 'h':
        case 'l':
            // Mode 34 on its own passes without effect; other modes are recorded as unknown.
            if (!(p.size() == 1 && p[0] == 34)) unknown_.push_back("CSI " + params + final);
            break;
        default: unknown_.push_back("CSI " + params + final); break;
    }
}

void TerminalModel::Sgr(const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int n = p[i];
        if (n == 0) pen_ = {};
        else if (n == 1) pen_.bold = true;
        else if (n == 5) pen_.blink = true;
        else if (n == 7) pen_.reverse = true;
        else if (n == 10) shifted_ = false;  // the ANSI description's own line-drawing switch
        else if (n == 11) shifted_ = true;
        else if (n == 22) pen_.bold = false;
        else if (n >= 30 && n <= 37) pen_.fore = n - 30;
        else if (n == 39) pen_.fore = -1;
        else if (n >= 40 && n <= 47) pen_.back = n - 40;
        else if (n == 49) pen_.back = -1;
        else if (n >= 90 && n <= 97) pen_.fore = n - 90 + 8;
        else if (n >= 100 && n <= 107) pen_.back = n - 100 + 8;
        else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (n == 38 ? pen_.fore : pen_.back) = p[i + 2];
            // Skips the 5 and the colour number, which would otherwise be read as codes of their
            // own, the 5 as blink.
            i += 2;
        } else {
            unknown_.push_back("SGR " + std::to_string(n));
        }
    }
}

}  // namespace kalomer::test
