// The keys as the program receives them: the (character, scan code) pairs of a PC BIOS on a US
// keyboard, from typed characters.
#include <gtest/gtest.h>

#include <string>

#include "screen/KeyTable.h"

namespace kalomer::test {
namespace {

std::string Describe(Key k) { return "(" + std::to_string(k.ch) + ", " + std::to_string(k.scan) + ")"; }

struct CharScan {
    char ch;
    int scan;
};

// The US layout, key by key: the scan code belongs to the key, so both cases and both shift
// states of a key share it.
const CharScan LetterScans[] = {
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22}, {'i', 23}, {'o', 24},
    {'p', 25}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33}, {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37},
    {'l', 38}, {'z', 44}, {'x', 45}, {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50},
};

const CharScan OtherPrintableScans[] = {
    {'1', 2},  {'2', 3},  {'3', 4},  {'4', 5},   {'5', 6},  {'6', 7},  {'7', 8},  {'8', 9},   {'9', 10},
    {'0', 11}, {'!', 2},  {'@', 3},  {'#', 4},   {'$', 5},  {'%', 6},  {'^', 7},  {'&', 8},   {'*', 9},
    {'(', 10}, {')', 11}, {'-', 12}, {'_', 12},  {'=', 13}, {'+', 13}, {'[', 26}, {'{', 26},  {']', 27},
    {'}', 27}, {';', 39}, {':', 39}, {'\'', 40}, {'"', 40}, {'`', 41}, {'~', 41}, {'\\', 43}, {'|', 43},
    {',', 51}, {'<', 51}, {'.', 52}, {'>', 52},  {'/', 53}, {'?', 53}, {' ', 57},
};

TEST(KeyOfChar, LettersOfBothCasesCarryTheirKeysScanCode) {
    for (const auto& [ch, scan] : LetterScans) {
        SCOPED_TRACE(std::string(1, ch));
        const auto lower = static_cast<std::uint8_t>(ch);
        const auto upper = static_cast<std::uint8_t>(ch - 'a' + 'A');
        EXPECT_EQ(KeyOfChar(lower), (Key{lower, static_cast<std::uint8_t>(scan)}))
            << Describe(KeyOfChar(lower));
        EXPECT_EQ(KeyOfChar(upper), (Key{upper, static_cast<std::uint8_t>(scan)}))
            << Describe(KeyOfChar(upper));
    }
}

TEST(KeyOfChar, DigitsPunctuationAndSpaceCarryTheirKeysScanCode) {
    for (const auto& [ch, scan] : OtherPrintableScans) {
        SCOPED_TRACE(std::string(1, ch));
        const auto c = static_cast<std::uint8_t>(ch);
        EXPECT_EQ(KeyOfChar(c), (Key{c, static_cast<std::uint8_t>(scan)})) << Describe(KeyOfChar(c));
    }
}

TEST(KeyOfChar, EveryPrintableCharacterHasAScanCode) {
    for (int c = 32; c <= 126; ++c) {
        SCOPED_TRACE(c);
        const Key k = KeyOfChar(static_cast<std::uint8_t>(c));
        EXPECT_EQ(k.ch, c);
        EXPECT_NE(k.scan, 0);
    }
}

TEST(KeyOfChar, ControlAndEditingCharacters) {
    struct Case {
        int ch;
        Key key;
    };
    const Case cases[] = {
        {8, {8, 14}},    // Backspace
        {127, {8, 14}},  // the terminal's rubout is Backspace too
        {13, {13, 28}},  // Enter
        {27, {27, 1}},   // Esc
        {9, {9, 15}},    // Tab
        {19, {19, 31}},  // Ctrl-S: the S key
        {18, {18, 19}},  // Ctrl-R: the R key
        {17, {17, 16}},  // Ctrl-Q
        {1, {1, 30}},    // Ctrl-A
        {26, {26, 44}},  // Ctrl-Z
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ch);
        const Key k = KeyOfChar(static_cast<std::uint8_t>(c.ch));
        EXPECT_EQ(k, c.key) << Describe(k);
    }
}

TEST(KeyOfChar, NamedKeysAreThePcPairs) {
    EXPECT_EQ(keys::Enter, (Key{13, 28}));
    EXPECT_EQ(keys::Esc, (Key{27, 1}));
    EXPECT_EQ(keys::Tab, (Key{9, 15}));
    EXPECT_EQ(keys::Backspace, (Key{8, 14}));
}

TEST(KeyOfChar, UpperHalfBytesHaveNoScanCode) {
    for (int c = 128; c <= 255; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(KeyOfChar(static_cast<std::uint8_t>(c)), (Key{static_cast<std::uint8_t>(c), 0}));
    }
}

TEST(AltKeyOfChar, GivesCharacterZeroAndTheKeysScanCode) {
    EXPECT_EQ(AltKeyOfChar('s'), (Key{0, 31}));
    EXPECT_EQ(AltKeyOfChar('S'), (Key{0, 31}));
    EXPECT_EQ(AltKeyOfChar('r'), (Key{0, 19}));
    EXPECT_EQ(AltKeyOfChar('x'), (Key{0, 45}));
    EXPECT_EQ(AltKeyOfChar(0xE9), (Key{0, 0}));  // no key of the US layout
    // The top row has scan codes of its own with Alt held.
    EXPECT_EQ(AltKeyOfChar('1'), (Key{0, 120}));
    EXPECT_EQ(AltKeyOfChar('0'), (Key{0, 129}));
    EXPECT_EQ(AltKeyOfChar('='), (Key{0, 131}));
}

}  // namespace
}  // namespace kalomer::test
