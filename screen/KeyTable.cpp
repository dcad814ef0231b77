/*
 * Turns a byte from the keyboard into the (character, scan code) pair a PC would give. One table,
 * built at compile time, holds the scan code of each printable character. Both functions index it
 * by character minus 32 once the range 32-126 is checked, and treat the exceptions around it by
 * hand.
 */
#include "screen/KeyTable.h"

#include <array>

namespace kalomer {

namespace {

// Scan code of each printable ASCII character (32-126) on the US layout.
constexpr std::array<std::uint8_t, 95> PrintableScan = [] {
    std::array<std::uint8_t, 95> t{};
    auto set = [&](const char* chars, std::uint8_t scan) {
        for (; *chars; ++chars) t[static_cast<unsigned char>(*chars) - 32] = scan;
    };
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const std::uint8_t firsts[] = {16, 30, 44};
    // Letters lie in unbroken runs of scan codes, so each row needs only its first: 'e', third in
    // its row, gets 16 + 2 = 18, and 'E' the same.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i) {
            t[rows[r][i] - 32] = static_cast<std::uint8_t>(firsts[r] + i);
            t[rows[r][i] - 'a' + 'A' - 32] = static_cast<std::uint8_t>(firsts[r] + i);
        }
    const char* digits = "1234567890";
    const char* shifted = "!@#$%^&*()";
    for (int i = 0; i < 10; ++i) {
        t[digits[i] - 32] = static_cast<std::uint8_t>(2 + i);
        t[shifted[i] - 32] = static_cast<std::uint8_t>(2 + i);
    }
    set("-_", 12);
    set("=+", 13);
    set("[{", 26);
    set("]}", 27);
    set(";:", 39);
    set("'\"", 40);
    set("`~", 41);
    set("\\|", 43);
    set(",<", 51);
    set(".>", 52);
    set("/?", 53);
    set(" ", 57);
    return t;
}();

}  // namespace

Key KeyOfChar(std::uint8_t ch) {
    if (ch >= 32 && ch <= 126) return {ch, PrintableScan[ch - 32]};
    switch (ch) {
        case 8:
        case 127: return keys::Backspace;
        case 9: return keys::Tab;
        case 13: return keys::Enter;
        case 27: return keys::Esc;
        case 0: return {0, 3};
        case 28: return {28, 43};
        case 29: return {29, 27};
        case 30: return {30, 7};
        case 31: return {31, 12};
        default: break;
    }
    // 1-26, less the 8, 9 and 13 taken above: 3 looks up 'c' and gives {3, 46}. What gets past
    // this line is 128-255.
    if (ch < 27) return {ch, PrintableScan['a' + ch - 1 - 32]};  // Ctrl and a letter
    return {ch, 0};
}

Key AltKeyOfChar(std::uint8_t ch) {
    // The top row gives scan codes of its own with Alt held: 1-9 and 0 are 120-129, - and = 130, 131.
    if (ch >= '1' && ch <= '9') return {0, static_cast<std::uint8_t>(120 + ch - '1')};
    if (ch == '0') return {0, 129};
    if (ch == '-') return {0, 130};
    if (ch == '=') return {0, 131};
    if (ch >= 32 && ch <= 126) return {0, PrintableScan[ch - 32]};
    return {0, 0};
}

}  // namespace kalomer
