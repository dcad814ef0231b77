// Random key sequences through whole sessions on a fixture node. Whatever the operator types,
// the program ends, never faults, never draws outside its screen, and leaves the EventFile
// either exactly as it was (bytes and stamp) or as a clean save of the table: a zero header,
// whole slots, at most 200 events, every loaded event at most once with only the bytes that
// editors write changed, and new events built from a blank record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "base/ProgramEnd.h"
#include "event/DateCodec.h"
#include "tests/support/Session.h"

namespace kalomer::test {

namespace {

// Bytes 82-100 lie past the longest parameter an editor can write (60 characters from byte 22)
// and before the schedule: nothing ever writes them, so they name the event they belong to.
constexpr int TagOffset = ParameterTextOffset + 60;
constexpr int TagSize = ScheduleKindOffset - TagOffset;

std::string TagOf(std::string_view slot) { return std::string(slot.substr(TagOffset, TagSize)); }

EventRecord TaggedRecord(int id) {
    EventRecord r = PatternRecord(id);
    if (id % 3 == 0) {
        r.PutCodeByte(ActionOffset, RunBatchAction);
        r.PutParameter("C:\\WC\\NIGHT" + std::to_string(id) + ".BAT");
    }
    if (id % 4 == 1) {
        r.PutCodeByte(ScheduleKindOffset, DailySchedule);
        r.PutCodeByte(DaysOffset, 0x55);
    }
    SetStamp(r, NextRunOffset, "12/22/26", std::to_string(10 + id % 13) + ":" + std::to_string(10 + id % 50));
    std::string tag = "event-" + std::to_string(id);
    tag.resize(TagSize, '#');
    for (int i = 0; i < TagSize; ++i) r.bytes[TagOffset + i] = static_cast<std::uint8_t>(tag[i]);
    return r;
}

// Every key of the key table: each character code with its scan code, Alt with each character
// key, the cursor and editing keys and F1-F10.
std::vector<Key> AllKeys() {
    std::vector<Key> all;
    for (int c = 0; c < 256; ++c) all.push_back(KeyOfChar(static_cast<std::uint8_t>(c)));
    for (int c = 32; c < 127; ++c) all.push_back(AltKeyOfChar(static_cast<std::uint8_t>(c)));
    for (Key k : {keys::Home, keys::Up, keys::PgUp, keys::Left, keys::Right, keys::End, keys::Down,
                  keys::PgDn, keys::Ins, keys::Del})
        all.push_back(k);
    for (int n = 1; n <= 10; ++n) all.push_back(keys::F(n));
    return all;
}

// The keys that lead somewhere: commands, menu letters, choices and digits. Half of all keys
// come from here so that sessions get deep into the editors instead of only wandering.
std::vector<Key> LeadingKeys() {
    std::vector<Key> keys = {keys::PgUp, keys::PgDn, keys::Home,  keys::Home,  keys::Ins,       keys::Del,
                             keys::Tab,  keys::Tab,  keys::Enter, keys::Enter, keys::Backspace, keys::Esc};
    for (char c : std::string("rRsSaetmfhslnqAETMFHSLNQdDyYcC0123456789012/:. "))
        keys.push_back(KeyOfChar(static_cast<std::uint8_t>(c)));
    return keys;
}

// Ends the session from wherever it stands: Q leaves the field menu with its edits kept (or
// Escape abandons them), digits and Enter complete a date (01/01/12), a time (12:00) or a number
// field that will not take Escape, End leaves the browse loop and Enter answers the node prompt
// with nothing.
void AppendEnding(ScriptedPlatform& p, bool keepEdits) {
    for (int i = 0; i < 8; ++i) {
        if (keepEdits) TypeText(p, "Q");
        p.Type(keys::End);
        p.Type(keys::Enter);
        p.Type(keys::Esc);
        TypeText(p, "01\r01\r122226\r1200\r");
    }
}

unsigned Word(const std::string& slot, int offset) {
    return static_cast<unsigned char>(slot[offset]) | static_cast<unsigned char>(slot[offset + 1]) << 8;
}
std::int32_t Long(const std::string& slot, int offset) {
    return static_cast<std::int32_t>(Word(slot, offset) | Word(slot, offset + 2) << 16);
}
int Byte(const std::string& slot, int offset) { return static_cast<unsigned char>(slot[offset]); }
bool Differs(const std::string& a, const std::string& b, int from, int to) {
    return a.compare(from, to - from, b, from, to - from) != 0;
}

// What the stamp editors write: a date from 01/01/80 to 06/05/79 and a time of whole minutes.
void ExpectEditedStamp(const std::string& slot, int offset) {
    SCOPED_TRACE("stamp at " + std::to_string(offset));
    EXPECT_GE(Word(slot, offset), FirstDayWithWeekday);
    EXPECT_LE(Word(slot, offset), LastStorableDay);
    const std::int32_t t = Long(slot, offset + RunStampTimeOffset);
    EXPECT_TRUE(t >= 0 && t < SecondsPerDay && t % 60 == 0) << t;
}

// What the schedule editor writes: a kind and exactly the values that kind uses.
void ExpectEditedSchedule(const std::string& slot) {
    const int kind = Byte(slot, ScheduleKindOffset), hours = Byte(slot, IntervalHoursOffset);
    const int day = Byte(slot, DayOfMonthOffset), month = Byte(slot, MonthOffset);
    SCOPED_TRACE("schedule " + std::to_string(kind) + " " + std::to_string(hours) + " " +
                 std::to_string(day) + " " + std::to_string(month));
    switch (kind) {
        case HourlySchedule: EXPECT_TRUE(hours >= 1 && hours <= 23 && day == 0 && month == 0); break;
        case DailySchedule: EXPECT_TRUE(hours == 0 && day == 0 && month == 0); break;
        case MonthlySchedule: EXPECT_TRUE(hours == 0 && day >= 1 && day <= 31 && month == 0); break;
        case YearlySchedule:
            EXPECT_TRUE(hours == 0 && month >= 1 && month <= 12 && day >= 1 &&
                        day <= (month == 2 ? 29 : MonthDays[month]));
            break;
        default: ADD_FAILURE() << "no such schedule kind"; break;
    }
}

// What the parameter editors write: a trimmed text of at most 60 characters, no NUL in it.
void ExpectEditedParameter(const std::string& slot) {
    const int length = Byte(slot, ParameterLengthOffset);
    ASSERT_GE(length, 1);
    ASSERT_LE(length, 60);
    const std::string text = slot.substr(ParameterTextOffset, length);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.front(), ' ');
    EXPECT_NE(text.back(), ' ');
}

// Every field of a loaded event that differs from the file must hold what its editor writes;
// a minimum baud rate is one of those its choice offers.
void ExpectEditsOnly(const std::string& slot, const std::string& original) {
    if (Byte(slot, MethodOffset) != Byte(original, MethodOffset)) {
        EXPECT_LE(Byte(slot, MethodOffset), MethodFallback);
    }
    if (Byte(slot, ActionOffset) != Byte(original, ActionOffset)) {
        EXPECT_LE(Byte(slot, ActionOffset), ActionFallback);
    }
    // The minimum baud rate, where B changed it, is one of the rates its choice offers.
    if (Differs(slot, original, MinBaudOffset, MinBaudOffset + 4)) {
        const std::int32_t rate = EventRecord::FromBytes(slot).LongAt(MinBaudOffset);
        EXPECT_NE(std::find(BaudRates.begin(), BaudRates.end(), rate), BaudRates.end()) << rate;
    }
    for (int yesNo : {EnabledOffset, TerminateOffset})
        if (slot[yesNo] != original[yesNo]) {
            EXPECT_TRUE(Byte(slot, yesNo) == Yes || Byte(slot, yesNo) == No);
        }
    for (int stamp : {NextRunOffset, LastRunOffset})
        if (Differs(slot, original, stamp, stamp + RunStampSize)) ExpectEditedStamp(slot, stamp);
    if (Differs(slot, original, ScheduleKindOffset, RecordSize)) ExpectEditedSchedule(slot);
    // Past its text a parameter write leaves the bytes as they were, which may be an earlier,
    // longer text of the same session: only the text itself is checked.
    if (Differs(slot, original, ParameterLengthOffset, TagOffset)) ExpectEditedParameter(slot);
}

// A new event went through the whole new-event sequence: a schedule and both stamps.
void ExpectNewEvent(const std::string& slot) {
    ExpectEditedSchedule(slot);
    ExpectEditedStamp(slot, NextRunOffset);
    ExpectEditedStamp(slot, LastRunOffset);
    const std::int32_t baud = Long(slot, MinBaudOffset);
    EXPECT_TRUE(baud == 0 || std::find(BaudRates.begin(), BaudRates.end(), baud) != BaudRates.end()) << baud;
}

struct Fixture {
    const char* name;
    int events;
};

class RandomKeys : public ::testing::TestWithParam<Fixture> {};

std::string Describe(const std::vector<Key>& keys) {
    std::ostringstream out;
    for (Key k : keys) out << int(k.ch) << '/' << int(k.scan) << ' ';
    return out.str();
}

}  // namespace

