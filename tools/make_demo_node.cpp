// Writes a demo board: a fresh folder holding EVENT.1 with one event of every action, every
// schedule kind, enabled and disabled events, and run stamps of two centuries; and EVENT.2 and
// EVENT.3, two nodes that drifted from it (node 2 runs its second event Hard, node 3 lacks the last
// event), for the modes that work on many nodes.
//   make-demo-node FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "event/DateCodec.h"
#include "event/EventRecord.h"

using namespace kalomer;

namespace {

// One row of the demo table. Dates stay as text so the rows read easily; PutStamp converts them
// when main builds the record.
struct Demo {
    int action;
    int method;
    bool enabled;
    bool terminate;
    const char* parameter;
    int kind;
    // Which of these matter depends on kind: hourly rows fill interval, daily rows days, monthly
    // rows dayOfMonth, yearly rows dayOfMonth and month. main stores all four regardless, so the
    // rest are kept at 0. days is a bit mask: 127 sets seven bits, 62 sets bits 1 to 5.
    int interval, days, dayOfMonth, month;
    const char* next;  // mm/dd/yy hh:mm
    const char* last;
};

const Demo Demos[] = {
    {0, 0, true, false, "", HourlySchedule, 6, 0, 0, 0, "12/23/26 06:00", "12/22/26 18:00"},
    {1, 1, true, false, "", DailySchedule, 0, 62, 0, 0, "12/23/26 00:05", "12/22/26 00:05"},
    {2, 2, true, true, "C:\\WC\\BATCH\\NIGHTLY.BAT", DailySchedule, 0, 127, 0, 0, "12/23/26 03:30",
     "12/22/26 03:30"},
    {3, 0, false, false, "", HourlySchedule, 1, 0, 0, 0, "01/15/95 13:00", "01/15/95 12:00"},
    {4, 1, true, false, "", HourlySchedule, 12, 0, 0, 0, "07/04/93 12:34", "07/04/93 00:34"},
    {5, 2, false, false, "", MonthlySchedule, 0, 0, 1, 0, "01/01/27 04:00", "12/01/26 04:00"},
    {6, 0, true, false, "", MonthlySchedule, 0, 0, 15, 0, "01/15/27 23:59", "12/15/26 23:59"},
    {7, 1, true, false, "", DailySchedule, 0, 65, 0, 0, "12/26/26 08:00", "12/20/26 08:00"},
    {8, 0, true, false, "C:\\WC\\WCCODE\\CLEANUP.WCX", YearlySchedule, 0, 0, 4, 7, "07/04/27 02:00",
     "07/04/26 02:00"},
    {9, 0, true, false, "", DailySchedule, 0, 1, 0, 0, "12/27/26 09:00", "12/20/26 09:00"},
    {10, 0, true, false, "", DailySchedule, 0, 1, 0, 0, "12/27/26 21:00", "12/20/26 21:00"},
    {11, 1, false, false, "", HourlySchedule, 2, 0, 0, 0, "02/29/92 10:00", "02/29/92 08:00"},
    {12, 1, false, false, "", HourlySchedule, 2, 0, 0, 0, "02/29/92 11:00", "02/29/92 09:00"},
    {13, 2, true, false, "", YearlySchedule, 0, 0, 31, 12, "12/31/26 23:00", "12/31/25 23:00"},
    {14, 0, true, false, "Main Hub", MonthlySchedule, 0, 0, 28, 0, "12/28/26 01:15", "11/28/26 01:15"},
};

// Slices by fixed position, so a stamp needs two-digit fields and one space: "12/23/26 06:00"
// gives "12/23/26" from index 0 and "06:00" from index 9. Text shorter than nine characters makes
// substr throw.
void PutStamp(EventRecord& r, int offset, const std::string& stamp) {
    r.PutDayNumber(offset, DateToDayNumber(stamp.substr(0, 8)).value);
    r.PutLong(offset + RunStampTimeOffset, TimeToTimeOfDay(stamp.substr(9, 5)).value);
}

// The events of one node of the demo: node 1's, with the drift of nodes 2 and 3.
bool WriteNode(const std::string& folder, int node) {
    const std::string path = folder + "/EVENT." + std::to_string(node);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const EventRecord header;
    out.write(header.View().data(), RecordSize);
    std::size_t count = 0;
    for (const Demo& d : Demos) {
        if (node == 3 && &d == &Demos[std::size(Demos) - 1]) break;
        EventRecord r;
        r.PutCodeByte(MethodOffset, node == 2 && d.action == 1 ? 2 : d.method);
        r.PutCodeByte(ActionOffset, d.action);
        r.PutLong(MinBaudOffset, d.action == LowestBaudAction ? 2400 : 0);
        r.PutCodeByte(EnabledOffset, d.enabled ? Yes : No);
        PutStamp(r, NextRunOffset, d.next);
        PutStamp(r, LastRunOffset, d.last);
        r.PutCodeByte(DaysOffset, d.days);
        r.PutCodeByte(TerminateOffset, d.terminate ? Yes : No);
        r.PutParameter(d.parameter);
        r.PutCodeByte(ScheduleKindOffset, d.kind);
        r.PutCodeByte(IntervalHoursOffset, d.interval);
        r.PutCodeByte(DayOfMonthOffset, d.dayOfMonth);
        r.PutCodeByte(MonthOffset, d.month);
        out.write(r.View().data(), RecordSize);
        ++count;
    }
    out.close();
    if (!out) {
        std::perror(path.c_str());
        return false;
    }
    std::printf("%s: %zu events\n", path.c_str(), count);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-node FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    mkdir(folder.c_str(), 0777);
    for (int node = 1; node <= 3; ++node)
        if (!WriteNode(folder, node)) return 1;
    return 0;
}
