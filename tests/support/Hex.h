// Test support: bytes as upper-case hex pairs separated by blanks, for expectations that name
// the exact bytes of a record or a stamp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "event/EventRecord.h"

namespace kalomer::test {

inline std::string Hex(std::string_view bytes) {
    std::string s;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}
inline std::string Hex(const std::uint8_t* bytes, int n) {
    return Hex(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n)));
}
inline std::string Hex(const EventRecord& r) { return Hex(r.View()); }
inline std::string Hex(const EventRecord& r, int offset, int length) {
    return Hex(r.View().substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

}  // namespace kalomer::test
