// The PC character set as the terminal shows it, and the bytes of typed glyphs.
#include <gtest/gtest.h>

#include <map>

#include "base/Cp437.h"

namespace kalomer::test {
namespace {

struct ByteGlyph {
    int byte;
    char32_t glyph;
};

// The double-line box characters the frame and the screens draw with, and their neighbours.
const ByteGlyph BoxGlyphs[] = {
    {186, U'║'}, {187, U'╗'}, {188, U'╝'}, {189, U'╜'}, {190, U'╛'}, {191, U'┐'}, {192, U'└'},
    {193, U'┴'}, {194, U'┬'}, {195, U'├'}, {196, U'─'}, {197, U'┼'}, {198, U'╞'}, {199, U'╟'},
    {200, U'╚'}, {201, U'╔'}, {202, U'╩'}, {203, U'╦'}, {204, U'╠'}, {205, U'═'}, {185, U'╣'},
};

// The glyphs of the control bytes, as the PC screen shows them.
const char32_t LowGlyphs[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

TEST(Cp437Glyphs, BoxCharacters) {
    for (const auto& [byte, glyph] : BoxGlyphs) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(Cp437Glyphs[byte], glyph);
    }
}

TEST(Cp437Glyphs, DayMarkAndFieldDot) {
    EXPECT_EQ(Cp437Glyphs[15], U'☼');
    EXPECT_EQ(Cp437Glyphs[249], U'∙');  // U+2219, the small centred dot of the input fields
    EXPECT_EQ(Cp437Glyphs[250], U'·');
}

TEST(Cp437Glyphs, ControlBytesShowTheirPcGlyphs) {
    for (int b = 1; b < 32; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Cp437Glyphs[b], LowGlyphs[b]);
    }
    EXPECT_EQ(Cp437Glyphs[0], U' ');  // shows as a blank, as on the PC
}

TEST(Cp437Glyphs, AsciiIsItselfAnd127IsTheHouse) {
    for (int b = 32; b < 127; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Cp437Glyphs[b], static_cast<char32_t>(b));
    }
    EXPECT_EQ(Cp437Glyphs[127], U'⌂');
}

TEST(Cp437Glyphs, SamplesOfTheUpperHalf) {
    const ByteGlyph samples[] = {
        {128, U'Ç'}, {129, U'ü'}, {130, U'é'}, {142, U'Ä'}, {154, U'Ü'}, {158, U'₧'},
        {159, U'ƒ'}, {164, U'ñ'}, {168, U'¿'}, {169, U'⌐'}, {176, U'░'}, {177, U'▒'},
        {178, U'▓'}, {179, U'│'}, {219, U'█'}, {223, U'▀'}, {224, U'α'}, {225, U'ß'},
        {227, U'π'}, {230, U'µ'}, {236, U'∞'}, {240, U'≡'}, {241, U'±'}, {246, U'÷'},
        {248, U'°'}, {251, U'√'}, {252, U'ⁿ'}, {253, U'²'}, {254, U'■'}, {255, U'\u00A0'},
    };
    for (const auto& [byte, glyph] : samples) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(Cp437Glyphs[byte], glyph);
    }
}

TEST(Cp437Glyphs, NoTwoBytesShareAGlyph) {
    // Bytes 0 and 32 both show as a blank; every other byte must be told apart on the screen.
    std::map<char32_t, int> seen;
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        const auto [it, fresh] = seen.emplace(Cp437Glyphs[b], b);
        EXPECT_TRUE(fresh) << "same glyph as byte " << it->second;
    }
}

TEST(Cp437ByteOf, UpperHalfRoundTrips) {
    for (int b = 128; b < 256; ++b) {
        SCOPED_TRACE(b);
        const auto back = Cp437ByteOf(Cp437Glyphs[b]);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, b);
    }
}

TEST(Cp437ByteOf, PrintableAsciiIsItself) {
    for (char32_t c = 32; c < 127; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(Cp437ByteOf(c), std::optional<std::uint8_t>(static_cast<std::uint8_t>(c)));
    }
}

TEST(Cp437ByteOf, ControlGlyphsAndForeignCharactersAreNotTyped) {
    EXPECT_FALSE(Cp437ByteOf(U'☼').has_value());  // control glyphs are shown, never typed
    EXPECT_FALSE(Cp437ByteOf(U'☺').has_value());
    EXPECT_FALSE(Cp437ByteOf(U'ã').has_value());  // not in the PC character set
    EXPECT_FALSE(Cp437ByteOf(U'€').has_value());
    EXPECT_FALSE(Cp437ByteOf(0x7F).has_value());  // rubout is a key, not a glyph
    EXPECT_FALSE(Cp437ByteOf(0x1F600).has_value());
}

