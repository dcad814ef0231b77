#include "terminal/KeyboardProtocol.h"

#include <charconv>
#include <vector>

#include "screen/KeyTable.h"
#include "terminal/KeyDecoder.h"

namespace kalomer {

namespace {

// The keypad by the protocol's codes, from KP_0 on: the digits and the point as the PC keypad
// gives them with Num Lock on, its cursor keys (Num Lock off) as the grey keys they double.
constexpr Key KeypadByCode[LastKeypadCode - FirstKeypadCode + 1] = {
    keys::Keypad0,     keys::Keypad1,     keys::Keypad2,     keys::Keypad3,     keys::Keypad4,
    keys::Keypad5,     keys::Keypad6,     keys::Keypad7,     keys::Keypad8,     keys::Keypad9,
    keys::KeypadPoint, keys::KeypadSlash, keys::KeypadTimes, keys::KeypadMinus, keys::KeypadPlus,
    keys::KeypadEnter, {'=', 13},         {',', 51},         keys::Left,        keys::Right,
    keys::Up,          keys::Down,        keys::PgUp,        keys::PgDn,        keys::Home,
    keys::End,         keys::Ins,         keys::Del,
};

// The modifier bits of the protocol, once 1 is taken from the number sent; Caps Lock and Num
// Lock (64, 128) say nothing about the key.
constexpr int ShiftBit = 1, AltBit = 2, CtrlBit = 4;
constexpr int EscapeCode = 27, EnterCode = 13, TabCode = 9, BackspaceCode = 127;

// The first number of a field (its sub-fields, after ':', are alternate keys and event types);
// `fallback` for an empty field.
std::optional<int> FirstNumber(std::string_view field, int fallback) {
    field = field.substr(0, field.find(':'));
    if (field.empty()) return fallback;
    int n = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), n);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return n;
}

std::optional<Key> CharacterKey(int code, int mods) {
    if (code < 32 || code > 126) return std::nullopt;
    const auto c = static_cast<std::uint8_t>(code);
    const auto lower = static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (mods & AltBit) return AltKeyOfChar(lower);
    if (mods & CtrlBit) {
        // Ctrl with a letter or one of @ [ \ ] ^ _ is that control character, as typed bytes are.
        const auto upper = static_cast<std::uint8_t>(lower >= 'a' && lower <= 'z' ? lower - 32 : lower);
        if (upper >= '@' && upper <= '_') return KeyOfChar(static_cast<std::uint8_t>(upper - '@'));
        return std::nullopt;
    }
    if ((mods & ShiftBit) && lower >= 'a' && lower <= 'z')
        return KeyOfChar(static_cast<std::uint8_t>(lower - 32));
    return KeyOfChar(c);
}

std::optional<Key> KeyOfCode(int code, int mods) {
    const bool alt = mods & AltBit;
    if (code >= FirstKeypadCode && code <= LastKeypadCode) {
        const Key k = KeypadByCode[code - FirstKeypadCode];
        return alt && k.ch == 0 ? WithAlt(k) : k;
    }
    switch (code) {
        case EscapeCode: return keys::Esc;
        case EnterCode: return alt ? keys::AltEnter : keys::Enter;
        case TabCode: return alt ? keys::AltTab : (mods & ShiftBit) ? keys::ShiftTab : keys::Tab;
        case BackspaceCode:
        case 8: return alt ? keys::AltBackspace : keys::Rubout;
        default: return CharacterKey(code, mods);
    }
}

}  // namespace

std::optional<Key> ProtocolFunctionKey(char final) {
    switch (final) {
        case 'P': return keys::F(1);
        case 'Q': return keys::F(2);
        case 'S': return keys::F(4);
        default: return std::nullopt;
    }
}

std::optional<ProtocolInput> ReadProtocolSequence(std::string_view parameters) {
    if (!parameters.empty() && parameters.front() == '?')
        return ProtocolInput{ProtocolInput::Kind::Answer, {}};
    // code[:alternates] [; modifiers[:event] [; text]]
    const std::size_t semicolon = parameters.find(';');
    const std::string_view codeField = parameters.substr(0, semicolon);
    const std::string_view rest = semicolon == std::string_view::npos ? "" : parameters.substr(semicolon + 1);
    const auto code = FirstNumber(codeField, -1);
    const auto sent = FirstNumber(rest.substr(0, rest.find(';')), 1);
    if (!code || !sent || *code < 0 || *sent < 1) return std::nullopt;
    const auto key = KeyOfCode(*code, *sent - 1);
    if (!key) return std::nullopt;
    return ProtocolInput{ProtocolInput::Kind::Key, *key};
}

}  // namespace kalomer
