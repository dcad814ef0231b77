// The save journal's reader on any bytes. The decoder never crashes and never reads past them; a
// journal it takes in the current format is exactly what the writer writes for what it read (one
// spelling of each journal, so nothing is taken that the writer could not have written), and one
// of the first format comes back the same through the current one. Then the same bytes lie as
// the journal beside a node's file, and the next open's rollback reads them: the file keeps its
// bytes unless they were a whole journal of this very file, which puts its old bytes back; the
// journal goes unless it names another file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "files/FileFaults.h"
#include "files/FileServices.h"
#include "files/JournalFormat.h"
#include "files/SaveJournal.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kalomer::fuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalomer;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto j = DecodeJournal(bytes)) {
        FUZZ_CHECK(j->target.size() <= MaxJournalPath && j->old.size() <= MaxJournaledFile);
        if (j->ranged) {
            FUZZ_CHECK(j->ranged->ranges.size() <= MaxJournalRanges);
            FUZZ_CHECK(DecodeJournal(EncodeJournal(*j)) == *j);
        } else if (j->next) {
            FUZZ_CHECK(EncodeJournal(*j) == bytes);
        } else {
            JournalContent current = *j;
            current.next = std::string();
            FUZZ_CHECK(DecodeJournal(EncodeJournal(*j)) == current);
        }
    }

    const fuzz::InFolder in;
    const std::string node = "EVENT.7";
    const std::string file(315, 'e');
    test::WriteBytes(node, file);
    std::string target;
    FUZZ_CHECK(ResolveLinks(node, target) == ECodeOk);
    const std::string journal = JournalBeside(target);
    test::WriteBytes(journal, std::string(bytes));
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    Rollback what = Rollback::None;
    FUZZ_CHECK(RollBackJournal(fd, target, StateFolder{}, what, FileFaults{}) == ECodeOk);
    close(fd);
    const auto j = DecodeJournal(bytes);
    const bool another = j && j->target != target;
    if (what == Rollback::RolledBack && j && j->ranged) {
        // Each stretch holds its old bytes again, the file its old length; nothing else moved.
        std::string expected = file;
        expected.resize(j->ranged->oldSize, '\0');
        for (const auto& r : j->ranged->ranges) expected.replace(r.offset, r.old.size(), r.old);
        FUZZ_CHECK(!another && test::ReadBytes(node) == expected);
    } else if (what == Rollback::RolledBack) {
        FUZZ_CHECK(j && !another && test::ReadBytes(node) == j->old);
    } else {
        FUZZ_CHECK(test::ReadBytes(node) == file);
    }
    FUZZ_CHECK((access(journal.c_str(), F_OK) == 0) == another);
    unlink(journal.c_str());
    return 0;
}
