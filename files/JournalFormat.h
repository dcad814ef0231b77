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

namespace kalomer {

struct JournalContent {
    std::string target;    // the file's real path: any bytes but NUL
    std::string identity;  // the file's device, inode (with its generation) and birth time
    std::string old;       // the file's bytes before the rewrite
    // The bytes the rewrite writes; none in a journal of the first format, which had only the old.
    std::optional<std::string> next;
    bool operator==(const JournalContent&) const = default;
};

// The largest file a journal holds (a node's file is at most 21,209 bytes), the longest path, and
// so the most a journal can be.
inline constexpr std::size_t MaxJournaledFile = 64 * 1024;
inline constexpr std::size_t MaxJournalPath = 4096;
inline constexpr std::size_t MaxJournalBytes = 256 + MaxJournalPath + 2 * MaxJournaledFile;

std::string EncodeJournal(const JournalContent& content);
// The content of a whole journal within the limits, or nothing.
std::optional<JournalContent> DecodeJournal(std::string_view bytes);

// The 64-bit FNV-1a sum of `bytes`, as 16 hexadecimal digits.
std::string SumText(std::string_view bytes);

}  // namespace kalomer
