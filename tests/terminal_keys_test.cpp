// The terminal's bytes as the program's keys: each case writes bytes into a pseudo-terminal that a
// curses screen of the named description reads, and checks what the key reader made of them.
#include <gtest/gtest.h>

#include <curses.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "screen/KeyTable.h"
#include "terminal/TerminalKeys.h"

#include <term.h>  // last: it defines names of its own

namespace kalomer::test {

namespace {

// Ends every case's bytes, so that the reader is read until it comes and no longer.
constexpr char Sentinel = '\x01';
const Key SentinelKey = KeyOfChar(1);
constexpr int EscapeDelayMs = 25;
constexpr int SuspendChar = 'Z' - '@';

// A curses screen of one description reading from a pseudo-terminal the test writes into.
class PtyScreen {
public:
    explicit PtyScreen(const std::string& term) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);  // curses sets the modes of its output, which is not this terminal
        tcsetattr(slave, TCSANOW, &raw);
        in_ = fdopen(slave, "r");
        out_ = std::fopen("/dev/null", "w");
        screen_ = newterm(term.c_str(), out_, in_);
        if (!screen_) return;
        nonl();  // as the terminal platform reads: Enter is carriage return
        reader_.emplace(slave, EscapeDelayMs, SuspendChar);
    }
    ~PtyScreen() {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        if (master_ >= 0) close(master_);
    }
    PtyScreen(const PtyScreen&) = delete;
    PtyScreen& operator=(const PtyScreen&) = delete;

    bool Ready() const { return reader_.has_value(); }

    // Everything the reader gives for the bytes, the sentinel left out.
    std::vector<TerminalInput> Decode(const std::string& bytes) {
        const std::string all = bytes + Sentinel;
        if (write(master_, all.data(), all.size()) != static_cast<ssize_t>(all.size())) return {};
        std::vector<TerminalInput> got;
        for (;;) {
            // Only a reader that swallowed the sentinel waits this long.
            const TerminalInput in = reader_->Read(10000);
            if (in.kind == TerminalInput::Kind::Nothing) {
                ADD_FAILURE() << "the sentinel never came";
                return got;
            }
            if (in.kind == TerminalInput::Kind::Key && in.key == SentinelKey) return got;
            got.push_back(in);
        }
    }

private:
    int master_ = -1;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
    std::optional<TerminalKeyReader> reader_;
};

std::string Describe(const std::vector<TerminalInput>& inputs) {
    std::string out;
    for (const auto& in : inputs) {
        if (in.kind == TerminalInput::Kind::Key)
            out += "(" + std::to_string(in.key.ch) + "," + std::to_string(in.key.scan) + ") ";
        else
            out += "kind " + std::to_string(static_cast<int>(in.kind)) + " ";
    }
    return out.empty() ? "nothing" : out;
}

std::vector<TerminalInput> KeysOf(std::initializer_list<Key> keys) {
    std::vector<TerminalInput> out;
    for (Key k : keys) out.push_back({TerminalInput::Kind::Key, k});
    return out;
}

struct Case {
    const char* who;  // who sends it
    std::string bytes;
    std::vector<TerminalInput> gives;
};

void ExpectDecoding(const std::string& term, const std::vector<Case>& cases) {
    PtyScreen screen(term);
    ASSERT_TRUE(screen.Ready()) << "no curses screen for " << term;
    for (const auto& c : cases) {
        SCOPED_TRACE(term + ": " + c.who);
        const auto got = screen.Decode(c.bytes);
        EXPECT_TRUE(got == c.gives) << "gave " << Describe(got) << ", wanted " << Describe(c.gives);
    }
}

// The descriptions operators' terminals claim, as far as this machine has them.
std::vector<std::string> Descriptions() {
    std::vector<std::string> out;
    for (const char* t : {"xterm-256color", "xterm", "screen-256color", "tmux-256color", "linux", "rxvt-unicode",
                          "putty", "vt100", "vt52", "ansi"}) {
        int err = 0;
        if (setupterm(t, -1, &err) == OK) {
            del_curterm(cur_term);
            out.push_back(t);
        }
    }
    return out;
}

