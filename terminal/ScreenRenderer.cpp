#include "terminal/ScreenRenderer.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/Cp437.h"

namespace kalomer {

namespace {

// PC colour numbers in the order of the terminal's colours (the PC has blue where ANSI has red).
constexpr int TerminalColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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
    : t_(std::move(strings)), unicode_(unicode), moves_(t_) {
    lookIds_.reserve(512);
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

void ScreenRenderer::MoveTo(int row, int col, std::string& out) {
    moves_.Append(cursorRow_, cursorCol_, cursorKnown_, row, col, out);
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
    std::vector<int>& first = firstChanges_;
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
        WriteRow(screen.RowCells(row), row, c, first[static_cast<std::size_t>(row)], nextRow, nextCol, out);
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

// ---- a row's update ----

Appearance ScreenRenderer::AppearanceOf(const Cell& cell) {
    const int kind = kindOf_[cell.ch];
    const int look = LookOfAttr(cell.attr);
    return {kind, kind == blankKind_ ? blankOf_[static_cast<std::size_t>(look)] : look};
}

Appearance ScreenRenderer::AppearanceOf(const Shown& shown) const {
    const bool blank = shown.glyph == blankKind_;
    return {shown.glyph, blank ? blankOf_[static_cast<std::size_t>(shown.look)] : shown.look};
}

void ScreenRenderer::WriteRow(const Cell* cells, int row, int cols, int firstChanged, int toRow, int toCol,
                              std::string& out) {
    // Left to right: each change written or erased, and each stretch of unchanged cells between
    // two changes crossed by the cheaper of a cursor move and rewriting it.
    // The cell that would scroll the screen is left to FillCorner.
    const bool lastCellScrolls = row == rows_ && cols == cols_ && t_.am && !t_.xenl;
    if (firstChanged == cols && lastCellScrolls) return;
    const Shown* shown = &shown_[static_cast<std::size_t>((row - 1) * shownCols_)];
    want_.resize(static_cast<std::size_t>(cols));
    shows_.resize(static_cast<std::size_t>(cols));
    for (int col = firstChanged; col <= cols; ++col) {
        want_[static_cast<std::size_t>(col - 1)] = AppearanceOf(cells[col - 1]);
        shows_[static_cast<std::size_t>(col - 1)] = AppearanceOf(shown[col - 1]);
    }
    const RowDiff diff = DiffRows(want_, shows_, firstChanged, lastCellScrolls ? cols : 0);
    if (!diff.first) return;
    Cross(cells, row, diff.first, out);
    int col = diff.first;
    while (col > 0) col = Settle(cells, row, col, diff, out);
    // Past the last change, on towards the cursor's place when it stands a little further on.
    if (col == 0 && cursorKnown_ && toRow == row && toCol > cursorCol_ && toCol <= cols &&
        !(lastCellScrolls && toCol - 1 == cols))
        RewriteIfCheaper(cells, row, toCol, out);
}

int ScreenRenderer::Settle(const Cell* cells, int row, int col, const RowDiff& diff, std::string& out) {
    // The changed cell at `col`, where the cursor stands: erased with the blanks alike after it
    // when that costs less than writing them, else written; then on to the next change.
    const Appearance a = want_[static_cast<std::size_t>(col - 1)];
    const bool erasable = a.glyph == blankKind_ && !looks_[static_cast<std::size_t>(a.look)].reverse &&
                          (t_.bce || blankOf_[0] == a.look) && (!t_.ech.empty() || !t_.el.empty());
    if (erasable)
        if (const std::optional<int> next = EraseIfCheaper(cells, row, col, diff, out)) {
            if (*next > 0) MoveTo(row, *next, out);
            return *next;
        }
    WriteCell(row, col, cells[col - 1], out);
    if (col == cols_) cursorKnown_ = false;  // at the edge the cursor waits to wrap, or has wrapped
    const int next = diff.NextChange(col);
    if (next > col + 1) Cross(cells, row, next, out);
    return next;
}

std::optional<int> ScreenRenderer::EraseIfCheaper(const Cell* cells, int row, int col, const RowDiff& diff,
                                                  std::string& out) {
    // An erase never gives reverse video; without bce it leaves the terminal's own background,
    // and is made with the pen showing it, so that a terminal that erases in the current colours
    // anyway shows the same. It leaves the cursor where it was.
    const Appearance a = want_[static_cast<std::size_t>(col - 1)];
    const BlankRun run = BlankRunFrom(want_, diff, col, blankKind_);
    const int last = run.lastChanged;
    const bool toEnd = run.end == static_cast<int>(want_.size()) && run.end == cols_ && !t_.el.empty();
    const int fillLook = t_.bce ? LookOfAttr(cells[col - 1].attr) : 0;
    const bool penShows = pen_.look >= 0 && blankOf_[static_cast<std::size_t>(pen_.look)] == a.look;
    const int penBytes = penShows ? 0 : static_cast<int>(ColouringOf(pen_.look, fillLook).text.size());
    const int echBytes = t_.ech.empty() ? INT_MAX : penBytes + moves_.EraseCharsCost(last - col + 1);
    const int elBytes = toEnd ? penBytes + static_cast<int>(t_.el.size()) : INT_MAX;
    const int next = diff.NextChange(last);
    const bool line = elBytes <= echBytes;
    const int onward = next && !line ? moves_.Cost(row, col, true, row, next) : 0;
    // Written instead, each blank costs a byte once the pen shows it.
    if (std::min(echBytes, elBytes) + onward >= penBytes + (last - col + 1)) return std::nullopt;
    if (!penShows) {
        const Colouring& c = ColouringOf(pen_.look, fillLook);
        out += c.text;
        pen_ = {fillLook, CharsetAfter(pen_.charset, c)};
    }
    const int fill = t_.bce ? pen_.look : 0;
    const int end = line ? shownCols_ : last;
    out += line ? t_.el : moves_.EraseChars(last - col + 1);
    Shown* shown = &shown_[static_cast<std::size_t>((row - 1) * shownCols_)];
    for (int k = col; k <= end; ++k) shown[k - 1] = {blankKind_, fill};
    return line ? -1 : next;
}

void ScreenRenderer::Cross(const Cell* cells, int row, int to, std::string& out) {
    if (!RewriteIfCheaper(cells, row, to, out)) MoveTo(row, to, out);
}

bool ScreenRenderer::RewriteIfCheaper(const Cell* cells, int row, int to, std::string& out) {
    // Rewriting the cells from the cursor up to `to`, when that is fewer bytes than the move
    // there; never more than a few cells, which a move always beats.
    constexpr int MostRewritten = 12;
    const int from = cursorCol_;
    if (!cursorKnown_ || cursorRow_ != row || from >= to || to - from > MostRewritten) return false;
    const int move = moves_.Cost(row, from, true, row, to);
    Shown* shown = &shown_[static_cast<std::size_t>((row - 1) * shownCols_)];
    const Pen pen = pen_;
    const std::vector<Shown> kept(shown + from - 1, shown + to - 1);
    std::string text;
    for (int col = from; col < to; ++col) WriteCell(row, col, cells[col - 1], text);
    if (static_cast<int>(text.size()) < move) {
        out += text;
        return true;
    }
    pen_ = pen;
    std::copy(kept.begin(), kept.end(), shown + from - 1);
    cursorCol_ = from;
    return false;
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
