// The ways a whole file is written: replaced by a new file beside it, rewritten in place behind
// a rollback journal (where a replace would change what the file is), or written as a side file
// next to a file that is kept. Every way leaves the file old or new, never torn: a journal a
// killed save left behind is rolled back at the next open, before anything is read.
// A write into a file another program shares looks at it right before it writes (and, for a
// replace, at the file it swapped out right after): where the file no longer holds what the
// caller merged against, nothing of the other program's is overwritten and the caller is told,
// to look again and merge again. A rewrite in place writes only the stretches that change, so a
// write of another program elsewhere in the file stays whatever its timing; a replace first takes
// a write lease, so a file that another process holds open (or opens meanwhile) is never
// replaced, which would leave that process writing into the old file.
// Every step that can fail on its own goes through the FileFaults it is handed.
// Uses POSIX calls, the file identity, the journal format and the fault seam; knows nothing of
// events. Hand-written on POSIX rather than a library: the journal must be flushed before the
// file is touched, and std::filesystem offers neither fsync nor writes through an open handle.
//
// Flushes, each where a crash at that point could otherwise leave a torn or lost file: a
// replace flushes the new file before it takes the name, and the folder once the name is its;
// a rewrite in place flushes the journal and its folder before the file is touched, and the file
// before the journal goes. The journal's removal is not flushed: a journal that comes back after
// a crash holds the new bytes too, and puts back nothing over a file that holds them, nor over
// one that another program has written since.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "files/FileFaults.h"
#include "files/JournalFormat.h"
#include "files/StateFolder.h"

namespace kalomer {

// The two places the journal of `target` (a real path) may be: beside it, or in the operator's
// state folder, which takes journals and side files when the file's own folder refuses them or
// has no room for them. A state folder that fails its check takes nothing and is never read.
std::string JournalBeside(const std::string& target);
std::string JournalInStateFolder(const StateFolder& state, const std::string& target);

// The file behind `handle` from its start, `limit` bytes at the most: fewer than `limit` arrive
// exactly when they are the whole file.
int ReadAtMost(int handle, std::size_t limit, std::string& bytes);

// What a write saw when it looked at the file right before writing.
enum class Look {
    Unchanged,         // the file held what the caller expected: the write was made
    ChangedMeanwhile,  // another program had written it: nothing was written, look and merge again
    HeldOpen,          // another process holds the file open, or opens it: nothing was replaced,
                       // and it is to be rewritten in place
};

// A stretch of a file's bytes.
struct ByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The stretches where `bytes` differs from `expected` (or lies past the end of the shorter), each
// grown to the whole of every unit in `units` that it touches, so that a unit (a field) is
// written whole or not at all; bytes of no unit are taken alone. In order, apart.
RangedRewrite RangesToWrite(std::string_view expected, std::string_view bytes,
                            std::span<const ByteRange> units);

// Rewrites the file open as `handle`, whose real path is `target` and which held `expected` (the
// whole file) when the caller looked, with `bytes` in place, writing only the stretches that
// differ (grown to `units`, as RangesToWrite does): so a write another program makes meanwhile
// anywhere else in the file stays. The stretches' old and new bytes go to a journal, flushed;
// then the file is looked at, the stretches written and the file flushed; then the journal is
// removed. A failure after the journal is complete puts the old bytes back at once; where even
// that fails the journal stays for the next open. Where the file's folder refuses the journal
// and the state folder refuses it too, `stateRefusal` (when given) receives the state folder's
// reason in words: "state folder is writable by others (mode 0777)".
int RewriteInPlace(int handle, const std::string& target, std::string_view expected, std::string_view bytes,
                   const StateFolder& state, const FileFaults& faults, Look& look,
                   std::span<const ByteRange> units = {}, std::string* stateRefusal = nullptr);

enum class Rollback {
    None,        // no journal for this file
    RolledBack,  // an interrupted save was undone: the file holds its old bytes again
    Discarded,   // a journal that was not complete (the file was not touched), that belongs to an
                 // earlier file under the name, whose save had finished, or over whose file another
                 // program has written since: removed, nothing written
};
// Whether a journal of `target` stands in either place: a save of it was cut off half-way and
// the file may be torn until the journal is rolled back.
bool JournalPending(const std::string& target, const StateFolder& state);
// Looks for a journal of `target`, open as `handle`, in both places and rolls it back.
int RollBackJournal(int handle, const std::string& target, const StateFolder& state, Rollback& what,
                    const FileFaults& faults);

// What a replace replaces.
struct Replacing {
    std::string target;   // the real path the new file takes
    int file = -1;        // the file under the name, which held `expected`; -1 when nothing was there
    int identityOf = -1;  // the file whose owner, group and mode the new one takes; -1: a new file's
};
// Writes `bytes` to a new file beside the target, gives it its owner, group and mode, flushes
// it, takes a write lease on the file under the name, looks at it once more and swaps the two
// (renameat2 RENAME_EXCHANGE); then looks at the file swapped out, and swaps back when another
// program wrote it meanwhile. A file that another process holds open (no lease), or that someone
// opens before the swap is through (the lease broken; the swap is undone before the opener gets
// the file), is not replaced: Look::HeldOpen, for a rewrite in place.
// Where the file system cannot swap two names, the new file is renamed over the old one, which
// is looked at through `file`, and put back when it was written meanwhile. A name with nothing
// under it gets the new file only while it still has nothing.
int ReplaceWhole(const Replacing& what, std::string_view expected, std::string_view bytes,
                 const FileFaults& faults, Look& look);

// Writes `bytes` to a new file beside `name` (the state folder when that folder refuses it or has
// no room for it), named after it: `name` + ".kalomer-" + a number that is free. `sidePath`
// receives it; `stateRefusal` the state folder's reason where it refused it too, as above.
int WriteSideFile(const std::string& name, std::string_view bytes, const StateFolder& state,
                  std::string& sidePath, const FileFaults& faults, std::string* stateRefusal = nullptr);

}  // namespace kalomer
