#include "terminal/KeyDecoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/Cp437.h"
#include "screen/KeyTable.h"
#include "terminal/KeyboardProtocol.h"

namespace kalomer {

namespace {

constexpr char Esc = '\033', Bel = '\007';
constexpr unsigned char RepaintChar = 'L' - '@';

bool IsStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

struct AltPair {
    Key plain, alt;
};
const AltPair AltPairs[] = {
    {keys::Home, keys::AltHome}, {keys::End, keys::AltEnd},   {keys::Up, keys::AltUp},
    {keys::Down, keys::AltDown}, {keys::Left, keys::AltLeft}, {keys::Right, keys::AltRight},
    {keys::PgUp, keys::AltPgUp}, {keys::PgDn, keys::AltPgDn}, {keys::Ins, keys::AltIns},
    {keys::Del, keys::AltDel},
};

DecodedInput Pressed(Key k) { return {DecodedInput::Kind::Key, k}; }

// Escape before a control character: that key with Alt held (the terminal's "meta sends
// Escape").
struct MetaControl {
    unsigned char byte;
    Key key;
};
const MetaControl MetaControls[] = {
    {'\r', keys::AltEnter},
    {'\t', keys::AltTab},
    {'\b', keys::AltBackspace},
    {0x7F, keys::AltBackspace},
};

}  // namespace

Key WithAlt(Key k) {
    for (const auto& p : AltPairs)
        if (p.plain == k) return p.alt;
    for (int n = 1; n <= 10; ++n)
        if (k == keys::F(n)) return keys::AltF(n);
    return k;
}

// ---- the table ----

KeySequenceTable::Entry KeySequenceTable::Padded(std::string_view bytes) {
    Entry e;
    e.length = std::min(bytes.size(), MaxLength);
    std::copy_n(bytes.begin(), e.length, e.bytes.begin());
    return e;
}

namespace {

bool Before(const auto& a, const auto& b) {
    return std::memcmp(a.bytes.data(), b.bytes.data(), a.bytes.size()) < 0;
}

}  // namespace

bool KeySequenceTable::Add(std::string_view bytes, Key key) {
    if (bytes.empty() || bytes.size() > MaxLength || bytes.find('\0') != std::string_view::npos) return false;
    Entry e = Padded(bytes);
    e.key = key;
    // No sequence begins another, so one that begins this one is the last before it in order,
    // and one that this one begins is the first from it on.
    const auto after = std::lower_bound(entries_.begin(), entries_.end(), e, Before<Entry, Entry>);
    const auto begins = [](const Entry& longer, const Entry& shorter) {
        return longer.length >= shorter.length &&
               std::memcmp(longer.bytes.data(), shorter.bytes.data(), shorter.length) == 0;
    };
    if (after != entries_.end() && begins(*after, e)) return false;
    if (after != entries_.begin() && begins(e, *std::prev(after))) return false;
    entries_.insert(after, e);
    longest_ = std::max(longest_, bytes.size());
    return true;
}

KeySequenceTable::Lookup KeySequenceTable::Find(std::string_view bytes) const {
    if (bytes.empty() || entries_.empty()) return {};
    const Entry front = Padded(bytes);
    // The sequence at the front is the last one not after the bytes.
    const auto after = std::upper_bound(entries_.begin(), entries_.end(), front, Before<Entry, Entry>);
    if (after != entries_.begin()) {
        const Entry& e = *std::prev(after);
        if (e.length <= bytes.size() && std::memcmp(e.bytes.data(), bytes.data(), e.length) == 0)
            return {Match::Whole, e.length, e.key};
    }
    // The bytes begin the first sequence from them on.
    if (bytes.size() < longest_ && after != entries_.end() && after->length > bytes.size() &&
        std::memcmp(after->bytes.data(), bytes.data(), bytes.size()) == 0)
        return {Match::Partial, 0, {}};
    return {};
}

// ---- the decoder ----

KeyDecoder::KeyDecoder(KeySequenceTable table, Settings settings)
    : table_(std::move(table)), settings_(settings) {
    settings_.escapeDelayMs = std::max(0, settings_.escapeDelayMs);
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t atMs) {
    if (!times_.empty()) atMs = std::max(atMs, times_.back());
    bytes_.append(bytes);
    times_.insert(times_.end(), bytes.size(), atMs);
}

std::size_t KeyDecoder::RunEnd(std::size_t from) const {
    // Bytes belong together while each follows the one before within the delay; a paste is one
    // long run, so the end found is kept for every byte of it.
    std::size_t end = from < runEndFrom_ || from >= runEnd_ ? from + 1 : runEnd_;
    while (end < bytes_.size() && times_[end] - times_[end - 1] <= settings_.escapeDelayMs) ++end;
    runEndFrom_ = from;
    runEnd_ = end;
    return end;
}

bool KeyDecoder::StillOpen(std::int64_t nowMs) const {
    return !times_.empty() && nowMs - times_.back() < settings_.escapeDelayMs;
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
    if (!Holding()) return std::nullopt;
    return times_.back() + settings_.escapeDelayMs;
}

std::optional<DecodedInput> KeyDecoder::Next(std::int64_t nowMs) {
    std::optional<DecodedInput> out;
    while (Holding() && !out) {
        const Step step = Decide(nowMs);
        if (step.consume == 0) break;
        next_ += step.consume;
        out = step.input;
    }
    Compact();
    return out;
}

void KeyDecoder::Compact() {
    if (next_ == bytes_.size()) {
        bytes_.clear();
        times_.clear();
        next_ = 0;
        runEndFrom_ = runEnd_ = 0;
    } else if (next_ >= 4096) {
        bytes_.erase(0, next_);
        times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
        runEndFrom_ = runEnd_ = 0;
    }
}

KeyDecoder::Step KeyDecoder::Decide(std::int64_t nowMs) {
    const std::size_t end = RunEnd(next_);
    const bool open = end == bytes_.size() && StillOpen(nowMs);
    const std::string_view run(bytes_.data() + next_, end - next_);
    if (loneEscapeAt_) {
        // The rest of a sequence whose Escape was given alone as the wait ran out: it came in
        // the same moment, not typed after it.
        if (run[0] != Esc && times_[next_] - *loneEscapeAt_ <= settings_.escapeDelayMs) {
            std::string tail(1, Esc);
            tail.append(run.substr(0, 16));
            const auto found = table_.Find(tail);
            if (found.match == KeySequenceTable::Match::Whole) {
                loneEscapeAt_.reset();
                return {found.length - 1, std::nullopt};
            }
            if (found.match == KeySequenceTable::Match::Partial && open) return {};
        }
        loneEscapeAt_.reset();
    }
    if (run[0] == Esc) return AfterEscape(run, open);
    return Character(run, open);
}

KeyDecoder::Step KeyDecoder::AfterEscape(std::string_view run, bool open) {
    using Match = KeySequenceTable::Match;
    const auto found = table_.Find(run);
    if (found.match == Match::Whole) return {found.length, Pressed(found.key)};
    if (found.match == Match::Partial && open) return {};
    if (run.size() == 1) {
        if (open) return {};
        loneEscapeAt_ = times_[next_];
        return {1, Pressed(keys::Esc)};
    }
    const char c = run[1];
    if (c == Esc) return AltSequence(run, open);
    if (c == '[') return ControlSequence(run, open);
    if (c == 'O') return SingleShift(run, open);
    if (IsStringIntroducer(c)) return StringSequence(run, open);
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b <= 0x7E) return {2, Pressed(AltKeyOfChar(b))};
    // Enter, Tab and Backspace with Alt held, as xterm and most others send them: one key,
    // which no screen takes, never an Escape that ends the run and then the key.
    for (const auto& m : MetaControls)
        if (b == m.byte) return {2, Pressed(m.key)};
    return {1, Pressed(keys::Esc)};  // Escape, and a control character read afresh
}

