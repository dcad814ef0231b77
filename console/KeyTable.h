// Keys as a PC BIOS delivers them on a US keyboard: (character, scan code) pairs.
// Owns the key vocabulary (`keys::`) that every layer names keys by; uses the platform's Key.
#pragma once

#include <cstdint>

#include "console/Platform.h"

namespace kalomer {

// The pair of a typed character: printable ASCII with its key's scan code, control characters
// with the scan code of their letter (Backspace, Tab and Enter with their own keys), 127 as
// Backspace, a code-page-437 byte of 128-255 with scan code 0.
Key KeyOfChar(std::uint8_t ch);
// Alt held with a character key: character 0 and the key's scan code; scan 0 when none.
Key AltKeyOfChar(std::uint8_t ch);

// The keys that commands are recognised by, as (character, scan code) pairs: the program's one
// vocabulary of keys. Commands of the main screen are told by scan code, answers by character.
namespace keys {
inline constexpr Key Enter{13, 28}, Esc{27, 1}, Tab{9, 15}, Backspace{8, 14};
inline constexpr Key Rubout{127, 14};  // the DEL character that many terminals send for Backspace
inline constexpr Key Home{0, 71}, Up{0, 72}, PgUp{0, 73}, Left{0, 75}, Right{0, 77};
inline constexpr Key End{0, 79}, Down{0, 80}, PgDn{0, 81}, Ins{0, 82}, Del{0, 83};
inline constexpr Key R{'r', 19}, S{'s', 31};
inline constexpr Key F(int n) { return Key{0, static_cast<std::uint8_t>(58 + n)}; }  // F1-F10
}  // namespace keys

// The character of a key, as the key reader keeps it in KeyChar.
constexpr char CharOf(Key k) { return static_cast<char>(k.ch); }

}  // namespace kalomer
