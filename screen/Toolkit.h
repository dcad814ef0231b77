// The program's own layer between its screens and the machine: colours and bands, centred
// messages, pauses and tones, the key reader, the line-entry field, the fatal-error screens and
// the program end. One instance for the whole run. A call's settings are its arguments (a
// KeyRequest, a LineRequest) and its answers its return value: nothing is set before a call or
// left behind by one.
// Owns the screen model, the current colours and the text window; shares the end-of-program
// state (EndState) with the composition root. Uses only the platform interface and the other
// files of the screen layer. Knows nothing of events.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/EndState.h"
#include "base/ProgramEnd.h"
#include "screen/Help.h"
#include "screen/Platform.h"
#include "screen/ScreenModel.h"

namespace kalomer {

// Colour roles, asked for as on a monochrome display; ApplyColours translates them.
struct ColourRole {
    int fore;
    int back;
};
inline constexpr ColourRole Normal{7, 0};
inline constexpr ColourRole Highlight{15, 0};
inline constexpr ColourRole ErrorLine{15, 1};

// Characters of the PC character set that the screens draw with.
namespace glyph {
inline constexpr char TopLeft = '\xC9', TopRight = '\xBB', BottomLeft = '\xC8', BottomRight = '\xBC';
inline constexpr char Horizontal = '\xCD', Vertical = '\xBA', LeftTee = '\xCC', RightTee = '\xB9';
inline constexpr char FieldFill = '\xF9', DayMark = '\x0F';
}  // namespace glyph
inline constexpr int FrameRightColumn = 79;  // the frame's right side; column 1 is its left

// Rows of the screen's bands: the title frame above, the work area below it, and the prompt and
// message band at the foot, which every command clears before it writes there.
inline constexpr int WorkTop = 6, WorkBottom = 19;  // the divider stands on the row below
inline constexpr int BandTop = 21, BandBottom = 24;
inline constexpr int NoticeRow = 22;  // where notices and errors stand in the band
inline constexpr int HelpRow = 23;    // the help line of a prompt

struct VideoInfo {
    bool colour = false;
    int rows = 0;
};

// What a key read asks for. ValidKeys: the characters it takes (letters in upper case, matched
// after the key is upper-cased), or empty for any key; every other key is ignored and the wait
// goes on. NoEcho: the key is not printed at the cursor. Help: what F1 shows while the read
// waits; without it F1 is a key like any other. DropTypedAhead: keys typed before the question
// stands are thrown away, before the wait and again after an ignored key: for a question that
// follows a notice, which those keys were not typed for. Otherwise every key typed ahead is
// taken, in order.
struct KeyRequest {
    std::string ValidKeys = {};
    bool NoEcho = false;
    ScreenHelp Help = {};
    bool DropTypedAhead = false;
};

// The key a read took. KeyChar: its character (upper-cased when ValidKeys were given; "\x1b" for
// Escape). LastScan: its scan code. Cancelled: the key was Escape, which ends every read.
struct KeyAnswer {
    std::string KeyChar = " ";
    int LastScan = 0;
    bool Cancelled = false;
    char Char() const { return KeyChar[0]; }
};

// What a line entry asks for: the field at (row, col) of maxLength characters. UpperCase:
// letters are taken in upper case. DigitsOnly: only digits and blanks are taken. Help: what F1
// shows while the entry waits.
struct LineRequest {
    int row = 0;
    int col = 0;
    int maxLength = 0;
    bool UpperCase = false;
    bool DigitsOnly = false;
    ScreenHelp Help = {};
};

// The text a line entry took when Enter ended it.
struct LineAnswer {
    std::string LineText;
    // The number typed into a digits-only entry: its digits, blanks skipped; 0 for none.
    int EnteredNumber() const;
};

// " 5" for 5 and "-5" for -5: a number as the messages print it.
std::string NumberText(long n);

// The columns of a line of the bottom band that a report may fill.
inline constexpr std::size_t BandWidth = 76;
// `text` filled word by word into at most `rows` lines of the band, the last cut with " ..."
// when the text runs past them.
std::vector<std::string> BandLines(const std::string& text, std::size_t rows);

class Toolkit : public ECodeReporter {
public:
    // The screen as it is now, put back cell by cell (so that the model's version moves on and a
    // renderer sees the change), with its cursor and colours, however the scope that keeps it
    // ends: a screen drawn over the current one, such as a help page, leaves no trace.
    class KeptScreen {
    public:
        explicit KeptScreen(Toolkit& tk);
        ~KeptScreen();
        KeptScreen(const KeptScreen&) = delete;
        KeptScreen& operator=(const KeptScreen&) = delete;

