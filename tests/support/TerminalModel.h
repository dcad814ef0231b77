// A small terminal for the renderer's tests: it follows the sequences the descriptions under test
// use (ANSI/VT100 and xterm's, or a VT52's) and keeps every cell's character, character set and
// look, the cursor and the pen, so that a test can set what the renderer sent beside what it
// should have drawn.
// Owns its cells; uses nothing of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalomer::test {

struct ModelLook {
    int fore = -1, back = -1;  // colour numbers (0-255), -1 the terminal's own
    bool bold = false, blink = false, reverse = false;
    bool operator==(const ModelLook&) const = default;
};

struct ModelCell {
    char32_t ch = U' ';
    bool lineDrawing = false;  // drawn from the DEC line-drawing set
    ModelLook look;
};

class TerminalModel {
public:
    struct Options {
        int rows = 25, columns = 80;
        bool vt52 = false;       // a VT52's sequences instead of ANSI ones
        bool eraseInPen = true;  // erasing fills with the current background (bce)
        bool xenl = true;        // writing the last column waits for the next character to wrap
    };
    explicit TerminalModel(const Options& options);

    void Feed(std::string_view bytes);

    const ModelCell& At(int row, int col) const;  // 1-based
    int CursorRow() const { return row_ + 1; }
    int CursorCol() const { return col_ + 1; }
    bool CursorVisible() const { return cursorVisible_; }
    bool Alternate() const { return alternateScreen_; }
    bool KeypadApplication() const { return keypad_; }
    int Scrolled() const { return scrolled_; }  // lines scrolled off the top
    // Sequences it did not know, for the test to show.
    const std::vector<std::string>& Unknown() const { return unknown_; }

private:
    void Text(char32_t c);
    void Control(unsigned char c);
    void Escape(unsigned char c);
    void Csi(const std::string& params, char final);
    void Sgr(const std::vector<int>& p);
    void Erase(int row, int from, int to);  // 0-based, to exclusive
    void LineFeed();

    Options o_;
    std::vector<std::vector<ModelCell>> cells_;
    int row_ = 0, col_ = 0;
    bool wrapPending_ = false;
    ModelLook pen_;
    bool g0Lines_ = false, g1Lines_ = false, shifted_ = false;
    bool cursorVisible_ = true, alternateScreen_ = false, keypad_ = false;
    int scrolled_ = 0;
    std::vector<std::string> unknown_;
    // Parser state.
    enum class State { Text, Esc, Csi, Charset, Vt52Row, Vt52Col } state_ = State::Text;
    std::string seq_;
    char charsetSlot_ = 0;
    int vt52Row_ = 0;
    char32_t utf8_ = 0;
    int utf8More_ = 0;
};

}  // namespace kalomer::test
