/*
 * Builds the same events on each call, as every field follows from the event's index through
 * remainders, with no random source. Fields that belong to one action or schedule kind stay zero
 * or empty for the others. The records can then be joined into the bytes of an event file and
 * written out.
 */
#include "bench/BenchNode.h"

#include <cstdio>

#include "event/DateCodec.h"

namespace kalomer::bench {

namespace {

void PutStamp(EventRecord& r, int offset, const std::string& date, int secondsOfDay) {
    r.PutDayNumber(offset, DateToDayNumber(date).value);
    r.PutLong(offset + RunStampTimeOffset, secondsOfDay);
}

std::string DateText(int month, int day, int year) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month, day, year % 100);
    return buf;
}

}  // namespace

std::vector<EventRecord> BenchEvents(int count) {
    std::vector<EventRecord> events;
    events.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EventRecord r;
        const int action = i % (LastAction + 1);
        r.PutCodeByte(MethodOffset, i % (LastMethod + 1));
        r.PutCodeByte(ActionOffset, action);
        r.PutLong(MinBaudOffset, action == LowestBaudAction ? 2400 : 0);
        r.PutCodeByte(EnabledOffset, i % 5 == 3 ? No : Yes);
        // Times of day in a scrambled order (37 is prime to 1440), so that a sort moves events.
        const int minute = (i * 37 + 11) % 1440;
        // Days stop at 28, so the date exists in every month. For i = 1 the minute is 48 and the
        // stamp 02/02/27 at 2881 seconds.
        PutStamp(r, NextRunOffset, DateText(1 + i % 12, 1 + i % 28, 27), minute * 60 + i % 60);
        PutStamp(r, LastRunOffset, DateText(1 + (i + 5) % 12, 1 + (i * 3) % 28, i % 3 == 0 ? 95 : 26),
                 ((minute + 700) % 1440) * 60);
        // 23 is odd, so 128 events in a row run through all 128 values of seven bits; i = 6 gives
        // 138 & 127 = 10.
        r.PutCodeByte(DaysOffset, (i * 23) & 127);
        r.PutCodeByte(TerminateOffset, i % 2 ? Yes : No);
        char parameter[64] = "";
        if (action == RunBatchAction)
            std::snprintf(parameter, sizeof parameter, "C:\\WC\\BATCH\\JOB%03d.BAT", i);
        else if (action == RunWcCodeAction)
            std::snprintf(parameter, sizeof parameter, "C:\\WC\\WCCODE\\TASK%03d.WCX", i);
        else if (action == NodeMailAction) std::snprintf(parameter, sizeof parameter, "Hub %d", i);
        r.PutParameter(parameter);
        // Three events in a row share a kind: 0 to 2 get kind 0, 3 to 5 kind 1, and 12 starts
        // again at 0.
        const int kind = (i / 3) % 4;
        r.PutCodeByte(ScheduleKindOffset, kind);
        r.PutCodeByte(IntervalHoursOffset, kind == HourlySchedule ? 1 + i % 23 : 0);
        r.PutCodeByte(DayOfMonthOffset, kind >= MonthlySchedule ? 1 + i % 28 : 0);
        r.PutCodeByte(MonthOffset, kind == YearlySchedule ? 1 + i % 12 : 0);
        events.push_back(r);
    }
    return events;
}

std::string EventFileBytes(const std::vector<EventRecord>& events) {
    std::string bytes(RecordSize, '\0');
    for (const auto& r : events) bytes += r.View();
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed after a short write too; it also flushes, so a
    // full disk may show only here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace kalomer::bench
