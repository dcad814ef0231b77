// Keys from the terminal as PC (character, scan code) pairs: the curses key codes of the
// terminal description, the extra sequences of terminal/KeySequences.h fed to curses beside them,
// and the terminal's own habits (Alt as an Esc prefix, control sequences nobody asked for).
// Owns the decoding of terminal input; uses curses (the current screen), the extra sequences and
// the screen layer's key vocabulary. Part of the terminal platform only. curses decodes the sequences
// it has been given; what it leaves over (sequences nobody named) no library sorts out, hence
// the small parser here.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "screen/Platform.h"

namespace kalomer {

// The monotonic clock in milliseconds, which the key timing and the platform's waits share.
std::int64_t SteadyMs();

// The PC key of a curses key code (KEY_*), when the PC keyboard has one.
std::optional<Key> KeyOfTerminalCode(int code);

// What one read of the terminal gave. Ctrl-L and the suspend character are the terminal's
// business and never reach the program as keys.
struct TerminalInput {
    enum class Kind { Nothing, Key, Repaint, Suspend, Resized, HungUp };
    Kind kind = Kind::Nothing;
    Key key{};  // for Kind::Key
    bool operator==(const TerminalInput&) const = default;
};

// Reads the current curses screen's keys. Setting it up turns the keypad on and adds every extra
// sequence that the description does not name itself: where it names one as a key the PC has,
// its meaning stands. The keypad's application-mode sequences give the digit (or sign) of the
// key with Num Lock on; where the description names one as a cursor key, the pair carries that
// key's scan code, so the key keeps its cursor function and still types its digit.
//
// Input that is no key is dropped whole, so it never lands in a field as text: control
// sequences the description does not name (focus reports ESC [ I and ESC [ O, the bracketed-paste
// marks ESC [ 200 ~ and ESC [ 201 ~, whose pasted text still arrives as typed keys, answers such
// as ESC [ ? 1 ; 2 c or a cursor report), SS3 sequences, and string sequences (OSC, DCS, APC, PM,
// SOS) up to their terminator. Esc followed at once by a character is that character with Alt
// held, and followed at once by a key sequence that key with Alt held.
class TerminalKeyReader {
public:
    // suspendChar: the terminal's suspend character (Ctrl-Z), or -1 when it has none.
    TerminalKeyReader(int inputFd, int escapeDelayMs, int suspendChar);

    // Waits up to timeoutMs (-1: without end) for input on the terminal; readable `wakeFd` ends
    // the wait early with Nothing.
    TerminalInput Read(int timeoutMs, int wakeFd = -1);

private:
    // The PC key of a curses key code on this screen: the codes that stand for the extra
    // sequences, then the description's codes.
    std::optional<Key> KeyOfCode(int code) const;
    struct Next {
        int status;  // OK, KEY_CODE_YES, or ERR when nothing came in time
        int value;
    };
    void AddSequences();
    int CodeFor(Key key);
    Next NextChar(int timeoutMs, int wakeFd, bool& hungUp);
    Next Following();  // what comes right after, within the escape delay
    std::optional<TerminalInput> Decode(Next in);
    std::optional<TerminalInput> AfterEscape();
    void DropControlSequence();
    void DropControlString();

    int fd_;
    int escapeDelayMs_;
    int suspendChar_;
    bool sequencesAdded_ = false;
    std::unordered_map<int, Key> extraCodes_;
    std::unordered_map<int, int> codeOfKey_;  // (ch << 8 | scan) to the code made for it
};

}  // namespace kalomer