    private:
        Toolkit& tk_;
        const ScreenModel before_;
        const int fore_, back_;
    };

    Toolkit(Platform& platform, EndState& end);

    Platform& platform;
    ScreenModel screen;

    // The rows of the screen as the colours and the end settle them (24 for a display that
    // gives no row count); 0 before either has run.
    int ScreenRows() const { return screenRows_; }

    // Console primitives.
    void Locate(int row, int col);
    void Print(std::string_view text);  // at the cursor, in the current colours
    void PrintAt(int row, int col, std::string_view text) {
        Locate(row, col);
        Print(text);
    }
    void SetCursorVisible(bool visible) { screen.cursorVisible = visible; }
    void SetConsoleColours(int fore, int back);  // direct, without translation
    int CurrentFore() const { return fore_; }
    int CurrentBack() const { return back_; }
    void SetTextWindow(int lastRow) { windowLastRow_ = lastRow; }
    void ClearWindow();

    // Colours, bands, messages, pauses and tones.
    void ApplyColours(int fore, int back);
    void ApplyColours(ColourRole role) { ApplyColours(role.fore, role.back); }
    void ClearBand(int top, int bottom);
    void ClearMessageBand() { ClearBand(BandTop, BandBottom); }
    void DrawDivider(int row);  // the frame's divider across `row`
    void ShowCentred(std::string_view text);
    // Keys pressed during the pause are thrown away when it ends: the first one ends it early.
    void Pause(int seconds);
    void Tone(int frequency);
    void Alarm();
    // A notice alone in the message band: the band cleared, `text` centred on `row` in the
    // Highlight colours, then a pause of `seconds` that any key cuts short.
    void ShowNotice(int row, std::string_view text, int seconds);

    // Keys. ReadKey takes keys typed ahead in order (or drops them, as the request says), then
    // waits for a key the request takes.
    KeyAnswer ReadKey(const KeyRequest& request = {});
    // The line-entry field: the text when Enter ends it, nothing when Escape does.
    std::optional<LineAnswer> EnterLine(const LineRequest& request);
    // Ordinary line input with echo; `firstKey`, when given, runs as the first key comes, before
    // that key does anything.
    std::string ReadLine(int lastColumn, const ScreenHelp& help = {},
                         const std::function<void()>& firstKey = {});
    // The help of a screen over it until any key, which does nothing else; then the screen as it
    // was, every cell, colour and the cursor, and the colours current before.
    void ShowHelp(const ScreenHelp& help);

    // The fatal-error screens and the program end; none of them returns.
    [[noreturn]] void ErrorHandler(int number);
    [[noreturn]] void ReportECode(int ecode) override;
    [[noreturn]] void EndProgram();

    // Machine services.
    Key KbdWaitKey();
    void KbdFlush();
    VideoInfo DetectVideo() const;
    // Characters from (row, col) on, wrapping to the next row, the colours left as they are.
    void WriteVideoText(std::string_view text, int row, int col);

private:
    [[noreturn]] void TerminationStep();
    void DrawHelp(const ScreenHelp& help);
    // A key a read waits for; F1 shows `help` first when there is one, and the wait goes on.
    static bool IsHelpKey(Key key, const ScreenHelp& help);
    static bool IsEraseKey(Key key);    // the line-entry field's erase keys
    std::optional<Key> DropOverflow();  // a full field's answer to a character that does not fit

    EndState& end_;
    int screenRows_ = 0;
    int fore_ = 7;
    int back_ = 0;
    int windowLastRow_ = 0;
};

}  // namespace kalomer
