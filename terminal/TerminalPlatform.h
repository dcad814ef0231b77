// The real terminal: raw mode through termios, waiting through poll, keys through the pure key
// decoder, the screen through the renderer, both on the terminal's description (terminfo), and
// the terminal given back exactly as it was found on every way out.
// Owns the terminal session and the signal handlers; uses the platform interface, the screen
// model, the key decoder, the renderer and terminfo. The only code that talks to the terminal.
#pragma once

#include <signal.h>
#include <termios.h>

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "screen/Platform.h"
#include "screen/ScreenModel.h"
#include "terminal/KeyDecoder.h"
#include "terminal/KeySequences.h"
#include "terminal/ScreenRenderer.h"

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

// How long the rest of a key sequence may take, from ESCDELAY (milliseconds); 100 when it is
// unset or no number.
int EscapeDelayOf(const char* escdelay);

// What the environment says of the terminal, read once by main: the terminal's type, the locale
// of its character set, colour, and the time a key sequence may take.
struct TerminalSettings {
    std::string type;        // TERM; empty when it is not set
    std::string localeName;  // the first of LC_ALL, LC_CTYPE and LANG that is set and not empty
    bool colour = true;      // false when NO_COLOR is set and not empty
    int escapeDelayMs = EscapeDelayOf(nullptr);
};

// The first of the values given (those of LC_ALL, LC_CTYPE, LANG) that is set and not empty.
std::string LocaleNameOf(std::initializer_list<const char*> values);

class TerminalPlatform : public Platform {
public:
    // Why this process cannot run on its terminal, or nothing when it can. Checked before
    // anything is drawn or opened.
    static std::optional<std::string> Unsuitable();

    explicit TerminalPlatform(const TerminalSettings& settings);
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // Why the terminal could not be taken over, or nothing when it was.
    const std::optional<std::string>& Failure() const { return failure_; }

    // Restores the terminal and leaves the last screen on view with the prompt below it.
    void Finish(const ScreenModel& screen);

    int Rows() const override { return rows_; }
    bool ColourDisplay() const override { return renderer_ && renderer_->Colour(); }
    Key WaitKey() override;
    std::optional<Key> TakeKey() override;
    bool WaitForKey(std::int64_t untilMs) override;
    std::int64_t MonotonicMs() override;
    LocalTime Now() override;
    void Sound(const std::vector<ToneStep>& steps) override;
    void Show(const ScreenModel& screen) override;

private:
    static CharacterSet TakeCharacterSet(const std::string& localeName);  // loads its character set
    void InstallSignalHandlers();
    void RestoreSignalHandlers();
    void TakeModes();  // raw mode, and the description's start strings before the next screen
    void GiveBack();   // the description's end strings and the modes as they were found
    void ReadSize();
    std::optional<Key> Poll(int timeoutMs);  // one key within the time, or nothing
    bool ReadInput();                        // what the terminal has sent; false when it has gone away
    void Repaint();
    void CheckSignals();  // a stop signal ends the program; a suspend, continue or resize is answered
    void Suspend();
    [[noreturn]] void LineDropped();  // the terminal has gone away: a hangup
    void TakeKeyboardProtocol();      // the terminal answered the protocol's question
    void Write(const std::string& bytes) const;

    int rows_ = 24;  // of the screen model, fixed at start
    int terminalRows_ = 24, terminalColumns_ = 80;
    bool finished_ = false;
    bool modesTaken_ = false;
    std::optional<std::string> failure_;
    std::optional<ScreenRenderer> renderer_;
    std::optional<KeyDecoder> decoder_;
    std::vector<KeySequence> describedKeys_;  // the description's key strings, for the decoder's table
    bool sequencesMade_ = false;
    bool askKeyboardProtocol_ = false;  // not asked yet, and the terminal takes the question
    bool hasKeyboardProtocol_ = false;  // the terminal answered it
    bool protocolPushed_ = false;       // its flags are pushed on the terminal now
    std::string startStrings_;          // sent before the next screen
    std::deque<Key> pending_;
    const ScreenModel* last_ = nullptr;
    termios found_{};  // the modes as the terminal was found
    bool modesFound_ = false;
    sigset_t blocked_{}, waitMask_{};  // the signals held back but while waiting, and the mask then
    bool handlersInstalled_ = false;
    std::vector<std::pair<int, struct sigaction>> previousActions_;
};

}  // namespace kalomer
