// The recovery copy of a node being edited: the table as edited and the file as it was loaded,
// kept in the state folder while the operator edits, so that an end nobody chose (a hangup, a
// signal, a failure, a kill, a power cut) loses at most the field being typed. The next
// interactive open of the same file offers it; the base it keeps lets End merge the restored
// table with whatever the board wrote since.
//
// One small binary file per editing process and file: the records are 105-byte slots and go in
// as they are, so the copy holds every byte exactly and its reader checks plain lengths against
// fixed limits. The file is written whole under a temporary name and renamed into place, so a
// reader sees the previous copy or the next one, never a torn one; it is not flushed, since a
// copy lost with the page cache costs only what a power cut would have cost anyway.
// Owns nothing but the codec and the copy's files; uses the record layout, the merge's
// EditedEvent and the files layer's state folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "event/EventRecord.h"
#include "event/EventTable.h"
#include "event/TableMerge.h"
#include "files/StateFolder.h"

namespace kalomer {

struct RecoveryContent {
    std::string target;                   // the real path of the node's file
    std::uint64_t device = 0, inode = 0;  // the file's identity when it was opened
    std::string madeAt;                   // local time of the last write, "YYYY-MM-DD HH:MM:SS"
    std::int32_t pid = 0;                 // the editing process
    std::string bootId;                   // the system's boot, so that a pid from before a reboot is dead
    std::string base;                     // the whole file as it was loaded
    std::vector<EditedEvent> edited;      // the table as edited, each event with the slot it came from
    bool operator==(const RecoveryContent&) const = default;
};

// The limits a copy is read within: a path of at most 4,096 bytes, a base of at most the file's
// header and 200 slots and a trailing piece of one, at most 200 edited events.
inline constexpr std::size_t MaxRecoveryPath = 4096;
inline constexpr std::size_t MaxRecoveryBase = RecordSize * 202;
inline constexpr std::size_t MaxRecoveryBytes =
    64 + MaxRecoveryPath + 64 + MaxRecoveryBase + 200 * (RecordSize + 2) + 64;

std::string EncodeRecovery(const RecoveryContent& content);
// Nothing for bytes that are not one whole copy within the limits.
std::optional<RecoveryContent> DecodeRecovery(std::string_view bytes);

// How many events the copy changes against its base: events added, events deleted, and events
// whose bytes differ from the slot they were loaded from.
int ChangedEvents(const RecoveryContent& content);

// "12/25/26 00:40" of madeAt, as the screens write dates and times.
std::string MadeAtText(const RecoveryContent& content);

// The copies of one file in the state folder.
class RecoveryCopies {
public:
    // The file's real path; the copies of other files are never looked at. They are kept in the
    // operator's state folder `state`.
    RecoveryCopies(std::string target, StateFolder state)
        : target_(std::move(target)), state_(std::move(state)) {}

    // Writes this process's copy; 0 or an errno.
    int Write(const RecoveryContent& content) const;
    // Removes this process's copy, if there is one.
    void RemoveOwn() const;

    // A copy of the file that no running KALOMER holds: the newest, and where it is.
    struct Found {
        std::string path;
        RecoveryContent content;
    };
    std::optional<Found> Orphaned() const;
    // Removes every copy of the file whose process is gone (the one offered among them).
    void RemoveOrphans() const;

    std::string OwnPath() const;

private:
    std::vector<Found> Copies() const;
    std::string target_;
    StateFolder state_;
};

// The identity of this boot of the system; empty where the system does not tell.
std::string BootId();

}  // namespace kalomer
