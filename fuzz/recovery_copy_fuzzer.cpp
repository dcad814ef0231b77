// The recovery copy's reader on any bytes: it never crashes and never reads past them, and a
// copy it takes is exactly what the writer would write for what it read (the format has one
// spelling of each copy, so nothing is taken that the writer could not have written).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "event/RecoveryCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto content = kalomer::DecodeRecovery(bytes)) {
        if (kalomer::EncodeRecovery(*content) != bytes) std::abort();
        (void)kalomer::ChangedEvents(*content);
        (void)kalomer::MadeAtText(*content);
    }
    return 0;
}
