#include "terminal/ScreenRenderer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <utility>

#include "base/Cp437.h"

namespace kalomer {

namespace {

// PC colour numbers in the order of the terminal's colours (the PC has blue where ANSI has red).
constexpr int TerminalColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int Unreached = INT_MAX;

// The description's attribute and colour strings one after another, those of the form ESC [ n m
// joined into one ESC [ n ; n m: a terminal whose description writes them so takes the joined
// form too.
std::string JoinRenditions(const std::vector<std::string>& parts) {
    std::string out;
    std::vector<std::string> params;
    const auto flush = [&] {
        if (params.empty()) return;
        out += "\033[";
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i > 0) out += ';';
            out += params[i].empty() && params.size() > 1 ? "0" : params[i];
        }
        out += 'm';
        params.clear();
    };
    for (const auto& part : parts) {
        const std::size_t at = part.find("\033[");
        const std::size_t end = at == std::string::npos ? at : part.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || part[end] != 'm') {
            flush();
            out += part;
            continue;
        }
        if (at > 0) {
            flush();
            out.append(part, 0, at);
        }
        params.push_back(part.substr(at + 2, end - at - 2));
        if (end + 1 < part.size()) {
            flush();
            out.append(part, end + 1);
        }
    }
    flush();
    return out;
}

}  // namespace

ScreenRenderer::ScreenRenderer(TerminalStrings strings, bool colour, bool unicode)
    : t_(std::move(strings)), unicode_(unicode) {
    lookIds_.reserve(512);
    for (Lengths* l :
         {&hpaLengths_, &vpaLengths_, &cufLengths_, &cubLengths_, &cudLengths_, &cuuLengths_, &echLengths_})
        l->fill(-2);
    cupLengths_.fill(-2);
    const bool ansiColours = !t_.setaf.empty() && !t_.setab.empty();
    colour_ = colour && t_.colours >= 8 && (ansiColours || (!t_.setf.empty() && !t_.setb.empty()));
    brightColours_ = colour_ && ansiColours && t_.colours >= 16;
    lookOfAttr_.fill(-1);  // worked out when first drawn: a screen uses a handful of the 256
    LookIndex({});
    MakeGlyphs();
    Forget();
}

int ScreenRenderer::LookIndex(const TerminalLook& look) {
    const int key = ((look.fore + 1) & 0x1FF) | ((look.back + 1) & 0x1FF) << 9 | look.bold << 18 |
                    look.blink << 19 | look.reverse << 20;
    const auto [at, added] = lookIds_.emplace(key, static_cast<int>(looks_.size()));
    if (!added) return at->second;
    const int index = at->second;
    looks_.push_back(look);
    // A blank shows only its background, and under reverse video its foreground.
    TerminalLook b;
    b.back = look.back;
    b.reverse = look.reverse;
    if (look.reverse) {
        b.fore = look.fore;
        b.bold = look.bold;
    }
    blankOf_.push_back(index);
    if (!(b == look)) blankOf_[static_cast<std::size_t>(index)] = LookIndex(b);
    return index;
}

int ScreenRenderer::NewLookOfAttr(std::uint8_t attr) { return lookOfAttr_[attr] = LookIndex(LookOfPc(attr)); }

TerminalLook ScreenRenderer::LookOfPc(std::uint8_t attr) const {
    const int fg = Attribute::Fore(attr), bg = Attribute::Back(attr);
    TerminalLook l;
    if (colour_) {
        if (!t_.setaf.empty()) {
            l.fore = TerminalColourOfPc[fg & 7] + (fg >= 8 && brightColours_ ? 8 : 0);
            l.back = TerminalColourOfPc[bg];
        } else {  // the older strings number the colours in the PC order
            l.fore = fg & 7;
            l.back = bg;
        }
        l.bold = fg >= 8 && !brightColours_ && !t_.bold.empty();
    } else {
        l.bold = fg >= 8 && !t_.bold.empty();
        l.reverse = bg == 7 && !t_.rev.empty();
    }
    l.blink = Attribute::Blink(attr) && !t_.blink.empty();
    return l;
}

void ScreenRenderer::MakeGlyphs() {
    // The terminal's character for each line-drawing letter of its alternate set.
    std::array<char, 128> alternate{};  // 0: none
    if (!t_.smacs.empty())
        for (std::size_t i = 0; i + 1 < t_.acsc.size(); i += 2) {
            auto& sent = alternate[static_cast<unsigned char>(t_.acsc[i]) & 0x7F];
            if (!sent) sent = t_.acsc[i + 1];
        }
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        Glyph& g = glyphs_[b];
        if (unicode_) {
            AppendUtf8(g.text, byte == 0xFF ? U' ' : Cp437Glyphs[byte]);
        } else if (const char line = LineDrawingOf(byte);
                   line && alternate[static_cast<unsigned char>(line) & 0x7F]) {
            g.text = std::string(1, alternate[static_cast<unsigned char>(line) & 0x7F]);
            g.alternate = true;
        } else {
            g.text = std::string(1, StandInOf(byte));
        }
        // Glyphs that show alike share a kind: the code point, or the byte sent and its set.
        g.kind = unicode_ ? static_cast<int>(byte == 0xFF ? U' ' : Cp437Glyphs[byte])
                          : static_cast<unsigned char>(g.text[0]) * 2 + (g.alternate ? 1 : 0);
    }
    for (int b = 0; b < 256; ++b)
        kindOf_[static_cast<std::size_t>(b)] = glyphs_[static_cast<std::size_t>(b)].kind;
    blankKind_ = glyphs_[' '].kind;
}

// ---- pens ----

