// The key decoder under any bytes at any timing: it must give keys without a crash or a hang,
// take every byte (none is held once the input has settled), give at most one key per byte, and
// give the same keys for bytes that arrive together whether they came in one read or in many.
//
// An input is: one byte choosing the description whose key strings the decoder gets, one byte
// of settings (bits 0-1 the escape delay: 0, 25, 100 or 1000 ms; bit 2 a narrow character set;
// bit 3 no suspend character), then pieces, each a gap since the piece before in tens of
// milliseconds, a length (0-63) and that many bytes. make-seed-corpus FOLDER keys writes seeds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/KeyDecoder.h"
#include "terminal/KeySequences.h"
#include "terminal/Terminfo.h"

namespace {

using namespace kalomer;

struct Piece {
    std::int64_t atMs;
    std::string bytes;
};

// The tables of a few descriptions, read once: their key strings are what decides the prefixes.
const std::vector<KeySequenceTable>& Tables() {
    static const std::vector<KeySequenceTable> tables = [] {
        std::vector<KeySequenceTable> t;
        t.push_back(MakeKeySequenceTable({}));
        for (const char* term :
             {"xterm-256color", "vt100", "vt52", "linux", "rxvt-unicode", "putty", "tmux-256color"})
            if (const auto d = ReadTerminalDescription(term)) t.push_back(MakeKeySequenceTable(d->keys));
        return t;
    }();
    return tables;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

// Every input the decoder gives, asked as the terminal platform asks it.
std::vector<DecodedInput> Decode(KeyDecoder& decoder, const std::vector<Piece>& pieces, std::size_t total) {
    std::vector<DecodedInput> got;
    std::size_t calls = 0;
    const auto drain = [&](std::int64_t now) {
        while (const auto in = decoder.Next(now)) {
            got.push_back(*in);
            if (++calls > total + 1) Fail("more inputs than bytes");
        }
    };
    for (const auto& p : pieces) {
        for (std::size_t settle = 0; decoder.Deadline() && *decoder.Deadline() <= p.atMs; ++settle) {
            if (settle > total + 1) Fail("held bytes never settle");
            drain(*decoder.Deadline());
        }
        drain(p.atMs);
        decoder.Feed(p.bytes, p.atMs);
        drain(p.atMs);
    }
    for (std::size_t settle = 0; decoder.Deadline(); ++settle) {
        if (settle > total + 1) Fail("held bytes never settle");
        drain(*decoder.Deadline());
    }
    if (decoder.Holding()) Fail("bytes left unread");
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto& tables = Tables();
    const KeySequenceTable& table = tables[data[0] % tables.size()];
    KeyDecoder::Settings settings;
    constexpr int Delays[] = {0, 25, 100, 1000};
    settings.escapeDelayMs = Delays[data[1] & 3];
    settings.utf8 = !(data[1] & 4);
    if (!settings.utf8)
        for (std::size_t i = 0; i < settings.narrow.size(); ++i)
            settings.narrow[i] = static_cast<char32_t>(0x80 + i);
    if (data[1] & 8) settings.suspendChar = -1;

    std::vector<Piece> pieces;
    std::size_t total = 0;
    std::int64_t at = 0;
    for (std::size_t i = 2; i + 1 < size;) {
        at += data[i] * 10;
        const std::size_t length = std::min<std::size_t>(data[i + 1] % 64, size - i - 2);
        pieces.push_back({at, std::string(reinterpret_cast<const char*>(data + i + 2), length)});
        total += length;
        i += 2 + length;
    }

    KeyDecoder timed(table, settings);
    Decode(timed, pieces, total);

    // Bytes that arrive in the same moment are one read or many alike (but where the wait is
    // nothing at all, a byte is decided before the next read).
    if (settings.escapeDelayMs == 0) return 0;
    std::vector<Piece> together{{0, {}}}, apart;
    for (const auto& p : pieces) {
        together[0].bytes += p.bytes;
        for (char c : p.bytes) apart.push_back({0, std::string(1, c)});
    }
    KeyDecoder once(table, settings), bytewise(table, settings);
    if (Decode(once, together, total) != Decode(bytewise, apart, total))
        Fail("a read split in two decodes otherwise");
    return 0;
}