// Every common form of the cursor, editing and function keys, whatever the description says.
const std::vector<Case> KeyForms = {
    {"Home, xterm", "\033OH", KeysOf({keys::Home})},
    {"Home, linux, screen, tmux, PuTTY", "\033[1~", KeysOf({keys::Home})},
    {"Home, rxvt", "\033[7~", KeysOf({keys::Home})},
    {"Home, ANSI", "\033[H", KeysOf({keys::Home})},
    {"End, xterm", "\033OF", KeysOf({keys::End})},
    {"End, linux, screen, tmux, PuTTY", "\033[4~", KeysOf({keys::End})},
    {"End, rxvt", "\033[8~", KeysOf({keys::End})},
    {"End, ANSI", "\033[F", KeysOf({keys::End})},
    {"Ins", "\033[2~", KeysOf({keys::Ins})},
    {"Del", "\033[3~", KeysOf({keys::Del})},
    {"PgUp", "\033[5~", KeysOf({keys::PgUp})},
    {"PgDn", "\033[6~", KeysOf({keys::PgDn})},
    {"arrows, normal cursor mode", "\033[A\033[B\033[C\033[D",
     KeysOf({keys::Up, keys::Down, keys::Right, keys::Left})},
    {"arrows, application cursor mode", "\033OA\033OB\033OC\033OD",
     KeysOf({keys::Up, keys::Down, keys::Right, keys::Left})},
    {"F1-F4, xterm and VT100", "\033OP\033OQ\033OR\033OS",
     KeysOf({keys::F(1), keys::F(2), keys::F(3), keys::F(4)})},
    {"F1-F5, VT220 and rxvt", "\033[11~\033[12~\033[13~\033[14~\033[15~",
     KeysOf({keys::F(1), keys::F(2), keys::F(3), keys::F(4), keys::F(5)})},
    {"F1-F5, linux console", "\033[[A\033[[B\033[[C\033[[D\033[[E",
     KeysOf({keys::F(1), keys::F(2), keys::F(3), keys::F(4), keys::F(5)})},
    {"F6-F10", "\033[17~\033[18~\033[19~\033[20~\033[21~",
     KeysOf({keys::F(6), keys::F(7), keys::F(8), keys::F(9), keys::F(10)})},
    {"Shift-Tab", "\033[Z", KeysOf({keys::ShiftTab})},
    {"Ctrl-Home, xterm", "\033[1;5H", KeysOf({keys::CtrlHome})},
    {"Alt-End, xterm", "\033[1;3F", KeysOf({keys::AltEnd})},
    {"Ctrl-Alt-Del, xterm: Alt first, as the PC", "\033[3;7~", KeysOf({keys::AltDel})},
    {"Shift-Up, xterm: the plain key", "\033[1;2A", KeysOf({keys::Up})},
    {"Ctrl-PgDn, xterm", "\033[6;5~", KeysOf({keys::CtrlPgDn})},
    {"Ctrl-F1, xterm", "\033[1;5P", KeysOf({keys::CtrlF(1)})},
    {"Shift-F5, xterm", "\033[15;2~", KeysOf({keys::ShiftF(5)})},
    {"Alt-F10, xterm", "\033[21;3~", KeysOf({keys::AltF(10)})},
    {"Ctrl-End, rxvt", "\033[8^", KeysOf({keys::CtrlEnd})},
};

// Escape and Alt, and the terminal's own business.
const std::vector<Case> Habits = {
    {"Escape alone", "\033", KeysOf({keys::Esc})},
    {"Alt-x as Esc x", "\033x", KeysOf({AltKeyOfChar('x')})},
    {"Alt-Home, rxvt: Esc before the key", "\033\033[7~", KeysOf({keys::AltHome})},
    {"two Escapes", "\033\033", KeysOf({keys::Esc, keys::Esc})},
    {"Escape and Enter", "\033\r", KeysOf({keys::Esc, keys::Enter})},
    {"Ctrl-L repaints", "a\x0c" "b", {{TerminalInput::Kind::Key, KeyOfChar('a')}, {TerminalInput::Kind::Repaint},
                                        {TerminalInput::Kind::Key, KeyOfChar('b')}}},
    {"Ctrl-Z suspends", "\x1a", {{TerminalInput::Kind::Suspend}}},
};

