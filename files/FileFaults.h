// The steps of a save that can fail on their own, and the seam through which tests make one of
// them fail (or kill the process) to show that every interruption leaves an old or a new file.
// Owns the one hook; uses nothing but the standard library. Unset, every step goes on.
#pragma once

#include <functional>

namespace kalomer {

enum class FileStep {
    JournalWrite,   // the old bytes into the rollback journal
    JournalFlush,
    FileWrite,      // the new bytes over the file, in place
    FileTruncate,
    FileFlush,
    JournalRemove,
    TempWrite,      // the new bytes into the file beside, for the replace
    TempFlush,
    Rename,
    SideWrite,      // the operator's table into a side file
    SideFlush,
};

// Consulted before each step: 0 lets it go on, an errno value makes it fail as if the system had
// refused it. Empty (the default) lets every step go on.
using FileFaultHook = std::function<int(FileStep)>;
void SetFileFaultHook(FileFaultHook hook);

// 0, or the errno the hook chose for `step`; errno is set to it as well.
int InjectedFault(FileStep step);

}  // namespace kalomer
