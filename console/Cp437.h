// Code page 437: the Unicode glyph of every byte, for display, and the byte of a typed glyph;
// and the UTF-8 form of a glyph. Uses nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kalomer {

extern const std::array<char32_t, 256> Cp437Glyphs;

// The byte of a typed character: printable ASCII, or one of the bytes 128-255 (the control
// glyphs of bytes 1-31 are not typed; their keys mean something else).
std::optional<std::uint8_t> Cp437ByteOf(char32_t glyph);

// The UTF-8 bytes of one code point, appended.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace kalomer
