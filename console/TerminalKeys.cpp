/*
 * Translates a curses key code into the program's own key pair by searching one constant table, so
 * the layers above need not know curses codes.
 */
#include "console/TerminalKeys.h"

#include <curses.h>

#include "console/KeyTable.h"

namespace kalomer {

namespace {

// One row of the table: a curses code and the (character, scan code) pair it stands for.
struct TerminalKey {
    int code;
    Key key;
};

// Keypad keys with Num Lock off share the cursor keys' codes, as on the PC.
const TerminalKey TerminalKeyTable[] = {
    {KEY_HOME, keys::Home},   {KEY_A1, keys::Home},    {KEY_FIND, keys::Home},
    {KEY_UP, keys::Up},       {KEY_PPAGE, keys::PgUp}, {KEY_A3, keys::PgUp},
    {KEY_LEFT, keys::Left},   {KEY_RIGHT, keys::Right},
    {KEY_END, keys::End},     {KEY_C1, keys::End},     {KEY_SELECT, keys::End},
    {KEY_DOWN, keys::Down},   {KEY_NPAGE, keys::PgDn}, {KEY_C3, keys::PgDn},
    {KEY_IC, keys::Ins},      {KEY_DC, keys::Del},
    {KEY_BACKSPACE, keys::Backspace}, {KEY_ENTER, keys::Enter}, {KEY_BTAB, Key{0, 15}},
    {KEY_F(1), keys::F(1)},   {KEY_F(2), keys::F(2)},  {KEY_F(3), keys::F(3)},
    {KEY_F(4), keys::F(4)},   {KEY_F(5), keys::F(5)},  {KEY_F(6), keys::F(6)},
    {KEY_F(7), keys::F(7)},   {KEY_F(8), keys::F(8)},  {KEY_F(9), keys::F(9)},
    {KEY_F(10), keys::F(10)},
};

}  // namespace

std::optional<Key> KeyOfTerminalCode(int code) {
    // Several codes may give one key: KEY_HOME, KEY_A1 and KEY_FIND all become {0, 71}.
    for (const auto& k : TerminalKeyTable)
        if (k.code == code) return k.key;
    // An unlisted code is left for the caller to deal with.
    return std::nullopt;
}

}  // namespace kalomer
