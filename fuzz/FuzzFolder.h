// What the fuzzers share: a check that stops the run on failure, and the one temporary folder,
// made once, in which every input runs as if the operator had started the program there, while
// the fuzzer itself keeps its corpus in its own directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/Session.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace kalomer::fuzz {

inline kalomer::test::TempFolder* folder = nullptr;
inline std::filesystem::path home;

// For LLVMFuzzerInitialize.
inline void MakeFolder() {
    home = std::filesystem::current_path();
    folder = new kalomer::test::TempFolder;
    std::filesystem::current_path(home);
    std::atexit([] { delete folder; });
}

// For the length of one input.
struct InFolder {
    InFolder() { std::filesystem::current_path(folder->Path()); }
    ~InFolder() { std::filesystem::current_path(home); }
};

}  // namespace kalomer::fuzz
