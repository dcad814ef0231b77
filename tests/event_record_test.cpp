// The 105-byte event record: readers take a field's bytes at its offset, writers overwrite only
// their own bytes, codes beyond a name table show through its fallback entry.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "event/EventRecord.h"
#include "tests/support/Session.h"

namespace kalomer {
namespace {

// A default-constructed record must already hold the values of a new event. Code 0 has to be a
// real name in both tables, and a run stamp of day 0, time 0 has to read back as plain zeros.
TEST(EventRecord, ZeroRecordReadsAsANewEvent) {
    const EventRecord r;
    EXPECT_EQ(MethodNames[MethodIndex(r.CodeByte(MethodOffset))], "Flex");
    EXPECT_EQ(ActionNames[ActionIndex(r.CodeByte(ActionOffset))], "No sysop page");
    EXPECT_EQ(ActionShortNames[ActionIndex(r.CodeByte(ActionOffset))], "No Sysop Page");
    EXPECT_EQ(r.LongAt(MinBaudOffset), 0);
    EXPECT_EQ(r.CodeByte(EnabledOffset), No);
    EXPECT_EQ(r.CodeByte(TerminateOffset), No);
    EXPECT_EQ(r.DayNumberAt(NextRunOffset), 0u);
    // A run stamp is a two-byte day number followed by a four-byte time. NextRunOffset alone
    // therefore gives the day, and adding RunStampTimeOffset gives the time (bytes 7 and 9 of the
    // record).
    EXPECT_EQ(r.LongAt(NextRunOffset + RunStampTimeOffset), 0);
    EXPECT_EQ(r.DayNumberAt(LastRunOffset), 0u);
    EXPECT_EQ(r.CodeByte(DaysOffset), 0);
    EXPECT_EQ(r.CodeByte(ScheduleKindOffset), HourlySchedule);
    EXPECT_EQ(r.CodeByte(IntervalHoursOffset), 0);
    EXPECT_EQ(r.CodeByte(DayOfMonthOffset), 0);
    EXPECT_EQ(r.CodeByte(MonthOffset), 0);
    EXPECT_EQ(r.Parameter(), "");
}

TEST(EventRecord, CodesBeyondTheNameTablesUseTheFallbacks) {
    struct Case {
        int action;
        std::string_view name, shortName;
    };
    // Code 14 is the last named action and 15 the first without a name, so the step from 14 to 15
    // checks the edge of the table, and 255 checks the largest value a byte can hold. Both must
    // land on the fallback entry instead of indexing past the end.
    const Case actions[] = {
        {0, "No sysop page", "No Sysop Page"},       {7, "Lowest baud rate", "Lowest Baud  "},
        {14, "Node Mail Run", "Node Mail Run"},      {15, "UNKNOWN EVENT TYPE", "UNKNOWN TYPE "},
        {16, "UNKNOWN EVENT TYPE", "UNKNOWN TYPE "}, {255, "UNKNOWN EVENT TYPE", "UNKNOWN TYPE "},
    };
    for (const auto& c : actions) {
        SCOPED_TRACE(c.action);
        EventRecord r;
        r.PutCodeByte(ActionOffset, c.action);
        EXPECT_EQ(ActionNames[ActionIndex(r.CodeByte(ActionOffset))], c.name);
        EXPECT_EQ(ActionShortNames[ActionIndex(r.CodeByte(ActionOffset))], c.shortName);
    }
    // Only 0, 1 and 2 are named methods. 3 is the fallback's own index, and 4 and 255 must be
    // brought back to it.
    const std::pair<int, std::string_view> methods[] = {{0, "Flex"},  {1, "Soft"},  {2, "Hard"},
                                                        {3, "ERROR"}, {4, "ERROR"}, {255, "ERROR"}};
    for (const auto& [method, name] : methods) {
        SCOPED_TRACE(method);
        EventRecord r;
        r.PutCodeByte(MethodOffset, method);
        EXPECT_EQ(MethodNames[MethodIndex(r.CodeByte(MethodOffset))], name);
    }
}

// The short names carry their own trailing blanks, such as the two after "Lowest Baud", which make
// 11 characters 13. The loop covers the fallback entry too, so a new or edited name has to be
// padded by hand in the table.
TEST(EventRecord, ShortActionNamesAreThirteenColumns) {
    for (const auto& name : ActionShortNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.size(), 13u);
    }
}

TEST(EventRecord, NumbersAreLittleEndianAndDayNumbersUnsigned) {
    struct Case {
        const char* name;
        int offset;
        std::uint8_t b[4];
        unsigned day;        // the first two bytes as a day number
        std::int32_t value;  // all four as a long
    };
    // Each row reads the same four bytes in two ways. For 115200 the bytes 00 C2 01 00 give
    // 0x0001C200 as a long, but only 0xC200 as a day number. Day 34152 is 0x8568, which has its
    // top bit set and would come out negative if days were read as signed 16-bit values. The time
    // 45240 is 12:34:00 in seconds.
    const Case cases[] = {
        {"FF FF day", NextRunOffset, {0xFF, 0xFF, 0xFF, 0xFF}, 65535, -1},
        {"top bit of the day", LastRunOffset, {0x00, 0x80, 0x00, 0x80}, 32768, INT32_MIN + 0x8000},
        {"07/04/93", NextRunOffset, {0x68, 0x85, 0x00, 0x00}, 34152, 34152},
        {"115200 baud", MinBaudOffset, {0x00, 0xC2, 0x01, 0x00}, 0xC200, 115200},
        {"time 45240", NextRunOffset + RunStampTimeOffset, {0xB8, 0xB0, 0x00, 0x00}, 45240, 45240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecord r;
        // The bytes are set directly instead of through PutLong, since a reader and a writer
        // sharing the same wrong byte order would agree with each other and hide the mistake.
        for (int i = 0; i < 4; ++i) r.bytes[c.offset + i] = c.b[i];
        EXPECT_EQ(r.DayNumberAt(c.offset), c.day);
        EXPECT_EQ(r.LongAt(c.offset), c.value);
    }
}

TEST(EventRecord, ParameterIsTheCountedPartOfTheTextArea) {
    struct Case {
        int length;
        std::size_t expected;  // characters read
    };
    // A length byte may claim more than the area holds. Lengths 80 and 255 are both cut to the 79
    // characters available, while 79 is the largest length taken as it stands.
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {60, 60}, {79, 79}, {80, 79}, {255, 79}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EventRecord r;
        // The whole area is filled whatever the length, so with length 3 the text must stop at
        // "ABC" although "DEF" follows it. The changing letters also reveal a read that starts at
        // the wrong byte.
        for (int i = 0; i < ParameterAreaSize; ++i) r.bytes[ParameterTextOffset + i] = 'A' + i % 26;
        r.bytes[ScheduleKindOffset] = '#';  // the byte after the area is never part of the text
        r.PutCodeByte(ParameterLengthOffset, c.length);
        std::string expected;
        for (std::size_t i = 0; i < c.expected; ++i) expected += static_cast<char>('A' + i % 26);
        EXPECT_EQ(r.Parameter(), expected);
    }
}

// Every writer against a record whose every byte is distinct: only its own bytes may change.
TEST(EventRecord, WritersTouchOnlyTheirOwnBytes) {
    // Each case runs write on a copy of the patterned record. Bytes outside touched must stay
    // equal, and read must then return check. The members are std::function because some of the
    // lambdas capture an offset, which a plain function pointer cannot hold.
    struct Case {
        const char* name;
        std::function<void(EventRecord&)> write;
        std::set<int> touched;
        std::string check;  // the field read back, as text
        std::function<std::string(const EventRecord&)> read;
    };
    // These helpers build readers that capture the offset by value, so a reader stays valid after
    // the helper has returned and its parameter is gone.
    const auto day = [](int offset) {
        return [offset](const EventRecord& r) { return std::to_string(r.DayNumberAt(offset)); };
    };
    const auto longAt = [](int offset) {
        return [offset](const EventRecord& r) { return std::to_string(r.LongAt(offset)); };
    };
    const auto code = [](int offset) {
        return [offset](const EventRecord& r) { return std::to_string(r.CodeByte(offset)); };
    };
    const auto param = [](const EventRecord& r) { return r.Parameter(); };
    // The day values cover the narrowing to 16 bits: 65536 + 12 keeps only 12, and -1 becomes FF
    // FF, which reads back as 65535. A parameter write changes the length byte and the characters
    // given, leaving the old text behind them in place. "AB" thus touches 21 to 23, and an empty
    // text touches only 21.
    std::vector<Case> cases = {
        {"NextRun day",
         [](EventRecord& r) { r.PutDayNumber(NextRunOffset, 46376); },
         {7, 8},
         "46376",
         day(NextRunOffset)},
        {"LastRun day, low 16 bits",
         [](EventRecord& r) { r.PutDayNumber(LastRunOffset, 65536 + 12); },
         {13, 14},
         "12",
         day(LastRunOffset)},
        {"day -1 is FF FF",
         [](EventRecord& r) { r.PutDayNumber(NextRunOffset, -1); },
         {7, 8},
         "65535",
         day(NextRunOffset)},
        {"MinBaud",
         [](EventRecord& r) { r.PutLong(MinBaudOffset, 115200); },
         {2, 3, 4, 5},
         "115200",
         longAt(MinBaudOffset)},
        {"NextRun time",
         [](EventRecord& r) { r.PutLong(NextRunOffset + RunStampTimeOffset, -1); },
         {9, 10, 11, 12},
         "-1",
         longAt(9)},
        {"LastRun time",
         [](EventRecord& r) { r.PutLong(LastRunOffset + RunStampTimeOffset, 86399); },
         {15, 16, 17, 18},
         "86399",
         longAt(15)},
        {"short Parameter", [](EventRecord& r) { r.PutParameter("AB"); }, {21, 22, 23}, "AB", param},
        {"empty Parameter", [](EventRecord& r) { r.PutParameter(""); }, {21}, "", param},
        {"too long Parameter",
         [](EventRecord& r) { r.PutParameter(std::string(100, 'Q')); },
         {},
         std::string(79, 'Q'),
         param},
    };
    // The 100 characters are cut to 79, filling bytes 22 to 100, with the length in byte 21. This
    // has to run before the loop below adds cases, because back() must still be the too long
    // parameter.
    for (int i = 22; i <= 100; ++i) cases.back().touched.insert(i);
    cases.back().touched.insert(21);
    // Every single-byte field in this list gets its own case, with only its own offset allowed to
    // change. A new code byte should be added here.
    for (int offset : {MethodOffset, ActionOffset, EnabledOffset, DaysOffset, TerminateOffset,
                       ScheduleKindOffset, IntervalHoursOffset, DayOfMonthOffset, MonthOffset}) {
        cases.push_back({"code byte",
                         [offset](EventRecord& r) { r.PutCodeByte(offset, 200); },
                         {offset},
                         "200",
                         code(offset)});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecord before;
        // The values run from 101 to 205, so none repeats, wraps past 255 or is zero. A stray copy
        // from another byte or a stray zero fill therefore shows up.
        for (int i = 0; i < RecordSize; ++i) before.bytes[i] = static_cast<std::uint8_t>(101 + i);
        EventRecord after = before;
        c.write(after);
        for (int i = 0; i < RecordSize; ++i) {
            // Bytes in touched are allowed to change but not required to. It is the read-back
            // after the loop that proves the write took place.
            if (!c.touched.count(i)) {
                EXPECT_EQ(after.bytes[i], before.bytes[i]) << "byte " << i;
            }
        }
        EXPECT_EQ(c.read(after), c.check);
    }
}

TEST(EventRecord, ComesFromExactly105Bytes) {
    // The literals 104 and 106 below sit one byte either side of the size, so a change to
    // RecordSize makes this test fail as well.
    const std::string raw(RecordSize, '\x7F');
    EXPECT_EQ(EventRecord::FromBytes(raw).View(), raw);
    EXPECT_THROW(EventRecord::FromBytes(std::string(104, 'x')), std::length_error);
    EXPECT_THROW(EventRecord::FromBytes(std::string(106, 'x')), std::length_error);
}

// The detail screen reads the yes bytes and the codes as the record rules say.
TEST(EventRecord, DetailScreenReadsAnyNonZeroYesByteAsYesAndFallsBackForUnknownCodes) {
    struct Case {
        const char* name;
        int action, method, enabled, terminate;
        std::string actionText, methodText, enabledText, terminateText;
    };
    // The terminate text depends on the action as well as on its own byte: with actions 15 and 255
    // the byte is 1, yet the screen shows "Not used ". The expected texts include the blanks that
    // fill each column, such as "NO " for three characters.
    const Case cases[] = {
        {"yes bytes of 1", RunBatchAction, 1, 1, 1, "Run a batch file", "Soft ", "YES", "Terminate"},
        {"yes bytes of 255", RunWcCodeAction, 2, 255, 255, "Run wcCODE file", "Hard ", "YES", "Terminate"},
        {"no bytes", RunBatchAction, 0, 0, 0, "Run a batch file", "Flex ", "NO ", "Shell    "},
        {"action 15, method 3", 15, 3, 1, 1, "UNKNOWN EVENT TYPE", "ERROR", "YES", "Not used "},
        {"action 255, method 200", 255, 200, 0, 1, "UNKNOWN EVENT TYPE", "ERROR", "NO ", "Not used "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the session, so the folder is destroyed after it.
        test::TempFolder folder;
        // The other fields keep their pattern values. Only the four bytes under test are replaced,
        // and they are written raw so that codes outside the tables reach the file.
        EventRecord r = test::PatternRecord(3);
        r.PutCodeByte(ActionOffset, c.action);
        r.PutCodeByte(MethodOffset, c.method);
        r.PutCodeByte(EnabledOffset, c.enabled);
        r.PutCodeByte(TerminateOffset, c.terminate);
        test::WriteEventFile(folder / "EVENT.3", {r});
        test::Session s;
        s.Type("3\r");
        EXPECT_FALSE(s.Run());
        // The action is compared over the full 30 columns: "Run a batch file" has 16 characters
        // and needs 14 blanks after it. No actionText may be longer than 30, because the blank
        // count is an unsigned subtraction.
        EXPECT_EQ(s.Text(8, 19, 30), c.actionText + std::string(30 - c.actionText.size(), ' '));
        EXPECT_EQ(s.Text(10, 67, 5), c.methodText);
        EXPECT_EQ(s.Text(6, 43, 3), c.enabledText);
        EXPECT_EQ(s.Text(8, 67, 9), c.terminateText);
    }
}

}  // namespace
}  // namespace kalomer
