// The terminal's input as keys: a pure reader that takes bytes with the time each arrived and
// gives PC (character, scan code) pairs, the repaint and suspend requests, and nothing for input
// that is no key. It never reads the terminal or the clock itself, so every case of it (a key
// split across reads, an Escape and what follows it, a control string nobody asked for) is a
// row of a table in the tests.
// Owns the sequence table and the decoding rules; uses the key vocabulary and code page 437.
// Written here because the key sequences of a terminal description are only strings: no
// library besides the curses screen decodes them, and that screen is what this layer replaces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/Platform.h"

namespace kalomer {

// Byte sequences and their keys, no sequence the beginning of another: a run of bytes is then
// one key, the beginning of one, or neither.
class KeySequenceTable {
public:
    // No terminal sends a key longer than this.
    static constexpr std::size_t MaxLength = 16;

    // False, and nothing added, when the sequence is empty, longer than MaxLength, holds a NUL,
    // is already there, or one of the table begins the other: what came first stands.
    bool Add(std::string_view bytes, Key key);

    enum class Match { None, Partial, Whole };
    struct Lookup {
        Match match = Match::None;
        std::size_t length = 0;  // of the sequence at the front, for Whole
        Key key{};
    };
    // What the front of `bytes` is: a whole sequence, the beginning of one (all of `bytes`), or none.
    Lookup Find(std::string_view bytes) const;

    std::size_t Size() const { return entries_.size(); }

private:
    // Padded with NULs, so that the order of the padded bytes is the order of the sequences and
    // a sequence comes right before those it begins.
    struct Entry {
        std::array<char, MaxLength> bytes{};
        std::size_t length = 0;
        Key key{};
    };
    static Entry Padded(std::string_view bytes);
    std::vector<Entry> entries_;  // in order of their bytes
    std::size_t longest_ = 0;
};

// What the reader made of some input.
struct DecodedInput {
    // ProtocolAnswer: the terminal said it has the kitty keyboard protocol.
    enum class Kind { Key, Repaint, Suspend, ProtocolAnswer };
    Kind kind = Kind::Key;
    Key key{};  // for Kind::Key
    bool operator==(const DecodedInput&) const = default;
};

class KeyDecoder {
public:
    struct Settings {
        // How long the next byte of a sequence may take: ESCDELAY, 100 ms when unset. The rest
        // of a key sequence that comes within this wait of a lone Escape already given is that
        // key's tail, and is dropped; what comes later is typed, whatever it looks like.
        int escapeDelayMs = 100;
        int suspendChar = 'Z' - '@';  // -1: the terminal has none
        // Characters arrive in UTF-8, or else as single bytes: `narrow` then gives the character
        // of each byte 128-255 in the terminal's character set (0 for none).
        bool utf8 = true;
        std::array<char32_t, 128> narrow{};
    };
    // A string sequence (OSC, DCS ...) longer than this is not an answer but typing.
    static constexpr std::size_t MaxControlString = 4096;

    KeyDecoder(KeySequenceTable table, Settings settings);
    // The sequences may come later, before the first Escape is fed: until then only characters
    // are decoded.
    explicit KeyDecoder(Settings settings) : KeyDecoder(KeySequenceTable{}, settings) {}
    void UseTable(KeySequenceTable table) { table_ = std::move(table); }

    // Bytes that arrived at `atMs` (a monotonic clock in milliseconds; never earlier than before).
    void Feed(std::string_view bytes, std::int64_t atMs);
    // The next input that is settled at `nowMs`, or nothing: no bytes, or bytes that may still
    // become a longer sequence.
    std::optional<DecodedInput> Next(std::int64_t nowMs);
    // When the bytes held settle by themselves, if more bytes do not come first; nothing when no
    // byte is held.
    std::optional<std::int64_t> Deadline() const;
    bool Holding() const { return next_ < bytes_.size(); }

private:
    struct Step {
        std::size_t consume = 0;  // bytes taken; 0: wait for more
        std::optional<DecodedInput> input;
    };
    std::size_t RunEnd(std::size_t from) const;  // the end of the bytes that follow `from` closely
    bool StillOpen(std::int64_t nowMs) const;    // the last byte is recent: more may follow
    Step Decide(std::int64_t nowMs);
    Step AfterEscape(std::string_view run, bool open);
    // The runs from an Escape that the table does not name, by the byte after the Escape.
    Step AltSequence(std::string_view run, bool open) const;      // Escape, Escape ...
    Step ControlSequence(std::string_view run, bool open) const;  // Escape [ ...
    static Step SingleShift(std::string_view run, bool open);     // Escape O ...
    static Step StringSequence(std::string_view run, bool open);  // Escape ] ... and the like
    Step Character(std::string_view run, bool open) const;
    DecodedInput Typed(std::uint8_t ascii) const;  // a character below 128, or the terminal's business
    std::optional<DecodedInput> ProtocolKey(std::string_view parameters) const;  // CSI ... u
    void Compact();

    KeySequenceTable table_;
    Settings settings_;
    std::string bytes_;
    std::vector<std::int64_t> times_;
    std::size_t next_ = 0;
    mutable std::size_t runEndFrom_ = 0, runEnd_ = 0;  // the run last found: its start and end
    std::optional<std::int64_t> loneEscapeAt_;         // a lone Escape was just given; when it arrived
};

// A PC key with Alt held, for the keys that have such a pair; the others stay as they are.
Key WithAlt(Key k);

}  // namespace kalomer
