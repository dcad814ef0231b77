// The real terminal, on ncursesw: renders the screen model, reads keys as PC (character, scan
// code) pairs, and gives the terminal back exactly as it found it.
// Owns the curses session; uses the platform interface, the screen model, the key tables and
// code page 437. With terminal/TerminalKeys, the only code that talks to the terminal.
#pragma once

#include <bitset>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screen/Platform.h"
#include "screen/ScreenModel.h"
#include "terminal/TerminalKeys.h"

namespace kalomer {

// How the terminal's character set is settled. The locale named by LC_ALL, LC_CTYPE or LANG (the
// first one set) decides: a UTF-8 one gets the PC glyphs in Unicode; any other (C, POSIX,
// ISO-8859-x ...) gets nothing in UTF-8: the terminal's own line drawing and ASCII stand-ins. A
// locale that names UTF-8 but is not installed here still means a UTF-8 terminal, and so does an
// environment that names no locale at all: a terminal reached with an empty environment (a
// service, a bare ssh command) is taken to be the UTF-8 terminal nearly every one is today.
// `codeset` is the installed locale's character set, or null when it could not be loaded.
enum class CharacterSet { Unicode, Narrow };
CharacterSet CharacterSetOf(const char* localeName, const char* codeset);

class TerminalPlatform : public Platform {
public:
    // Why this process cannot run on its terminal, or nothing when it can. Checked before
    // anything is drawn or opened.
    static std::optional<std::string> Unsuitable();

    TerminalPlatform();
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // Why the terminal could not be taken over, or nothing when it was.
    const std::optional<std::string>& Failure() const { return failure_; }

    // Restores the terminal and leaves the last screen on view with the prompt below it.
    void Finish(const ScreenModel& screen);

    int Rows() const override { return rows_; }
    bool ColourDisplay() const override { return colour_; }
    Key WaitKey() override;
    std::optional<Key> TakeKey() override;
    bool WaitForKey(std::int64_t untilMs) override;
    std::int64_t MonotonicMs() override;
    LocalTime Now() override;
    void Sound(const std::vector<ToneStep>& steps) override;
    void Show(const ScreenModel& screen) override;

private:
    void InstallSignalHandlers();
    bool StartCurses();  // false, with failure_ said, for a terminal type that cannot be used
    void SetUpScreen(int suspendChar);
    std::optional<Key> Poll(int timeoutMs);   // one key within the time, or nothing
    void Repaint();
    short PairOf(int fg, int bg);
    static CharacterSet TakeCharacterSet();  // loads the locale's character set for curses
    // The description's strings for a PC attribute, their padding not yet worked out.
    std::string AttributeText(std::uint8_t attr) const;
    void PutGlyph(std::uint8_t byte, bool& inAlternate) const;  // one cell of the last screen
    void CheckStop();  // a stop signal ends the program; a suspend request is carried out
    void Suspend();

    int rows_ = 24;
    bool colour_ = false;
    bool unicode_ = true;              // the terminal takes UTF-8 (see CharacterSetOf)
    bool brightColours_ = false;
    int pairBase_ = 0;                 // 0 where pair 0 stands for black on black
    std::bitset<129> pairReady_;
    bool finished_ = false;
    std::optional<std::string> failure_;
    std::deque<Key> pending_;
    std::unique_ptr<TerminalKeyReader> keys_;
    const ScreenModel* last_ = nullptr;
    std::vector<Cell> held_;  // the cells as the curses window holds them
    bool heldValid_ = false;
};

}  // namespace kalomer