const ScreenRenderer::Colouring& ScreenRenderer::ColouringOf(int from, int to) {
    const int key = (from + 1) * 4096 + to;
    const auto found = colourings_.find(key);
    if (found != colourings_.end()) return found->second;
    Colouring c;
    if (from != to) {
        const TerminalLook& b = looks_[static_cast<std::size_t>(to)];
        TerminalLook a = from < 0 ? TerminalLook{} : looks_[static_cast<std::size_t>(from)];
        // No description has a string that turns one attribute off: sgr0 turns them all off.
        const bool reset = from < 0 || (a.bold && !b.bold) || (a.blink && !b.blink) ||
                           (a.reverse && !b.reverse) || (a.fore >= 0 && b.fore < 0) ||
                           (a.back >= 0 && b.back < 0);
        std::vector<std::string> parts;
        if (reset) {
            if (!t_.sgr0.empty()) parts.push_back(t_.sgr0);
            c.resets = !t_.sgr0.empty();
            a = TerminalLook{};
        }
        if (b.bold && !a.bold) parts.push_back(t_.bold);
        if (b.blink && !a.blink) parts.push_back(t_.blink);
        if (b.reverse && !a.reverse) parts.push_back(t_.rev);
        if (b.fore != a.fore) parts.push_back(Format(t_.setaf.empty() ? t_.setf : t_.setaf, b.fore));
        if (b.back != a.back) parts.push_back(Format(t_.setab.empty() ? t_.setb : t_.setab, b.back));
        c.text = JoinRenditions(parts);
    }
    return colourings_.emplace(key, std::move(c)).first->second;
}

ScreenRenderer::Charset ScreenRenderer::CharsetAfter(Charset before, const Colouring& c) const {
    if (!c.resets || before == Charset::Normal) return before;
    // Some sgr0 strings end the alternate set as well; the others may or may not.
    return !t_.rmacs.empty() && t_.sgr0.find(t_.rmacs) != std::string::npos ? Charset::Normal
                                                                            : Charset::Unknown;
}

// ---- cursor moves ----

namespace {

// A number of each DigitClass.
constexpr int ClassSample[6] = {5, 9, 50, 99, 500, 999};

}  // namespace

int ScreenRenderer::FirstLengthOf(const std::string& capability, int n, int& length) const {
    length = capability.empty()
                 ? -1
                 : static_cast<int>(Format(capability, ClassSample[DigitClass(std::max(0, n))]).size());
    return length;
}

int ScreenRenderer::FirstCupCost(int row, int col, int& length) {
    length = static_cast<int>(
        Format(t_.cup, ClassSample[DigitClass(row - 1)], ClassSample[DigitClass(col - 1)]).size());
    return length;
}

const std::string& ScreenRenderer::EraseChars(int n) {
    if (echCache_.size() <= static_cast<std::size_t>(n)) echCache_.resize(static_cast<std::size_t>(n) + 1);
    auto& slot = echCache_[static_cast<std::size_t>(n)];
    if (!slot) slot = Format(t_.ech, n);
    return *slot;
}

ScreenRenderer::MovePlan ScreenRenderer::PlanMove(int fromRow, int fromCol, bool known, int toRow,
                                                  int toCol) {
    MovePlan best;
    if (known && fromRow == toRow && fromCol == toCol) return best;
    best.size = INT_MAX;  // nothing found yet
    struct Option {
        Piece piece = Piece::None;
        int arg = 0;
        int cost = 0;  // -1: the description has no way
    };
    const auto consider = [&](Option a, Option b, Option c) {
        if (a.cost < 0 || b.cost < 0 || c.cost < 0) return;
        const int size = a.cost + b.cost + c.cost;
        if (size >= best.size) return;
        best = {{a.piece, b.piece, c.piece}, {a.arg, b.arg, c.arg}, size};
    };
    const auto shorter = [](Option a, Option b) {
        return a.cost < 0 ? b : b.cost < 0 ? a : b.cost < a.cost ? b : a;
    };
    const Option none{};
    consider({Piece::Cup, toRow * 1024 + toCol, CupCost(toRow, toCol)}, none, none);
    if (toRow == 1 && toCol == 1 && !t_.home.empty())
        consider({Piece::Home, 0, static_cast<int>(t_.home.size())}, none, none);
    if (!known) return best;
    const Option vertical =
        toRow == fromRow
            ? none
            : shorter({Piece::Vpa, toRow, LengthOf(t_.vpa, toRow - 1, vpaLengths_)},
                      toRow > fromRow ? Option{Piece::Down, toRow - fromRow,
                                               CountedCost(t_.cud1, t_.cud, toRow - fromRow, cudLengths_)}
                                      : Option{Piece::Up, fromRow - toRow,
                                               CountedCost(t_.cuu1, t_.cuu, fromRow - toRow, cuuLengths_)});
    const Option hpa{Piece::Hpa, toCol, LengthOf(t_.hpa, toCol - 1, hpaLengths_)};
    const Option across =
        toCol == fromCol
            ? none
            : shorter(hpa, toCol > fromCol
                               ? Option{Piece::Right, toCol - fromCol,
                                        CountedCost(t_.cuf1, t_.cuf, toCol - fromCol, cufLengths_)}
                               : Option{Piece::Left, fromCol - toCol,
                                        CountedCost(t_.cub1, t_.cub, fromCol - toCol, cubLengths_)});
    consider(vertical, across, none);
    if (!t_.cr.empty() && fromCol != 1) {
        const Option fromFirst = toCol == 1
                                     ? none
                                     : shorter(hpa, {Piece::Right, toCol - 1,
                                                     CountedCost(t_.cuf1, t_.cuf, toCol - 1, cufLengths_)});
        consider({Piece::Cr, 0, static_cast<int>(t_.cr.size())}, vertical, fromFirst);
    }
    return best;
}

