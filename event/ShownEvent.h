// The event on the detail screen: its number in the table, the working copy of its 105 bytes and
// its decoded code values, from which the editors start. Every store writes the field into the
// working copy and the table entry alike; TableChanged is the caller's to raise, since not every
// store is a change the operator asked for. Uses the event table and the record layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "event/EventRecord.h"
#include "event/EventTable.h"

namespace kalomer {

// The decoded values of the shown event.
struct EventFields {
    int Action = 0;  // capped at 15
    int Method = 0;  // capped at 3
    int Days = 0;
    int ScheduleKind = 0;
    int IntervalHours = 0;
    int DayOfMonth = 0;
    int Month = 0;
};

class ShownEvent {
public:
    explicit ShownEvent(EventTable& table) : table_(table) {}

    int CurrentEvent = 0;
    EventRecord WorkingRecord;
    EventFields CurrentFields;

    // Brings CurrentEvent into 1 .. Count() and takes that entry into the working record and the
    // decoded fields; false (and CurrentEvent 0) for an empty table.
    bool TakeCurrent();
    // A new event of zero bytes after the last, shown at once; false when the table is full.
    bool AppendNew();

    void StoreCodeByte(int offset, int value);
    void StoreDayNumber(int offset, long value);
    void StoreLong(int offset, std::int32_t value);
    void StoreParameter(std::string_view text);

private:
    EventRecord& Entry() { return table_.EditEntry(CurrentEvent); }
    EventTable& table_;
};

}  // namespace kalomer
