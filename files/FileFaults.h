// The steps of a save that can fail on their own, and the seam through which tests make one of
// them fail (or kill the process) to show that every interruption leaves an old or a new file, or
// write the file as another program would, to show that such a write is never lost.
// A FileFaults is handed to the file services by whoever builds them: the program hands the real
// one, in which every step goes on; a test hands one with a hook. Uses only the standard library.
#pragma once

#include <functional>
#include <utility>

namespace kalomer {

enum class FileStep {
    NameLook,      // End's look at the name: where it leads now
    FileLook,      // End's read of the file, to merge with what another program wrote
    JournalWrite,  // the old and the new bytes into the rollback journal
    JournalFlush,
    LastLook,   // the look at the file right before a write in place or a swap
    FileWrite,  // a stretch of new bytes over the file, in place (old ones, to put them back)
    FileTruncate,
    FileFlush,
    JournalRemove,  // the journal removed; where it cannot be, the save stands all the same
    TempWrite,      // the new bytes into the file beside, for the replace
    TempFlush,
    Lease,           // the write lease on the file, taken for the replace: a failure is no
                     // lease, and the file is rewritten in place instead
    LeaseCheck,      // the look at the lease, before the swap and after it: a failure is a lease
                     // broken, and the file is rewritten in place instead
    Exchange,        // after a look at the file, it and the file beside swap names
    Rename,          // the file beside renamed over the name, where names cannot be swapped
    SwappedOutLook,  // the file swapped out looked at, for a write made meanwhile
    TempRemove,      // the file swapped out removed; where it cannot be, the save stands, and the
                     // next open removes it
    SideWrite,       // the operator's table into a side file
    SideFlush,
    CopyWrite,      // the recovery copy of the open node into the state folder
    HistoryWrite,   // the entry of a save appended to the newest file of the node's history, or
                    // written into a new file beside it
    HistoryRename,  // a new file of the history takes its name: the history holds the save
    HistoryTrim,    // the oldest entries removed, past the history's bound
    // Not a step of a save: the node's file opened for reading and writing, to edit it. Only
    // the hook for opens sees it, so that a test that counts the save's steps counts those alone.
    NodeOpen,
};

class FileFaults {
public:
    // Consulted before each step: 0 lets it go on, an errno value makes it fail as if the system
    // had refused it.
    using Hook = std::function<int(FileStep)>;

    FileFaults() = default;  // the real system: every step goes on
    explicit FileFaults(Hook hook, Hook openHook = {})
        : hook_(std::move(hook)), openHook_(std::move(openHook)) {}

    // 0, or the errno the hook chose for `step` (the open hook for NodeOpen); errno is set to it
    // as well.
    int Inject(FileStep step) const;

private:
    Hook hook_;
    Hook openHook_;
};

}  // namespace kalomer
