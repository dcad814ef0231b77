#include "files/JournalFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace kalomer {

namespace {

// The first format wrote the path as a line, so a path holding a newline read as a cut-off
// journal; it is still read, for a journal a killed save of an older version left.
constexpr std::string_view FirstMagic = "KALOMER journal 1\n";
constexpr std::string_view SecondMagic = "KALOMER journal 2\n";
// The third writes only the stretches that change, each with its old and new bytes.
constexpr std::string_view Magic = "KALOMER journal 3\n";

constexpr std::size_t MaxLine = 256;

// The part of `rest` up to its next newline (taken off `rest` with the newline), within `limit`.
std::optional<std::string_view> Line(std::string_view& rest, std::size_t limit = MaxLine) {
    const auto end = rest.substr(0, limit + 1).find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return line;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const auto space = line.find(' ');
        words.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    return words;
}

// A decimal number of at most `limit`, digits only and no leading zero, as the writer writes it.
std::optional<std::size_t> Number(std::string_view text, std::size_t limit) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::size_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (n > limit) return std::nullopt;
    return n;
}

// A word of the file's identity: the system writes them short.
bool Present(std::string_view word) { return !word.empty() && word.size() <= 48; }

// A path of a file: never empty, never holding NUL.
bool IsPath(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

// The bytes of the size and sum given, taken off the front of `rest`.
std::optional<std::string> Summed(std::string_view& rest, std::string_view size, std::string_view sum) {
    const auto n = Number(size, MaxJournaledFile);
    if (!n || rest.size() < *n) return std::nullopt;
    std::string bytes(rest.substr(0, *n));
    rest.remove_prefix(*n);
    if (SumText(bytes) != sum) return std::nullopt;
    return bytes;
}

std::optional<JournalContent> DecodeFirst(std::string_view rest) {
    JournalContent j;
    const auto target = Line(rest, MaxJournalPath);
    const auto line = target && IsPath(*target) ? Line(rest) : std::nullopt;
    if (!line) return std::nullopt;
    const auto w = Words(*line);
    if (w.size() != 5 || !Present(w[0]) || !Present(w[1]) || !Present(w[2])) return std::nullopt;
    j.target = std::string(*target);
    j.identity = std::string(w[0]) + " " + std::string(w[1]) + " " + std::string(w[2]);
    auto old = Summed(rest, w[3], w[4]);
    if (!old || !rest.empty()) return std::nullopt;
    j.old = std::move(*old);
    return j;
}

// The path, written with its length in front, taken off the front of `rest`.
std::optional<std::string> LengthPath(std::string_view& rest) {
    const auto lengthLine = Line(rest);
    const auto length = lengthLine ? Number(*lengthLine, MaxJournalPath) : std::nullopt;
    if (!length || rest.size() < *length + 1 || rest[*length] != '\n') return std::nullopt;
    std::string target(rest.substr(0, *length));
    if (!IsPath(target)) return std::nullopt;
    rest.remove_prefix(*length + 1);
    return target;
}

// The bytes of a stretch at `offset` of `length` that lie within a file of `size` bytes.
std::size_t Within(std::size_t offset, std::size_t length, std::size_t size) {
    return offset >= size ? 0 : std::min(length, size - offset);
}

std::optional<JournalContent> DecodeRanged(std::string_view rest) {
    JournalContent j;
    auto target = LengthPath(rest);
    const auto line = target ? Line(rest) : std::nullopt;
    if (!line) return std::nullopt;
    const auto w = Words(*line);
    if (w.size() != 6 || !Present(w[0]) || !Present(w[1]) || !Present(w[2])) return std::nullopt;
    const auto oldSize = Number(w[3], MaxJournaledFile), newSize = Number(w[4], MaxJournaledFile);
    const auto count = Number(w[5], MaxJournalRanges);
    if (!oldSize || !newSize || !count) return std::nullopt;
    j.target = std::move(*target);
    j.identity = std::string(w[0]) + " " + std::string(w[1]) + " " + std::string(w[2]);
    RangedRewrite r{*oldSize, *newSize, {}};
    const std::size_t end = std::max(*oldSize, *newSize);
    struct Head {
        std::size_t offset, length;
        std::string_view oldSum, newSum;
    };
    std::vector<Head> heads;
    std::size_t from = 0;
    for (std::size_t i = 0; i < *count; ++i) {
        const auto l = Line(rest, MaxJournalRangeLine);
        const auto h = l ? Words(*l) : std::vector<std::string_view>();
        if (h.size() != 4) return std::nullopt;
        const auto offset = Number(h[0], MaxJournaledFile), length = Number(h[1], MaxJournaledFile);
        // In order, apart, non-empty, and within the longer of the two files.
        if (!offset || !length || *length == 0 || *offset < from || *offset + *length > end)
            return std::nullopt;
        from = *offset + *length;
        heads.push_back({*offset, *length, h[2], h[3]});
    }
    // Every byte past the shorter of the two lengths is in a stretch: the rewrite writes it, or
    // cuts it off.
    std::size_t covered = std::min(*oldSize, *newSize);
    for (const Head& h : heads)
        if (h.offset <= covered) covered = std::max(covered, h.offset + h.length);
    if (covered < end) return std::nullopt;
    for (const Head& h : heads) {
        auto old = Summed(rest, std::to_string(Within(h.offset, h.length, *oldSize)), h.oldSum);
        auto next =
            old ? Summed(rest, std::to_string(Within(h.offset, h.length, *newSize)), h.newSum) : std::nullopt;
        if (!next) return std::nullopt;
        r.ranges.push_back({h.offset, std::move(*old), std::move(*next)});
    }
    if (!rest.empty()) return std::nullopt;
    j.ranged = std::move(r);
    return j;
}

std::string EncodeRanged(const JournalContent& j) {
    const RangedRewrite& r = *j.ranged;
    std::string out(Magic);
    out += std::to_string(j.target.size()) + "\n" + j.target + "\n";
    out += j.identity + " " + std::to_string(r.oldSize) + " " + std::to_string(r.newSize) + " " +
           std::to_string(r.ranges.size()) + "\n";
    for (const JournalRange& range : r.ranges)
        out += std::to_string(range.offset) + " " +
               std::to_string(std::max(range.old.size(), range.next.size())) + " " + SumText(range.old) +
               " " + SumText(range.next) + "\n";
    for (const JournalRange& range : r.ranges) {
        out += range.old;
        out += range.next;
    }
    return out;
}

}  // namespace

