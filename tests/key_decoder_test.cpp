// The terminal's bytes as the program's keys, without a terminal: each case gives the decoder
// bytes with the times they arrive under a terminal description's key strings, and checks the
// keys it makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/KeyTable.h"
#include "terminal/KeyDecoder.h"
#include "terminal/KeySequences.h"
#include "terminal/Terminfo.h"

namespace kalomer::test {

namespace {

using Kind = DecodedInput::Kind;

// Bytes arriving together, `atMs` after the case began.
struct Arrival {
    std::string bytes;
    std::int64_t atMs = 0;
};

// What the decoder gives for the arrivals when it is asked as the terminal platform asks it:
// whenever bytes arrive and whenever what it holds settles, until it holds nothing.
std::vector<DecodedInput> Decode(KeyDecoder& decoder, const std::vector<Arrival>& arrivals) {
    std::vector<DecodedInput> got;
    const auto drain = [&](std::int64_t now) {
        while (const auto in = decoder.Next(now)) got.push_back(*in);
    };
    for (const auto& a : arrivals) {
        // What settled before these bytes came.
        while (decoder.Deadline() && *decoder.Deadline() <= a.atMs) drain(*decoder.Deadline());
        drain(a.atMs);
        decoder.Feed(a.bytes, a.atMs);
        drain(a.atMs);
    }
    while (const auto settles = decoder.Deadline()) drain(*settles);
    EXPECT_FALSE(decoder.Holding()) << "bytes were left unread";
    return got;
}

std::string Describe(const std::vector<DecodedInput>& inputs) {
    std::string out;
    for (const auto& in : inputs) {
        if (in.kind == Kind::Key)
            out += "(" + std::to_string(in.key.ch) + "," + std::to_string(in.key.scan) + ") ";
        else out += in.kind == Kind::Repaint ? "repaint " : "suspend ";
    }
    return out.empty() ? "nothing" : out;
}

std::vector<DecodedInput> KeysOf(std::initializer_list<Key> keys) {
    std::vector<DecodedInput> out;
    for (Key k : keys) out.push_back({Kind::Key, k});
    return out;
}

std::vector<DecodedInput> Typed(const std::string& text) {
    std::vector<DecodedInput> out;
    for (char c : text) out.push_back({Kind::Key, KeyOfChar(static_cast<std::uint8_t>(c))});
    return out;
}

// Escape, then the text as typed.
std::vector<DecodedInput> Esc(const std::string& text) {
    std::vector<DecodedInput> out = KeysOf({keys::Esc});
    for (const auto& in : Typed(text)) out.push_back(in);
    return out;
}

// The text typed one character every `everyMs`, the first at `fromMs`.
std::vector<Arrival> TypedAt(const std::string& text, std::int64_t fromMs, std::int64_t everyMs) {
    std::vector<Arrival> out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out.push_back({std::string(1, text[i]), fromMs + static_cast<std::int64_t>(i) * everyMs});
    return out;
}

// A lone Escape at 0, then the arrivals.
std::vector<Arrival> AfterEscape(std::vector<Arrival> then) {
    then.insert(then.begin(), Arrival{"\033", 0});
    return then;
}

struct Case {
    const char* who;  // who sends it, or what happens
    std::vector<Arrival> arrivals;
    std::vector<DecodedInput> gives;
};

// A case whose bytes all arrive at once.
Case AtOnce(const char* who, std::string bytes, std::vector<DecodedInput> gives) {
    return {who, {{std::move(bytes), 0}}, std::move(gives)};
}

KeyDecoder DecoderFor(const std::string& term, int escapeDelayMs = 100) {
    const auto description = ReadTerminalDescription(term.c_str());
    KeyDecoder::Settings settings;
    settings.escapeDelayMs = escapeDelayMs;
    return KeyDecoder(MakeKeySequenceTable(description ? description->keys : std::vector<KeySequence>{}),
                      settings);
}

void ExpectDecoding(const std::string& term, const std::vector<Case>& cases, int escapeDelayMs = 100) {
    ASSERT_TRUE(ReadTerminalDescription(term.c_str())) << "no description " << term;
    for (const auto& c : cases) {
        SCOPED_TRACE(term + ": " + c.who);
        KeyDecoder decoder = DecoderFor(term, escapeDelayMs);  // each case from a fresh start
        const auto got = Decode(decoder, c.arrivals);
        EXPECT_TRUE(got == c.gives) << "gave " << Describe(got) << ", wanted " << Describe(c.gives);
    }
}

// The descriptions operators' terminals claim, as far as this machine has them.
std::vector<std::string> Descriptions() {
    std::vector<std::string> out;
    for (const char* t : {"xterm-256color", "xterm", "screen-256color", "tmux-256color", "linux",
                          "rxvt-unicode", "rxvt", "putty", "vt100", "vt102", "vt52", "ansi"})
        if (ReadTerminalDescription(t)) out.push_back(t);
    return out;
}

// Every common form of the cursor, editing and function keys, whatever the description says.
const std::vector<Case> KeyForms = {
    AtOnce("Home, xterm", "\033OH", KeysOf({keys::Home})),
    AtOnce("Home, linux, screen, tmux, PuTTY", "\033[1~", KeysOf({keys::Home})),
    AtOnce("Home, rxvt", "\033[7~", KeysOf({keys::Home})),
    AtOnce("Home, ANSI", "\033[H", KeysOf({keys::Home})),
    AtOnce("End, xterm", "\033OF", KeysOf({keys::End})),
    AtOnce("End, linux, screen, tmux, PuTTY", "\033[4~", KeysOf({keys::End})),
    AtOnce("End, rxvt", "\033[8~", KeysOf({keys::End})),
    AtOnce("End, ANSI", "\033[F", KeysOf({keys::End})),
    AtOnce("Ins", "\033[2~", KeysOf({keys::Ins})),
    AtOnce("Del", "\033[3~", KeysOf({keys::Del})),
    AtOnce("PgUp", "\033[5~", KeysOf({keys::PgUp})),
    AtOnce("PgDn", "\033[6~", KeysOf({keys::PgDn})),
    AtOnce("arrows, normal cursor mode", "\033[A\033[B\033[C\033[D",
           KeysOf({keys::Up, keys::Down, keys::Right, keys::Left})),
    AtOnce("arrows, application cursor mode", "\033OA\033OB\033OC\033OD",
           KeysOf({keys::Up, keys::Down, keys::Right, keys::Left})),
    AtOnce("F1-F4, xterm and VT100", "\033OP\033OQ\033OR\033OS",
           KeysOf({keys::F(1), keys::F(2), keys::F(3), keys::F(4)})),
    AtOnce("F1-F5, VT220 and rxvt", "\033[11~\033[12~\033[13~\033[14~\033[15~",
           KeysOf({keys::F(1), keys::F(2), keys::F(3), keys::F(4), keys::F(5)})),
    AtOnce("F1-F5, linux console", "\033[[A\033[[B\033[[C\033[[D\033[[E",
           KeysOf({keys::F(1), keys::F(2), keys::F(3), keys::F(4), keys::F(5)})),
    AtOnce("F6-F10", "\033[17~\033[18~\033[19~\033[20~\033[21~",
           KeysOf({keys::F(6), keys::F(7), keys::F(8), keys::F(9), keys::F(10)})),
    AtOnce("F11 and F12, which the PC keyboard's service does not give", "\033[23~\033[24~", {}),
    AtOnce("Shift-Tab", "\033[Z", KeysOf({keys::ShiftTab})),
    AtOnce("Ctrl-Home, xterm", "\033[1;5H", KeysOf({keys::CtrlHome})),
    AtOnce("Alt-End, xterm", "\033[1;3F", KeysOf({keys::AltEnd})),
    AtOnce("Ctrl-Alt-Del, xterm: Alt first, as the PC", "\033[3;7~", KeysOf({keys::AltDel})),
    AtOnce("Shift-Up, xterm: the plain key", "\033[1;2A", KeysOf({keys::Up})),
    AtOnce("Ctrl-PgDn, xterm", "\033[6;5~", KeysOf({keys::CtrlPgDn})),
    AtOnce("Ctrl-F1, xterm", "\033[1;5P", KeysOf({keys::CtrlF(1)})),
    AtOnce("Shift-F5, xterm", "\033[15;2~", KeysOf({keys::ShiftF(5)})),
    AtOnce("Alt-F10, xterm", "\033[21;3~", KeysOf({keys::AltF(10)})),
    AtOnce("Ctrl-End, rxvt", "\033[8^", KeysOf({keys::CtrlEnd})),
    AtOnce("keypad . + - * / Enter", "\033On\033Ok\033Om\033Oj\033Oo\033OM",
           KeysOf({keys::KeypadPoint, keys::KeypadPlus, keys::KeypadMinus, keys::KeypadTimes,
                   keys::KeypadSlash, keys::KeypadEnter})),
};

// Escape and Alt, and the terminal's own business.
const std::vector<Case> Habits = {
    AtOnce("Escape alone", "\033", KeysOf({keys::Esc})),
    AtOnce("Alt-x as Esc x", "\033x", KeysOf({AltKeyOfChar('x')})),
    AtOnce("Alt-Home, rxvt: Esc before the key", "\033\033[7~", KeysOf({keys::AltHome})),
    AtOnce("two Escapes", "\033\033", KeysOf({keys::Esc, keys::Esc})),
    AtOnce("Ctrl-L repaints",
           "a\x0c"
           "b",
           {{Kind::Key, KeyOfChar('a')}, {Kind::Repaint, {}}, {Kind::Key, KeyOfChar('b')}}),
    AtOnce("Ctrl-Z suspends", "\x1a", {{Kind::Suspend, {}}}),
    AtOnce("Ctrl-C and Ctrl-S are keys", "\x03\x13", KeysOf({KeyOfChar(3), KeyOfChar(19)})),
    AtOnce("UTF-8 glyphs of the PC character set", "\xc3\xa9\xe2\x96\x91",
           KeysOf({Key{130, 0}, Key{176, 0}})),
    AtOnce("a character the PC has not, and a stray byte", "\xe2\x82\xac\x80z", Typed("z")),
    AtOnce("a paste is typed, however long", std::string(3000, 'q'), Typed(std::string(3000, 'q'))),
};

// Input that is no key at all: dropped whole, the keys around it kept.
const std::vector<Case> NoKeys = {
    AtOnce("focus in and out", "a\033[I\033[Ob", Typed("ab")),
    AtOnce("bracketed paste marks", "\033[200~xy\033[201~", Typed("xy")),
    AtOnce("device attributes answer", "\033[?1;2cz", Typed("z")),
    AtOnce("colour answer ended by BEL", "\033]11;rgb:0000/0000/0000\x07q", Typed("q")),
    AtOnce("colour answer ended by ST", "\033]10;rgb:ffff/ffff/ffff\033\\q", Typed("q")),
    AtOnce("version answer (DCS)", "\033P>|xterm(380)\033\\q", Typed("q")),
    AtOnce("unknown SS3 sequence", "\033OZq", Typed("q")),
    AtOnce("a string sequence longer than any answer ends as typing",
           "\033]" + std::string(KeyDecoder::MaxControlString, 'a') + "bc", Typed("bc")),
    {"an answer cut by a pause: the rest is typing", {{"\033]11;rgb", 0}, {"xy", 500}}, Typed("xy")},
};

// The keypad in application mode by the key pressed: digits with the scan codes of a PC keypad
// with Num Lock on, whatever the description names them (a VT100 calls keypad 1 and 3 the
// corners Home and PgUp of a cursor block, 0 and the point End and PgDn).
const std::vector<Case> Keypad = {
    AtOnce("keypad 0-9", "\033Op\033Oq\033Or\033Os\033Ot\033Ou\033Ov\033Ow\033Ox\033Oy",
           KeysOf({keys::Keypad0, keys::Keypad1, keys::Keypad2, keys::Keypad3, keys::Keypad4, keys::Keypad5,
                   keys::Keypad6, keys::Keypad7, keys::Keypad8, keys::Keypad9})),
    AtOnce("keypad 0 is Ins's key, not End", "\033Op", KeysOf({Key{'0', keys::Ins.scan}})),
    AtOnce("keypad 1 is End's key, not Home", "\033Oq", KeysOf({Key{'1', keys::End.scan}})),
    AtOnce("keypad 3 is PgDn's key, not PgUp", "\033Os", KeysOf({Key{'3', keys::PgDn.scan}})),
    AtOnce("keypad point is Del's key, not PgDn", "\033On", KeysOf({Key{'.', keys::Del.scan}})),
    AtOnce("keypad 9 is PgUp's key", "\033Oy", KeysOf({Key{'9', keys::PgUp.scan}})),
    AtOnce("keypad Enter", "\033OM", KeysOf({keys::KeypadEnter})),
};

// Keys whose bytes do not arrive together, and Escapes typed alone.
const std::vector<Case> Timing = {
    {"PgDn split 80 ms after its Escape, over a slow link", {{"\033", 0}, {"[6~", 80}}, KeysOf({keys::PgDn})},
    {"PgDn in three pieces", {{"\033", 0}, {"[6", 60}, {"~", 120}}, KeysOf({keys::PgDn})},
    {"Ctrl-Home split before its last byte", {{"\033[1;5", 0}, {"H", 40}}, KeysOf({keys::CtrlHome})},
    {"a glyph split across reads", {{"\xe2\x96", 0}, {"\x91", 30}}, KeysOf({Key{176, 0}})},
    {"Escape alone, then a key much later", {{"\033", 0}, {"x", 1500}}, KeysOf({keys::Esc, KeyOfChar('x')})},
    {"Escape, then x after the delay: no Alt-x",
     {{"\033", 0}, {"x", 150}},
     KeysOf({keys::Esc, KeyOfChar('x')})},
    {"the tail of PgDn within the wait of a lone Escape is dropped",
     {{"\033", 0}, {"[6~", 100}},
     KeysOf({keys::Esc})},
    {"... arriving in pieces", {{"\033", 0}, {"[6", 100}, {"~", 180}}, KeysOf({keys::Esc})},
    {"... of an SS3 key", {{"\033", 0}, {"OP", 100}}, KeysOf({keys::Esc})},
    {"the same bytes just after the wait are typed", {{"\033", 0}, {"[6~", 101}}, Esc("[6~")},
    {"... and 150 ms after it", {{"\033", 0}, {"[6~", 150}}, Esc("[6~")},
    {"... and more than a second after it", {{"\033", 0}, {"[6~", 1200}}, Esc("[6~")},
    {"... in pieces", {{"\033", 0}, {"[6", 400}, {"~", 450}}, Esc("[6~")},
    {"... of an SS3 key", {{"\033", 0}, {"OP", 900}}, Esc("OP")},
    {"a bracket after a lone Escape, and nothing more, is typed",
     {{"\033", 0}, {"[", 300}},
     KeysOf({keys::Esc, KeyOfChar('[')})},
    {"text after a lone Escape that completes no key is typed",
     {{"\033", 0}, {"[6x", 150}},
     {{Kind::Key, keys::Esc},
      {Kind::Key, KeyOfChar('[')},
      {Kind::Key, KeyOfChar('6')},
      {Kind::Key, KeyOfChar('x')}}},
    {"only the first tail goes",
     {{"\033", 0}, {"[6~", 100}, {"[6~", 300}},
     {{Kind::Key, keys::Esc},
      {Kind::Key, KeyOfChar('[')},
      {Kind::Key, KeyOfChar('6')},
      {Kind::Key, KeyOfChar('~')}}},
    {"two Escapes typed apart", {{"\033", 0}, {"\033", 300}}, KeysOf({keys::Esc, keys::Esc})},
    {"Escape and a bracket, then a pause: Alt-[",
     {{"\033[", 0}, {"A", 300}},
     KeysOf({AltKeyOfChar('['), KeyOfChar('A')})},
};

// A person's typing after an Escape, and Alt with Enter, Tab and Backspace. At the hub question
// Escape chooses the list file, whose name the operator then types: a character typed once the
// wait is over is text, even where an Escape before it would have made a key of it.
const std::vector<Case> AfterAnEscape = {
    {"Open.lst at 80 ms a key, once the prompt shows", AfterEscape(TypedAt("Open.lst", 300, 80)),
     Esc("Open.lst")},
    {"[Alist at 80 ms a key", AfterEscape(TypedAt("[Alist", 300, 80)), Esc("[Alist")},
    {"[A at 80 ms a key, the first just after the wait", AfterEscape(TypedAt("[A", 101, 80)), Esc("[A")},
    {"Op typed fast, 150 ms after the Escape", AfterEscape(TypedAt("Op", 150, 10)), Esc("Op")},
    {"Op within the wait of the Escape: keypad 0, as a terminal sends it", AfterEscape(TypedAt("Op", 60, 30)),
     KeysOf({keys::Keypad0})},
    AtOnce("Alt-Enter", "\033\r", KeysOf({keys::AltEnter})),
    AtOnce("Alt-Tab", "\033\t", KeysOf({keys::AltTab})),
    AtOnce("Alt-Backspace as DEL", "\033\x7f", KeysOf({keys::AltBackspace})),
    AtOnce("Alt-Backspace as BS", "\033\b", KeysOf({keys::AltBackspace})),
    {"Alt-Enter split across reads", {{"\033", 0}, {"\r", 60}}, KeysOf({keys::AltEnter})},
    AtOnce("Alt-Enter among typing", "a\033\rb",
           {{Kind::Key, KeyOfChar('a')}, {Kind::Key, keys::AltEnter}, {Kind::Key, KeyOfChar('b')}}),
    {"Escape, then Enter after the wait: two keys",
     {{"\033", 0}, {"\r", 150}},
     KeysOf({keys::Esc, keys::Enter})},
    {"Escape, then Tab after the wait: two keys", {{"\033", 0}, {"\t", 150}}, KeysOf({keys::Esc, keys::Tab})},
    {"Escape, then Enter within the wait of the Escape given: Enter, which ends no sequence",
     {{"\033", 0}, {"\r", 100}},
     KeysOf({keys::Esc, keys::Enter})},
    AtOnce("Escape and another control character: Escape, then that key", "\033\x03",
           KeysOf({keys::Esc, KeyOfChar(3)})),
};

// The kitty keyboard protocol's keys, CSI code ; modifiers u: the keypad by the key pressed
// (its digits with Num Lock on, its cursor keys with it off), and keys with Alt, Ctrl and Shift.
std::string Csi(const std::string& parameters) { return "\033[" + parameters + "u"; }

std::vector<Case> ProtocolKeypad() {
    std::vector<Case> out;
    const Key byCode[] = {keys::Keypad0,     keys::Keypad1,     keys::Keypad2,     keys::Keypad3,
                          keys::Keypad4,     keys::Keypad5,     keys::Keypad6,     keys::Keypad7,
                          keys::Keypad8,     keys::Keypad9,     keys::KeypadPoint, keys::KeypadSlash,
                          keys::KeypadTimes, keys::KeypadMinus, keys::KeypadPlus,  keys::KeypadEnter,
                          Key{'=', 13},      Key{',', 51},      keys::Left,        keys::Right,
                          keys::Up,          keys::Down,        keys::PgUp,        keys::PgDn,
                          keys::Home,        keys::End,         keys::Ins,         keys::Del};
    static std::vector<std::string> names;  // the cases keep pointers to their names
    names.reserve(2 * std::size(byCode));
    for (std::size_t i = 0; i < std::size(byCode); ++i) {
        const std::string code = std::to_string(57399 + i);
        names.push_back("KP code " + code);
        out.push_back(AtOnce(names.back().c_str(), Csi(code), KeysOf({byCode[i]})));
        names.push_back("KP code " + code + " with Num Lock and Shift reported");
        out.push_back(
            AtOnce(names.back().c_str(), Csi(code + ";" + std::to_string(1 + 128 + 1)), KeysOf({byCode[i]})));
    }
    return out;
}

const std::vector<Case> ProtocolKeys = {
    AtOnce("keypad 9 with Num Lock on pages, where xterm sends a plain 9", Csi("57408"),
           KeysOf({keys::Keypad9})),
    AtOnce("keypad 9 with Num Lock off: PgUp", Csi("57421"), KeysOf({keys::PgUp})),
    AtOnce("a burst of keypad keys", Csi("57408") + Csi("57402") + Csi("57406"),
           KeysOf({keys::Keypad9, keys::Keypad3, keys::Keypad7})),
    AtOnce("Alt with the keypad's PgUp", Csi("57421;3"), KeysOf({keys::AltPgUp})),
    AtOnce("KP_BEGIN (5 with Num Lock off) is no PC key", Csi("57427") + "x", Typed("x")),
    AtOnce("a modifier key alone is no key", Csi("57441") + "x", Typed("x")),
    AtOnce("Escape, at once and alone", Csi("27"), KeysOf({keys::Esc})),
    AtOnce("Escape and the text after it", Csi("27") + "[A", Esc("[A")),
    AtOnce("Alt-a", Csi("97;3"), KeysOf({AltKeyOfChar('a')})),
    AtOnce("Alt-Shift-a is Alt-a, as on the PC", Csi("97;4"), KeysOf({AltKeyOfChar('a')})),
    AtOnce("Ctrl-Alt-x is Alt-x, as on the PC", Csi("120;7"), KeysOf({AltKeyOfChar('x')})),
    AtOnce("Ctrl-a", Csi("97;5"), KeysOf({KeyOfChar(1)})),
    AtOnce("Ctrl-C is a key", Csi("99;5"), KeysOf({KeyOfChar(3)})),
    AtOnce("Ctrl-L repaints", Csi("108;5"), {{Kind::Repaint, {}}}),
    AtOnce("Ctrl-Z suspends", Csi("122;5"), {{Kind::Suspend, {}}}),
    AtOnce("Ctrl-1 is no PC key", Csi("49;5") + "x", Typed("x")),
    AtOnce("Alt-Enter", Csi("13;3"), KeysOf({keys::AltEnter})),
    AtOnce("Shift-Tab", Csi("9;2"), KeysOf({keys::ShiftTab})),
    AtOnce("Alt-Tab", Csi("9;3"), KeysOf({keys::AltTab})),
    AtOnce("Alt-Backspace", Csi("127;3"), KeysOf({keys::AltBackspace})),
    AtOnce("an alternate key and an event type are read past", Csi("97:65;3:1"), KeysOf({AltKeyOfChar('a')})),
    AtOnce("F1, F2 and F4 unmodified", "\033[P\033[Q\033[S", KeysOf({keys::F(1), keys::F(2), keys::F(4)})),
    AtOnce("the terminal's answer to the question", Csi("?1"), {{Kind::ProtocolAnswer, {}}}),
    AtOnce("the answer with no flags set yet", Csi("?0") + "z",
           {{Kind::ProtocolAnswer, {}}, {Kind::Key, KeyOfChar('z')}}),
    AtOnce("a code past any number is dropped", Csi("99999999999") + "z", Typed("z")),
};

}  // namespace

TEST(KeyDecoder, TheKeyboardProtocolsKeypadIsTheKeyPressed) {
    for (const char* term : {"xterm-256color", "tmux-256color", "linux", "vt100"}) {
        ExpectDecoding(term, ProtocolKeypad());
        ExpectDecoding(term, ProtocolKeys);
    }
}

TEST(KeyDecoder, KeysAfterAnEscapeAreReadAsTyped) {
    // The Linux console's description names Escape and Tab as Shift-Tab, which stands there.
    for (const auto& term : Descriptions())
        if (term != "vt52" && term != "linux") ExpectDecoding(term, AfterAnEscape);
    ExpectDecoding("linux", {AtOnce("Alt-Enter, linux", "\033\r", KeysOf({keys::AltEnter}))});
}

TEST(KeyDecoder, EveryCommonKeyFormUnderEveryDescription) {
    for (const auto& term : Descriptions()) ExpectDecoding(term, KeyForms);
}

TEST(KeyDecoder, EscapeAltRepaintSuspendAndCharacters) {
    for (const auto& term : Descriptions()) {
        if (term == "vt52") continue;  // its cursor keys are Esc and a letter; see below
        ExpectDecoding(term, Habits);
    }
}

TEST(KeyDecoder, InputThatIsNoKeyNeverBecomesKeys) {
    // vt52's F1 is ESC P, which the description's meaning keeps.
    for (const auto& term : Descriptions())
        if (term != "vt52") ExpectDecoding(term, NoKeys);
}

TEST(KeyDecoder, TheKeypadIsTheKeyPressedUnderEveryDescription) {
    for (const char* term : {"vt100", "vt102", "putty", "xterm", "xterm-256color", "rxvt", "rxvt-unicode"})
        ExpectDecoding(term, Keypad);
    ExpectDecoding("vt52", {AtOnce("keypad 0-9 and the point, VT52",
                                   "\033?p\033?q\033?r\033?s\033?t\033?u\033?v\033?w\033?x\033?y\033?n",
                                   KeysOf({keys::Keypad0, keys::Keypad1, keys::Keypad2, keys::Keypad3,
                                           keys::Keypad4, keys::Keypad5, keys::Keypad6, keys::Keypad7,
                                           keys::Keypad8, keys::Keypad9, keys::KeypadPoint}))});
}

TEST(KeyDecoder, TheDescriptionsOwnStringsGiveTheirPcKeys) {
    // Each key string of each description, fed alone, is the PC key it names: the keypad's
    // digits excepted, which are the keys pressed.
    std::vector<std::string> keypad;
    for (char c : std::string("pqrstuvwxyn")) {
        keypad.push_back(std::string("\033O") + c);
        keypad.push_back(std::string("\033?") + c);
    }
    for (const auto& term : Descriptions()) {
        const auto description = ReadTerminalDescription(term.c_str());
        std::vector<Case> cases;
        for (const auto& k : description->keys)
            if (k.bytes.size() > 1 && std::find(keypad.begin(), keypad.end(), k.bytes) == keypad.end())
                cases.push_back(AtOnce(k.bytes.c_str() + 1, k.bytes, KeysOf({k.key})));
        EXPECT_GE(cases.size(), 4u) << term;
        ExpectDecoding(term, cases);
    }
    // Where the description names a short form, it stands beside the common one.
    ExpectDecoding("vt52", {AtOnce("Up, VT52", "\033A", KeysOf({keys::Up})),
                            AtOnce("F1, VT52", "\033P", KeysOf({keys::F(1)})),
                            AtOnce("Alt-x", "\033x", KeysOf({AltKeyOfChar('x')}))});
    ExpectDecoding("linux", {AtOnce("Shift-Tab, linux", "\033\t", KeysOf({keys::ShiftTab})),
                             AtOnce("Shift-Tab, common", "\033[Z", KeysOf({keys::ShiftTab}))});
}

TEST(KeyDecoder, SplitKeysAreOneKeyAndTheTailOfALoneEscapeIsDropped) {
    for (const char* term : {"xterm-256color", "tmux-256color", "linux", "vt100"})
        ExpectDecoding(term, Timing);
}

TEST(KeyDecoder, TheEscapeDelayIsTheDecodersWait) {
    // ESCDELAY's value: a short one cuts a slow key in two, a long one makes Escape and a key
    // typed after it one Alt key.
    ExpectDecoding(
        "xterm-256color",
        {{"PgDn 80 ms apart under a 25 ms delay: Escape, and the rest typed",
          {{"\033", 0}, {"[6~", 80}},
          Esc("[6~")},
         {"PgDn 20 ms apart under a 25 ms delay: PgDn", {{"\033", 0}, {"[6~", 20}}, KeysOf({keys::PgDn})},
         {"Escape then x 250 ms later", {{"\033", 0}, {"x", 250}}, KeysOf({keys::Esc, KeyOfChar('x')})}},
        25);
    ExpectDecoding("xterm-256color",
                   {{"Escape then x 250 ms later under a minute's delay",
                     {{"\033", 0}, {"x", 250}},
                     KeysOf({AltKeyOfChar('x')})}},
                   60000);
    // The wait itself: an Escape is held until the delay has passed since it came, no longer.
    KeyDecoder decoder = DecoderFor("xterm-256color");
    decoder.Feed("\033", 1000);
    EXPECT_FALSE(decoder.Next(1099).has_value());
    ASSERT_TRUE(decoder.Deadline().has_value());
    EXPECT_EQ(*decoder.Deadline(), 1100);
    const auto esc = decoder.Next(1100);
    ASSERT_TRUE(esc.has_value());
    EXPECT_EQ(esc->key, keys::Esc);
    EXPECT_FALSE(decoder.Holding());
    EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(KeyDecoder, NarrowCharacterSetsReadTheirOwnBytes) {
    // A Latin-1 terminal sends é as one byte; the decoder is given that set's characters.
    KeyDecoder::Settings settings;
    settings.utf8 = false;
    settings.narrow[0xE9 - 0x80] = U'é';
    KeyDecoder decoder(MakeKeySequenceTable({}), settings);
    const auto got = Decode(decoder, {{"\xe9\xa4x", 0}});
    EXPECT_TRUE(got == KeysOf({Key{130, 0}, KeyOfChar('x')})) << Describe(got);
}

TEST(KeySequenceTable, NoSequenceBeginsAnotherAndTheFirstStands) {
    KeySequenceTable table;
    EXPECT_TRUE(table.Add("\033[1~", keys::Home));
    EXPECT_FALSE(table.Add("\033[1~", keys::End)) << "the same sequence again";
    EXPECT_FALSE(table.Add("\033[1", keys::End)) << "the beginning of one there";
    EXPECT_FALSE(table.Add("\033[1~x", keys::End)) << "one there is its beginning";
    EXPECT_FALSE(table.Add("", keys::End));
    EXPECT_TRUE(table.Add("\033[2~", keys::Ins));
    using Match = KeySequenceTable::Match;
    EXPECT_EQ(table.Find("\033[1~abc").match, Match::Whole);
    EXPECT_EQ(table.Find("\033[1~abc").length, 4u);
    EXPECT_EQ(table.Find("\033[1~abc").key, keys::Home);
    EXPECT_EQ(table.Find("\033[").match, Match::Partial);
    EXPECT_EQ(table.Find("\033[3").match, Match::None);
    EXPECT_EQ(table.Find("x").match, Match::None);
}

}  // namespace kalomer::test
