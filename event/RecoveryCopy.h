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
// A copy's writer is known by its pid, its start time and the boot, so a pid given to another
// process since hides no copy; a copy whose writer still runs is that writer's, and never offered.
// Owns nothing but the codec and the copy's files; uses the record layout, the merge's
// EditedEvent, and the files layer's state folder and fault seam.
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
#include "files/FileFaults.h"
#include "files/StateFolder.h"

namespace kalomer {

struct RecoveryContent {
    std::string target;                   // the real path of the node's file
    std::uint64_t device = 0, inode = 0;  // the file's identity when it was opened
    std::string madeAt;                   // local time of the last write, "YYYY-MM-DD HH:MM:SS"
    // The editing process: its pid, its start (clock ticks after the boot; 0 in a copy of the
    // first format, which did not keep it), and the system's boot, so that neither a pid given
    // to another process since nor one from before a reboot is taken for the writer.
    std::int32_t pid = 0;
    std::uint64_t startTime = 0;
    std::string bootId;
    std::string base;                 // the whole file as it was loaded
    std::vector<EditedEvent> edited;  // the table as edited, each event with the slot it came from
    bool operator==(const RecoveryContent&) const = default;
};

// The limits a copy is read within: a path of at most 4,096 bytes, a base of at most the file's
// header and 200 slots and a trailing piece of one, at most 200 edited events.
inline constexpr std::size_t MaxRecoveryPath = 4096;
inline constexpr std::size_t MaxRecoveryBase = RecordSize * 202;
inline constexpr std::size_t MaxRecoveryBytes =
    64 + MaxRecoveryPath + 72 + MaxRecoveryBase + 200 * (RecordSize + 2) + 64;

// Encodes in the current format; decodes that and the first one (without the start time).
std::string EncodeRecovery(const RecoveryContent& content);
// Nothing for bytes that are not one whole copy within the limits.
std::optional<RecoveryContent> DecodeRecovery(std::string_view bytes);

// How many events the copy changes against its base: events added, events deleted, and events
// whose bytes differ from the slot they were loaded from.
int ChangedEvents(const RecoveryContent& content);

// "12/25/26 00:40" of madeAt, as the screens write dates and times.
std::string MadeAtText(const RecoveryContent& content);

// The copies of one file in the state folder. The folder and each copy are checked at each use
// (StateFolder): a copy is read only when it passes.
class RecoveryCopies {
public:
    // The file's real path; the copies of other files are never looked at. They are kept in the
    // operator's state folder `state`.
    RecoveryCopies(std::string target, StateFolder state)
        : target_(std::move(target)), state_(std::move(state)) {}

    // Writes the copy of the process that `content` names (its pid and start): written whole
    // under a temporary name that nothing else may hold, then renamed over the last one. 0, or
    // an errno with `why` in words. Every write goes through the fault seam (FileStep::CopyWrite).
    int Write(const RecoveryContent& content, const FileFaults& faults, std::string& why) const;
    // Removes this process's copy, if there is one.
    void RemoveOwn() const;

    struct Found {
        std::string name;  // in the state folder
        RecoveryContent content;
    };
    // A file under a copy's name that was not read, and why.
    struct Refused {
        std::string name;
        std::string why;
    };
    struct Survey {
        std::vector<Found> orphaned;  // the copies no running KALOMER holds, the newest first
        std::vector<Refused> refused;
        std::string folderProblem;  // why the state folder was not read at all; empty when it was
    };
    // Temporary names that killed writers left are removed on the way.
    Survey Look() const;
    // Removes one copy found by Look, once its offer is answered.
    void Remove(const Found& found) const;

    // The name of this process's copy in the state folder, and the whole path.
    std::string OwnName() const;
    std::string OwnPath() const { return state_.PathOf(OwnName()); }
    const StateFolder& State() const { return state_; }

private:
    std::string NameFor(std::int32_t pid, std::uint64_t startTime) const;
    std::string target_;
    StateFolder state_;
};

// The line that names a copy Look refused, at most `width` characters: "Not offered: NAME is a
// FIFO", the name's middle left out where it would not fit.
std::string RefusedCopyLine(const RecoveryCopies::Refused& refused, std::size_t width);

// The identity of this boot of the system; empty where the system does not tell.
std::string BootId();
// When process `pid` started, in clock ticks after the boot (/proc/<pid>/stat, field 22); 0
// where it is not running or the system does not tell.
std::uint64_t StartTimeOf(std::int32_t pid);

}  // namespace kalomer
