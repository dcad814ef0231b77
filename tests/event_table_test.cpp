// The event table and the shown event on their own, with no screen: loading a file's slots and
// writing its image, delete, append and the sort by time, and the stores of the editors, each
// touching only its field's bytes in the working copy and the table entry alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/EventTable.h"
#include "event/ShownEvent.h"
#include "tests/support/Hex.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

// A record told apart by its first byte, whose next run is at hh:mm.
EventRecord At(int tag, int hours, int minutes) {
    EventRecord r = PatternRecord(tag);
    // The tag replaces the method code, so it must fit in one byte to be read back by Tags.
    r.PutCodeByte(MethodOffset, tag);
    // The time is in seconds since midnight, with the tag supplying the seconds. At(2, 8, 30)
    // gives 28800 + 1800 + 2 = 30602, so events in the same minute still differ in their stored
    // time.
    r.PutLong(NextRunOffset + RunStampTimeOffset, 3600 * hours + 60 * minutes + tag % 60);
    return r;
}

EventTable TableOf(const std::vector<EventRecord>& records) {
    EventTable table;
    // FileImage puts a header record before the events, while Load takes only the event slots, so
    // the first RecordSize bytes are dropped.
    const std::string image = FileImage(records).substr(RecordSize);
    table.Load({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()},
               static_cast<int>(records.size()));
    return table;
}

// The tags of the table's events, in table order.
std::vector<int> Tags(const EventTable& table) {
    std::vector<int> tags;
    // Entries are numbered from 1. Entry returns an optional, which can be dereferenced here
    // because i stays within 1 and Count().
    for (int i = 1; i <= table.Count(); ++i) tags.push_back(table.Entry(i)->CodeByte(MethodOffset));
    return tags;
}

std::string ImageOf(EventTable& table) {
    // The buffer has room for the header and a full table, 201 records. Filling it with 0xEE
    // instead of zero makes any byte that FileImage counts but fails to write show up in a
    // comparison.
    std::vector<std::uint8_t> out((MaxEvents + 1) * RecordSize, 0xEE);
    const std::size_t n = table.FileImage(out);
    return {reinterpret_cast<const char*>(out.data()), n};
}

}  // namespace

TEST(EventTable, LoadThenImageGivesTheFileBackWithAZeroHeader) {
    const std::vector<EventRecord> records = {PatternRecord(1), PatternRecord(2), PatternRecord(3)};
    EventTable table = TableOf(records);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_FALSE(table.TableChanged());
    EXPECT_EQ(ImageOf(table), FileImage(records));

    // With no events the image is still one record long, the zero header alone.
    EventTable empty = TableOf({});
    EXPECT_EQ(ImageOf(empty), std::string(RecordSize, '\0'));
}

TEST(EventTable, LoadingClearsTheChangeFlagAndTheImageHoldsOnlyTheNewCount) {
    EventTable table = TableOf({PatternRecord(1), PatternRecord(2)});
    // The delete is there to raise the flag, so that the second Load has something to clear.
    // Loading one event over a longer table also shows that nothing from the earlier contents gets
    // into the image.
    table.Delete(1);
    ASSERT_TRUE(table.TableChanged());
    const std::string one = FileImage({PatternRecord(9)}).substr(RecordSize);
    table.Load({reinterpret_cast<const std::uint8_t*>(one.data()), one.size()}, 1);
    EXPECT_FALSE(table.TableChanged());
    EXPECT_EQ(ImageOf(table), FileImage({PatternRecord(9)}));
}