TEST_P(RandomKeys, EndsCleanlyAndKeepsTheFileWholeOrSavedCleanly) {
    const Fixture fixture = GetParam();
    const std::vector<Key> all = AllKeys(), leading = LeadingKeys();
    const std::string header(RecordSize, 'H');  // any save rewrites it as zeros
    std::vector<EventRecord> records;
    for (int i = 1; i <= fixture.events; ++i) records.push_back(TaggedRecord(i));
    std::map<std::string, std::string> originalByTag;
    for (const auto& r : records) originalByTag[TagOf(r.View())] = std::string(r.View());
    ASSERT_EQ(originalByTag.size(), records.size());

    constexpr int Sessions = 1000;
    int saved = 0;
    for (int n = 0; n < Sessions; ++n) {
        const unsigned seed = 1000u * static_cast<unsigned>(fixture.events) + static_cast<unsigned>(n);
        std::mt19937 gen(seed);
        TempFolder folder;
        const std::string path = folder / "EVENT.7";
        WriteEventFile(path, records, header);
        SetModifiedTime(path, 1000000000, 123456789);
        const std::string before = ReadBytes(path);

        std::vector<Key> typed;
        const int length = std::uniform_int_distribution<int>(5, 120)(gen);
        for (int i = 0; i < length; ++i) {
            const auto& pool = gen() % 2 ? leading : all;
            typed.push_back(pool[gen() % pool.size()]);
        }
        Session s;
        s.Type("7\r");
        for (Key k : typed) s.Key(k);
        AppendEnding(s.platform, gen() % 4 != 0);
        const Program& program = *s.program;

        SCOPED_TRACE("fixture " + std::string(fixture.name) + ", seed " + std::to_string(seed) + ", keys " +
                     Describe(typed));
        ASSERT_TRUE(s.Run()) << "the program did not end";
        // Keys typed at the node prompt may name a node that is not there: that end says so.
        const Outcome& ending = program.Ending();
        if (s.Status() == exitstatus::NotOpened) {
            ASSERT_TRUE(ending.line.ends_with(": not found") ||
                        ending.line.ends_with(": not a valid node number (0-250)"))
                << ending.line;
        } else {
            ASSERT_EQ(s.Status(), 0) << ending.line;
            ASSERT_EQ(ending.line, "");
        }
        ASSERT_EQ(program.end.ErrorNumber, 0) << program.tk.screen.RowText(21) << "\n"
                                              << program.tk.screen.RowText(22);
        ASSERT_EQ(program.end.ECode, 0) << program.tk.screen.RowText(22);
        ASSERT_EQ(program.tk.screen.RefusedWrites(), 0u);
        ASSERT_EQ(program.tk.screen.CellCount(), 25u * ScreenColumns);
        ASSERT_FALSE(program.store.FileIsOpen());

        // A save leaves nothing beside the file but the node's history, kept on purpose.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
            if (e.path().filename() != ".EVENT.7.kalomer-history")
                names.push_back(e.path().filename().string());
        ASSERT_EQ(names, std::vector<std::string>{"EVENT.7"});

        const std::string after = ReadBytes(path);
        if (after == before) {
            const timespec t = ModifiedTime(path);
            ASSERT_EQ(t.tv_sec, 1000000000);
            ASSERT_EQ(t.tv_nsec, 123456789);
            continue;
        }
        ++saved;
        ASSERT_EQ(after.size() % RecordSize, 0u);
        const std::size_t events = after.size() / RecordSize - 1;
        ASSERT_LE(events, static_cast<std::size_t>(MaxEvents));
        ASSERT_EQ(after.substr(0, RecordSize), std::string(RecordSize, '\0'));
        std::set<std::string> seen;
        int added = 0;
        for (std::size_t k = 1; k <= events; ++k) {
            const std::string slot = after.substr(RecordSize * k, RecordSize);
            const std::string tag = TagOf(slot);
            SCOPED_TRACE("slot " + std::to_string(k));
            if (tag == std::string(TagSize, '\0')) {
                ++added;
                ExpectNewEvent(slot);
                continue;
            }
            const auto original = originalByTag.find(tag);
            ASSERT_NE(original, originalByTag.end()) << "a record that was never loaded";
            ASSERT_TRUE(seen.insert(tag).second) << "an event saved twice";
            ExpectEditsOnly(slot, original->second);
        }
        ASSERT_LE(added, std::count(typed.begin(), typed.end(), keys::Ins));
        ASSERT_FALSE(HasFailure());
    }
    // The sessions reach the save often enough to mean something.
    EXPECT_GT(saved, Sessions / 10);
}

INSTANTIATE_TEST_SUITE_P(Nodes, RandomKeys,
                         ::testing::Values(Fixture{"empty", 0}, Fixture{"five", 5},
                                           Fixture{"nearlyFull", 199}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace kalomer::test