const ScreenRenderer::AlongRow& ScreenRenderer::Along() {
    if (!along_) {
        AlongRow& a = along_.emplace();
        for (int n = 0; n < Span; ++n) {
            const auto i = static_cast<std::size_t>(n);
            a.hpa[i] = static_cast<std::int16_t>(Hpa(std::max(1, n)));
            a.right[i] = static_cast<std::int16_t>(std::min(Right(n), 32767));
            a.left[i] = static_cast<std::int16_t>(std::min(Left(n), 32767));
            a.digits[i] = static_cast<std::uint8_t>(DigitClass(std::max(0, n - 1)));
        }
    }
    return *along_;
}

ScreenRenderer::MoveTarget ScreenRenderer::TargetOf(int fromRow, int toRow, int toCol) {
    // The ways PlanMove weighs, in the same order, only summed.
    MoveTarget m;
    m.fromRow = fromRow;
    m.toRow = toRow;
    m.toCol = toCol;
    const bool inRow = toCol >= 1 && toCol < Span;
    const AlongRow& a = Along();
    int& cup = cupLengths_[static_cast<std::size_t>(
        DigitClass(toRow - 1) * 6 +
        (inRow ? a.digits[static_cast<std::size_t>(toCol)] : DigitClass(toCol - 1)))];
    m.unknown = cup != -2 ? cup : FirstCupCost(toRow, toCol, cup);
    if (toRow == 1 && toCol == 1 && !t_.home.empty())
        m.unknown = std::min(m.unknown, static_cast<int>(t_.home.size()));
    const auto shorter = [](int x, int y) { return x < 0 ? y : y < 0 ? x : std::min(x, y); };
    m.vertical = toRow == fromRow
                     ? 0
                     : shorter(Vpa(toRow), toRow > fromRow ? Down(toRow - fromRow) : Up(fromRow - toRow));
    m.hpa = inRow ? a.hpa[static_cast<std::size_t>(toCol)] : Hpa(toCol);
    if (m.vertical >= 0 && !t_.cr.empty()) {
        const int fromFirst = toCol == 1 ? 0
                                         : shorter(m.hpa, inRow ? a.right[static_cast<std::size_t>(toCol - 1)]
                                                                : Right(toCol - 1));
        if (fromFirst >= 0) m.viaStart = static_cast<int>(t_.cr.size()) + m.vertical + fromFirst;
    }
    return m;
}

int ScreenRenderer::MoveCost(const MoveTarget& m, int fromCol, bool known) {
    if (!known) return m.unknown;
    if (m.vertical < 0) return m.unknown;
    if (m.fromRow == m.toRow && fromCol == m.toCol) return 0;
    int best = m.unknown;
    if (fromCol != 1) best = std::min(best, m.viaStart);
    const auto shorter = [](int x, int y) { return x < 0 ? y : y < 0 ? x : std::min(x, y); };
    int across = 0;
    if (fromCol != m.toCol) {
        const int by = m.toCol > fromCol ? m.toCol - fromCol : fromCol - m.toCol;
        const AlongRow& a = *along_;  // made by TargetOf
        const int counted = by < Span ? (m.toCol > fromCol ? a.right : a.left)[static_cast<std::size_t>(by)]
                            : m.toCol > fromCol ? Right(by)
                                                : Left(by);
        across = shorter(m.hpa, counted);
    }
    if (across >= 0) best = std::min(best, m.vertical + across);
    return best;
}

void ScreenRenderer::AppendPiece(Piece piece, int arg, std::string& out) {
    if (piece == Piece::None) return;
    // A screen moves to the same places again and again: each move's string is worked out once.
    const int key = static_cast<int>(piece) << 24 | arg;
    const auto found = moves_.find(key);
    if (found != moves_.end()) {
        out += found->second;
        return;
    }
    std::string text;
    FillPiece(piece, arg, text);
    out += text;
    moves_.emplace(key, std::move(text));
}

