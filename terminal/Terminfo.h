// The strings of one terminal description that the screen and the keys use, read once through
// terminfo (ncurses' libtinfo: setupterm, tigetstr, tigetflag, tigetnum) into a plain value, and
// its parameterised strings filled in with tiparm.
// Owns nothing after reading: the description is let go at once, so no library state stays
// behind. Uses libtinfo and the key sequence table's key vocabulary.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terminal/KeySequences.h"

namespace kalomer {

struct TerminalStrings {
    std::string name;
    // Plain strings, without padding; empty where the description has none.
    std::string clear, el, sgr0, bold, blink, rev, smacs, rmacs, enacs, civis, cnorm, smcup, rmcup;
    std::string smkx, rmkx, cr, home, cuf1, cub1, cud1, cuu1, bel, ich1;
    // Parameterised strings as the description writes them; Format fills them in.
    std::string cup, hpa, vpa, cuf, cub, cud, cuu, ech, ich, setaf, setab, setf, setb;
    // Pairs of (VT100 line-drawing letter, the character this terminal takes for it).
    std::string acsc;
    bool bce = false;   // erasing fills with the current background
    bool am = false;    // writing the last column wraps
    bool xenl = false;  // ... only at the next character
    bool msgr = false;  // the cursor may move while attributes are on
    int colours = 0;
    // The description's strings of the keys a PC has.
    std::vector<KeySequence> keys;
};

// The description named, or nothing when terminfo has none of that name or no name is given.
std::optional<TerminalStrings> ReadTerminalDescription(const char* name);

// A parameterised string filled in with its parameters (tiparm), padding removed.
std::string Format(const std::string& capability, int p1, int p2 = 0);

// A string without its padding ($<5>, $<2*/>). Padding only holds a slow terminal's output
// back; flow control does that for every terminal this program runs on, and tputs, which
// would send it, writes only through a callback with no place for our output but a global.
std::string WithoutPadding(const std::string& s);

}  // namespace kalomer
