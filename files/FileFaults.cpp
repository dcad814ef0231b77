#include "files/FileFaults.h"

#include <cerrno>
#include <utility>

namespace kalomer {

namespace {
FileFaultHook& Hook() {
    static FileFaultHook hook;
    return hook;
}
}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }

int InjectedFault(FileStep step) {
    const auto& hook = Hook();
    if (!hook) return 0;
    const int err = hook(step);
    if (err != 0) errno = err;
    return err;
}

}  // namespace kalomer
