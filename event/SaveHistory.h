// The history of a node: every save keeps the file it replaced and the file it wrote, with when,
// who and how, and what it changed field by field, so that any operator of the node can see who
// changed what and take one save back. It lives beside the node in a folder of its own,
// ".EVENT.n.kalomer-history", which the board never looks into, with the node's owner, group and
// mode, so every operator who may write the node keeps and reads the same history.
//
// The saves are kept in plain files of ten saves each, "000041.saves" (named by the number of the
// first save it holds), each save's entry appended to the newest file until it holds ten: lines
// of text an operator can read (when, in UTC and local time, the user, how, the counts, the field
// lines as --dry-run prints them), a blank line, the bytes of the file replaced and of the file
// written, and a closing line with the save's number. A save appends one entry to a file that is
// there, and only every tenth save makes a file, so the history costs a save little beside the
// save's own flushes; the entry is not flushed by itself: a power cut may lose the newest saves'
// entries, never tear one. Each entry's header names the sizes and a check of its images, and its
// closing line its number, so bytes cut short or damaged are never taken for an entry, and the
// entries after them are still found. Files of one save alone ("000041.save", without the closing
// line), as the history was first kept, are read and trimmed alike. The history is bounded: after
// each save, the oldest files go while the newer ones hold at least `saves` saves, or would hold
// more than `bytes` bytes with them (the newest always stays); the list shows exactly the bound.
// Hand-written text lines rather than JSON: each entry carries two binary images, and the lines
// are the same the operator reads in the list. Uses POSIX calls, the fault seam, the record layout
// and the change lines; knows nothing of screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "event/EventRecord.h"
#include "event/TableMerge.h"
#include "files/FileFaults.h"

namespace kalomer {

// How many saves a node's history keeps, and how many bytes at the most.
struct HistoryLimit {
    int saves = 100;
    std::uintmax_t bytes = 8u << 20;
    bool operator==(const HistoryLimit&) const = default;
};
// "100,8M" (saves, then bytes with an optional K, M or G), or "100" alone; false when it is none.
bool ParseHistoryLimit(const std::string& text, HistoryLimit& limit);

// The folder of the history of the node whose real path is `target`.
std::string HistoryFolderOf(const std::string& target);

// What one save did: the whole file it replaced (empty when there was none) and the one it
// wrote; for each event written, the slot (from 1) of the replaced file it came from, 0 for one
// added.
struct SaveRecord {
    std::string how;  // screen, copy, import, set, delete, append, edit, undo
    std::string before, after;
    std::vector<int> slots;
};

// The field lines of a save, as --dry-run prints them.
std::vector<std::string> SaveLines(const SaveRecord& save);

// One entry of the history.
struct HistoryEntry {
    int number = 0;
    std::string utc, local, user, how;
    int events = 0, fields = 0;  // events changed (added and removed ones among them), fields changed
    std::vector<std::string> lines;
    SaveRecord save;
    std::string file;                  // the history file that holds it
    std::size_t offset = 0, size = 0;  // where its bytes are in that file
};

// Keeps `save` in the history of `target` (the node just written, whose owner, group and mode
// the history takes), then trims the history to `limit`. Empty when kept; otherwise why not, in
// words. Runs under the node's save lock, so no other save of ours writes the history meanwhile.
std::string KeepSave(const std::string& target, const SaveRecord& save, const HistoryLimit& limit,
                     const FileFaults& faults);

// The entries of the history of `target`, newest first, as many as `limit` keeps; `problem` is set
// (and nothing given) when the folder is there but cannot be read. A missing history is no
// problem: no entries.
std::vector<HistoryEntry> ReadHistory(const std::string& target, const HistoryLimit& limit,
                                      std::string& problem);

// What an undo of `entry` makes of the events `now`, as git revert makes it: the fields the save
// changed put back where nobody changed them since, the events it deleted back in their place,
// those it added gone, every other change since kept; each event with its slot of `now` (0 for one
// put back). Events are known by their place, as the save's merge knows them. `conflicts` names,
// in words, each field changed again since, each event deleted since, each event the save added
// and changed since: where there are any, the undo is only made when the operator insists, and
// then the save's values win.
struct UndoResult {
    std::vector<EditedEvent> events;
    std::vector<std::string> conflicts;
};
UndoResult UndoOf(const HistoryEntry& entry, const std::vector<EventRecord>& now);

// "1 event, 2 fields"
std::string CountText(int events, int fields);

}  // namespace kalomer
