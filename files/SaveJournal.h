// The ways a whole file is written: replaced by a new file beside it, rewritten in place behind
// a rollback journal (where a replace would change what the file is), or written as a side file
// next to a file that is kept. Every way leaves the file old or new, never torn: a journal a
// killed save left behind is rolled back at the next open, before anything is read.
// Every step that can fail on its own goes through the FileFaults it is handed.
// Uses POSIX calls, the file identity and the fault seam; knows nothing of events. Hand-written
// on POSIX rather than a library: the journal must be flushed before the file is touched, and
// std::filesystem offers neither fsync nor writes through an open handle.
#pragma once

#include <string>
#include <string_view>

#include "files/FileFaults.h"

namespace kalomer {

// The operator's state folder: $XDG_STATE_HOME/kalomer, else ~/.local/state/kalomer. Journals and
// side files go there when the file's own folder cannot be written.
std::string StateFolder();
// Makes the state folder (mode 0700) when it is not there; 0 or an errno.
int EnsureStateFolder();

// The two places the journal of `target` (a real path) may be: beside it, or in the state folder.
std::string JournalBeside(const std::string& target);
std::string JournalInStateFolder(const std::string& target);

// The whole file behind `handle`, read from its start to its end.
int ReadWholeFile(int handle, std::string& bytes);

// Rewrites the file open as `handle`, whose real path is `target`, with `bytes` in place: its
// old bytes go to a journal, flushed; then the file is rewritten and flushed; then the journal is
// removed. A failure after the journal is complete puts the old bytes back at once; where even
// that fails the journal stays for the next open.
int RewriteInPlace(int handle, const std::string& target, std::string_view bytes, const FileFaults& faults);

enum class Rollback {
    None,        // no journal for this file
    RolledBack,  // an interrupted save was undone: the file holds its old bytes again
    Discarded,   // a journal that was not complete (the file was not touched) or belongs to an
                 // earlier file under the name: removed, nothing written
};
// Whether a journal of `target` stands in either place: a save of it was cut off half-way and
// the file may be torn until the journal is rolled back.
bool JournalPending(const std::string& target);
// Looks for a journal of `target`, open as `handle`, in both places and rolls it back.
int RollBackJournal(int handle, const std::string& target, Rollback& what, const FileFaults& faults);

// Writes `bytes` to a new file beside `target`, gives it the owner, group and mode of the file
// open as `original` (or the mode a new file gets, for -1), flushes it and renames it over `target`.
int ReplaceWhole(const std::string& target, int original, std::string_view bytes, const FileFaults& faults);

// Writes `bytes` to a new file beside `name` (the state folder when that folder cannot be
// written), named after it: `name` + ".kalomer-" + a number that is free. `sidePath` receives it.
int WriteSideFile(const std::string& name, std::string_view bytes, std::string& sidePath,
                  const FileFaults& faults);

}  // namespace kalomer