KeyDecoder::Step KeyDecoder::AltSequence(std::string_view run, bool open) const {
    // Escape and a key sequence is that key with Alt held (rxvt's habit); else two Escapes.
    using Match = KeySequenceTable::Match;
    const auto alt = table_.Find(run.substr(1));
    if (alt.match == Match::Whole) return {1 + alt.length, Pressed(WithAlt(alt.key))};
    if (alt.match == Match::Partial && open) return {};
    return {1, Pressed(keys::Esc)};
}

KeyDecoder::Step KeyDecoder::ControlSequence(std::string_view run, bool open) const {
    // A control sequence nobody named (a focus report, a paste mark, an answer): parameter and
    // intermediate bytes, then one final byte; anything else is the next key.
    for (std::size_t k = 2; k < run.size(); ++k) {
        const auto b = static_cast<unsigned char>(run[k]);
        if (b == 'u') return {k + 1, ProtocolKey(run.substr(2, k - 2))};
        if (k == 2)
            if (const auto f = ProtocolFunctionKey(static_cast<char>(b))) return {3, Pressed(*f)};
        if (b >= 0x40 && b <= 0x7E) return {k + 1, std::nullopt};
        if (b < 0x20 || b > 0x7E) return {k, std::nullopt};
    }
    if (open) return {};
    if (run.size() == 2) return {2, Pressed(AltKeyOfChar('['))};
    return {run.size(), std::nullopt};
}

