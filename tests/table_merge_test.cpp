// The merge of the operator's table with a file another program changed meanwhile: each case
// gives the three tables and the merged table or the conflicts it must give.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "event/TableMerge.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

using Kind = MergeConflict::Kind;

// The record is taken by value, so the change falls on a copy and the shared Loaded records stay
// as they are.
EventRecord With(EventRecord r, const std::function<void(EventRecord&)>& change) {
    change(r);
    return r;
}
// Differs from the pattern record of the same seed in its next run day alone, standing for the
// change another program makes on disk.
EventRecord Stamped(int seed, int nextRunDay) {
    return With(PatternRecord(seed), [&](EventRecord& r) { r.PutDayNumber(NextRunOffset, nextRunDay); });
}
EventRecord Enabled(EventRecord r, bool on) {
    r.PutCodeByte(EnabledOffset, on ? Yes : No);
    return r;
}

// Events 1-3 as loaded; the other program and the operator each start from these.
const std::vector<EventRecord> Loaded = {PatternRecord(1), PatternRecord(2), PatternRecord(3)};

// Pairs each record with the 1-based slot it was loaded from. In the cases below a slot of 0 marks
// an event the operator added.
std::vector<EditedEvent> Unedited() { return {{Loaded[0], 1}, {Loaded[1], 2}, {Loaded[2], 3}}; }

// Cases fill the members by position, so one that needs its own loaded table must also spell out
// maxEvents, as the last case does with 200. Conflict cases leave merged empty.
struct MergeCase {
    const char* name;
    std::vector<EventRecord> onDisk;
    std::vector<EditedEvent> edited;
    std::vector<EventRecord> merged;  // checked when no conflict is expected
    std::vector<MergeConflict> conflicts;
    int maxEvents = 200;
    std::vector<EventRecord> loaded = Loaded;
};