std::string SumText(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
    return buf;
}

std::string EncodeJournal(const JournalContent& j) {
    if (j.ranged) return EncodeRanged(j);
    const std::string next = j.next.value_or(std::string());
    std::string out(SecondMagic);
    out += std::to_string(j.target.size()) + "\n" + j.target + "\n";
    out += j.identity + " " + std::to_string(j.old.size()) + " " + SumText(j.old) + " " +
           std::to_string(next.size()) + " " + SumText(next) + "\n";
    out += j.old;
    out += next;
    return out;
}

std::optional<JournalContent> DecodeJournal(std::string_view bytes) {
    if (bytes.size() > MaxJournalBytes) return std::nullopt;
    if (bytes.substr(0, FirstMagic.size()) == FirstMagic) return DecodeFirst(bytes.substr(FirstMagic.size()));
    if (bytes.substr(0, Magic.size()) == Magic) return DecodeRanged(bytes.substr(Magic.size()));
    if (bytes.substr(0, SecondMagic.size()) != SecondMagic) return std::nullopt;
    std::string_view rest = bytes.substr(SecondMagic.size());
    auto target = LengthPath(rest);
    if (!target) return std::nullopt;
    JournalContent j;
    j.target = std::move(*target);
    const auto line = Line(rest);
    if (!line) return std::nullopt;
    const auto w = Words(*line);
    if (w.size() != 7 || !Present(w[0]) || !Present(w[1]) || !Present(w[2])) return std::nullopt;
    j.identity = std::string(w[0]) + " " + std::string(w[1]) + " " + std::string(w[2]);
    auto old = Summed(rest, w[3], w[4]);
    auto next = old ? Summed(rest, w[5], w[6]) : std::nullopt;
    if (!next || !rest.empty()) return std::nullopt;
    j.old = std::move(*old);
    j.next = std::move(*next);
    return j;
}

}  // namespace kalomer
