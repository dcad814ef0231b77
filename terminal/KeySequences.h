// The byte sequences terminals send for keys: the keypad in application mode by the key pressed,
// the key strings of the terminal's description, and the common forms of xterm, the VT220 and the
// Linux console, rxvt, PuTTY, screen and tmux with xterm's Shift, Alt and Ctrl forms, which fill
// in what a description leaves out, so that Home and End work under any TERM.
// Data only: uses the key vocabulary of screen/KeyTable.h and the decoder's table.
#pragma once

#include <string>
#include <vector>

#include "screen/Platform.h"
#include "terminal/KeyDecoder.h"

namespace kalomer {

struct KeySequence {
    std::string bytes;
    Key key;
};

// The PC key of each key capability of a terminal description (terminfo's names), for the keys
// a PC keyboard has.
struct DescribedKey {
    const char* capability;
    Key key;
};
const std::vector<DescribedKey>& DescribedKeys();

// The decoder's table: first the keypad's application-mode sequences, always the digit (or
// sign) of the key pressed with the scan code of a PC keypad with Num Lock on, whatever the
// description calls them; then the description's own strings (`described`), whose meaning
// stands; then every common form that neither of those already holds or begins.
KeySequenceTable MakeKeySequenceTable(const std::vector<KeySequence>& described);

// The common forms, every sequence once, in the order of the tables that make them.
const std::vector<KeySequence>& CommonKeySequences();

}  // namespace kalomer
