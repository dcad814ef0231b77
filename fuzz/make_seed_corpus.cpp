// Writes the fuzzer's starting inputs into a folder: EventFiles of every shape the program meets,
// built from records made in code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "event/RecoveryCopy.h"
#include "tests/support/SeedFiles.h"
#include "tests/support/Session.h"

namespace {

// Recovery copies of a few tables: empty, edited, added to, emptied.
std::vector<std::string> SeedRecoveryCopies() {
    using namespace kalomer;
    std::vector<std::string> out;
    const std::vector<EventRecord> loaded = test::PatternRecords(4);
    const std::vector<std::vector<EditedEvent>> tables = {
        {},
        {{loaded[1], 2}, {test::Toggled(loaded[0]), 1}},
        {{loaded[0], 1}, {loaded[1], 2}, {loaded[2], 3}, {loaded[3], 4}, {test::PatternRecord(9), 0}},
    };
    for (const auto& edited : tables) {
        RecoveryContent c;
        c.target = "/srv/bbs/EVENT.7";
        c.device = 2049;
        c.inode = 77;
        c.madeAt = "2026-12-25 00:40:07";
        c.pid = 4242;
        c.bootId = "0b8a7c6e-0000-4000-8000-000000000001";
        c.base = test::FileImage(loaded);
        c.edited = edited;
        out.push_back(EncodeRecovery(c));
    }
    return out;
}

}  // namespace

// FOLDER [recovery]: the EventFile seeds, or the recovery copy seeds.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [recovery]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const bool recovery = argc == 3 && std::string(argv[2]) == "recovery";
    const auto files = recovery ? SeedRecoveryCopies() : kalomer::test::SeedEventFiles();
    for (std::size_t n = 0; n < files.size(); ++n)
        kalomer::test::WriteBytes((dir / ("seed-" + std::to_string(n))).string(), files[n]);
    std::printf("%zu seeds in %s\n", files.size(), dir.string().c_str());
    return 0;
}