KeyDecoder::Step KeyDecoder::SingleShift(std::string_view run, bool open) {
    // SS3 and one character.
    if (run.size() == 2) {
        if (open) return {};
        return {2, Pressed(AltKeyOfChar('O'))};
    }
    return {3, std::nullopt};
}

KeyDecoder::Step KeyDecoder::StringSequence(std::string_view run, bool open) {
    // A string sequence (OSC, DCS, APC, PM, SOS) up to BEL or ESC \; a pause in the middle ends
    // it as well, and so does a length no answer reaches, so that typing never vanishes into one.
    if (run.size() == 2) {
        if (open) return {};
        return {2, Pressed(AltKeyOfChar(static_cast<std::uint8_t>(run[1])))};
    }
    const std::size_t limit = std::min(run.size(), 2 + MaxControlString);
    for (std::size_t k = 2; k < limit; ++k) {
        if (run[k] == Bel) return {k + 1, std::nullopt};
        if (run[k] == Esc) {
            if (k + 1 < run.size()) return {run[k + 1] == '\\' ? k + 2 : k, std::nullopt};
            if (open) return {};
            return {k, std::nullopt};
        }
    }
    if (limit == 2 + MaxControlString) return {limit, std::nullopt};
    if (open) return {};
    return {run.size(), std::nullopt};
}

DecodedInput KeyDecoder::Typed(std::uint8_t ascii) const {
    // Ctrl-L and the suspend character are the terminal's business, never keys.
    if (ascii == RepaintChar) return DecodedInput{DecodedInput::Kind::Repaint, {}};
    if (static_cast<int>(ascii) == settings_.suspendChar)
        return DecodedInput{DecodedInput::Kind::Suspend, {}};
    return Pressed(KeyOfChar(ascii));
}

std::optional<DecodedInput> KeyDecoder::ProtocolKey(std::string_view parameters) const {
    const auto in = ReadProtocolSequence(parameters);
    if (!in) return std::nullopt;
    if (in->kind == ProtocolInput::Kind::Answer) return DecodedInput{DecodedInput::Kind::ProtocolAnswer, {}};
    // Ctrl with a letter comes as a code of its own: the same control character as typed.
    if (in->key.ch != 0 && in->key.ch < 32) return Typed(in->key.ch);
    return Pressed(in->key);
}

KeyDecoder::Step KeyDecoder::Character(std::string_view run, bool open) const {
    const auto b = static_cast<unsigned char>(run[0]);
    if (b < 0x80) return {1, Typed(b)};
    char32_t c = 0;
    std::size_t length = 1;
    if (!settings_.utf8) {
        c = settings_.narrow[b - 0x80];
    } else {
        // UTF-8 by its definition; a character split across reads waits for its other bytes.
        length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (length == 0) return {1, std::nullopt};
        c = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < length; ++k) {
            if (k >= run.size()) {
                if (open) return {};
                return {1, std::nullopt};
            }
            const auto more = static_cast<unsigned char>(run[k]);
            if ((more & 0xC0) != 0x80) return {1, std::nullopt};
            c = (c << 6) | (more & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {1, std::nullopt};
    }
    if (c >= 0x80)
        if (const auto byte = Cp437ByteOf(c)) return {length, Pressed(Key{*byte, 0})};
    return {length, std::nullopt};  // a character the PC character set does not have
}

}  // namespace kalomer