// Input that is no key at all: dropped whole, the keys around it kept.
const std::vector<Case> NoKeys = {
    {"focus in and out", "a\033[I\033[Ob", KeysOf({KeyOfChar('a'), KeyOfChar('b')})},
    {"bracketed paste marks", "\033[200~xy\033[201~", KeysOf({KeyOfChar('x'), KeyOfChar('y')})},
    {"device attributes answer", "\033[?1;2cz", KeysOf({KeyOfChar('z')})},
    {"colour answer ended by BEL", "\033]11;rgb:0000/0000/0000\x07q", KeysOf({KeyOfChar('q')})},
    {"colour answer ended by ST", "\033]10;rgb:ffff/ffff/ffff\033\\q", KeysOf({KeyOfChar('q')})},
    {"version answer (DCS)", "\033P>|xterm(380)\033\\q", KeysOf({KeyOfChar('q')})},
    {"unknown SS3 sequence", "\033OZq", KeysOf({KeyOfChar('q')})},
};

// The keypad in application mode, as a PC keypad with Num Lock on gives it: a digit with the scan
// code of the cursor key it shares.
const std::vector<Case> Keypad = {
    {"keypad 0-9", "\033Op\033Oq\033Or\033Os\033Ot\033Ou\033Ov\033Ow\033Ox\033Oy",
     KeysOf({keys::Keypad0, keys::Keypad1, keys::Keypad2, keys::Keypad3, keys::Keypad4, keys::Keypad5,
             keys::Keypad6, keys::Keypad7, keys::Keypad8, keys::Keypad9})},
    {"keypad . + - * / Enter", "\033On\033Ok\033Om\033Oj\033Oo\033OM",
     KeysOf({keys::KeypadPoint, keys::KeypadPlus, keys::KeypadMinus, keys::KeypadTimes, keys::KeypadSlash,
             keys::KeypadEnter})},
};

}  // namespace

TEST(TerminalKeyReader, EveryCommonKeyFormUnderEveryDescription) {
    for (const auto& term : Descriptions()) ExpectDecoding(term, KeyForms);
}

TEST(TerminalKeyReader, EscapeAltRepaintAndSuspend) {
    for (const auto& term : Descriptions()) {
        if (term == "vt52") continue;  // its cursor keys are Esc and a letter; see below
        ExpectDecoding(term, Habits);
    }
}

TEST(TerminalKeyReader, InputThatIsNoKeyNeverBecomesKeys) {
    // vt52's F1 is ESC P, which the description's meaning keeps.
    for (const auto& term : Descriptions())
        if (term != "vt52") ExpectDecoding(term, NoKeys);
}

TEST(TerminalKeyReader, TheDescriptionsOwnShortFormsStand) {
    ExpectDecoding("vt52", {{"Up, VT52", "\033A", KeysOf({keys::Up})},
                            {"F1, VT52", "\033P", KeysOf({keys::F(1)})},
                            {"Alt-x", "\033x", KeysOf({AltKeyOfChar('x')})},
                            {"keypad 5, VT52", "\033?u", KeysOf({keys::Keypad5})}});
    // The description names Esc Tab Shift-Tab; the common form works beside it.
    ExpectDecoding("linux", {{"Shift-Tab, linux", "\033\t", KeysOf({keys::ShiftTab})},
                             {"Shift-Tab, common", "\033[Z", KeysOf({keys::ShiftTab})}});
}

TEST(TerminalKeyReader, TheKeypadGivesDigitsAndKeepsTheCursorFunctionsItIsNamedWith) {
    for (const auto& term : {"xterm-256color", "tmux-256color", "rxvt-unicode"}) ExpectDecoding(term, Keypad);
    // vt100 names keypad 1 upper-left (Home) and keypad 0 lower-left (End): the digits come with
    // those keys' scan codes.
    ExpectDecoding("vt100", {{"keypad 1, vt100", "\033Oq", KeysOf({Key{'1', keys::Home.scan}})},
                             {"keypad 0, vt100", "\033Op", KeysOf({Key{'0', keys::End.scan}})},
                             {"keypad 4, vt100 (its F5)", "\033Ot", KeysOf({keys::Keypad4})}});
}

}  // namespace kalomer::test
