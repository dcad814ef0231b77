#include "files/JournalFormat.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace kalomer {

namespace {

// The first format wrote the path as a line, so a path holding a newline read as a cut-off
// journal; it is still read, for a journal a killed save of an older version left.
constexpr std::string_view FirstMagic = "KALOMER journal 1\n";
constexpr std::string_view Magic = "KALOMER journal 2\n";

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
    const std::string next = j.next.value_or(std::string());
    std::string out(Magic);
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
    if (bytes.substr(0, Magic.size()) != Magic) return std::nullopt;
    std::string_view rest = bytes.substr(Magic.size());
    const auto lengthLine = Line(rest);
    const auto length = lengthLine ? Number(*lengthLine, MaxJournalPath) : std::nullopt;
    if (!length || rest.size() < *length + 1 || rest[*length] != '\n') return std::nullopt;
    JournalContent j;
    j.target = std::string(rest.substr(0, *length));
    if (!IsPath(j.target)) return std::nullopt;
    rest.remove_prefix(*length + 1);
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
