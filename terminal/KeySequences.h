// The byte sequences terminals send for keys, whatever their description says: the forms of
// xterm, the VT220 and the Linux console, rxvt, PuTTY, screen and tmux, with xterm's Shift, Alt
// and Ctrl forms and the keypad in application mode. The terminal's own description is read
// first; these fill in what it leaves out, so that Home and End work under any TERM.
// Data only: uses the key vocabulary of screen/KeyTable.h and nothing of curses.
#pragma once

#include <string>
#include <vector>

#include "screen/Platform.h"

namespace kalomer {

struct KeySequence {
    std::string bytes;
    Key key;
    // The numeric keypad in application mode: the only keys of the table with a character.
    bool Keypad() const { return key.ch != 0; }
};

// Every sequence once, in the order of the tables that make them.
const std::vector<KeySequence>& ExtraKeySequences();

}  // namespace kalomer
