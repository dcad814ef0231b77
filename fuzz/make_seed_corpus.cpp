// Writes the fuzzer's starting inputs into a folder: EventFiles of every shape the program meets,
// built from records made in code.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/SeedFiles.h"
#include "tests/support/Session.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const auto files = kalomer::test::SeedEventFiles();
    for (std::size_t n = 0; n < files.size(); ++n)
        kalomer::test::WriteBytes((dir / ("seed-" + std::to_string(n))).string(), files[n]);
    std::printf("%zu seeds in %s\n", files.size(), dir.string().c_str());
    return 0;
}