// Runs a table of cases through MergeTables. Each gives what is on disk and what the operator
// holds, both derived from the loaded records, so a difference from the loaded record shows which
// side changed a field.
TEST(MergeTables, MergesByRecordAndFieldAndNamesEveryConflict) {
    const EventRecord stamped2 = Stamped(2, 9000);
    // For the conflict on event 2 to arise, the pattern record's Enabled byte must equal neither
    // Yes nor No. Were it equal to one of them, that side would count as unchanged and the other
    // side's value would simply win.
    const EventRecord disabled2 = Enabled(PatternRecord(2), false);
    const EventRecord enabled2 = Enabled(PatternRecord(2), true);
    // Built on the stamped record, so it carries both changes: the result expected when the stamp
    // comes from disk and the Enabled byte from the operator.
    const EventRecord stampedDisabled2 = Enabled(stamped2, false);
    const EventRecord hub3 = With(PatternRecord(3), [](EventRecord& r) { r.PutParameter("HUB"); });
    const EventRecord other3 = With(PatternRecord(3), [](EventRecord& r) { r.PutParameter("OTHER"); });
    // This record and the next change different bytes of one schedule. They are expected to clash
    // all the same, since taking both would give a schedule that neither side made.
    const EventRecord monthly1 =
        With(PatternRecord(1), [](EventRecord& r) { r.PutCodeByte(ScheduleKindOffset, MonthlySchedule); });
    const EventRecord days1 = With(PatternRecord(1), [](EventRecord& r) { r.PutCodeByte(DaysOffset, 0x7F); });

    // In an expected conflict the second value is the event and the last a count. Two slots left
    // of three give 1 vanished, and an empty disk table gives 3, although the operator had deleted
    // two of those events. For the size limit the count is the whole merged table: 3 loaded, 1
    // added and 2 appended make 6, over the limit of 5, while a single appended event makes
    // exactly 5 and passes.
    const std::vector<MergeCase> cases = {
        {"nobody changed anything", Loaded, Unedited(), Loaded, {}},
        {"only the other program stamped an event",
         {Loaded[0], stamped2, Loaded[2]},
         Unedited(),
         {Loaded[0], stamped2, Loaded[2]},
         {}},
        {"the operator's field and the other program's field of one event",
         {Loaded[0], stamped2, Loaded[2]},
         {{Loaded[0], 1}, {disabled2, 2}, {Loaded[2], 3}},
         {Loaded[0], stampedDisabled2, Loaded[2]},
         {}},
        {"both made the same change",
         {Loaded[0], disabled2, Loaded[2]},
         {{Loaded[0], 1}, {disabled2, 2}, {Loaded[2], 3}},
         {Loaded[0], disabled2, Loaded[2]},
         {}},
        {"sorted by the operator, stamped on disk: the stamp follows its event",
         {Loaded[0], stamped2, Loaded[2]},
         {{Loaded[2], 3}, {Loaded[1], 2}, {Loaded[0], 1}},
         {Loaded[2], stamped2, Loaded[0]},
         {}},
        {"deleted by the operator, stamped on disk: stays deleted",
         {Loaded[0], stamped2, Loaded[2]},
         {{Loaded[0], 1}, {Loaded[2], 3}},
         {Loaded[0], Loaded[2]},
         {}},
        {"added by the operator, appended on disk: the operator's first",
         {Loaded[0], Loaded[1], Loaded[2], PatternRecord(40), PatternRecord(41)},
         {{Loaded[0], 1}, {Loaded[1], 2}, {Loaded[2], 3}, {PatternRecord(30), 0}},
         {Loaded[0], Loaded[1], Loaded[2], PatternRecord(30), PatternRecord(40), PatternRecord(41)},
         {}},
        {"an added event and an event of the same bytes loaded are told apart by the slot",
         {Loaded[0], stamped2, Loaded[2]},
         {{Loaded[0], 1}, {Loaded[1], 0}, {Loaded[1], 2}, {Loaded[2], 3}},
         {Loaded[0], Loaded[1], stamped2, Loaded[2]},
         {}},
        {"the schedule's weekdays and kind are one field: no mixed schedule",
         {days1, Loaded[1], Loaded[2]},
         {{monthly1, 1}, {Loaded[1], 2}, {Loaded[2], 3}},
         {},
         {{Kind::FieldDiffers, 1, "Schedule", 0}}},
        {"the same field changed differently",
         {Loaded[0], enabled2, other3},
         {{Loaded[0], 1}, {disabled2, 2}, {hub3, 3}},
         {},
         {{Kind::FieldDiffers, 2, "Enabled", 0}, {Kind::FieldDiffers, 3, "File/Hub", 0}}},
        {"a slot vanished on disk",
         {Loaded[0], Loaded[1]},
         Unedited(),
         {},
         {{Kind::SlotsVanished, 0, {}, 1}}},
        {"every slot vanished, even with the operator's deletions",
         {},
         {{Loaded[0], 1}},
         {},
         {{Kind::SlotsVanished, 0, {}, 3}}},
        {"the merge would pass the table's size",
         {Loaded[0], Loaded[1], Loaded[2], PatternRecord(40), PatternRecord(41)},
         {{Loaded[0], 1}, {Loaded[1], 2}, {Loaded[2], 3}, {PatternRecord(30), 0}},
         {},
         {{Kind::TooManyEvents, 0, {}, 6}},
         5},
        {"exactly the table's size is no conflict",
         {Loaded[0], Loaded[1], Loaded[2], PatternRecord(40)},
         {{Loaded[0], 1}, {Loaded[1], 2}, {Loaded[2], 3}, {PatternRecord(30), 0}},
         {Loaded[0], Loaded[1], Loaded[2], PatternRecord(30), PatternRecord(40)},
         {},
         5},
        {"an empty file loaded, events appended meanwhile",
         {PatternRecord(40)},
         {},
         {PatternRecord(40)},
         {},
         200,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<EventRecord>& loaded = c.loaded;
        const MergeResult r = MergeTables(loaded, c.onDisk, c.edited, c.maxEvents);
        // Expectations rather than assertions, so that one failing case does not hide those after
        // it; the trace names the case.
        EXPECT_EQ(r.conflicts, c.conflicts);
        EXPECT_EQ(r.Clean(), c.conflicts.empty());
        // With conflicts there is no expected table to compare, though the second call below must
        // still repeat whatever merged held.
        if (c.conflicts.empty()) {
            EXPECT_EQ(r.merged, c.merged);
        }
        // Pure: the same tables give the same answer again.
        const MergeResult again = MergeTables(loaded, c.onDisk, c.edited, c.maxEvents);
        EXPECT_EQ(again.merged, r.merged);
        EXPECT_EQ(again.conflicts, r.conflicts);
    }
}

// Every byte of a record belongs to exactly one field, so no change on either side is missed
// or taken twice.
TEST(MergeTables, TheFieldsCoverEveryByteOnce) {
    // Counts how many field ranges claim each byte. A gap shows as 0 and an overlap as 2, while a
    // range running past the record makes at() throw. A range of width 0 adds nothing.
    std::vector<int> owners(RecordSize, 0);
    for (const auto& f : MergeFields)
        for (const auto& r : {f.first, f.second})
            for (int i = r.offset; i < r.offset + r.width; ++i) ++owners.at(i);
    for (int i = 0; i < RecordSize; ++i) EXPECT_EQ(owners[i], 1) << "byte " << i;
}

// A byte the system does not interpret, changed by the other program, arrives as well.
TEST(MergeTables, EveryByteTheOtherProgramChangedArrives) {
    for (int offset = 0; offset < RecordSize; ++offset) {
        SCOPED_TRACE(offset);
        EventRecord theirs = Loaded[0];
        // A XOR with a value other than zero changes the byte whatever it held, so each pass has a
        // real change to carry over.
        theirs.bytes[offset] ^= 0x5A;
        EventRecord mine = Loaded[0];
        // The operator changes a field elsewhere: the Action byte, or the Month when the other
        // program changed the Action.
        const int elsewhere = offset == ActionOffset ? MethodOffset : ActionOffset;
        // The operator's change must lie in another field than the other program's, or the merge
        // would report a conflict. This works for each offset as long as the Action byte is a
        // field by itself; widening that field would make the Clean check fail at its other bytes.
        mine.bytes[elsewhere] ^= 0x01;
        const MergeResult r = MergeTables({Loaded[0]}, {theirs}, {{mine, 1}}, 200);
        // These two must stop the test, because merged[0] is read below and a merge with conflicts
        // need not have filled it.
        ASSERT_TRUE(r.Clean());
        ASSERT_EQ(r.merged.size(), 1u);
        // Starts from the other program's record and puts in the operator's one byte, so the
        // comparison also catches a change to any byte that neither side touched.
        EventRecord expected = theirs;
        expected.bytes[elsewhere] = mine.bytes[elsewhere];
        EXPECT_EQ(r.merged[0], expected);
    }
}

}  // namespace
}  // namespace kalomer::test
