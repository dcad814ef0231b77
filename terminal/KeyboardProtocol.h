// The kitty keyboard protocol (kitty, foot, WezTerm, Ghostty): keys as CSI code ; modifiers u,
// which a terminal sends once the program has asked for it. It reports the keypad's keys apart
// from the main row (KP_0 ... KP_DELETE), Num Lock's digits as digits and its cursor keys as
// cursor keys, and Escape, Alt and Ctrl without any wait.
// Data and a pure reading of one control sequence; uses the key vocabulary. Written here because
// the protocol's codes are only numbers that no terminal library reads for a program.
#pragma once

#include <optional>
#include <string_view>

#include "screen/Platform.h"

namespace kalomer {

// What the program sends: the question whether the protocol is there, and, only once the
// terminal has answered it, the push of "disambiguate escape codes" and the pop that gives the
// terminal back as it was.
inline constexpr std::string_view ProtocolQuery = "\033[?u";
inline constexpr std::string_view ProtocolPush = "\033[>1u";
inline constexpr std::string_view ProtocolPop = "\033[<u";

// The first code of the protocol's keypad (KP_0) and the last one read (KP_DELETE).
inline constexpr int FirstKeypadCode = 57399, LastKeypadCode = 57426;

// What a CSI ... u sequence of the protocol is, from its parameter bytes (those between CSI
// and the final u): the terminal's answer to the question, a PC key (control characters as
// their character, for the reader to take as it takes typed ones), or nothing the PC has.
struct ProtocolInput {
    enum class Kind { Answer, Key };
    Kind kind = Kind::Key;
    Key key{};
};
std::optional<ProtocolInput> ReadProtocolSequence(std::string_view parameters);
// F1, F2 and F4 as the protocol sends them unmodified: CSI and the final byte alone (P, Q, S).
std::optional<Key> ProtocolFunctionKey(char final);

}  // namespace kalomer
