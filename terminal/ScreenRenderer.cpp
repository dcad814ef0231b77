#include "terminal/ScreenRenderer.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

#include "screen/Cp437.h"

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
    const bool ansiColours = !t_.setaf.empty() && !t_.setab.empty();
    colour_ = colour && t_.colours >= 8 && (ansiColours || (!t_.setf.empty() && !t_.setb.empty()));
    brightColours_ = colour_ && ansiColours && t_.colours >= 16;
    looks_.push_back({});
    for (int a = 0; a < 256; ++a) lookOfAttr_[a] = LookIndex(LookOfPc(static_cast<std::uint8_t>(a)));
    // A blank shows only its background, and under reverse video its foreground.
    for (std::size_t i = 0; i < looks_.size(); ++i) {
        const TerminalLook l = looks_[i];
        TerminalLook b;
        b.back = l.back;
        b.reverse = l.reverse;
        if (l.reverse) {
            b.fore = l.fore;
            b.bold = l.bold;
        }
        const int blank = LookIndex(b);
        blankOf_.resize(looks_.size());
        blankOf_[i] = blank;
    }
    MakeGlyphs();
    Forget();
}

int ScreenRenderer::LookIndex(const TerminalLook& look) {
    const auto found = std::find(looks_.begin(), looks_.end(), look);
    if (found != looks_.end()) return static_cast<int>(found - looks_.begin());
    looks_.push_back(look);
    return static_cast<int>(looks_.size() - 1);
}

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
    std::map<char, char> alternate;
    if (!t_.smacs.empty())
        for (std::size_t i = 0; i + 1 < t_.acsc.size(); i += 2) alternate.emplace(t_.acsc[i], t_.acsc[i + 1]);
    std::map<std::pair<std::string, bool>, int> kinds;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        Glyph& g = glyphs_[b];
        if (unicode_) {
            AppendUtf8(g.text, byte == 0xFF ? U' ' : Cp437Glyphs[byte]);
        } else if (const auto line = alternate.find(LineDrawingOf(byte)); LineDrawingOf(byte) && line != alternate.end()) {
            g.text = std::string(1, line->second);
            g.alternate = true;
        } else {
            g.text = std::string(1, StandInOf(byte));
        }
        g.kind = kinds.emplace(std::make_pair(g.text, g.alternate), static_cast<int>(kinds.size())).first->second;
    }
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
        const bool reset = from < 0 || (a.bold && !b.bold) || (a.blink && !b.blink) || (a.reverse && !b.reverse) ||
                           (a.fore >= 0 && b.fore < 0) || (a.back >= 0 && b.back < 0);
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
    return !t_.rmacs.empty() && t_.sgr0.find(t_.rmacs) != std::string::npos ? Charset::Normal : Charset::Unknown;
}

bool ScreenRenderer::SameOnScreen(const Cell& target, const Shown& shown) const {
    const Glyph& g = glyphs_[target.ch];
    if (shown.glyph != g.kind) return false;
    const int look = lookOfAttr_[target.attr];
    return g.kind == blankKind_ ? blankOf_[static_cast<std::size_t>(look)] == blankOf_[static_cast<std::size_t>(shown.look)]
                                : look == shown.look;
}

// ---- cursor moves ----

const std::string& ScreenRenderer::Cup(int row, int col) {
    const int key = row * 1024 + col;
    const auto found = cupCache_.find(key);
    if (found != cupCache_.end()) return found->second;
    return cupCache_.emplace(key, Format(t_.cup, row - 1, col - 1)).first->second;
}

const std::string* ScreenRenderer::Repeated(std::vector<std::optional<std::string>>& cache, const std::string& one,
                                            const std::string& many, int n) {
    if (n < 1) return &nothing_;
    if (cache.size() <= static_cast<std::size_t>(n)) cache.resize(static_cast<std::size_t>(n) + 1);
    auto& slot = cache[static_cast<std::size_t>(n)];
    if (!slot) {
        std::string repeated;
        if (!one.empty())
            for (int i = 0; i < n; ++i) repeated += one;
        const std::string filled = Format(many, n);
        if (!filled.empty() && (repeated.empty() || filled.size() < repeated.size())) repeated = filled;
        slot = repeated;
    }
    return slot->empty() ? nullptr : &*slot;
}

