// The history of a node's saves read from any bytes. The first byte chooses where they lie: the
// one file of ten saves, the one file of a single save as the history was first kept, or split
// over two files. The reader never crashes, and every entry it takes has a slot for each event it
// wrote, a number, and bytes within the file it names; the bounded read is the newest of the
// whole one. Then a save is kept: it is said kept, read back first exactly as given and numbered
// above every entry before it, and every entry read before is read still, the same, whether the
// save was appended to the spoilt file or began one of its own.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "event/SaveHistory.h"
#include "files/FileFaults.h"
#include "files/FileServices.h"

namespace {

using namespace kalomer;

// The entries of the history, checked for what every entry read must be.
std::vector<HistoryEntry> Read(const std::string& target, const HistoryLimit& limit) {
    std::string problem;
    std::vector<HistoryEntry> entries = ReadHistory(target, limit, problem);
    FUZZ_CHECK(problem.empty());
    FUZZ_CHECK(static_cast<int>(entries.size()) <= limit.saves);
    for (const auto& e : entries) {
        FUZZ_CHECK(e.number > 0);
        FUZZ_CHECK(e.save.slots.size() == EventsOfImage(e.save.after).size());
        struct stat st {};
        FUZZ_CHECK(stat(e.file.c_str(), &st) == 0);
        FUZZ_CHECK(e.size > 0 && e.offset + e.size <= static_cast<std::uintmax_t>(st.st_size));
    }
    return entries;
}

bool Same(const HistoryEntry& a, const HistoryEntry& b) {
    return a.number == b.number && a.save.before == b.save.before && a.save.after == b.save.after &&
           a.save.slots == b.save.slots;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kalomer::fuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalomer;
    if (size == 0) return 0;
    const int choice = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const fuzz::InFolder in;
    const std::string node = "EVENT.7";
    // The save to keep: three events become three or four, the first of them moved.
    const std::vector<EventRecord> old = test::PatternRecords(3);
    std::vector<EventRecord> now = test::PatternRecords(3 + (choice >> 7), 2);
    SaveRecord save{"set", test::FileImage(old), test::FileImage(now), {}};
    for (std::size_t i = 0; i < now.size(); ++i) save.slots.push_back(i < 2 ? static_cast<int>(i) + 2 : 0);
    test::WriteBytes(node, save.after);
    std::string target;
    FUZZ_CHECK(ResolveLinks(node, target) == ECodeOk);
    const std::filesystem::path folder = HistoryFolderOf(target);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));

    switch (choice % 4) {
        case 0:
        case 1: test::WriteBytes((folder / "000001.saves").string(), std::string(bytes)); break;
        case 2: test::WriteBytes((folder / "000001.save").string(), std::string(bytes)); break;
        default: {
            // Split where the second byte says, the second file numbered on or a single save.
            if (bytes.empty()) return 0;
            const std::string_view rest = bytes.substr(1);
            const std::size_t cut = rest.size() * static_cast<std::uint8_t>(bytes[0]) / 256;
            test::WriteBytes((folder / "000001.saves").string(), std::string(rest.substr(0, cut)));
            test::WriteBytes((folder / ((choice & 4) ? "000011.save" : "000011.saves")).string(),
                             std::string(rest.substr(cut)));
            break;
        }
    }

    const HistoryLimit all{1000, 1u << 30};
    const std::vector<HistoryEntry> before = Read(target, all);
    const std::vector<HistoryEntry> bounded = Read(target, HistoryLimit{});
    FUZZ_CHECK(bounded.size() <= before.size());
    for (std::size_t i = 0; i < bounded.size(); ++i) FUZZ_CHECK(Same(bounded[i], before[i]));

    FUZZ_CHECK(KeepSave(target, save, all, FileFaults{}).empty());
    const std::vector<HistoryEntry> after = Read(target, all);
    FUZZ_CHECK(!after.empty());
    const HistoryEntry& kept = after.front();
    FUZZ_CHECK(kept.save.before == save.before && kept.save.after == save.after &&
               kept.save.how == save.how && kept.save.slots == save.slots);
    for (const auto& e : before) {
        FUZZ_CHECK(kept.number > e.number);
        FUZZ_CHECK(
            std::any_of(after.begin() + 1, after.end(), [&](const HistoryEntry& a) { return Same(a, e); }));
    }
    return 0;
}
