/*
 * Asks the hook that fits the step for an error and puts it in errno.
 */
#include "files/FileFaults.h"

#include <cerrno>

namespace kalomer {

int FileFaults::Inject(FileStep step) const {
    const Hook& hook = step == FileStep::NodeOpen ? openHook_ : hook_;
    if (!hook) return 0;
    const int err = hook(step);
    if (err != 0) errno = err;
    return err;
}

}  // namespace kalomer
