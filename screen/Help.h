// The key help of a screen, as F1 shows it: a title and the screen's keys, each with what it
// does, drawn inside the frame over everything below the banner. Any key takes it away again
// and the screen underneath comes back cell for cell. Each screen's text is constant data of the
// layer that owns the screen; the rows and columns it is drawn in, and the lines every screen
// shares, are here. Uses nothing but the standard library.
#pragma once

#include <span>
#include <string_view>

namespace kalomer {

// One key of a screen and what it does. `says` may run over several rows, split by '\n'; a line
// with no keys continues the line above it.
struct HelpLine {
    std::string_view keys;
    std::string_view says;
};

// The help of one screen: its own lines, then `more` (what depends on how the screen was
// reached: from the field menu or in a new event, a node opened read-only), then CommonHelp.
struct ScreenHelp {
    std::string_view title;
    std::span<const HelpLine> lines;
    std::span<const HelpLine> more = {};
    // A read without help takes F1 as any other key.
    constexpr bool Empty() const { return lines.empty(); }
};

// The keys every screen has: the terminal's own, Ctrl-C, which many expect to stop a program,
// and F1.
inline constexpr HelpLine CommonHelp[] = {
    {"Ctrl-L", "draws the whole screen again"},
    {"Ctrl-Z", "suspends the program; fg brings it back as it was"},
    {"Ctrl-C", "no interrupt here: it ends nothing and drops nothing"},
    {"F1", "this help; any key goes back to the screen"},
};

inline constexpr std::string_view HelpFooter = "Any key goes back to the screen";

// Where the help stands: the title on the first row below the banner, the lines from the row
// after it, the footer on the last row inside the frame. Keys at HelpKeysColumn, what they do at
// HelpSaysColumn, up to HelpLastColumn.
inline constexpr int HelpTitleRow = 6;
inline constexpr int HelpKeysColumn = 4, HelpSaysColumn = 18, HelpLastColumn = 77;
inline constexpr int SmallestScreenRows = 24;

constexpr int RowsOf(std::string_view says) {
    int rows = 1;
    for (char c : says)
        if (c == '\n') ++rows;
    return rows;
}

constexpr int RowsOf(std::span<const HelpLine> lines) {
    int rows = 0;
    for (const auto& l : lines) rows += RowsOf(l.says);
    return rows;
}

// The rows of every line of the text, CommonHelp included.
constexpr int HelpRows(const ScreenHelp& help) {
    return RowsOf(help.lines) + RowsOf(help.more) + RowsOf(std::span<const HelpLine>(CommonHelp));
}

// A page with lines added after its own (what an Escape leads to, the note of a read-only node).
constexpr ScreenHelp WithMore(const ScreenHelp& page, std::span<const HelpLine> more) {
    return {page.title, page.lines, more};
}

// Whether a text fits the smallest screen: every row between the title and the footer, every
// key before its description, every description inside the frame.
constexpr bool HelpFits(const ScreenHelp& help) {
    constexpr int width = HelpLastColumn - HelpSaysColumn + 1;
    const auto fits = [](std::span<const HelpLine> lines) {
        for (const auto& l : lines) {
            if (static_cast<int>(l.keys.size()) > HelpSaysColumn - HelpKeysColumn - 1) return false;
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = l.says.find('\n', start);
                const std::size_t length = (end == std::string_view::npos ? l.says.size() : end) - start;
                if (static_cast<int>(length) > width) return false;
                if (end == std::string_view::npos) break;
                start = end + 1;
            }
        }
        return true;
    };
    const int rows = SmallestScreenRows - 2 - HelpTitleRow;  // between the title and the footer
    return fits(help.lines) && fits(help.more) && static_cast<int>(help.title.size()) <= 76 &&
           HelpRows(help) <= rows;
}

}  // namespace kalomer
