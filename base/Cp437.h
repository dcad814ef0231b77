// Code page 437: the Unicode glyph of every byte, for display, the line drawing and ASCII
// stand-ins for terminals without UTF-8, the byte of a typed glyph, and
// texts of bytes as UTF-8 and back for output that is not the screen (pipes, JSON).
// UTF-8 is coded here by hand: the standard library's converters are deprecated and the C ones
// depend on the process locale; the coding is the few lines of its definition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalomer {

extern const std::array<char32_t, 256> Cp437Glyphs;

// The byte of a typed character: printable ASCII, or one of the bytes 128-255 (the control
// glyphs of bytes 1-31 are not typed; their keys mean something else).
std::optional<std::uint8_t> Cp437ByteOf(char32_t glyph);

// For a terminal whose character set has no box characters (a locale that is not UTF-8): the
// letter of the terminal's line-drawing character for a box, shade or block byte, as terminfo's
// alternate character set names them ('l' upper-left corner, 'q' horizontal line, 'x' vertical
// line, 't' and 'u' the tees, 'a' the checker board, '0' the solid block ...); 0 for any other
// byte. The terminal has one kind of line, so double and single lines draw alike.
char LineDrawingOf(std::uint8_t byte);
// The ASCII stand-in of a byte for such a terminal: printable ASCII stands for itself, a letter
// with an accent for its plain letter, any other glyph for the nearest ASCII shape (box
// characters for + - |, which is what a terminal without line drawing shows as well).
char StandInOf(std::uint8_t byte);

// The UTF-8 bytes of one code point, appended.
void AppendUtf8(std::string& out, char32_t c);
// The glyphs of the bytes as the screen shows them, in UTF-8 (byte 0 shows as a blank).
std::string Cp437ToUtf8(std::string_view bytes);
// The bytes whose glyphs a UTF-8 text shows, control glyphs included; a blank is byte 32. Empty
// when a character has no byte (or the text is no UTF-8): `unknown` then holds that character.
std::optional<std::string> Utf8ToCp437(std::string_view text, std::string& unknown);

}  // namespace kalomer
