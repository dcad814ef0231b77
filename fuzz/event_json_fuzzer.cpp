// Arbitrary bytes as the JSON text of an import into node 7, run through the import mode as the
// command line runs it (`--import - EVENT.7`, the text on standard input). Whatever the bytes, the
// mode must end with status 0 or 1, never by a fault of its own: a refused text (or one of no
// events) is named on every line of standard error and leaves the node's file as it was; a taken
// one leaves exactly its events, and they come back unchanged from their own export. The import's
// own reader is held to nlohmann-json's answers as well: a text it takes is one nlohmann-json
// takes, with the same values, and a text it refuses is named by at least one fault.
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
#include "event/JsonBuilder.h"
#include "event/JsonReader.h"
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

    {
        JsonReader reader;
        std::vector<JsonProblem> problems;
        const auto root = reader.Read(input, problems, {});
        const Json parsed = Json::parse(input, nullptr, false);
        if (root) {
            FUZZ_CHECK(problems.empty());
            FUZZ_CHECK(!parsed.is_discarded());
            FUZZ_CHECK(JsonText(*root) == parsed.dump());
        } else {
            FUZZ_CHECK(!problems.empty());
        }
    }

    const JsonEvents read = EventsFromJson(input);
    FUZZ_CHECK(read.problems.empty() || read.events.empty());
    FUZZ_CHECK(read.events.size() <= static_cast<std::size_t>(MaxEvents));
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
    if (read.events.empty()) {  // an import of no events needs --allow-empty
        FUZZ_CHECK(status == exitstatus::NotOpened);
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(err.str().find("--allow-empty") != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(status == exitstatus::Done);
    FUZZ_CHECK(err.str().empty());
    FUZZ_CHECK(after == FileImage(read.events));
    const JsonEvents back = EventsFromJson(EventsToJson(read.events));
    FUZZ_CHECK(back.problems.empty());
    FUZZ_CHECK(back.events == read.events);
    return 0;
}