TEST(EventTable, DeleteClosesTheGapAndMarksTheChange) {
    struct Case {
        int deleted;
        std::vector<int> left;
    };
    // First, middle and last position: the first two must move later events down, the last has
    // nothing to move.
    const Case cases[] = {{1, {2, 3, 4}}, {2, {1, 3, 4}}, {4, {1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        EventTable table = TableOf({At(1, 1, 0), At(2, 2, 0), At(3, 3, 0), At(4, 4, 0)});
        table.Delete(c.deleted);
        EXPECT_TRUE(table.TableChanged());
        EXPECT_EQ(Tags(table), c.left);
        EXPECT_FALSE(table.Entry(4).has_value()) << "the old last entry is emptied";
        // Three events are left, and the header makes four records.
        EXPECT_EQ(ImageOf(table).size(), 4u * RecordSize);
    }
    EventTable single = TableOf({At(1, 1, 0)});
    single.Delete(1);
    EXPECT_EQ(single.Count(), 0);
    EXPECT_EQ(ImageOf(single), std::string(RecordSize, '\0'));
}

TEST(EventTable, AppendStopsAtTwoHundredEvents) {
    EventTable table;
    // MaxEvents is 200, so the tags here run from 1 to 200 and the modulo only guards the one-byte
    // limit on a tag.
    for (int i = 1; i <= MaxEvents; ++i) ASSERT_TRUE(table.Append(At(i % 250, 0, 0))) << i;
    EXPECT_TRUE(table.Full());
    EXPECT_TRUE(table.TableChanged());
    // The image is taken before the refused append, so that the two can be compared byte for byte.
    const std::string full = ImageOf(table);
    EXPECT_FALSE(table.Append(At(7, 7, 7)));
    EXPECT_EQ(table.Count(), MaxEvents);
    EXPECT_EQ(ImageOf(table), full) << "a refused append changes nothing";
}

TEST(EventTable, SortByTimeOrdersByMinuteAndKeepsTiesInFileOrder) {
    // Seconds differ within a minute and do not count; a time past the day sorts as 00:00.
    EventRecord pastTheDay = At(6, 0, 0);
    // Both odd times count as minute 0 for the ordering only. The stored values, 259200 here and
    // -5 below, must come through the sort unchanged, as the image comparison at the end checks.
    pastTheDay.PutLong(NextRunOffset + RunStampTimeOffset, 86400 * 3);
    EventRecord negative = At(7, 0, 0);
    negative.PutLong(NextRunOffset + RunStampTimeOffset, -5);
    EventTable table = TableOf({At(1, 23, 59), At(2, 8, 30), At(3, 0, 1), At(4, 8, 30), At(5, 8, 29),
                                pastTheDay, negative, At(8, 0, 0)});
    table.SortByTime();
    EXPECT_TRUE(table.TableChanged());
    // Events 6, 7 and 8 all count as 00:00 and keep their file order. Comparing raw seconds would
    // put 7 first, because of its -5, and 6 last, because of its 259200. Then come 3 at 00:01, 5
    // at 08:29, the tie of 2 and 4 at 08:30, and 1 at 23:59.
    EXPECT_EQ(Tags(table), (std::vector<int>{6, 7, 8, 3, 5, 2, 4, 1}));

    // Every byte of every event survives the sort.
    std::vector<EventRecord> expected = {pastTheDay,   negative,     At(8, 0, 0),  At(3, 0, 1),
                                         At(5, 8, 29), At(2, 8, 30), At(4, 8, 30), At(1, 23, 59)};
    EXPECT_EQ(ImageOf(table), FileImage(expected));
}

TEST(ShownEvent, TakeCurrentClampsTheIndexAndDecodesTheFields) {
    EventRecord r = PatternRecord(5);
    r.PutCodeByte(ActionOffset, 200);
    r.PutCodeByte(MethodOffset, 9);
    r.PutCodeByte(DaysOffset, 65);
    r.PutCodeByte(ScheduleKindOffset, 3);
    r.PutCodeByte(IntervalHoursOffset, 6);
    r.PutCodeByte(DayOfMonthOffset, 31);
    r.PutCodeByte(MonthOffset, 12);
    EventTable table = TableOf({PatternRecord(4), r});
    ShownEvent shown(table);
    // An index past the end is pulled back to the last event, here from 9 to 2, and CurrentEvent
    // itself is corrected.
    shown.CurrentEvent = 9;
    ASSERT_TRUE(shown.TakeCurrent());
    EXPECT_EQ(shown.CurrentEvent, 2);
    // The working record keeps the raw bytes, so its action is still 200 and its method 9. Only
    // the decoded fields below are brought to the fallback indexes 15 and 3.
    EXPECT_EQ(Hex(shown.WorkingRecord), Hex(r));
    const EventFields& f = shown.CurrentFields;
    EXPECT_EQ(f.Action, 15);
    EXPECT_EQ(f.Method, 3);
    EXPECT_EQ(f.Days, 65);
    EXPECT_EQ(f.ScheduleKind, 3);
    EXPECT_EQ(f.IntervalHours, 6);
    EXPECT_EQ(f.DayOfMonth, 31);
    EXPECT_EQ(f.Month, 12);

    shown.CurrentEvent = -3;
    ASSERT_TRUE(shown.TakeCurrent());
    EXPECT_EQ(shown.CurrentEvent, 1);

    // An empty table has no event to clamp to, so TakeCurrent fails and sets the index to 0.
    EventTable empty;
    ShownEvent none(empty);
    none.CurrentEvent = 1;
    EXPECT_FALSE(none.TakeCurrent());
    EXPECT_EQ(none.CurrentEvent, 0);
}

TEST(ShownEvent, EachStoreWritesOnlyItsFieldIntoBothCopies) {
    struct Case {
        const char* name;
        // Plain function pointers are enough, since none of these lambdas captures anything.
        void (*store)(ShownEvent&);
        void (*expected)(EventRecord&);
    };
    const Case cases[] = {
        {"code byte", [](ShownEvent& s) { s.StoreCodeByte(EnabledOffset, 1); },
         [](EventRecord& r) { r.PutCodeByte(EnabledOffset, 1); }},
        {"day number", [](ShownEvent& s) { s.StoreDayNumber(LastRunOffset, 0x12345); },
         [](EventRecord& r) { r.PutDayNumber(LastRunOffset, 0x12345); }},
        {"long", [](ShownEvent& s) { s.StoreLong(MinBaudOffset, -2); },
         [](EventRecord& r) { r.PutLong(MinBaudOffset, -2); }},
        {"parameter", [](ShownEvent& s) { s.StoreParameter("GO.BAT"); },
         [](EventRecord& r) { r.PutParameter("GO.BAT"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventTable table = TableOf({PatternRecord(1), PatternRecord(2), PatternRecord(3)});
        ShownEvent shown(table);
        // The middle event is chosen so that there is a neighbour on each side to check for stray
        // writes.
        shown.CurrentEvent = 2;
        // This must come before the store, since it fills the working copy that the store then
        // changes along with the table entry.
        ASSERT_TRUE(shown.TakeCurrent());
        c.store(shown);
        EventRecord expected = PatternRecord(2);
        c.expected(expected);
        EXPECT_EQ(Hex(shown.WorkingRecord), Hex(expected));
        EXPECT_EQ(Hex(*table.Entry(2)), Hex(expected));
        EXPECT_EQ(Hex(*table.Entry(1)), Hex(PatternRecord(1)));
        EXPECT_EQ(Hex(*table.Entry(3)), Hex(PatternRecord(3)));
        EXPECT_FALSE(table.TableChanged()) << "raising the flag is the caller's";
    }
}

TEST(ShownEvent, AppendNewShowsAZeroEventAfterTheLast) {
    EventTable table = TableOf({PatternRecord(1)});
    ShownEvent shown(table);
    ASSERT_TRUE(shown.AppendNew());
    EXPECT_EQ(shown.CurrentEvent, 2);
    EXPECT_EQ(Hex(shown.WorkingRecord), Hex(EventRecord{}));
    EXPECT_EQ(Hex(*table.Entry(2)), Hex(EventRecord{}));
    // Unlike the single field stores, appending raises the change flag without help from the
    // caller.
    EXPECT_TRUE(table.TableChanged());

    EventTable full;
    for (int i = 0; i < MaxEvents; ++i) full.Append(PatternRecord(i));
    ShownEvent last(full);
    // A refused append must leave the shown event where it was, not move it to the end of the full
    // table.
    last.CurrentEvent = 5;
    EXPECT_FALSE(last.AppendNew());
    EXPECT_EQ(last.CurrentEvent, 5);
}

}  // namespace kalomer::test
