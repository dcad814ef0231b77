/*
 * Keeps one event of the table at hand for editing, as a working copy that each store updates
 * together with the table entry. TakeCurrent or AppendNew must succeed before a store, since the
 * entry is found by CurrentEvent. Of the methods here only TakeCurrent fills CurrentFields; the
 * stores and AppendNew leave it as it was.
 */
#include "event/ShownEvent.h"

namespace kalomer {

bool ShownEvent::TakeCurrent() {
    if (table_.Count() == 0) {
        CurrentEvent = 0;
        return false;
    }
    // The empty table is dealt with by now, so the bounds are 1 and Count(): with 3 events, 7
    // becomes 3 and -1 becomes 1.
    if (CurrentEvent > table_.Count()) CurrentEvent = table_.Count();
    if (CurrentEvent < 1) CurrentEvent = 1;
    WorkingRecord = Entry();
    const EventRecord& r = WorkingRecord;
    auto& f = CurrentFields;
    f.Action = ActionIndex(r.CodeByte(ActionOffset));
    f.Method = MethodIndex(r.CodeByte(MethodOffset));
    f.Days = r.CodeByte(DaysOffset);
    f.ScheduleKind = r.CodeByte(ScheduleKindOffset);
    f.IntervalHours = r.CodeByte(IntervalHoursOffset);
    f.DayOfMonth = r.CodeByte(DayOfMonthOffset);
    f.Month = r.CodeByte(MonthOffset);
    return true;
}

bool ShownEvent::AppendNew() {
    if (!table_.Append(EventRecord{})) return false;
    CurrentEvent = table_.Count();
    WorkingRecord = EventRecord{};
    return true;
}

void ShownEvent::StoreCodeByte(int offset, int value) {
    WorkingRecord.PutCodeByte(offset, value);
    Entry().PutCodeByte(offset, value);
}

void ShownEvent::StoreDayNumber(int offset, long value) {
    WorkingRecord.PutDayNumber(offset, value);
    Entry().PutDayNumber(offset, value);
}

void ShownEvent::StoreLong(int offset, std::int32_t value) {
    WorkingRecord.PutLong(offset, value);
    Entry().PutLong(offset, value);
}

void ShownEvent::StoreParameter(std::string_view text) {
    WorkingRecord.PutParameter(text);
    Entry().PutParameter(text);
}

}  // namespace kalomer
