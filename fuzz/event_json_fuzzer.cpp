// Arbitrary bytes as the JSON text of an import into node 7, run through the import mode as the
// command line runs it (`--import - EVENT.7`, the text on standard input). Whatever the bytes, the
// mode must end with status 0 or 1, never by a fault of its own: a refused text (or one of no
// events) is named on every line of standard error and leaves the node's file as it was; a taken
// one leaves exactly its events, and they come back unchanged from their own export, which is
// itself the text that export then import writes again. A JSON of several nodes gives node 7
// its own events, and each node's come back from the export of them all.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "batch/Batch.h"
#include "batch/CommandLine.h"
#include "event/EventJson.h"
#include "event/EventTable.h"
#include "event/LocalZone.h"
#include "files/FileFaults.h"
#include "tests/support/Session.h"

#include "FuzzFolder.h"

namespace {

using namespace kalomer;
using namespace kalomer::test;
using fuzz::folder;
using fuzz::InFolder;

// What node 7 holds before every input: two events of distinct bytes.
std::vector<EventRecord> NodeBefore() { return {PatternRecord(1), PatternRecord(2)}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InFolder inFolder;
    const std::string path = *folder / "EVENT.7";
    WriteEventFile(path, NodeBefore());
    const std::string before = ReadBytes(path);
    const std::string input(reinterpret_cast<const char*>(data), size);

    char program[] = "kalomer", import[] = "--import", dash[] = "-", node[] = "EVENT.7";
    char* argv[] = {program, import, dash, node};
    const CommandLine line = ParseCommandLine(4, argv);
    std::istringstream in(input);
    std::ostringstream out, err;
    static const LocalZone zone("UTC");  // an import reads no clock; the mode takes one all the same
    const int status = RunBatch(line, {in, out, err}, FileFaults{}, StateFolder{}, "", {0, zone});
    FUZZ_CHECK(out.str().empty());

    const JsonEvents read = EventsFromJson(input);
    FUZZ_CHECK(read.problems.empty() || (read.events.empty() && read.nodes.empty()));
    FUZZ_CHECK(read.events.size() <= static_cast<std::size_t>(MaxEvents));
    FUZZ_CHECK(read.ofNodes || read.nodes.empty());
    const std::string after = ReadBytes(path);
    if (!read.problems.empty()) {
        FUZZ_CHECK(status == exitstatus::NotOpened);
        FUZZ_CHECK(after == before);
        std::istringstream lines(err.str());
        std::size_t count = 0;
        for (std::string l; std::getline(lines, l); ++count)
            FUZZ_CHECK(l.rfind("kalomer: standard input: ", 0) == 0);
        FUZZ_CHECK(count == read.problems.size());
        return 0;
    }
    // Of a JSON of several nodes, node 7 takes its own events, and each node's come back from
    // the export of them all.
    const std::vector<EventRecord>* events = &read.events;
    if (read.ofNodes) {
        events = nullptr;
        for (const JsonNodeEvents& n : read.nodes) {
            FUZZ_CHECK(n.events.size() <= static_cast<std::size_t>(MaxEvents));
            if (n.node == 7) events = &n.events;
        }
        const std::string exported = NodesToJson(read.nodes);
        const JsonEvents back = EventsFromJson(exported);
        FUZZ_CHECK(back.problems.empty());
        FUZZ_CHECK(back.nodes == read.nodes);
        FUZZ_CHECK(NodesToJson(back.nodes) == exported);
        bool empty = false;
        for (const JsonNodeEvents& n : read.nodes) empty = empty || n.events.empty();
        if (empty || !events) {  // a node of no events needs --allow-empty; one not there is refused
            FUZZ_CHECK(status == exitstatus::NotOpened);
            FUZZ_CHECK(after == before);
            FUZZ_CHECK(!err.str().empty());
            return 0;
        }
    }
    if (events->empty()) {  // an import of no events needs --allow-empty
        FUZZ_CHECK(status == exitstatus::NotOpened);
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(err.str().find("--allow-empty") != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(status == exitstatus::Done);
    FUZZ_CHECK(err.str().empty());
    FUZZ_CHECK(after == FileImage(*events));
    const std::string exported = EventsToJson(*events);
    const JsonEvents back = EventsFromJson(exported);
    FUZZ_CHECK(back.problems.empty());
    FUZZ_CHECK(back.events == *events);
    FUZZ_CHECK(EventsToJson(back.events) == exported);
    return 0;
}