const std::string* ScreenRenderer::Absolute(std::vector<std::optional<std::string>>& cache,
                                            const std::string& capability, int n) {
    if (capability.empty()) return nullptr;
    if (cache.size() <= static_cast<std::size_t>(n)) cache.resize(static_cast<std::size_t>(n) + 1);
    auto& slot = cache[static_cast<std::size_t>(n)];
    if (!slot) slot = Format(capability, n - 1);
    return &*slot;
}

const std::string& ScreenRenderer::EraseChars(int n) {
    if (echCache_.size() <= static_cast<std::size_t>(n)) echCache_.resize(static_cast<std::size_t>(n) + 1);
    auto& slot = echCache_[static_cast<std::size_t>(n)];
    if (!slot) slot = Format(t_.ech, n);
    return *slot;
}

ScreenRenderer::MovePlan ScreenRenderer::PlanMove(int fromRow, int fromCol, bool known, int toRow, int toCol) {
    MovePlan best;
    if (known && fromRow == toRow && fromCol == toCol) return best;
    // A plan of pieces, each a string of the description; null: the description lacks it.
    const auto consider = [&](const std::string* a, const std::string* b, const std::string* c) {
        if (!a || !b || !c) return;
        const std::size_t size = a->size() + b->size() + c->size();
        if (best.pieces[0] && size >= best.size) return;
        best.pieces[0] = a;
        best.pieces[1] = b;
        best.pieces[2] = c;
        best.size = size;
    };
    const auto shorter = [](const std::string* a, const std::string* b) {
        return !a ? b : !b ? a : b->size() < a->size() ? b : a;
    };
    consider(&Cup(toRow, toCol), &nothing_, &nothing_);
    if (toRow == 1 && toCol == 1 && !t_.home.empty()) consider(&t_.home, &nothing_, &nothing_);
    if (!known) return best;
    const std::string* vertical =
        toRow == fromRow ? &nothing_
                         : shorter(Absolute(vpaCache_, t_.vpa, toRow),
                                   toRow > fromRow ? Repeated(cudCache_, t_.cud1, t_.cud, toRow - fromRow)
                                                   : Repeated(cuuCache_, t_.cuu1, t_.cuu, fromRow - toRow));
    const std::string* across =
        toCol == fromCol ? &nothing_
                         : shorter(Absolute(hpaCache_, t_.hpa, toCol),
                                   toCol > fromCol ? Repeated(cufCache_, t_.cuf1, t_.cuf, toCol - fromCol)
                                                   : Repeated(cubCache_, t_.cub1, t_.cub, fromCol - toCol));
    consider(vertical, across, &nothing_);
    if (!t_.cr.empty() && fromCol != 1) {
        const std::string* fromFirst =
            toCol == 1 ? &nothing_
                       : shorter(Absolute(hpaCache_, t_.hpa, toCol), Repeated(cufCache_, t_.cuf1, t_.cuf, toCol - 1));
        consider(&t_.cr, vertical, fromFirst);
    }
    return best;
}

