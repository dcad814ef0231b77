// The command line's edits of records: which events an EVENTS text picks, one field set to a
// stored value or to a text as its editor takes it (and no other byte touched), and the lines
// that tell what a write changes.
#include <gtest/gtest.h>

#include <cstdio>

#include "event/EventChanges.h"
#include "event/EventEdits.h"
#include "event/EventText.h"
#include "tests/support/Session.h"

namespace kalomer::test {

namespace {

// A batch event of distinct bytes everywhere, the Parameter's area past its text included.
EventRecord Batch() {
    // Later tests rely on these values: hourly with 6 hours is shown as "Every 6 hours", Method 0
    // as Flex, and Terminate starts as Yes so that setting Shell has a byte to change. The record
    // starts from the pattern, so a byte changed by mistake is not hidden among zeros.
    EventRecord r = PatternRecord(5);
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutCodeByte(MethodOffset, 0);
    r.PutCodeByte(TerminateOffset, Yes);
    r.PutCodeByte(ScheduleKindOffset, HourlySchedule);
    r.PutCodeByte(IntervalHoursOffset, 6);
    r.PutParameter("C:\\OLD.BAT");
    return r;
}

std::string AreaHex(const EventRecord& r) {
    std::string hex;
    // Two digits and the closing zero that snprintf writes; the 79 bytes of the area give 158
    // digits, the form the change lines print.
    char two[3];
    for (int i = 0; i < ParameterAreaSize; ++i) {
        std::snprintf(two, sizeof two, "%02x", r.CodeByte(ParameterTextOffset + i));
        hex += two;
    }
    return hex;
}

std::optional<EventRecord> Set(const std::string& setting, const EventRecord& r, std::string& fault) {
    // The "1:" only makes the setting complete; the record to change is passed in. A setting that
    // does not parse fails the test, while one that ApplySetting refuses comes back as nullopt
    // with the reason in fault. EXPECT is used because an ASSERT cannot stand in a function that
    // returns a value.
    std::string why;
    const auto parsed = ParseFieldSetting("1:" + setting, why);
    EXPECT_TRUE(parsed) << why;
    return parsed ? ApplySetting(*parsed, r, fault) : std::nullopt;
}

}  // namespace

TEST(EventPick, NumbersListsRangesAndAll) {
    struct Case {
        const char* text;
        int count;
        std::vector<int> picked;  // empty with `missing`: refused for that node
        int missing = 0;
    };
    // The result is in rising order and without repeats: "5-5,2,2" gives 2 and 5. A range that
    // runs past the end is refused for its first missing number, so "4-9" of 5 events reports 6.
    // "all" of no events is an empty pick and no fault.
    const Case cases[] = {
        {"3", 5, {3}},  {"1,4-5", 5, {1, 4, 5}}, {"5-5,2,2", 5, {2, 5}}, {"all", 3, {1, 2, 3}},
        {"all", 0, {}}, {"6", 5, {}, 6},         {"4-9", 5, {}, 6},      {"1,7", 5, {}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " of " + std::to_string(c.count));
        std::string why;
        // Parsing knows nothing of how many events there are; PickedEvents gets the count and
        // reports a number beyond it through missing, which stays 0 when all is well.
        const auto pick = ParseEventPick(c.text, why);
        ASSERT_TRUE(pick) << why;
        int missing = 0;
        const auto numbers = PickedEvents(*pick, c.count, missing);
        EXPECT_EQ(numbers.has_value(), c.missing == 0);
        if (numbers) {
            EXPECT_EQ(*numbers, c.picked);
        }
        EXPECT_EQ(missing, c.missing);
    }
    // Refused by the form alone, before any count is known: event numbers start at 1, a range must
    // not run backwards, "all" is in small letters, and no blank may stand in a list.
    for (const char* bad : {"", "0", "-1", "1-", "-", "3-1", "1,,2", "x", "1-2-3", "All", "1 ,2"}) {
        SCOPED_TRACE(bad);
        std::string why;
        EXPECT_FALSE(ParseEventPick(bad, why));
        EXPECT_FALSE(why.empty());
    }
}

// A match picks the events whose field already holds the value, read as --set reads it: by
// number (any byte the record holds, odd ones too) or by text; the numbers are those of now.
TEST(EventPick, AMatchPicksTheEventsThatHoldTheValue) {
    EventRecord bell = Batch();
    bell.PutCodeByte(ActionOffset, 9);  // Bell on
    bell.PutCodeByte(MethodOffset, 2);
    EventRecord odd = Batch();
    odd.PutCodeByte(ActionOffset, 200);
    // By place: 1 is the batch event, 2 and 4 are the same Bell on event, and 3 has action 200,
    // which has no name. All four got the same Parameter, yet a match on it picks event 1 alone;
    // the value given in small letters still finds C:\OLD.BAT.
    const std::vector<EventRecord> events = {Batch(), bell, odd, bell};
    const struct {
        const char* text;
        std::vector<int> picked;
    } cases[] = {
        {"Action=Bell on", {2, 4}},     {"ActionText=Bell on", {2, 4}},
        {"Action=9", {2, 4}},           {"Action=200", {3}},
        {"Method=Hard", {2, 4}},        {"Method=0", {1, 3}},
        {"Parameter=c:\\old.bat", {1}},  // only where the action has a file
        {"Action=Bell off", {}},        {"IntervalHours=6", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto pick = ParseEventPick(c.text, why);
        ASSERT_TRUE(pick) << why;
        int missing = 0;
        const auto numbers = PickedEvents(*pick, events, missing, why);
        ASSERT_TRUE(numbers) << why;
        EXPECT_EQ(*numbers, c.picked);
    }
    // A value no event could hold is a fault, not an empty pick; an unknown field is refused.
    std::string why;
    // The field is known, so this parses; whether the value can stand in it is found out by
    // PickedEvents. An unknown field such as Colour is refused by the parser already.
    const auto typo = ParseEventPick("Action=Maintenence", why);
    ASSERT_TRUE(typo) << why;
    int missing = 0;
    EXPECT_FALSE(PickedEvents(*typo, events, missing, why));
    EXPECT_NE(why.find("Maintenence"), std::string::npos) << why;
    EXPECT_FALSE(ParseEventPick("Colour=Red", why));
    EXPECT_NE(why.find("'Colour' is no field"), std::string::npos) << why;
    // In a setting, the match ends at the first colon.
    const auto setting = ParseFieldSetting("Action=Bell on:Enabled=NO", why);
    ASSERT_TRUE(setting) << why;
    ASSERT_TRUE(setting->events.match);
    EXPECT_EQ(setting->events.match->value, "Bell on");
    EXPECT_EQ(setting->name, "Enabled");
}

TEST(FieldSetting, NamesAFieldPartOrGroupOfTheExport) {
    struct Case {
        const char* text;
        const char* name;  // nullptr: refused
        const char* value;
    };
    // The pick ends at the first colon and the name at the first equals sign after it; all the
    // rest is the value, so "A=B:C" stays whole. An empty value passes here: "ScheduleText=" is
    // refused only when it is applied to a record.
    const Case cases[] = {
        {"1:Method=Hard", "Method", "Hard"},
        {"all:NextRun=07/04/93 12:34", "NextRun", "07/04/93 12:34"},
        {"2-3:NextRun.Day=34152", "NextRun.Day", "34152"},
        {"1:Parameter=A=B:C", "Parameter", "A=B:C"},
        {"1:ScheduleText=", "ScheduleText", ""},
        {"1:Colour=2", nullptr, ""},
        {"1:NextRun.Hour=2", nullptr, ""},
        {"1:Method", nullptr, ""},
        {"Method=2", nullptr, ""},
        {"x:Method=2", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto s = ParseFieldSetting(c.text, why);
        ASSERT_EQ(s.has_value(), c.name != nullptr) << why;
        if (!s) continue;
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(s->value, c.value);
    }
}

// A setting changes its own field's bytes and no other, as an editor does; the value is a stored
// number within what the record holds, or a text as the field's editor takes it.
TEST(FieldSetting, SetsOnlyItsOwnBytesByNumberOrText) {
    const EventRecord old = Batch();
    struct Case {
        const char* setting;
        std::vector<std::pair<int, int>> bytes;  // offset and the byte it must hold afterwards
    };
    // A second record stamped by SetStamp supplies the expected bytes, so the table need not
    // repeat how a date becomes a day number.
    EventRecord stamp = old;
    SetStamp(stamp, NextRunOffset, "07/04/93", "12:34");
    // Numbers are stored low byte first: 2400 is 0x0960, so 0x60 then 0x09, and day 40000 is
    // 0x9C40. Days has one bit a weekday, Sunday 1 and Saturday 64, so "Sun,Sat" is 65. Setting
    // ScheduleText to Daily also turns the 6 of IntervalHours into 0. A file name is upper-cased;
    // c:\bbs\nightly.bat has 18 characters, with the N at index 7.
    const Case cases[] = {
        {"Method=2", {{MethodOffset, 2}}},
        {"Method=Hard", {{MethodOffset, 2}}},
        {"MethodText=Soft", {{MethodOffset, 1}}},
        {"Action=Bell on", {{ActionOffset, 9}}},
        {"Enabled=NO", {{EnabledOffset, No}}},
        {"Enabled=0", {{EnabledOffset, No}}},
        {"Enabled=255", {{EnabledOffset, Yes}}},
        {"Terminate=Shell", {{TerminateOffset, No}}},
        {"MinBaud=2400", {{MinBaudOffset, 0x60}, {MinBaudOffset + 1, 0x09}, {MinBaudOffset + 3, 0}}},
        {"MinBaud=0", {{MinBaudOffset, 0}, {MinBaudOffset + 1, 0}}},
        {"Days=Sun,Sat", {{DaysOffset, 65}}},
        {"Days=", {{DaysOffset, 0}}},
        {"ScheduleText=Daily", {{ScheduleKindOffset, DailySchedule}, {IntervalHoursOffset, 0}}},
        {"ScheduleText=Yearly, on the 29th of February",
         {{ScheduleKindOffset, YearlySchedule}, {DayOfMonthOffset, 29}, {MonthOffset, 2}}},
        {"IntervalHours=23", {{IntervalHoursOffset, 23}}},
        {"Days=127", {{DaysOffset, 127}}},
        {"NextRun=07/04/93 12:34",
         {{NextRunOffset, stamp.CodeByte(NextRunOffset)},
          {NextRunOffset + 2, stamp.CodeByte(NextRunOffset + 2)}}},
        {"NextRun.ISO=1993-07-04T12:34", {{NextRunOffset, stamp.CodeByte(NextRunOffset)}}},
        {"LastRun.Day=40000", {{LastRunOffset, 0x40}, {LastRunOffset + 1, 0x9C}}},
        {"Parameter=c:\\bbs\\nightly.bat",
         {{ParameterLengthOffset, 18}, {ParameterTextOffset, 'C'}, {ParameterTextOffset + 7, 'N'}}},
        {"Parameter.Length=79", {{ParameterLengthOffset, 79}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string fault;
        const auto r = Set(c.setting, old, fault);
        ASSERT_TRUE(r) << fault;
        for (const auto& [offset, value] : c.bytes) {
            EXPECT_EQ(r->CodeByte(offset), value) << "byte " << offset;
        }
        // Only the bytes of the field set differ from the old record.
        const std::string name = std::string(c.setting).substr(0, std::string(c.setting).find('='));
        // The other way round from the check above: every byte that differs must belong to the
        // field named before the equals sign. Stamps, the Parameter and the schedule are judged as
        // groups, since one text may set several of their bytes; the schedule's run to the end of
        // the record.
        for (int i = 0; i < RecordSize; ++i) {
            if (r->CodeByte(i) == old.CodeByte(i)) continue;
            const bool stampByte = i >= NextRunOffset && i < NextRunOffset + RunStampSize;
            const bool lastByte = i >= LastRunOffset && i < LastRunOffset + RunStampSize;
            const bool parameterByte =
                i >= ParameterLengthOffset && i < ParameterTextOffset + ParameterAreaSize;
            const bool scheduleByte = i >= ScheduleKindOffset;
            const bool mine =
                (name.starts_with("NextRun") && stampByte) || (name.starts_with("LastRun") && lastByte) ||
                (name.starts_with("Parameter") && parameterByte) ||
                ((name == "ScheduleText" || name == "IntervalHours") && scheduleByte) ||
                (name == "MinBaud" && i >= MinBaudOffset && i < MinBaudOffset + 4) ||
                (name.starts_with("Method") && i == MethodOffset) ||
                (name == "Action" && i == ActionOffset) || (name == "Enabled" && i == EnabledOffset) ||
                (name == "Terminate" && i == TerminateOffset) || (name == "Days" && i == DaysOffset);
            EXPECT_TRUE(mine) << "byte " << i << " changed";
        }
    }
    // The area past the new text keeps its bytes, as the file name editor leaves them.
    std::string fault;
    const auto shorter = Set("Parameter=A.BAT", old, fault);
    ASSERT_TRUE(shorter) << fault;
    // "A.BAT" fills the first 5 bytes of the area, so from the sixth on the rest of C:\OLD.BAT and
    // all that followed it must still be there.
    for (int i = ParameterTextOffset + 5; i < ParameterTextOffset + ParameterAreaSize; ++i)
        EXPECT_EQ(shorter->CodeByte(i), old.CodeByte(i)) << i;
}

TEST(FieldSetting, RefusesWhatTheEditorsAndTheRecordRefuse) {
    EventRecord bell = Batch();
    // Action 4 uses neither Terminate nor Parameter, so settings that suit a batch event are
    // refused on it.
    bell.PutCodeByte(ActionOffset, 4);
    struct Case {
        const char* setting;
        const EventRecord* on;
        const char* says;
    };
    const EventRecord batch = Batch();
    // The refusals come in layers. A number must first fit what the record holds: 256 does not fit
    // a byte. Then an editor must be able to give it: 9 fits but is no method. A text must match,
    // letter for letter, what the event would then show: "Every 6 hour" can be read but would be
    // shown with "hours", so it is refused; so is the 11th, which the program writes as 11st.
    const Case cases[] = {
        {"Method=Fast", &batch, "\"Fast\" is not a method name"},
        {"Method=ERROR", &batch, "\"ERROR\" is not a method the editor offers"},
        {"Method=256", &batch, "256 is outside 0-255"},
        {"MinBaud=2147483648", &batch, "outside"},
        {"MinBaud=fast", &batch, "\"fast\" is not a whole number"},
        {"Action=UNKNOWN EVENT TYPE", &batch, "not an action the editor offers"},
        {"Enabled=yes", &batch, "neither YES nor NO"},
        {"Terminate=Terminate", &bell, "would be shown as \"Not used\""},
        {"Days=Sunday", &batch, "not one of Sun"},
        {"ScheduleText=Every 6 hour", &batch, "would be shown as \"Every 6 hours\""},
        {"ScheduleText=Monthly, on the 11th", &batch, "would be shown as \"Monthly, on the 11st\""},
        {"ScheduleText=Every 24 hours", &batch, "every 1-23 hours"},
        {"ScheduleText=Monthly, on the 32nd", &batch, "the 1st to the 31st"},
        {"ScheduleText=Yearly, on the 30th of February", &batch, "a day of one of the twelve months"},
        {"ScheduleText=", &batch, "not a schedule the editor takes"},
        {"NextRun=12/31/79 00:00", &batch, "not a date the date editor takes"},
        {"NextRun=00/00/00 00:00", &batch, "not a date the date editor takes"},
        {"NextRun=07/04/93 24:00", &batch, "not a date and time"},
        {"NextRun.ISO=1979-12-31T00:00", &batch, "not a date the date editor takes"},
        {"NextRun.Weekday=Sun", &batch, "follows from NextRun.Day"},
        {"Parameter=A B.BAT", &batch, "no blanks"},
        // A stored number no editor gives: the line says what is allowed.
        {"Method=9", &batch, "9 is not a method an editor gives: 0-2 (Flex, Soft, Hard)"},
        {"Method=3", &batch, "0-2 (Flex, Soft, Hard)"},
        {"Action=15", &batch, "15 is not an action an editor gives: 0-14"},
        {"Action=200", &batch, "0-14"},
        {"Enabled=1", &batch, "1 is not a choice an editor gives: 0 (NO) or 255 (YES)"},
        {"Terminate=254", &batch, "0 (NO) or 255 (YES)"},
        {"MinBaud=-1", &batch, "-1 is not a baud rate an editor gives"},
        {"MinBaud=2401", &batch, "one of 300, 1200"},
        {"Days=128", &batch, "0-127"},
        {"NextRun.Time=86400", &batch, "0-86399 seconds"},
        {"NextRun.Day=3", &batch, "not a date the date editor takes"},
        {"LastRun.Day=65535", &batch, "not a date the date editor takes"},
        {"ScheduleKind=4", &batch, "0-3 (hourly, daily, monthly, yearly)"},
        {"IntervalHours=0", &batch, "1-23 hours"},
        {"IntervalHours=200", &batch, "1-23 hours"},
        {"DayOfMonth=32", &batch, "1-31"},
        {"Month=13", &batch, "1-12"},
        {"Month=0", &batch, "1-12"},
        {"Parameter=   ", &batch, "is empty"},
        {"Parameter=X.BAT", &bell, "takes no file and no hub"},
        {"Parameter.Area=41", &batch, "158 hexadecimal digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string fault;
        // Set itself expects the parse to succeed, so each of these settings is well formed and
        // turned down by ApplySetting, with a reason that must hold the phrase.
        EXPECT_FALSE(Set(c.setting, *c.on, fault));
        EXPECT_NE(fault.find(c.says), std::string::npos) << fault;
    }
    // A hub's name is taken as typed, a list file's upper-cased.
    EventRecord mail = Batch();
    mail.PutCodeByte(ActionOffset, NodeMailAction);
    std::string fault;
    const auto hub = Set("Parameter=Hub One", mail, fault);
    ASSERT_TRUE(hub) << fault;
    EXPECT_EQ(hub->Parameter(), "Hub One");
    // The area has room for 79 characters, but the limit here is the editor's 60; 61 is one too
    // many.
    EXPECT_EQ(Set("Parameter=" + std::string(61, 'X'), batch, fault), std::nullopt);
    EXPECT_NE(fault.find("the editor takes 60"), std::string::npos) << fault;
}

// ---- what a write changes ----

TEST(ChangeLines, OneLineAFieldByItsTextWhereTheTextChanged) {
    const EventRecord a = Batch();
    EventRecord b = a;
    b.PutCodeByte(MethodOffset, 2);                                          // Flex -> Hard
    b.PutCodeByte(EnabledOffset, a.CodeByte(EnabledOffset) == 1 ? 255 : 1);  // both YES: told by number
    b.PutLong(MinBaudOffset, 9600);
    b.PutCodeByte(IntervalHoursOffset, 5);
    b.PutCodeByte(ParameterTextOffset + 40, a.CodeByte(ParameterTextOffset + 40) ^ 1);  // past the text
    // The number beside each record is the place it had before, counted from 1; 0 marks an event
    // that was not there.
    const std::vector<EditedEvent> after = {{b, 1}};
    // The lines follow the order of the fields in the record, not that of the edits above. MinBaud
    // has no text and Enabled would read YES twice, so both are told by number. The change at
    // index 40 lies past the 10 characters of C:\OLD.BAT, so the area is told in hexadecimal.
    const std::vector<std::string> want = {
        "event 1: Method: Flex -> Hard",
        "event 1: MinBaud: " + std::to_string(a.LongAt(MinBaudOffset)) + " -> 9600",
        "event 1: Enabled: " + std::to_string(a.CodeByte(EnabledOffset)) + " -> " +
            std::to_string(b.CodeByte(EnabledOffset)),
        "event 1: Parameter.Area: " + AreaHex(a) + " -> " + AreaHex(b),
        "event 1: ScheduleText: Every 6 hours -> Every 5 hours",
    };
    EXPECT_EQ(ChangeLines({a}, after), want);
}

// The count End tells is that of the lines: a line a field, the events they are in, and one an
// event added or removed.
TEST(ChangeLines, CountedAsTheLinesTellThem) {
    const std::vector<EventRecord> before = PatternRecords(4);
    EventRecord one = before[0], three = before[2];
    // Each new value is chosen against the old one, so the byte changes whatever the pattern holds
    // there.
    one.PutCodeByte(MethodOffset, one.CodeByte(MethodOffset) == 2 ? 1 : 2);
    one.PutCodeByte(EnabledOffset, one.CodeByte(EnabledOffset) == 0 ? 255 : 0);
    SetStamp(three, NextRunOffset, "07/04/93", "12:34");
    // Event 2 is left out and so counts as removed, the record with 0 as added. Three fields
    // differ in two events: Method and Enabled in 1, NextRun in 3, a whole stamp being one field.
    // That makes 3 + 1 + 1 = 5 lines. The kept events still stand in rising order, 1, 3, 4, so
    // nothing counts as reordered.
    const std::vector<EditedEvent> after = {{one, 1}, {three, 3}, {before[3], 4}, {PatternRecord(9), 0}};
    const std::vector<std::string> lines = ChangeLines(before, after);
    const ChangeCount count = CountChanges(before, after);
    EXPECT_EQ(count.fields, 3);
    EXPECT_EQ(count.events, 2);
    EXPECT_EQ(count.added, 1);
    EXPECT_EQ(count.removed, 1);
    EXPECT_EQ(count.fields + count.added + count.removed, static_cast<int>(lines.size()));
    EXPECT_FALSE(count.reordered);

    // A sort alone changes no field: no line, but the order.
    const std::vector<EditedEvent> sorted = {{before[1], 2}, {before[0], 1}, {before[2], 3}, {before[3], 4}};
    EXPECT_TRUE(ChangeLines(before, sorted).empty());
    EXPECT_TRUE(CountChanges(before, sorted).reordered);
    const std::vector<EditedEvent> same = {{before[0], 1}, {before[1], 2}, {before[2], 3}, {before[3], 4}};
    EXPECT_FALSE(CountChanges(before, same).reordered);
    EXPECT_EQ(CountChanges(before, same).fields, 0);
}

TEST(ChangeLines, EventsAddedRemovedAndMoved) {
    const std::vector<EventRecord> before = PatternRecords(3);
    EventRecord changed = before[2];
    SetStamp(changed, LastRunOffset, "07/04/93", "12:34");
    const std::vector<EditedEvent> after = {{before[0], 1}, {changed, 3}, {PatternRecord(9), 0}};
    // The first three characters of a review row are cut, then the blanks on either side, which
    // leaves the part that the added and removed lines show. The row must hold more than blanks,
    // as back() needs a character to read.
    const auto summary = [](const EventRecord& r) {
        std::string row = ReviewRow(0, r).substr(3);
        row.erase(0, row.find_first_not_of(' '));
        while (row.back() == ' ') row.pop_back();
        return row;
    };
    // Kept and added events go by their new place, a removed one by its old: event 3 has moved up
    // to 2 and says so, the new event is 3, and the removed one is the former event 2. A time set
    // as 12:34 is told with its seconds, 00.
    const std::vector<std::string> want = {
        "event 2: removed: " + summary(before[1]),
        "event 2 (was 3): LastRun: " +
            StampText(before[2].DayNumberAt(LastRunOffset), before[2].LongAt(LastRunOffset + 2)) +
            " -> 07/04/93 12:34:00",
        "event 3: added: " + summary(PatternRecord(9)),
    };
    EXPECT_EQ(ChangeLines(before, after), want);
    EXPECT_TRUE(ChangeLines(before, std::vector<EditedEvent>{{before[0], 1}, {before[1], 2}, {before[2], 3}})
                    .empty());
}

}  // namespace kalomer::test