// Texts of bytes as UTF-8 for pipes and JSON, and back.
TEST(Cp437Utf8, EveryByteButZeroComesBackAsItself) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Cp437ToUtf8(all);
    std::string unknown;
    const auto back = Utf8ToCp437(utf8, unknown);
    ASSERT_TRUE(back.has_value()) << unknown;
    EXPECT_EQ(*back, all);
    // Byte 0 shows as a blank and is read back as the blank.
    EXPECT_EQ(Cp437ToUtf8(std::string("A\0B", 3)), "A B");
    EXPECT_EQ(Cp437ToUtf8("\x01\x81\xDB\x7F"), "\u263A\u00FC\u2588\u2302");
}

TEST(Cp437Utf8, CharactersWithoutAByteAreNamed) {
    const std::pair<std::string, std::string> cases[] = {
        {"ab\u20AC", "\u20AC"},        // the euro sign is not in the PC character set
        {"\U0001F600", "\U0001F600"},  // nor is anything beyond the first plane
        {"x\x7Fy", "\x7F"},            // byte 127 shows as a house glyph; the control character has none
        {"\xC3", "\xC3"},              // a broken sequence
        {"\xE2\x96z", "\xE2"},
    };
    for (const auto& [text, named] : cases) {
        SCOPED_TRACE(text);
        std::string unknown;
        EXPECT_FALSE(Utf8ToCp437(text, unknown).has_value());
        EXPECT_EQ(unknown, named);
    }
}

}  // namespace
}  // namespace kalomer::test

namespace kalomer::test {
namespace {

// Terminals without box characters: the frame and every box, shade and block byte from the
// terminal's line drawing, by shape; nothing else.
TEST(LineDrawingOf, BoxesByShapeDoubleAndSingleAlike) {
    const struct {
        int byte;
        char letter;
    } cases[] = {
        {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'}, {205, 'q'}, {186, 'x'}, {204, 't'},
        {185, 'u'}, {218, 'l'}, {191, 'k'}, {192, 'm'}, {217, 'j'}, {196, 'q'}, {179, 'x'},
        {195, 't'}, {180, 'u'}, {197, 'n'}, {206, 'n'}, {193, 'v'}, {202, 'v'}, {194, 'w'},
        {203, 'w'}, {213, 'l'}, {214, 'l'}, {184, 'k'}, {183, 'k'}, {212, 'm'}, {211, 'm'},
        {190, 'j'}, {189, 'j'}, {176, 'h'}, {177, 'a'}, {178, 'a'}, {219, '0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(LineDrawingOf(static_cast<std::uint8_t>(c.byte)), c.letter);
    }
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const bool box = b >= 179 && b <= 218;
        const bool shadeOrBlock = (b >= 176 && b <= 178) || b == 219;
        EXPECT_EQ(LineDrawingOf(static_cast<std::uint8_t>(b)) != 0, box || shadeOrBlock);
    }
}

TEST(StandInOf, EveryByteHasAPrintableAsciiStandIn) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char c = StandInOf(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(c >= 32 && c < 127);
        if (b >= 32 && b < 127) {
            EXPECT_EQ(c, static_cast<char>(b));
        }
    }
}

TEST(StandInOf, TheNearestAsciiShape) {
    const struct {
        int byte;
        char standIn;
        const char* what;
    } cases[] = {
        {0, ' ', "blank"},
        {255, ' ', "no-break space"},
        {249, '.', "the field's fill dot"},
        {250, '.', "middle dot"},
        {15, '*', "the day mark"},
        {130, 'e', "e acute"},
        {142, 'A', "A diaeresis"},
        {154, 'U', "U diaeresis"},
        {164, 'n', "n tilde"},
        {165, 'N', "N tilde"},
        {225, 'B', "sharp s"},
        {156, 'L', "pound"},
        {205, '=', "double line"},
        {196, '-', "single line"},
        {186, '|', "double vertical"},
        {201, '+', "corner"},
        {185, '+', "tee"},
        {219, '#', "block"},
        {176, '#', "shade"},
        {26, '>', "arrow right"},
        {27, '<', "arrow left"},
        {24, '^', "arrow up"},
        {25, 'v', "arrow down"},
        {241, '+', "plus-minus"},
        {246, '/', "division"},
        {248, 'o', "degree"},
        {253, '2', "superscript two"},
        {127, '^', "house"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StandInOf(static_cast<std::uint8_t>(c.byte)), c.standIn);
    }
}

}  // namespace
}  // namespace kalomer::test
