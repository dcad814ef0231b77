#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "terminal/TerminalKeys.h"

#include <curses.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "screen/Cp437.h"
#include "terminal/KeyDecoder.h"
#include "terminal/KeySequences.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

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
    {KEY_BACKSPACE, keys::Backspace}, {KEY_ENTER, keys::Enter}, {KEY_BTAB, keys::ShiftTab},
    {KEY_SR, keys::Up},       {KEY_SF, keys::Down},  // Shift with an arrow, as some descriptions name it
    {KEY_F(1), keys::F(1)},   {KEY_F(2), keys::F(2)},  {KEY_F(3), keys::F(3)},
    {KEY_F(4), keys::F(4)},   {KEY_F(5), keys::F(5)},  {KEY_F(6), keys::F(6)},
    {KEY_F(7), keys::F(7)},   {KEY_F(8), keys::F(8)},  {KEY_F(9), keys::F(9)},
    {KEY_F(10), keys::F(10)},
};

// The grey cursor and editing keys, which the keypad shares with Num Lock off.
bool IsCursorKey(Key k) {
    constexpr std::uint8_t scans[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
    return k.ch == 0 && std::find(std::begin(scans), std::end(scans), k.scan) != std::end(scans);
}

// Codes for the extra sequences, above every code curses gives the description's keys (its
// own and the extended ones) and within the range of its key tree.
constexpr int FirstExtraCode = 0x4000;

constexpr int Bel = 7, Esc = 27;
constexpr int MaxControlString = 4096;

TerminalInput Pressed(Key k) { return {TerminalInput::Kind::Key, k}; }

}  // namespace

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::optional<Key> KeyOfTerminalCode(int code) {
    for (const auto& k : TerminalKeyTable)
        if (k.code == code) return k.key;
    return std::nullopt;
}

TerminalKeyReader::TerminalKeyReader(int inputFd, int escapeDelayMs, int suspendChar)
    : fd_(inputFd), escapeDelayMs_(escapeDelayMs), suspendChar_(suspendChar) {
    keypad(stdscr, TRUE);
}

int TerminalKeyReader::CodeFor(Key key) {
    const int id = key.ch << 8 | key.scan;
    const auto found = codeOfKey_.find(id);
    if (found != codeOfKey_.end()) return found->second;
    const int code = FirstExtraCode + static_cast<int>(codeOfKey_.size());
    codeOfKey_[id] = code;
    extraCodes_[code] = key;
    return code;
}

void TerminalKeyReader::AddSequences() {
    for (const auto& s : ExtraKeySequences()) {
        Key key = s.key;
        const int named = key_defined(s.bytes.c_str());
        if (named < 0) continue;  // a prefix of one of the description's sequences, or the reverse
        if (named > 0) {
            const auto known = KeyOfCode(named);
            if (known && !s.Keypad()) continue;  // the description's meaning stands
            if (known && IsCursorKey(*known)) key.scan = known->scan;
        }
        define_key(s.bytes.c_str(), CodeFor(key));
    }
}

std::optional<Key> TerminalKeyReader::KeyOfCode(int code) const {
    const auto found = extraCodes_.find(code);
    if (found != extraCodes_.end()) return found->second;
    return KeyOfTerminalCode(code);
}

TerminalKeyReader::Next TerminalKeyReader::NextChar(int timeoutMs, int wakeFd, bool& hungUp) {
    const std::int64_t until = timeoutMs < 0 ? -1 : SteadyMs() + timeoutMs;
    for (;;) {
        // curses may hold keys of its own already (and a resize shows here after a signal).
        wtimeout(stdscr, 0);
        wint_t wc = 0;
        int r = wget_wch(stdscr, &wc);
        if (r != ERR) return {r, static_cast<int>(wc)};
        const int left = until < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, until - SteadyMs()));
        if (until >= 0 && left == 0) return {ERR, 0};
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int n = poll(fds, wakeFd >= 0 ? 2 : 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        if (wakeFd >= 0 && fds[1].revents) return {ERR, 0};
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hungUp = true;
            return {ERR, 0};
        }
        wtimeout(stdscr, escapeDelayMs_);
        r = wget_wch(stdscr, &wc);
        if (r != ERR) return {r, static_cast<int>(wc)};
    }
}

TerminalKeyReader::Next TerminalKeyReader::Following() {
    wtimeout(stdscr, escapeDelayMs_);
    wint_t wc = 0;
    const int r = wget_wch(stdscr, &wc);
    return {r, static_cast<int>(wc)};
}

