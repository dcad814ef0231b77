// Keys as a PC BIOS delivers them on a US keyboard: (character, scan code) pairs.
// Owns the key vocabulary (`keys::`) that every layer names keys by; uses the platform's Key.
#pragma once

#include <cstdint>

#include "screen/Platform.h"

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

// With Shift, Ctrl or Alt held. The grey cursor keys give the same pair shifted as plain; Ctrl
// and Alt give pairs of their own (those above 140 only from the enhanced keyboard's service).
inline constexpr Key ShiftTab{0, 15};
inline constexpr Key CtrlHome{0, 119}, CtrlUp{0, 141}, CtrlPgUp{0, 132}, CtrlLeft{0, 115}, CtrlRight{0, 116};
inline constexpr Key CtrlEnd{0, 117}, CtrlDown{0, 145}, CtrlPgDn{0, 118}, CtrlIns{0, 146}, CtrlDel{0, 147};
inline constexpr Key AltHome{0, 151}, AltUp{0, 152}, AltPgUp{0, 153}, AltLeft{0, 155}, AltRight{0, 157};
inline constexpr Key AltEnd{0, 159}, AltDown{0, 160}, AltPgDn{0, 161}, AltIns{0, 162}, AltDel{0, 163};
inline constexpr Key AltEnter{0, 28}, AltTab{0, 165}, AltBackspace{0, 14};
inline constexpr Key ShiftF(int n) { return Key{0, static_cast<std::uint8_t>(83 + n)}; }  // 84-93
inline constexpr Key CtrlF(int n) { return Key{0, static_cast<std::uint8_t>(93 + n)}; }   // 94-103
inline constexpr Key AltF(int n) { return Key{0, static_cast<std::uint8_t>(103 + n)}; }   // 104-113

// The numeric keypad with Num Lock on: each digit carries the scan code of the cursor key it
// shares (7 is Home's 71, 0 is Ins's 82, the full stop Del's 83); '/' and Enter are the grey keys.
inline constexpr Key Keypad7{'7', 71}, Keypad8{'8', 72}, Keypad9{'9', 73}, KeypadMinus{'-', 74};
inline constexpr Key Keypad4{'4', 75}, Keypad5{'5', 76}, Keypad6{'6', 77}, KeypadPlus{'+', 78};
inline constexpr Key Keypad1{'1', 79}, Keypad2{'2', 80}, Keypad3{'3', 81}, Keypad0{'0', 82};
inline constexpr Key KeypadPoint{'.', 83}, KeypadTimes{'*', 55}, KeypadSlash{'/', 53}, KeypadEnter{13, 28};
}  // namespace keys

// The character of a key, as the key reader keeps it in KeyChar.
constexpr char CharOf(Key k) { return static_cast<char>(k.ch); }

}  // namespace kalomer
