/*
 * Asks the hook, if there is one, whether a save step should fail.
 */
#include "files/FileFaults.h"

#include <cerrno>

namespace kalomer {

int FileFaults::Inject(FileStep step) const {
    if (!hook_) return 0;
    const int err = hook_(step);
    if (err != 0) errno = err;
    return err;
}

}  // namespace kalomer