TerminalInput TerminalKeyReader::Read(int timeoutMs, int wakeFd) {
    // The extra sequences are added at the first read, not at start: the first screen is on
    // view sooner, and no key can arrive before the program reads one.
    if (!sequencesAdded_) {
        AddSequences();
        sequencesAdded_ = true;
    }
    const std::int64_t until = timeoutMs < 0 ? -1 : SteadyMs() + timeoutMs;
    for (;;) {
        const int left = until < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, until - SteadyMs()));
        bool hungUp = false;
        const Next in = NextChar(left, wakeFd, hungUp);
        if (hungUp) return {TerminalInput::Kind::HungUp};
        if (in.status == ERR) return {};
        if (auto out = Decode(in)) return *out;
    }
}

std::optional<TerminalInput> TerminalKeyReader::Decode(Next in) {
    if (in.status == KEY_CODE_YES) {
        if (in.value == KEY_RESIZE) return TerminalInput{TerminalInput::Kind::Resized};
        if (in.value == KEY_SUSPEND) return TerminalInput{TerminalInput::Kind::Suspend};
        if (auto k = KeyOfCode(in.value)) return Pressed(*k);
        return std::nullopt;  // a key the PC keyboard does not have
    }
    const int c = in.value;
    if (c == 'L' - '@') return TerminalInput{TerminalInput::Kind::Repaint};
    if (c == suspendChar_) return TerminalInput{TerminalInput::Kind::Suspend};
    if (c == Esc) return AfterEscape();
    if (c < 128) return Pressed(KeyOfChar(static_cast<std::uint8_t>(c)));
    if (auto b = Cp437ByteOf(static_cast<char32_t>(c))) return Pressed(Key{*b, 0});
    return std::nullopt;  // a character the PC character set does not have
}

namespace {

// Puts a read back in front of the input; a key code must go back as a code.
void PutBack(int status, int value) {
    if (status == KEY_CODE_YES) ungetch(value);
    else if (status == OK) unget_wch(static_cast<wchar_t>(value));
}

bool IsStringIntroducer(int c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

}  // namespace

std::optional<TerminalInput> TerminalKeyReader::AfterEscape() {
    const Next n = Following();
    if (n.status == ERR) return Pressed(keys::Esc);
    if (n.status == KEY_CODE_YES) {
        if (auto k = KeyOfCode(n.value)) return Pressed(WithAlt(*k));
        PutBack(n.status, n.value);
        return Pressed(keys::Esc);
    }
    const int c = n.value;
    if (c == Esc) {
        // Esc and a key sequence is that key with Alt held (rxvt's habit); otherwise two Escapes.
        const Next m = Following();
        if (m.status == KEY_CODE_YES)
            if (auto k = KeyOfCode(m.value)) return Pressed(WithAlt(*k));
        PutBack(m.status, m.value);
        PutBack(OK, Esc);
        return Pressed(keys::Esc);
    }
    if (c == '[' || c == 'O' || IsStringIntroducer(c)) {
        const Next m = Following();
        if (m.status == ERR) return Pressed(AltKeyOfChar(static_cast<std::uint8_t>(c)));
        PutBack(m.status, m.value);
        if (c == '[') DropControlSequence();
        else if (c == 'O') Following();  // SS3 and one character
        else DropControlString();
        return std::nullopt;
    }
    if (c >= 32 && c < 127) return Pressed(AltKeyOfChar(static_cast<std::uint8_t>(c)));
    PutBack(n.status, n.value);
    return Pressed(keys::Esc);
}

void TerminalKeyReader::DropControlSequence() {
    // Parameter and intermediate bytes, then one final byte; anything else is the next key.
    for (;;) {
        const Next n = Following();
        if (n.status == ERR) return;
        if (n.status != OK || n.value < 0x20 || n.value > 0x7E) {
            PutBack(n.status, n.value);
            return;
        }
        if (n.value >= 0x40) return;
    }
}

void TerminalKeyReader::DropControlString() {
    // Up to BEL or ESC \ (the string terminator); a pause in the middle ends it as well, and so
    // does a length no answer reaches, so that typing never vanishes into one.
    for (int taken = 0; taken < MaxControlString; ++taken) {
        const Next n = Following();
        if (n.status == ERR || (n.status == OK && n.value == Bel)) return;
        if (n.status == OK && n.value == Esc) {
            const Next m = Following();
            if (!(m.status == OK && m.value == '\\')) PutBack(m.status, m.value);
            return;
        }
    }
}

}  // namespace kalomer
