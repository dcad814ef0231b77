// The program's own layer between its screens and the machine: colours and bands, centred
// messages, pauses and tones, the key reader, the line-entry field, the fatal-error screens and
// the program end. One instance for the whole run; options are one-shot settings made by the
// caller right before a call and cleared by the toolkit.
// Owns the screen model and the toolkit state; uses only the platform interface and the other
// screen layer's files. Knows nothing of events.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "screen/Platform.h"
#include "screen/ProgramEnd.h"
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

// Rows of the screen's bands: the title frame above, the work area below it, and the prompt and
// message band at the foot, which every command clears before it writes there.
inline constexpr int WorkTop = 6, WorkBottom = 19;  // the divider stands on the row below
inline constexpr int BandTop = 21, BandBottom = 24;
inline constexpr int NoticeRow = 22;  // where notices and errors stand in the band
inline constexpr int HelpRow = 23;    // the help line of a prompt

struct VideoInfo {
    bool colour = false;
    bool hercules = false;
    int rows = 0;
};

// " 5" for 5 and "-5" for -5: a number as the messages print it.
std::string NumberText(long n);

class Toolkit : public ECodeReporter {
public:
    explicit Toolkit(Platform& platform);

    Platform& platform;
    ScreenModel screen;

    // Shared toolkit state.
    int ScreenRows = 0;
    int DividerRow = 0;
    std::string KeyChar = " ";
    int LastScan = 0;
    std::string ValidKeys;
    bool NoEcho = false;
    bool Cancelled = false;
    std::string LineText;
    bool UpperCase = false;
    bool DigitsOnly = false;
    int ECode = 0;
    int ErrorNumber = 0;
    bool ColourDisplayFlag = false;

    // Closes every open file without saving; the program wires this to its file store.
    std::function<void()> CloseAllFiles = [] {};

    // Console primitives.
    void Locate(int row, int col);
    void Print(std::string_view text);       // at the cursor, in the current colours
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
    void DrawDivider();
    void ShowCentred(std::string_view text);
    void Pause(int seconds);
    void Tone(int frequency);
    void Alarm();
    // A notice alone in the message band: the band cleared, `text` centred on `row` in the
    // Highlight colours, then a pause of `seconds` that any key cuts short.
    void ShowNotice(int row, std::string_view text, int seconds);

    // Keys.
    void ReadKey();
    void EnterLine(int row, int col, int maxLength);
    std::string ReadLine(int lastColumn);    // ordinary line input with echo
    // The number typed into a digits-only entry: its digits, blanks skipped; 0 for none.
    int EnteredNumber() const;

    // The fatal-error screens and the program end; none of them returns.
    [[noreturn]] void ErrorHandler(int number);
    [[noreturn]] void ReportECode(int ecode) override;
    [[noreturn]] void EndProgram();
    bool HandlerInstalled = false;

    // Machine services.
    Key KbdWaitKey();
    void KbdFlush();
    VideoInfo DetectVideo() const;
    void WriteVideoText(std::string_view text, int page, int row, int col);

private:
    [[noreturn]] void TerminationStep();
    static bool IsEraseKey(Key key);   // the line-entry field's erase keys
    std::optional<Key> DropOverflow(); // a full field's answer to a character that does not fit

    int fore_ = 7;
    int back_ = 0;
    int windowLastRow_ = 0;
};

}  // namespace kalomer
