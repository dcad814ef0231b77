// The bytes of a save journal: what a rewrite in place puts beside the file before it touches it,
// and what the next open reads back. The file's path is written with its length in front, so it
// may hold any byte a path may (a newline too); the old and the new content are summed, so a
// journal cut short or changed reads as none. Every read is bounded by fixed limits.
// Hand-written: a few lines of text and two byte strings, read back strictly; no library format
// holds raw bytes and reads them within limits as plainly. Uses the standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalomer {

// One stretch of the file that a rewrite in place writes: where it starts, and its bytes before
// and after. Both are as long as the stretch, but where it reaches past the end of the file as
// it was before (or after), which the old (or new) bytes then stop at.
struct JournalRange {
    std::size_t offset = 0;
    std::string old;
    std::string next;
    bool operator==(const JournalRange&) const = default;
};

// A rewrite that writes only the stretches where the new bytes differ from the old: the file's
// length before and after, and each stretch, in order, none overlapping another.
struct RangedRewrite {
    std::size_t oldSize = 0;
    std::size_t newSize = 0;
    std::vector<JournalRange> ranges;
    bool operator==(const RangedRewrite&) const = default;
};

struct JournalContent {
    std::string target;    // the file's real path: any bytes but NUL
    std::string identity;  // the file's device, inode (with its generation) and birth time
    std::string old;       // the first two formats: the whole file before the rewrite
    // The second format: the whole file the rewrite writes; none in the first, which had only the
    // old, nor in the third.
    std::optional<std::string> next;
    // The third format: the stretches written, each with its old and new bytes (`old` is empty).
    std::optional<RangedRewrite> ranged;
    bool operator==(const JournalContent&) const = default;
};

// The largest file a journal holds (a node's file is at most 21,209 bytes), the longest path, the
// most stretches, and so the most a journal can be.
inline constexpr std::size_t MaxJournaledFile = 64 * 1024;
inline constexpr std::size_t MaxJournalPath = 4096;
inline constexpr std::size_t MaxJournalRanges = 4096;
inline constexpr std::size_t MaxJournalRangeLine = 64;
inline constexpr std::size_t MaxJournalBytes =
    256 + MaxJournalPath + MaxJournalRanges * MaxJournalRangeLine + 2 * MaxJournaledFile;

std::string EncodeJournal(const JournalContent& content);
// The content of a whole journal within the limits, or nothing.
std::optional<JournalContent> DecodeJournal(std::string_view bytes);

// The 64-bit FNV-1a sum of `bytes`, as 16 hexadecimal digits.
std::string SumText(std::string_view bytes);

}  // namespace kalomer
