// The toolkit's F1: the help of the screen drawn over it, and the screen put back afterwards.
#include "screen/Help.h"

#include "screen/KeyTable.h"
#include "screen/Toolkit.h"

namespace kalomer {

bool Toolkit::IsHelpKey(Key key, const ScreenHelp& help) { return !help.Empty() && key == keys::F(1); }

void Toolkit::ShowHelp(const ScreenHelp& help) {
    // Everything the help draws over is put back however the wait for the closing key ends: a
    // stop from outside leaves the screen the operator was on, not its help.
    const KeptScreen kept(*this);
    DrawHelp(help);
    SetCursorVisible(false);
    KbdFlush();
    KbdWaitKey();  // any key, and only to close the help
}

void Toolkit::DrawHelp(const ScreenHelp& help) {
    const int footerRow = screen.Rows() - 1;  // the last row inside the frame
    ApplyColours(Normal);
    ClearBand(HelpTitleRow, footerRow);
    // The help stands inside the frame: where a divider crosses the rows it covers (the main
    // screen's and the review table's, below the work area), its ends give way to the frame's
    // sides, so no help text stands between a divider's tees.
    for (int row = HelpTitleRow; row <= footerRow; ++row) {
        if (screen.At(row, 1).ch == static_cast<std::uint8_t>(glyph::LeftTee))
            WriteVideoText(std::string(1, glyph::Vertical), row, 1);
        if (screen.At(row, FrameRightColumn).ch == static_cast<std::uint8_t>(glyph::RightTee))
            WriteVideoText(std::string(1, glyph::Vertical), row, FrameRightColumn);
    }
    ApplyColours(Highlight);
    Locate(HelpTitleRow, 1);
    ShowCentred(help.title);
    int row = HelpTitleRow + 1;
    const auto draw = [&](std::span<const HelpLine> lines) {
        for (const auto& line : lines) {
            ApplyColours(Highlight);
            if (row < footerRow) PrintAt(row, HelpKeysColumn, line.keys);
            ApplyColours(Normal);
            std::string_view says = line.says;
            for (;;) {
                const std::size_t end = says.find('\n');
                if (row < footerRow) PrintAt(row, HelpSaysColumn, says.substr(0, end));
                ++row;
                if (end == std::string_view::npos) break;
                says.remove_prefix(end + 1);
            }
        }
    };
    draw(help.lines);
    draw(help.more);
    draw(CommonHelp);
    ApplyColours(Highlight);
    Locate(footerRow, 1);
    ShowCentred(HelpFooter);
}

}  // namespace kalomer
