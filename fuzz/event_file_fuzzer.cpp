// Arbitrary bytes as node 7's EventFile, then a whole session on the scripted console: open the
// node, page through the detail screen of every event, page the review table both ways, sort,
// and leave with End. Whatever the bytes, the program must end normally, never draw outside its
// screen, and the saved file must hold exactly the loaded events in sorted order. The loaded
// events must also come back unchanged from their JSON form, and the bytes read as a JSON text
// must be checked without a fault of the reader's own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "base/ProgramEnd.h"
#include "event/DateCodec.h"
#include "event/EventJson.h"
#include "program/Program.h"
#include "screen/KeyTable.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/Session.h"

#include "FuzzFolder.h"

namespace {

using namespace kalomer;
using namespace kalomer::test;
using fuzz::folder;
using fuzz::InFolder;

constexpr int FuzzRows = 25;

// Checks the screen model every time the program brings the display up to date.
class CheckingPlatform : public ScriptedPlatform {
public:
    CheckingPlatform() : ScriptedPlatform(FuzzRows, true) {}
    void Show(const ScreenModel& screen) override {
        FUZZ_CHECK(screen.Rows() == FuzzRows);
        FUZZ_CHECK(screen.CellCount() == static_cast<std::size_t>(FuzzRows) * ScreenColumns);
        FUZZ_CHECK(screen.RefusedWrites() == 0);
        ScriptedPlatform::Show(screen);
    }
};

int MinuteOfNextRun(const std::string& slot) {
    const EventRecord r = EventRecord::FromBytes(slot);
    const TimeParts t = TimeOfDayToText(r.LongAt(NextRunOffset + RunStampTimeOffset));
    return t.hours * 60 + t.minutes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InFolder inFolder;
    const std::string path = *folder / "EVENT.7";
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteBytes(path, input);

    const std::size_t slots = size / RecordSize;
    const std::size_t events = slots > 0 ? slots - 1 : 0;
    const bool tooMany = events > static_cast<std::size_t>(MaxEvents);
    const JsonEvents asText = EventsFromJson(input);
    FUZZ_CHECK(asText.problems.empty() || asText.events.empty());

    CheckingPlatform platform;
    platform.clock = {2026, 12, 22, 16, 5, 0};
    TypeText(platform, "7\r");
    if (!tooMany) {
        for (std::size_t i = 0; i < events; ++i) platform.Type(keys::PgUp);  // every detail screen
        platform.Type(Key{'r', 19});
        const std::size_t pages = events / 10 + 1;
        for (std::size_t i = 0; i < pages; ++i) platform.Type(keys::PgUp);
        for (std::size_t i = 0; i < pages; ++i) platform.Type(keys::PgDn);
        platform.Type(keys::Home);  // leaves the review table
        platform.Type(Key{'s', 31});
        platform.Type(keys::End);
        platform.Type(keys::Enter);  // an empty answer at the node prompt ends the program
    }

    const FileFaults files;
    static const LocalZone zone("UTC");
    auto program = std::make_unique<Program>(platform, files, StateFolder{}, zone);
    const int status = program->Run();
    FUZZ_CHECK(!platform.Exhausted());  // the session ended with its keys
    // A file of more than 200 events is refused, and the run says so in its status.
    FUZZ_CHECK(status == (tooMany ? exitstatus::NotOpened : exitstatus::Done));
    FUZZ_CHECK(program->end.ErrorNumber == 0);
    FUZZ_CHECK(program->end.ECode == 0);
    FUZZ_CHECK(program->tk.screen.CellCount() == static_cast<std::size_t>(FuzzRows) * ScreenColumns);
    FUZZ_CHECK(program->tk.screen.RefusedWrites() == 0);
    FUZZ_CHECK(!program->store.FileIsOpen());

    const std::string after = ReadBytes(path);
    if (tooMany) {
        const std::string refusal = "EVENT.7 holds more than 200 events. Not opened.";
        FUZZ_CHECK(program->tk.screen.Text(22, 10, static_cast<int>(refusal.size())) == refusal);
        FUZZ_CHECK(after == input);
        return 0;
    }

    std::vector<EventRecord> records;
    for (std::size_t k = 1; k <= events; ++k)
        records.push_back(EventRecord::FromBytes(input.substr(RecordSize * k, RecordSize)));
    const JsonEvents back = EventsFromJson(EventsToJson(records));
    FUZZ_CHECK(back.problems.empty());
    FUZZ_CHECK(back.events == records);

    // Sorting changed the table, so End wrote it: a zero header and the loaded events.
    FUZZ_CHECK(after.size() == RecordSize * (1 + events));
    FUZZ_CHECK(after.substr(0, RecordSize) == std::string(RecordSize, '\0'));
    std::map<std::string, int> loaded, saved;
    for (std::size_t k = 1; k <= events; ++k) ++loaded[input.substr(RecordSize * k, RecordSize)];
    int previousMinute = -1;
    for (std::size_t k = 1; k <= events; ++k) {
        const std::string slot = after.substr(RecordSize * k, RecordSize);
        ++saved[slot];
        const int minute = MinuteOfNextRun(slot);
        FUZZ_CHECK(minute >= previousMinute);  // in order of the time of the next run
        previousMinute = minute;
    }
    FUZZ_CHECK(loaded == saved);
    return 0;
}