void ScreenRenderer::MoveTo(int row, int col, std::string& out) {
    const MovePlan plan = PlanMove(cursorRow_, cursorCol_, cursorKnown_, row, col);
    for (const auto* piece : plan.pieces)
        if (piece) out += *piece;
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
    if (!unicode_ && pen_.charset != Charset::Normal && (t_.sgr0.empty() || t_.sgr0.find(t_.rmacs) == std::string::npos))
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
        shown_.assign(static_cast<std::size_t>(std::max(0, r)) * static_cast<std::size_t>(std::max(0, c)), Shown{});
        screenKnown_ = false;
    }
    if (r < 1 || c < 1) return;
    if (!screenKnown_) ClearAll(screen, r, c, out);
    std::vector<int> first(static_cast<std::size_t>(r) + 1, 0);  // the first changed column of each row
    for (int row = 1; row <= r; ++row)
        for (int col = 1; col <= c; ++col)
            if (!SameOnScreen(screen.At(row, col), shown_[static_cast<std::size_t>((row - 1) * c + col - 1)])) {
                first[static_cast<std::size_t>(row)] = col;
                break;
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
        RenderRow(screen, row, c, nextRow, nextCol, out);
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
        std::unordered_map<int, int> count;
        for (int row = 1; row <= rows; ++row)
            for (int col = 1; col <= cols; ++col) {
                const Cell cell = screen.At(row, col);
                const int blank = blankOf_[static_cast<std::size_t>(lookOfAttr_[cell.attr])];
                if (Blank(cell.ch) && !looks_[static_cast<std::size_t>(blank)].reverse) ++count[blank];
            }
        int most = 0;
        for (const auto& [look, n] : count)
            if (n > most || (n == most && look < fill)) {
                most = n;
                fill = look;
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

void ScreenRenderer::RenderRow(const ScreenModel& screen, int row, int cols, int nextRow, int nextCol,
                               std::string& out) {
    const auto shownAt = [&](int col) -> Shown& {
        return shown_[static_cast<std::size_t>((row - 1) * shownCols_ + col - 1)];
    };
    // The row's cells: what they should show, and which differ from what is shown.
    std::vector<Cell> cells(static_cast<std::size_t>(cols) + 2);
    std::vector<int> look(static_cast<std::size_t>(cols) + 2, 0);  // look indexes; 0 stays the terminal's own
    std::vector<bool> changed(static_cast<std::size_t>(cols) + 2, false), blank(static_cast<std::size_t>(cols) + 2, false);
    std::vector<int> nextChanged(static_cast<std::size_t>(cols) + 2, 0);  // the first changed column after
    int firstChanged = 0;
    for (int col = 1; col <= cols; ++col) {
        const auto i = static_cast<std::size_t>(col);
        cells[i] = screen.At(row, col);
        look[i] = lookOfAttr_[cells[i].attr];
        blank[i] = Blank(cells[i].ch);
        changed[i] = !SameOnScreen(cells[i], shownAt(col));
        if (changed[i] && !firstChanged) firstChanged = col;
    }
    // The cell that would scroll the screen is left to FillCorner.
    const bool lastCellScrolls = row == rows_ && cols == cols_ && t_.am && !t_.xenl;
    if (lastCellScrolls) changed[static_cast<std::size_t>(cols)] = false;
    if (firstChanged == cols && lastCellScrolls) firstChanged = 0;
    if (!firstChanged) return;
    for (int col = cols, next = 0; col >= 0; --col) {
        nextChanged[static_cast<std::size_t>(col)] = next;
        if (col >= 1 && changed[static_cast<std::size_t>(col)]) next = col;
    }
    // From here to the row's end every cell is a blank of one look.
    int blankTail = cols + 1;
    while (blankTail > 1 && blank[static_cast<std::size_t>(blankTail - 1)] &&
           (blankTail == cols + 1 ||
            blankOf_[static_cast<std::size_t>(look[static_cast<std::size_t>(blankTail - 1)])] ==
                blankOf_[static_cast<std::size_t>(look[static_cast<std::size_t>(cols)])]))
        --blankTail;

    // The pens the row can leave the terminal with: as it is now, or any look of the row in
    // either character set.
    std::vector<Pen> pens = {pen_};
    const auto penIndex = [&](Pen p) {
        const auto found = std::find(pens.begin(), pens.end(), p);
        if (found != pens.end()) return static_cast<int>(found - pens.begin());
        pens.push_back(p);
        return static_cast<int>(pens.size() - 1);
    };
    for (int col = 0; col <= cols; ++col) {
        const int l = look[static_cast<std::size_t>(col)];  // column 0: the terminal's own look
        penIndex({l, Charset::Normal});
        if (!unicode_) {
            penIndex({l, Charset::Alternate});
            penIndex({l, Charset::Unknown});
        }
    }
    const int penCount = static_cast<int>(pens.size());

    // The cheapest way through the row, found over its columns: a position node (column c, pen)
    // means every change left of c is made and the cursor stands at c; an end node (cursor
    // column, pen) that the row is done, with the cursor at that column (0: not known).
    const int positions = (cols + 1) * penCount;
    const auto at = [&](int col, int pen) { return col * penCount + pen; };
    const auto end = [&](int col, int pen) { return positions + col * penCount + pen; };
    const int nodes = positions + (cols + 2) * penCount;
    std::vector<int> cost(static_cast<std::size_t>(nodes), Unreached), from(static_cast<std::size_t>(nodes), -1);
    std::vector<Step> how(static_cast<std::size_t>(nodes));
    const auto relax = [&](int node, long value, int previous, const Step& step) {
        if (value < cost[static_cast<std::size_t>(node)]) {
            cost[static_cast<std::size_t>(node)] = static_cast<int>(value);
            from[static_cast<std::size_t>(node)] = previous;
            how[static_cast<std::size_t>(node)] = step;
        }
    };
    // The pen to erase or write a blank of `l` with: the one there when it shows that blank alike.
    const auto penFor = [&](const Pen& p, int l, bool anyBlank, std::size_t& bytes) {
        if (anyBlank && p.look >= 0 &&
            blankOf_[static_cast<std::size_t>(p.look)] == blankOf_[static_cast<std::size_t>(l)])
            return p;
        const Colouring& c = ColouringOf(p.look, l);
        bytes += c.text.size();
        return Pen{l, CharsetAfter(p.charset, c)};
    };

    // Into the row at its first change, or a little before it to rewrite what lies between.
    for (int col = 1; col <= firstChanged; ++col)
        if (col == 1 || col >= firstChanged - 10)
            relax(at(col, 0), static_cast<long>(MoveCost(cursorRow_, cursorCol_, cursorKnown_, row, col)), -1,
                  Step{Step::Kind::Move, col, 0, 0, pen_, pen_});
    for (int col = 1; col <= cols; ++col) {
        const auto i = static_cast<std::size_t>(col);
        for (int pi = 0; pi < penCount; ++pi) {
            const int node = at(col, pi);
            const long here = cost[static_cast<std::size_t>(node)];
            if (here == Unreached) continue;
            const Pen p = pens[static_cast<std::size_t>(pi)];
            // Write the cell (changed, or unchanged on the way to the next change).
            if (!(lastCellScrolls && col == cols)) {
                std::size_t bytes = 0;
                Pen q = penFor(p, look[i], blank[i], bytes);
                const Glyph& g = glyphs_[cells[i].ch];
                if (!unicode_ && !blank[i]) {
                    const Charset need = g.alternate ? Charset::Alternate : Charset::Normal;
                    if (q.charset != need) {
                        bytes += (need == Charset::Alternate ? t_.smacs : t_.rmacs).size();
                        q.charset = need;
                    }
                }
                bytes += g.text.size();
                const int qi = penIndex(q);
                const int to = col == cols_ ? end(0, qi) : col == cols ? end(col + 1, qi) : at(col + 1, qi);
                if (qi < penCount) relax(to, here + static_cast<long>(bytes), node, Step{Step::Kind::Write, col, 0, 0, p, q});
            }
            // Move on to the next change.
            if (!changed[i]) {
                if (const int j = nextChanged[i])
                    relax(at(j, pi), here + static_cast<long>(MoveCost(row, col, true, row, j)), node,
                          Step{Step::Kind::Move, j, 0, 0, p, p});
                else
                    relax(end(col, pi), here, node, Step{Step::Kind::Move, col, 0, 0, p, p});
            }
            if (!blank[i]) continue;
            const int b = blankOf_[static_cast<std::size_t>(look[i])];
            // An erase never gives reverse video.
            if (looks_[static_cast<std::size_t>(b)].reverse) continue;
            // Without bce an erase leaves the terminal's own background, and is made with the
            // pen showing it, so that a terminal that erases in the current colours anyway
            // shows the same.
            if (!t_.bce && blankOf_[0] != b) continue;
            std::size_t penBytes = 0;
            const Pen q = penFor(p, t_.bce ? look[i] : 0, true, penBytes);
            const int qi = penIndex(q);
            if (qi >= penCount) continue;
            // Erase the blanks from here, as far as the last change among them.
            if (!t_.ech.empty()) {
                int last = 0;
                for (int k = col; k <= cols && blank[static_cast<std::size_t>(k)] &&
                                  blankOf_[static_cast<std::size_t>(look[static_cast<std::size_t>(k)])] == b;
                     ++k)
                    if (changed[static_cast<std::size_t>(k)]) last = k;
                if (last) {
                    const int n = last - col + 1;
                    const long bytes = here + static_cast<long>(penBytes + EraseChars(n).size());
                    if (const int j = nextChanged[static_cast<std::size_t>(last)])
                        relax(at(j, qi), bytes + static_cast<long>(MoveCost(row, col, true, row, j)), node,
                              Step{Step::Kind::EraseChars, col, n, j, p, q});
                    else
                        relax(end(col, qi), bytes, node, Step{Step::Kind::EraseChars, col, n, 0, p, q});
                }
            }
            // Erase the rest of the line, when all of it is to be blank alike; a terminal wider
            // than the screen keeps its own blanks beyond it.
            if (!t_.el.empty() && col >= blankTail && cols == cols_)
                relax(end(col, qi), here + static_cast<long>(penBytes + t_.el.size()), node,
                      Step{Step::Kind::EraseLine, col, 0, 0, p, q});
        }
    }

    // The end that leaves the cheapest way on to the next change.
    int best = -1;
    long bestCost = Unreached;
    for (int col = 0; col <= cols + 1; ++col)
        for (int pi = 0; pi < penCount; ++pi) {
            const int node = end(col, pi);
            if (cost[static_cast<std::size_t>(node)] == Unreached) continue;
            long total = cost[static_cast<std::size_t>(node)];
            if (nextRow) total += static_cast<long>(MoveCost(row, col, col != 0, nextRow, nextCol));
            if (total < bestCost) {
                bestCost = total;
                best = node;
            }
        }
    if (best < 0) return;  // nothing to be done (only the cell that would scroll changed)
    std::vector<Step> steps;
    for (int node = best; node >= 0; node = from[static_cast<std::size_t>(node)])
        steps.push_back(how[static_cast<std::size_t>(node)]);
    for (auto s = steps.rbegin(); s != steps.rend(); ++s) Emit(screen, row, *s, out);
}

void ScreenRenderer::Emit(const ScreenModel& screen, int row, const Step& step, std::string& out) {
    const auto shownAt = [&](int col) -> Shown& {
        return shown_[static_cast<std::size_t>((row - 1) * shownCols_ + col - 1)];
    };
    if (step.kind == Step::Kind::Move) {
        MoveTo(row, step.col, out);
        return;
    }
    Charset charset = pen_.charset;
    if (step.after.look != pen_.look) {
        const Colouring& c = ColouringOf(pen_.look, step.after.look);
        out += c.text;
        charset = CharsetAfter(charset, c);
    }
    if (step.kind == Step::Kind::Write) {
        const Cell cell = screen.At(row, step.col);
        const Glyph& g = glyphs_[cell.ch];
        if (charset != step.after.charset) out += step.after.charset == Charset::Alternate ? t_.smacs : t_.rmacs;
        out += g.text;
        pen_ = step.after;
        shownAt(step.col) = {g.kind, pen_.look};
        if (step.col == cols_) {
            cursorKnown_ = false;  // at the edge the cursor waits to wrap, or has wrapped
        } else {
            cursorCol_ = step.col + 1;
        }
        return;
    }
    pen_ = step.after;
    const int fill = t_.bce ? pen_.look : 0;  // see RenderRow
    const int last = step.kind == Step::Kind::EraseChars ? step.col + step.count - 1 : shownCols_;
    out += step.kind == Step::Kind::EraseChars ? EraseChars(step.count) : t_.el;
    for (int col = step.col; col <= last; ++col) shownAt(col) = {blankKind_, fill};
    if (step.moveTo) MoveTo(row, step.moveTo, out);
}

void ScreenRenderer::WriteCell(int row, int col, const Cell& cell, std::string& out) {
    const Glyph& g = glyphs_[cell.ch];
    const int l = lookOfAttr_[cell.attr];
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
    shown_[static_cast<std::size_t>(rows * cols - 1)] = shown_[static_cast<std::size_t>(rows * cols - 2)];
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
            const int l = lookOfAttr_[cell.attr];
            const bool isBlank = Blank(cell.ch);
            if (isBlank ? blankOf_[static_cast<std::size_t>(pen)] != blankOf_[static_cast<std::size_t>(l)] : pen != l) {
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