void ScreenRenderer::FillPiece(Piece piece, int arg, std::string& out) const {
    // A move by n cells: the string filled in with n, or the one-cell string n times, whichever
    // is shorter now that both are known exactly.
    const auto counted = [&](const std::string& one, const std::string& many) {
        const std::string filled = Format(many, arg);
        if (!filled.empty() && (one.empty() || filled.size() <= one.size() * static_cast<std::size_t>(arg))) {
            out += filled;
        } else {
            for (int i = 0; i < arg; ++i) out += one;
        }
    };
    switch (piece) {
        case Piece::None: break;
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

void ScreenRenderer::MoveTo(int row, int col, std::string& out) {
    const MovePlan plan = PlanMove(cursorRow_, cursorCol_, cursorKnown_, row, col);
    for (int i = 0; i < 3; ++i) AppendPiece(plan.piece[i], plan.arg[i], out);
    cursorRow_ = row;
    cursorCol_ = col;
    cursorKnown_ = true;
}

// ---- taking and giving back the terminal ----

void ScreenRenderer::Forget() {
    screenKnown_ = false;
    pen_ = {-1, unicode_ ? Charset::Normal : Charset::Unknown};
    cursorKnown_ = false;
    cursorVisible_ = -1;
}

std::string ScreenRenderer::Enter() {
    Forget();
    std::string out = t_.smcup + t_.smkx;
    if (!unicode_) out += t_.enacs;
    return out;
}

std::string ScreenRenderer::Leave() {
    std::string out;
    if (pen_.look != 0) out += t_.sgr0;
    if (!unicode_ && pen_.charset != Charset::Normal &&
        (t_.sgr0.empty() || t_.sgr0.find(t_.rmacs) == std::string::npos))
        out += t_.rmacs;
    out += t_.cnorm + t_.rmkx + t_.rmcup;
    Forget();
    return out;
}

// ---- updates ----

void ScreenRenderer::Render(const ScreenModel& screen, int rows, int columns, std::string& out) {
    rows_ = rows;
    cols_ = columns;
    const int r = std::min(screen.Rows(), rows), c = std::min(ScreenColumns, columns);
    if (r != shownRows_ || c != shownCols_) {
        shownRows_ = r;
        shownCols_ = c;
        shown_.assign(static_cast<std::size_t>(std::max(0, r)) * static_cast<std::size_t>(std::max(0, c)),
                      Shown{});
        screenKnown_ = false;
    }
    if (r < 1 || c < 1) return;
    // A model whose cells have not changed since it was last drawn needs only its cursor.
    const bool cellsAsDrawn = screenKnown_ && drawnModel_ == &screen && drawnVersion_ == screen.Version();
    drawnModel_ = &screen;
    drawnVersion_ = screen.Version();
    if (!screenKnown_) ClearAll(screen, r, c, out);
    // The first cell of each row that the terminal shows otherwise; the row's search looks at
    // the rest of the row itself.
    std::vector<int>& first = space_.first;
    first.assign(static_cast<std::size_t>(r) + 1, 0);
    for (int row = 1; row <= r && !cellsAsDrawn; ++row) {
        const Cell* cells = screen.RowCells(row);
        Shown* shown = &shown_[static_cast<std::size_t>((row - 1) * c)];
        for (int col = 0; col < c; ++col)
            if (!Unchanged(cells[col], shown[col])) {
                first[static_cast<std::size_t>(row)] = col + 1;
                break;
            }
    }
    // A cursor that can be hidden is left wherever the last change put it.
    const bool placeCursor = screen.cursorVisible || t_.civis.empty();
    const int cursorRow = std::clamp(screen.cursorRow, 1, r), cursorCol = std::clamp(screen.cursorCol, 1, c);
    for (int row = 1; row <= r; ++row) {
        if (!first[static_cast<std::size_t>(row)]) continue;
        int nextRow = 0, nextCol = 0;
        for (int later = row + 1; later <= r && !nextRow; ++later)
            if (first[static_cast<std::size_t>(later)]) {
                nextRow = later;
                nextCol = first[static_cast<std::size_t>(later)];
            }
        if (!nextRow && placeCursor) {
            nextRow = cursorRow;
            nextCol = cursorCol;
        }
        RenderRow(screen.RowCells(row), row, c, first[static_cast<std::size_t>(row)], nextRow, nextCol, out);
    }
    FillCorner(screen, r, c, out);
    if (placeCursor) MoveTo(cursorRow, cursorCol, out);
    if (screen.cursorVisible && cursorVisible_ != 1) {
        out += t_.cnorm;
        cursorVisible_ = 1;
    } else if (!screen.cursorVisible && cursorVisible_ != 0) {
        out += t_.civis;
        cursorVisible_ = 0;
    }
}

void ScreenRenderer::ClearAll(const ScreenModel& screen, int rows, int cols, std::string& out) {
    // Where erasing fills with the current colours, the screen is cleared in the look most of
    // its blanks have, and they need nothing more.
    int fill = 0;
    // A terminal larger than the screen keeps its own blanks around it.
    const bool fillInPen = t_.bce && rows == rows_ && cols == cols_;
    if (!fillInPen && pen_.look != 0) {
        const Colouring& colouring = ColouringOf(pen_.look, 0);
        out += colouring.text;
        pen_ = {0, CharsetAfter(pen_.charset, colouring)};
    }
    if (fillInPen) {
        // The blanks counted by attribute, then each attribute's count given to the look its
        // blanks show.
        std::array<int, 256> byAttr{};
        for (int row = 1; row <= rows; ++row) {
            const Cell* cells = screen.RowCells(row);
            for (int col = 0; col < cols; ++col)
                if (kindOf_[cells[col].ch] == blankKind_) ++byAttr[cells[col].attr];
        }
        std::vector<int> count;
        for (int attr = 0; attr < 256; ++attr) {
            if (!byAttr[static_cast<std::size_t>(attr)]) continue;
            const int blank = blankOf_[static_cast<std::size_t>(LookOfAttr(static_cast<std::uint8_t>(attr)))];
            if (count.size() < looks_.size()) count.resize(looks_.size(), 0);
            if (!looks_[static_cast<std::size_t>(blank)].reverse)
                count[static_cast<std::size_t>(blank)] += byAttr[static_cast<std::size_t>(attr)];
        }
        for (std::size_t look = 0, most = 0; look < count.size(); ++look)
            if (static_cast<std::size_t>(count[look]) > most) {
                most = static_cast<std::size_t>(count[look]);
                fill = static_cast<int>(look);
            }
        if (pen_.look != fill) {
            const Colouring& colouring = ColouringOf(pen_.look, fill);
            out += colouring.text;
            pen_ = {fill, CharsetAfter(pen_.charset, colouring)};
        }
    }
    if (!t_.clear.empty()) {
        out += t_.clear;
        shown_.assign(shown_.size(), Shown{blankKind_, t_.bce ? fill : 0});
        cursorRow_ = cursorCol_ = 1;
        cursorKnown_ = true;
    } else {
        shown_.assign(shown_.size(), Shown{});  // every cell is written
    }
    screenKnown_ = true;
}

const ScreenRenderer::Transition& ScreenRenderer::PenFor(int pen, int slot, bool anyBlank) {
    // The pen to write (or, anyBlank, to erase or write a blank) a cell of the row's look in
    // `slot` with: the one there when it shows that blank alike, else that look.
    RowSpace& s = space_;
    const int charsets = unicode_ ? 1 : 3;
    Transition& t = s.transitions[static_cast<std::size_t>(
        (pen * static_cast<int>(s.rowLooks.size()) + slot) * 2 + anyBlank)];
    if (t.bytes >= 0) return t;
    const Pen p = s.pens[static_cast<std::size_t>(pen)];
    const int l = s.rowLooks[static_cast<std::size_t>(slot)];
    if (anyBlank && p.look >= 0 &&
        blankOf_[static_cast<std::size_t>(p.look)] == blankOf_[static_cast<std::size_t>(l)]) {
        t = {0, pen};
    } else {
        const Colouring& c = ColouringOf(p.look, l);
        const Charset after = CharsetAfter(p.charset, c);
        t = {static_cast<int>(c.text.size()), 1 + slot * charsets + (unicode_ ? 0 : static_cast<int>(after))};
    }
    return t;
}

namespace {

// A set of a row's columns, 0 to ScreenColumns + 1.
struct Columns {
    std::uint64_t low = 0, high = 0;

    void Add(int c) { (c < 64 ? low : high) |= std::uint64_t{1} << (c & 63); }
    bool Has(int c) const { return ((c < 64 ? low : high) >> (c & 63) & 1) != 0; }
    // The first column of the set at or after c, or -1.
    int From(int c) const {
        if (c < 64) {
            if (const std::uint64_t l = low >> c) return c + std::countr_zero(l);
            return high ? 64 + std::countr_zero(high) : -1;
        }
        const std::uint64_t h = c < 128 ? high >> (c - 64) : 0;
        return h ? c + std::countr_zero(h) : -1;
    }
    // The last column of the set at or before c, or -1.
    int UpTo(int c) const {
        if (c < 0) return -1;
        if (c >= 64) {
            const std::uint64_t h = c >= 127 ? high : high & ((std::uint64_t{2} << (c - 64)) - 1);
            if (h) return 127 - std::countl_zero(h);
            c = 63;
        }
        const std::uint64_t l = c == 63 ? low : low & ((std::uint64_t{2} << c) - 1);
        return l ? 63 - std::countl_zero(l) : -1;
    }
    // Each column k to the left, 0 < k < 64.
    Columns Left(int k) const { return {low >> k | high << (64 - k), high >> k}; }
    Columns& operator|=(Columns o) {
        low |= o.low;
        high |= o.high;
        return *this;
    }
};
static_assert(ScreenColumns + 2 <= 128);

}  // namespace

void ScreenRenderer::RenderRow(const Cell* cells, int row, int cols, int firstChanged, int nextRow,
                               int nextCol, std::string& out) {
    // Rewriting unchanged cells on the way to the next change is never worth more cells than this:
    // a cursor move costs fewer bytes.
    constexpr int MostRewritten = 12;
    RowSpace& s = space_;
    const auto n = static_cast<std::size_t>(cols) + 2;
    if (s.look.size() < n) {
        for (auto* v : {&s.look, &s.lookSlot, &s.runLast, &s.writeEnd, &s.writeCost}) v->resize(n);
        s.blank.resize(n);
        s.reached.resize(n);
        s.ended.resize(n);
    }
    if (s.slotOfLook.size() < looks_.size()) s.slotOfLook.resize(looks_.size(), -1);
    s.rowLooks.assign(1, 0);  // the terminal's own look is always one of the row's
    s.slotOfLook[0] = 0;
    Shown* shown = &shown_[static_cast<std::size_t>((row - 1) * shownCols_)];
    const auto cellAt = [&](int col) -> const Cell& { return cells[col - 1]; };
    // The cell that would scroll the screen is left to FillCorner.
    const bool lastCellScrolls = row == rows_ && cols == cols_ && t_.am && !t_.xenl;
    if (firstChanged == cols && lastCellScrolls) return;
    // Which cells differ from what is shown (none before the first change), and the next change
    // after each column.
    Columns changed;
    changed.Add(firstChanged);
    for (int col = firstChanged + 1; col <= cols; ++col)
        if (!Unchanged(cellAt(col), shown[col - 1]) && !(lastCellScrolls && col == cols)) changed.Add(col);
    const int lastChanged = changed.UpTo(cols);
    const auto nextChanged = [&](int col) { return std::max(0, changed.From(col + 1)); };
    // The cells near enough a change to be written on the way to it, or, past the last, to the
    // cursor's place when it stands on this row; the others are only ever passed by a move.
    Columns near = changed;
    for (int k = 1; k <= MostRewritten; ++k) near |= changed.Left(k);
    near.low &= ~std::uint64_t{1};
    if (nextRow == row)
        for (int col = std::max(lastChanged + 1, nextCol - MostRewritten); col < nextCol; ++col)
            near.Add(col);
    // Right to left, for the cells near a change: the look, the blank, and the last change among
    // the blanks alike that begin there. A change that is no blank must be written whatever the
    // way to it, so a run of them is one step of the search: where it ends and what its cells
    // after the first cost (writeEnd, writeCost).
    const auto blankLook = [&](std::size_t i) { return blankOf_[static_cast<std::size_t>(s.look[i])]; };
    const auto alternate = [&](int col) { return !unicode_ && glyphs_[cellAt(col).ch].alternate; };
    for (int col = near.UpTo(cols); col >= 1; col = near.UpTo(col - 1)) {
        const auto i = static_cast<std::size_t>(col);
        const Cell& cell = cellAt(col);
        const int l = LookOfAttr(cell.attr);
        if (s.slotOfLook.size() < looks_.size()) s.slotOfLook.resize(looks_.size(), -1);
        s.look[i] = l;
        s.blank[i] = kindOf_[cell.ch] == blankKind_;
        int& slot = s.slotOfLook[static_cast<std::size_t>(l)];
        if (slot < 0) {
            slot = static_cast<int>(s.rowLooks.size());
            s.rowLooks.push_back(l);
        }
        s.lookSlot[i] = slot;
        const bool nextNear = col < cols && near.Has(col + 1);
        if (s.blank[i]) {
            const int later =
                nextNear && s.blank[i + 1] && blankLook(i + 1) == blankLook(i) ? s.runLast[i + 1] : 0;
            s.runLast[i] = later ? later : changed.Has(col) ? col : 0;
            continue;
        }
        s.runLast[i] = 0;
        if (!changed.Has(col)) continue;
        if (col < cols && changed.Has(col + 1) && !s.blank[i + 1]) {
            // From this cell's pen (its look, its character set) to the next one's.
            const int nextLook = s.look[i + 1];
            Charset charset = alternate(col) ? Charset::Alternate : Charset::Normal;
            int bytes = static_cast<int>(glyphs_[cellAt(col + 1).ch].text.size());
            if (nextLook != l) {
                const Colouring& c = ColouringOf(l, nextLook);
                bytes += static_cast<int>(c.text.size());
                charset = CharsetAfter(charset, c);
            }
            const Charset need = alternate(col + 1) ? Charset::Alternate : Charset::Normal;
            if (!unicode_ && charset != need)
                bytes += static_cast<int>((need == Charset::Alternate ? t_.smacs : t_.rmacs).size());
            s.writeEnd[i] = s.writeEnd[i + 1];
            s.writeCost[i] = bytes + s.writeCost[i + 1];
        } else {
            s.writeEnd[i] = col;
            s.writeCost[i] = 0;
        }
    }
    for (const int l : s.rowLooks) s.slotOfLook[static_cast<std::size_t>(l)] = -1;  // clean for the next row
    // From here to the row's end every cell is a blank of one look.
    int blankTail = cols + 1;
    {
        const auto lookAt = [&](int col) {
            return blankOf_[static_cast<std::size_t>(LookOfAttr(cellAt(col).attr))];
        };
        const auto isBlank = [&](int col) { return kindOf_[cellAt(col).ch] == blankKind_; };
        while (blankTail > 1 && isBlank(blankTail - 1) && lookAt(blankTail - 1) == lookAt(cols)) --blankTail;
    }

    // The pens the row can leave the terminal with: as it is now, or any look of the row in
    // either character set.
    const int charsets = unicode_ ? 1 : 3;
    s.pens.assign(1, pen_);
    for (const int l : s.rowLooks)
        for (int c = 0; c < charsets; ++c)
            s.pens.push_back({l, unicode_ ? Charset::Normal : static_cast<Charset>(c)});
    const int penCount = static_cast<int>(s.pens.size());
    s.transitions.assign(static_cast<std::size_t>(penCount) * s.rowLooks.size() * 2, Transition{});
    const auto penIndexOf = [&](int slot, Charset c) {
        return 1 + slot * charsets + (unicode_ ? 0 : static_cast<int>(c));
    };
    const auto penFor = [&](int pi, int slot, bool anyBlank) -> const Transition& {
        const Transition& t = s.transitions[static_cast<std::size_t>(
            (pi * static_cast<int>(s.rowLooks.size()) + slot) * 2 + anyBlank)];
        return t.bytes >= 0 ? t : PenFor(pi, slot, anyBlank);
    };

    // The cheapest way through the row, found over its columns: a position node (column c, pen)
    // means every change left of c is made and the cursor stands at c; an end node (cursor
    // column, pen) that the row is done, with the cursor at that column (0: not known). A node
    // whose stamp is not this row's is not reached yet. Every step leads rightwards, so the
    // columns are taken in order, only those reached.
    const int positions = (cols + 1) * penCount;
    const auto nodes = static_cast<std::size_t>(positions + (cols + 2) * penCount);
    if (s.cost.size() < nodes) {
        s.cost.resize(nodes);
        s.from.resize(nodes);
        s.how.resize(nodes);
        s.stamp.resize(nodes, 0);
    }
    const std::uint32_t stamp = ++s.generation;
    // The pens reached at each column, so that only those are looked at: there are seldom more
    // than two, of the dozen the row could have.
    const bool masked = penCount <= 64;
    Columns reachedCols, endedCols;
    const auto reachedAt = [&](int node) {
        return s.stamp[static_cast<std::size_t>(node)] == stamp ? s.cost[static_cast<std::size_t>(node)]
                                                                : Unreached;
    };
    const auto relax = [&](bool isEnd, int col, int pen, long value, int previous, Step step) {
        const int node = (isEnd ? positions : 0) + col * penCount + pen;
        const auto k = static_cast<std::size_t>(node);
        if (s.stamp[k] == stamp && value >= s.cost[k]) return;
        s.stamp[k] = stamp;
        s.cost[k] = static_cast<int>(value);
        s.from[k] = previous;
        s.how[k] = step;
        Columns& columns = isEnd ? endedCols : reachedCols;
        std::uint64_t& pens = (isEnd ? s.ended : s.reached)[static_cast<std::size_t>(col)];
        if (!columns.Has(col)) {
            columns.Add(col);
            pens = 0;
        }
        if (masked) pens |= std::uint64_t{1} << pen;
    };
    const auto nextPen = [&](std::uint64_t mask, int pi) {
        // The next pen at or after pi that is reached (or may be, unmasked), or penCount.
        if (!masked) return pi;
        const std::uint64_t left = pi >= 64 ? 0 : mask >> pi;
        return left ? pi + std::countr_zero(left) : penCount;
    };
    const auto step = [](Step::Kind kind, int col, int count, int moveTo, int after) {
        return Step{kind, static_cast<std::int16_t>(col), static_cast<std::int16_t>(count),
                    static_cast<std::int16_t>(moveTo), static_cast<std::int16_t>(after)};
    };

    // Into the row at its first change, or a little before it to rewrite what lies between.
    // The ways in that can pay: at the change; at the row's start (after a line end); at the
    // cursor's column (a move straight down).
    for (const int col : {firstChanged, 1, cursorKnown_ ? cursorCol_ : 0})
        if (col >= 1 && col <= firstChanged &&
            (col == firstChanged || col == 1 || firstChanged - col <= MostRewritten))
            relax(false, col, 0, MoveCost(cursorRow_, cursorCol_, cursorKnown_, row, col), -1,
                  step(Step::Kind::Move, col, 0, 0, 0));
    // The moves along the row go to the row's changes, each from many columns.
    MoveTarget along = TargetOf(row, row, firstChanged);
    const auto acrossTo = [&](int from, int to) {
        if (along.toCol != to) along = TargetOf(row, row, to);
        return MoveCost(along, from, true);
    };
    for (int col = reachedCols.From(1); col >= 1; col = reachedCols.From(col + 1)) {
        const auto i = static_cast<std::size_t>(col);
        const std::uint64_t mask = s.reached[i];
        const bool rewrite = near.Has(col), isChanged = changed.Has(col);
        const bool blank = rewrite && s.blank[i];
        const int slot = rewrite ? s.lookSlot[i] : 0;
        const Glyph& g = glyphs_[cellAt(col).ch];
        const int b = blank ? blankOf_[static_cast<std::size_t>(s.look[i])] : -1;
        // An erase never gives reverse video; without bce it leaves the terminal's own
        // background, and is made with the pen showing it, so that a terminal that erases in the
        // current colours anyway shows the same.
        const bool erasable =
            b >= 0 && !looks_[static_cast<std::size_t>(b)].reverse && (t_.bce || blankOf_[0] == b);
        const int last = erasable && !t_.ech.empty() ? s.runLast[i] : 0;
        const bool toEnd = erasable && !t_.el.empty() && col >= blankTail && cols == cols_;
        // A run of changes that are no blanks: written from here to its end.
        const int writeEnd = isChanged && !blank ? s.writeEnd[i] : col;
        const int afterRun = writeEnd == cols_ ? 0 : writeEnd + 1;
        const int endPen = writeEnd > col
                               ? penIndexOf(s.lookSlot[static_cast<std::size_t>(writeEnd)],
                                            alternate(writeEnd) ? Charset::Alternate : Charset::Normal)
                               : -1;
        const int onward = isChanged ? 0 : nextChanged(col);
        for (int pi = nextPen(mask, 0); pi < penCount; pi = nextPen(mask, pi + 1)) {
            const int node = col * penCount + pi;
            const long here = reachedAt(node);
            if (here == Unreached) continue;
            // Write the cell (changed, or unchanged on the way to the next change).
            if (rewrite && !(lastCellScrolls && col == cols)) {
                const Transition& t = penFor(pi, slot, blank);
                int bytes = t.bytes;
                int qi = t.pen;
                if (!unicode_ && !blank) {
                    const Charset need = g.alternate ? Charset::Alternate : Charset::Normal;
                    if (s.pens[static_cast<std::size_t>(qi)].charset != need) {
                        bytes += static_cast<int>((need == Charset::Alternate ? t_.smacs : t_.rmacs).size());
                        qi = penIndexOf(slot, need);
                    }
                }
                bytes += static_cast<int>(g.text.size());
                const Step write = step(Step::Kind::Write, col, writeEnd - col + 1, 0, qi);
                const int q = writeEnd > col ? endPen : qi;
                if (writeEnd > col) bytes += s.writeCost[i];
                if (afterRun == 0 || writeEnd == cols) relax(true, afterRun, q, here + bytes, node, write);
                else relax(false, afterRun, q, here + bytes, node, write);
            }
            // Move on to the next change.
            if (!isChanged) {
                if (onward)
                    relax(false, onward, pi, here + acrossTo(col, onward), node,
                          step(Step::Kind::Move, onward, 0, 0, pi));
                else relax(true, col, pi, here, node, step(Step::Kind::Move, col, 0, 0, pi));
            }
            if (!last && !toEnd) continue;
            const Transition& t = penFor(pi, t_.bce ? slot : 0, true);
            // Erase the blanks from here, as far as the last change among them.
            if (last) {
                const int count = last - col + 1;
                const long bytes = here + t.bytes + LengthOf(t_.ech, count, echLengths_);
                if (const int j = nextChanged(last))
                    relax(false, j, t.pen, bytes + acrossTo(col, j), node,
                          step(Step::Kind::EraseChars, col, count, j, t.pen));
                else relax(true, col, t.pen, bytes, node, step(Step::Kind::EraseChars, col, count, 0, t.pen));
            }
            // Erase the rest of the line, when all of it is to be blank alike; a terminal wider
            // than the screen keeps its own blanks beyond it.
            if (toEnd)
                relax(true, col, t.pen, here + t.bytes + static_cast<long>(t_.el.size()), node,
                      step(Step::Kind::EraseLine, col, 0, 0, t.pen));
        }
    }

    // The end that leaves the cheapest way on to the next change.
    int best = -1;
    long bestCost = Unreached;
    const MoveTarget next = nextRow ? TargetOf(row, nextRow, nextCol) : MoveTarget{};
    for (int col = endedCols.From(0); col >= 0; col = endedCols.From(col + 1)) {
        const std::uint64_t mask = s.ended[static_cast<std::size_t>(col)];
        const long onward = nextRow ? MoveCost(next, col, col != 0) : 0;
        for (int pi = nextPen(mask, 0); pi < penCount; pi = nextPen(mask, pi + 1)) {
            const int node = positions + col * penCount + pi;
            const long cost = reachedAt(node);
            if (cost == Unreached) continue;
            if (cost + onward < bestCost) {
                bestCost = cost + onward;
                best = node;
            }
        }
    }
    if (best < 0) return;
    s.steps.clear();
    for (int node = best; node >= 0; node = s.from[static_cast<std::size_t>(node)])
        s.steps.push_back(s.how[static_cast<std::size_t>(node)]);
    for (auto it = s.steps.rbegin(); it != s.steps.rend(); ++it) Emit(cells, row, *it, out);
}

void ScreenRenderer::Emit(const Cell* cells, int row, const Step& step, std::string& out) {
    Shown* shown = &shown_[static_cast<std::size_t>((row - 1) * shownCols_)];
    if (step.kind == Step::Kind::Move) {
        MoveTo(row, step.col, out);
        return;
    }
    const Pen after = space_.pens[static_cast<std::size_t>(step.after)];
    Charset charset = pen_.charset;
    if (after.look != pen_.look) {
        const Colouring& c = ColouringOf(pen_.look, after.look);
        out += c.text;
        charset = CharsetAfter(charset, c);
    }
    if (step.kind == Step::Kind::Write) {
        const Glyph& g = glyphs_[cells[step.col - 1].ch];
        if (charset != after.charset) out += after.charset == Charset::Alternate ? t_.smacs : t_.rmacs;
        out += g.text;
        pen_ = after;
        shown[step.col - 1] = {g.kind, pen_.look, DrawnKey(cells[step.col - 1])};
        // The rest of a run: each cell in its own look and character set.
        const int last = step.col + step.count - 1;
        for (int col = step.col + 1; col <= last; ++col) {
            const Cell cell = cells[col - 1];
            const Glyph& next = glyphs_[cell.ch];
            const int look = LookOfAttr(cell.attr);
            charset = pen_.charset;
            if (look != pen_.look) {
                const Colouring& c = ColouringOf(pen_.look, look);
                out += c.text;
                charset = CharsetAfter(charset, c);
            }
            const Charset need = !unicode_ && next.alternate ? Charset::Alternate : Charset::Normal;
            if (charset != need) out += need == Charset::Alternate ? t_.smacs : t_.rmacs;
            out += next.text;
            pen_ = {look, need};
            shown[col - 1] = {next.kind, look, DrawnKey(cell)};
        }
        if (last == cols_) {
            cursorKnown_ = false;  // at the edge the cursor waits to wrap, or has wrapped
        } else {
            cursorCol_ = last + 1;
        }
        return;
    }
    pen_ = after;
    const int fill = t_.bce ? pen_.look : 0;  // see RenderRow
    const int last = step.kind == Step::Kind::EraseChars ? step.col + step.count - 1 : shownCols_;
    out += step.kind == Step::Kind::EraseChars ? EraseChars(step.count) : t_.el;
    for (int col = step.col; col <= last; ++col) shown[col - 1] = {blankKind_, fill};
    if (step.moveTo) MoveTo(row, step.moveTo, out);
}

void ScreenRenderer::WriteCell(int row, int col, const Cell& cell, std::string& out) {
    const Glyph& g = glyphs_[cell.ch];
    const int l = LookOfAttr(cell.attr);
    const bool isBlank = g.kind == blankKind_;
    if (!(isBlank && pen_.look >= 0 &&
          blankOf_[static_cast<std::size_t>(pen_.look)] == blankOf_[static_cast<std::size_t>(l)])) {
        const Colouring& c = ColouringOf(pen_.look, l);
        out += c.text;
        pen_ = {l, CharsetAfter(pen_.charset, c)};
    }
    if (!unicode_ && !isBlank) {
        const Charset need = g.alternate ? Charset::Alternate : Charset::Normal;
        if (pen_.charset != need) out += need == Charset::Alternate ? t_.smacs : t_.rmacs;
        pen_.charset = need;
    }
    out += g.text;
    shown_[static_cast<std::size_t>((row - 1) * shownCols_ + col - 1)] = {g.kind, pen_.look};
    cursorCol_ = col + 1;
}

void ScreenRenderer::FillCorner(const ScreenModel& screen, int rows, int cols, std::string& out) {
    // Where writing the last cell of the last row would scroll the screen, the corner's glyph is
    // written one cell to the left and pushed into the corner by inserting the cell's own.
    if (!(t_.am && !t_.xenl) || rows != rows_ || cols != cols_ || cols < 2) return;
    const Cell corner = screen.At(rows, cols);
    if (SameOnScreen(corner, shown_[static_cast<std::size_t>(rows * cols - 1)])) return;
    const std::string insert = !t_.ich1.empty() ? t_.ich1 : Format(t_.ich, 1);
    if (insert.empty()) return;
    MoveTo(rows, cols - 1, out);
    WriteCell(rows, cols - 1, corner, out);
    MoveTo(rows, cols - 1, out);
    out += insert;
    shown_[static_cast<std::size_t>(rows * cols - 1)] = {
        shown_[static_cast<std::size_t>(rows * cols - 2)].glyph,
        shown_[static_cast<std::size_t>(rows * cols - 2)].look};
    WriteCell(rows, cols - 1, screen.At(rows, cols - 1), out);
}

std::string ScreenRenderer::Printout(const ScreenModel& screen, int rows, int columns) {
    // Clipped to the terminal as it is now, which may have shrunk, so no row wraps.
    const int r = std::min(screen.Rows(), rows), c = std::min(ScreenColumns, columns);
    std::string out = t_.sgr0 + t_.clear;
    if (!unicode_) out += t_.enacs;
    for (int row = 1; row <= r; ++row) {
        int pen = 0;
        Charset charset = Charset::Normal;
        for (int col = 1; col <= c; ++col) {
            const Cell cell = screen.At(row, col);
            const int l = LookOfAttr(cell.attr);
            const bool isBlank = Blank(cell.ch);
            if (isBlank ? blankOf_[static_cast<std::size_t>(pen)] != blankOf_[static_cast<std::size_t>(l)]
                        : pen != l) {
                const Colouring& colouring = ColouringOf(pen, l);
                out += colouring.text;
                charset = CharsetAfter(charset, colouring);
                pen = l;
            }
            const Glyph& g = glyphs_[cell.ch];
            if (!unicode_ && !isBlank) {
                const Charset need = g.alternate ? Charset::Alternate : Charset::Normal;
                if (charset != need) out += need == Charset::Alternate ? t_.smacs : t_.rmacs;
                charset = need;
            }
            out += g.text;
        }
        if (charset != Charset::Normal) out += t_.rmacs;
        if (pen != 0) out += t_.sgr0;
        // A terminal that wraps at once after the last column has ended the line itself.
        if (!(c == columns && t_.am && !t_.xenl)) out += "\r\n";
    }
    Forget();
    return out;
}

}  // namespace kalomer
