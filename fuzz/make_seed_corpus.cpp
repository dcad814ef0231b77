// Writes the fuzzer's starting inputs into a folder: EventFiles of every shape the program meets,
// built here from records made in code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "event/DateCodec.h"
#include "event/EventRecord.h"
#include "tests/support/Session.h"

using namespace kalomer;
using namespace kalomer::test;

namespace {

std::string Slots(const std::vector<EventRecord>& records, const std::string& header) {
    std::string bytes = header;
    for (const auto& r : records) bytes += r.View();
    return bytes;
}

EventRecord WithSchedule(int seed, int kind, int a, int b, int c) {
    EventRecord r = PatternRecord(seed);
    r.PutCodeByte(ScheduleKindOffset, kind);
    r.PutCodeByte(IntervalHoursOffset, a);
    r.PutCodeByte(DayOfMonthOffset, b);
    r.PutCodeByte(MonthOffset, c);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::string zeros(RecordSize, '\0');
    int n = 0;
    const auto put = [&](const std::string& bytes) {
        WriteBytes((dir / ("seed-" + std::to_string(n++))).string(), bytes);
    };

    put("");
    put(zeros);
    put(zeros + std::string(RecordSize - 1, 'x'));  // a header and a partial slot
    put(Slots({PatternRecord(1)}, std::string(RecordSize, '\xFF')));

    // One event of each schedule kind, with values in and out of range.
    std::vector<EventRecord> kinds;
    kinds.push_back(WithSchedule(2, 0, 23, 0, 0));
    kinds.push_back(WithSchedule(3, 0, 255, 0, 0));
    EventRecord daily = WithSchedule(4, 1, 0, 0, 0);
    daily.PutCodeByte(DaysOffset, 0x7F);
    kinds.push_back(daily);
    kinds.push_back(WithSchedule(5, 2, 0, 31, 0));
    kinds.push_back(WithSchedule(6, 2, 0, 255, 0));
    kinds.push_back(WithSchedule(7, 3, 0, 29, 2));
    kinds.push_back(WithSchedule(8, 3, 0, 40, 13));
    kinds.push_back(WithSchedule(9, 9, 0, 0, 0));
    put(Slots(kinds, zeros));

    // Actions and methods past their tables, parameters of every kind of length, odd stamps.
    std::vector<EventRecord> odd;
    for (int i = 0; i < 12; ++i) {
        EventRecord r = PatternRecord(20 + i);
        r.PutCodeByte(ActionOffset, i * 23);
        r.PutCodeByte(MethodOffset, i * 31);
        const int lengths[] = {0, 1, 12, 55, 56, 79, 80, 255};
        r.PutCodeByte(ParameterLengthOffset, lengths[i % 8]);
        if (i % 3 == 0) {
            r.PutDayNumber(NextRunOffset, 65535);
            r.PutLong(NextRunOffset + RunStampTimeOffset, -1);
        }
        if (i % 3 == 1) {
            r.PutDayNumber(LastRunOffset, 29218);
            r.PutLong(LastRunOffset + RunStampTimeOffset, SecondsPerDay);
        }
        odd.push_back(r);
    }
    put(Slots(odd, zeros));

    // A full table, and one slot more than the table holds.
    std::vector<EventRecord> full;
    for (int i = 0; i < MaxEvents; ++i) full.push_back(PatternRecord(100 + i));
    put(Slots(full, zeros));
    full.push_back(PatternRecord(999));
    put(Slots(full, zeros));
    std::printf("%d seeds in %s\n", n, dir.string().c_str());
    return 0;
}
