/*
 * Builds event files in memory, from an empty one to one with a slot too many. Each helper makes
 * records from seeded patterns, overwrites the fields it is about, and joins them behind a header
 * through Slots. The seeds are fixed, so the bytes are the same in each run.
 */
#include "tests/support/SeedFiles.h"

#include "event/DateCodec.h"
#include "event/EventRecord.h"
#include "event/EventTable.h"
#include "tests/support/Session.h"

namespace kalomer::test {

namespace {

// The header is taken as given: one of RecordSize bytes fills slot 0 and puts the first event at
// slot 1.
std::string Slots(const std::vector<EventRecord>& records, const std::string& header) {
    std::string bytes = header;
    for (const auto& r : records) bytes += r.View();
    return bytes;
}

// Overwrites the kind and its three numbers after the pattern has set them; the days byte keeps
// the pattern's random value.
EventRecord WithSchedule(int seed, int kind, int a, int b, int c) {
    EventRecord r = PatternRecord(seed);
    r.PutCodeByte(ScheduleKindOffset, kind);
    r.PutCodeByte(IntervalHoursOffset, a);
    r.PutCodeByte(DayOfMonthOffset, b);
    r.PutCodeByte(MonthOffset, c);
    return r;
}

const std::string Zeros(RecordSize, '\0');

// One event of each schedule kind, with values in and out of range.
std::string ScheduleKinds() {
    // Seeds 2 to 9 keep the records distinct. Kinds 0, 2 and 3 come with a plausible value and an
    // extreme one, such as day 29 of month 2 against day 40 of month 13; kind 9 lies past the
    // others.
    std::vector<EventRecord> kinds = {WithSchedule(2, 0, 23, 0, 0),  WithSchedule(3, 0, 255, 0, 0),
                                      WithSchedule(4, 1, 0, 0, 0),   WithSchedule(5, 2, 0, 31, 0),
                                      WithSchedule(6, 2, 0, 255, 0), WithSchedule(7, 3, 0, 29, 2),
                                      WithSchedule(8, 3, 0, 40, 13), WithSchedule(9, 9, 0, 0, 0)};
    // Index 2 is the one record of kind 1; its days byte gets the seven low bits set in place of
    // the pattern's random value.
    kinds[2].PutCodeByte(DaysOffset, 0x7F);
    return Slots(kinds, Zeros);
}

// Actions and methods past their tables, parameters of every kind of length, odd stamps.
std::string OddValues() {
    std::vector<EventRecord> odd;
    for (int i = 0; i < 12; ++i) {
        EventRecord r = PatternRecord(20 + i);
        // Steps of 23 take the action from 0 to 253 over the twelve records, so the first ones
        // stay low and the last come near the top of a byte.
        r.PutCodeByte(ActionOffset, i * 23);
        r.PutCodeByte(MethodOffset, i * 31);
        const int lengths[] = {0, 1, 12, 55, 56, 79, 80, 255};
        // Eight lengths serve twelve records: records 8 to 11 take 0, 1, 12 and 55 again, with
        // other actions and methods.
        r.PutCodeByte(ParameterLengthOffset, lengths[i % 8]);
        if (i % 3 == 0) {
            r.PutDayNumber(NextRunOffset, 65535);
            r.PutLong(NextRunOffset + RunStampTimeOffset, -1);
        }
        if (i % 3 == 1) {
            r.PutDayNumber(LastRunOffset, 29218);
            // Times of day run from 0 to SecondsPerDay - 1, so this is the first value past the
            // end of a day.
            r.PutLong(LastRunOffset + RunStampTimeOffset, SecondsPerDay);
        }
        odd.push_back(r);
    }
    return Slots(odd, Zeros);
}

// A table of `count` events.
std::string Table(int count) {
    std::vector<EventRecord> events;
    for (int i = 0; i < count; ++i) events.push_back(PatternRecord(100 + i));
    return Slots(events, Zeros);
}

}  // namespace

std::vector<std::string> SeedEventFiles() {
    return {
        "",
        Zeros,
        Zeros + std::string(RecordSize - 1, 'x'),  // a header and a partial slot
        Slots({PatternRecord(1)}, std::string(RecordSize, '\xFF')),
        ScheduleKinds(),
        OddValues(),
        Table(MaxEvents),
        Table(MaxEvents + 1),  // one slot more than the table holds
    };
}

}  // namespace kalomer::test
