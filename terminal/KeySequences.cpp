// The table is data of our own: terminfo knows only the sequences of the terminal's own
// description, and no library holds the forms that other terminals send.
#include "terminal/KeySequences.h"

#include <iterator>

#include "screen/KeyTable.h"

namespace kalomer {

namespace {

struct PlainSequence {
    const char* bytes;
    Key key;
};

// The keypad's digits and point in application mode, ESC O (and the VT52's ESC ?) and a letter:
// the key pressed, whatever the description names it. A VT100 description calls keypad 1 and
// 0 the corners of a cursor block (Home, End), but the PC key there is the digit with the scan
// code of End or Ins, so a node number or a date can be typed on it and 0 adds as Ins does.
const PlainSequence KeypadSequences[] = {
    {"\033Op", keys::Keypad0},     {"\033Oq", keys::Keypad1},     {"\033Or", keys::Keypad2},
    {"\033Os", keys::Keypad3},     {"\033Ot", keys::Keypad4},     {"\033Ou", keys::Keypad5},
    {"\033Ov", keys::Keypad6},     {"\033Ow", keys::Keypad7},     {"\033Ox", keys::Keypad8},
    {"\033Oy", keys::Keypad9},     {"\033On", keys::KeypadPoint}, {"\033?p", keys::Keypad0},
    {"\033?q", keys::Keypad1},     {"\033?r", keys::Keypad2},     {"\033?s", keys::Keypad3},
    {"\033?t", keys::Keypad4},     {"\033?u", keys::Keypad5},     {"\033?v", keys::Keypad6},
    {"\033?w", keys::Keypad7},     {"\033?x", keys::Keypad8},     {"\033?y", keys::Keypad9},
    {"\033?n", keys::KeypadPoint},
};

// The key capabilities of a description, by terminfo name. The keypad's corners and Find and
// Select, where a description has them without digits, are the cursor keys they stand for.
const DescribedKey DescribedKeyTable[] = {
    {"khome", keys::Home},    {"ka1", keys::Home},  {"kfnd", keys::Home},     {"kcuu1", keys::Up},
    {"kri", keys::Up},        {"kpp", keys::PgUp},  {"ka3", keys::PgUp},      {"kcub1", keys::Left},
    {"kcuf1", keys::Right},   {"kend", keys::End},  {"kc1", keys::End},       {"kslt", keys::End},
    {"kcud1", keys::Down},    {"kind", keys::Down}, {"knp", keys::PgDn},      {"kc3", keys::PgDn},
    {"kich1", keys::Ins},     {"kdch1", keys::Del}, {"kbs", keys::Backspace}, {"kent", keys::Enter},
    {"kcbt", keys::ShiftTab}, {"kf1", keys::F(1)},  {"kf2", keys::F(2)},      {"kf3", keys::F(3)},
    {"kf4", keys::F(4)},      {"kf5", keys::F(5)},  {"kf6", keys::F(6)},      {"kf7", keys::F(7)},
    {"kf8", keys::F(8)},      {"kf9", keys::F(9)},  {"kf10", keys::F(10)},
};

// Unmodified keys in every common form.
const PlainSequence PlainSequences[] = {
    // Home and End: xterm (normal and application cursor mode), VT220, Linux, screen, tmux,
    // PuTTY, rxvt, and the plain ANSI forms.
    {"\033[H", keys::Home},
    {"\033OH", keys::Home},
    {"\033[1~", keys::Home},
    {"\033[7~", keys::Home},
    {"\033[F", keys::End},
    {"\033OF", keys::End},
    {"\033[4~", keys::End},
    {"\033[8~", keys::End},
    {"\033[2~", keys::Ins},
    {"\033[3~", keys::Del},
    {"\033[5~", keys::PgUp},
    {"\033[6~", keys::PgDn},
    // Arrows, normal and application cursor mode.
    {"\033[A", keys::Up},
    {"\033[B", keys::Down},
    {"\033[C", keys::Right},
    {"\033[D", keys::Left},
    {"\033OA", keys::Up},
    {"\033OB", keys::Down},
    {"\033OC", keys::Right},
    {"\033OD", keys::Left},
    // F1-F4: xterm and VT100 (SS3), VT220 and rxvt (CSI n ~), Linux console (CSI [ letter).
    {"\033OP", keys::F(1)},
    {"\033OQ", keys::F(2)},
    {"\033OR", keys::F(3)},
    {"\033OS", keys::F(4)},
    {"\033[11~", keys::F(1)},
    {"\033[12~", keys::F(2)},
    {"\033[13~", keys::F(3)},
    {"\033[14~", keys::F(4)},
    {"\033[[A", keys::F(1)},
    {"\033[[B", keys::F(2)},
    {"\033[[C", keys::F(3)},
    {"\033[[D", keys::F(4)},
    {"\033[[E", keys::F(5)},
    {"\033[15~", keys::F(5)},
    {"\033[17~", keys::F(6)},
    {"\033[18~", keys::F(7)},
    {"\033[19~", keys::F(8)},
    {"\033[20~", keys::F(9)},
    {"\033[21~", keys::F(10)},
    {"\033[Z", keys::ShiftTab},
    // The keypad's signs and Enter in application mode (its digits: see KeypadSequences).
    {"\033Ok", keys::KeypadPlus},
    {"\033Om", keys::KeypadMinus},
    {"\033Oj", keys::KeypadTimes},
    {"\033Oo", keys::KeypadSlash},
    {"\033OM", keys::KeypadEnter},
    {"\033?M", keys::KeypadEnter},
    // rxvt's own Shift ($) and Ctrl (^) forms.
    {"\033[7$", keys::Home},
    {"\033[8$", keys::End},
    {"\033[2$", keys::Ins},
    {"\033[3$", keys::Del},
    {"\033[5$", keys::PgUp},
    {"\033[6$", keys::PgDn},
    {"\033[a", keys::Up},
    {"\033[b", keys::Down},
    {"\033[c", keys::Right},
    {"\033[d", keys::Left},
    {"\033[7^", keys::CtrlHome},
    {"\033[8^", keys::CtrlEnd},
    {"\033[2^", keys::CtrlIns},
    {"\033[3^", keys::CtrlDel},
    {"\033[5^", keys::CtrlPgUp},
    {"\033[6^", keys::CtrlPgDn},
    {"\033Oa", keys::CtrlUp},
    {"\033Ob", keys::CtrlDown},
    {"\033Oc", keys::CtrlRight},
    {"\033Od", keys::CtrlLeft},
    {"\033[11^", keys::CtrlF(1)},
    {"\033[12^", keys::CtrlF(2)},
    {"\033[13^", keys::CtrlF(3)},
    {"\033[14^", keys::CtrlF(4)},
    {"\033[15^", keys::CtrlF(5)},
    {"\033[17^", keys::CtrlF(6)},
    {"\033[18^", keys::CtrlF(7)},
    {"\033[19^", keys::CtrlF(8)},
    {"\033[20^", keys::CtrlF(9)},
    {"\033[21^", keys::CtrlF(10)},
};

// xterm's modified forms: the key's sequence with a modifier number m (1 + Shift 1 + Alt 2 +
// Ctrl 4) before its final character, CSI 1 ; m H for Home and CSI 5 ; m ~ for PgUp. The pair
// given follows the PC BIOS, which looks at Alt first, then Ctrl, then Shift.
struct ModifiableKey {
    const char* head;  // up to and including the ';'
    const char* tail;  // the final character
    Key shifted, ctrl, alt;
};

const ModifiableKey ModifiableKeys[] = {
    {"\033[1;", "H", keys::Home, keys::CtrlHome, keys::AltHome},
    {"\033[1;", "F", keys::End, keys::CtrlEnd, keys::AltEnd},
    {"\033[1;", "A", keys::Up, keys::CtrlUp, keys::AltUp},
    {"\033[1;", "B", keys::Down, keys::CtrlDown, keys::AltDown},
    {"\033[1;", "C", keys::Right, keys::CtrlRight, keys::AltRight},
    {"\033[1;", "D", keys::Left, keys::CtrlLeft, keys::AltLeft},
    {"\033[2;", "~", keys::Ins, keys::CtrlIns, keys::AltIns},
    {"\033[3;", "~", keys::Del, keys::CtrlDel, keys::AltDel},
    {"\033[5;", "~", keys::PgUp, keys::CtrlPgUp, keys::AltPgUp},
    {"\033[6;", "~", keys::PgDn, keys::CtrlPgDn, keys::AltPgDn},
    {"\033[1;", "P", keys::ShiftF(1), keys::CtrlF(1), keys::AltF(1)},
    {"\033[1;", "Q", keys::ShiftF(2), keys::CtrlF(2), keys::AltF(2)},
    {"\033[1;", "R", keys::ShiftF(3), keys::CtrlF(3), keys::AltF(3)},
    {"\033[1;", "S", keys::ShiftF(4), keys::CtrlF(4), keys::AltF(4)},
    {"\033[15;", "~", keys::ShiftF(5), keys::CtrlF(5), keys::AltF(5)},
    {"\033[17;", "~", keys::ShiftF(6), keys::CtrlF(6), keys::AltF(6)},
    {"\033[18;", "~", keys::ShiftF(7), keys::CtrlF(7), keys::AltF(7)},
    {"\033[19;", "~", keys::ShiftF(8), keys::CtrlF(8), keys::AltF(8)},
    {"\033[20;", "~", keys::ShiftF(9), keys::CtrlF(9), keys::AltF(9)},
    {"\033[21;", "~", keys::ShiftF(10), keys::CtrlF(10), keys::AltF(10)},
};

constexpr int ShiftBit = 1, AltBit = 2, CtrlBit = 4;

std::vector<KeySequence> MakeSequences() {
    std::vector<KeySequence> all;
    for (const auto& p : PlainSequences) all.push_back({p.bytes, p.key});
    for (const auto& k : ModifiableKeys)
        for (int bits = ShiftBit; bits <= (ShiftBit | AltBit | CtrlBit); ++bits) {
            const Key key = (bits & AltBit) ? k.alt : (bits & CtrlBit) ? k.ctrl : k.shifted;
            all.push_back({std::string(k.head) + std::to_string(1 + bits) + k.tail, key});
        }
    return all;
}

}  // namespace

const std::vector<KeySequence>& CommonKeySequences() {
    static const std::vector<KeySequence> all = MakeSequences();
    return all;
}

const std::vector<DescribedKey>& DescribedKeys() {
    static const std::vector<DescribedKey> all(std::begin(DescribedKeyTable), std::end(DescribedKeyTable));
    return all;
}

KeySequenceTable MakeKeySequenceTable(const std::vector<KeySequence>& described) {
    KeySequenceTable table;
    for (const auto& k : KeypadSequences) table.Add(k.bytes, k.key);
    // A single byte is a character, whatever the description calls it (Backspace, Enter).
    for (const auto& k : described)
        if (k.bytes.size() > 1) table.Add(k.bytes, k.key);
    for (const auto& k : CommonKeySequences()) table.Add(k.bytes, k.key);
    return table;
}

}  // namespace kalomer
