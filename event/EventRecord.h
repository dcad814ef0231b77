// One scheduled event: 105 raw bytes, read and written field by field at fixed offsets.
// Nothing here decodes a record into a structure; bytes nobody interprets survive every edit.
// Owns the record layout, its offsets and its name tables; uses nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalomer {

inline constexpr int RecordSize = 105;

// Byte offsets of the fields (0-based) and the widths that are not one byte.
inline constexpr int MethodOffset = 0;
inline constexpr int ActionOffset = 1;
inline constexpr int MinBaudOffset = 2;  // signed 32-bit
inline constexpr int EnabledOffset = 6;
inline constexpr int NextRunOffset = 7;       // run stamp: day (16-bit) + time (32-bit)
inline constexpr int LastRunOffset = 13;      // run stamp
inline constexpr int RunStampTimeOffset = 2;  // time half, relative to the stamp
inline constexpr int RunStampSize = 6;
inline constexpr int DaysOffset = 19;
inline constexpr int TerminateOffset = 20;
inline constexpr int ParameterLengthOffset = 21;
inline constexpr int ParameterTextOffset = 22;
inline constexpr int ParameterAreaSize = 79;
inline constexpr int ScheduleKindOffset = 101;
inline constexpr int IntervalHoursOffset = 102;
inline constexpr int DayOfMonthOffset = 103;
inline constexpr int MonthOffset = 104;

inline constexpr std::uint8_t Yes = 255;
inline constexpr std::uint8_t No = 0;

struct EventRecord {
    std::array<std::uint8_t, RecordSize> bytes{};

    bool operator==(const EventRecord&) const = default;

    static EventRecord FromBytes(std::string_view raw);  // raw must hold RecordSize bytes
    std::string_view View() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

    int CodeByte(int offset) const { return bytes.at(offset); }
    unsigned DayNumberAt(int offset) const;  // unsigned 16-bit, little-endian
    std::int32_t LongAt(int offset) const;   // signed 32-bit, little-endian
    std::string Parameter() const;           // the first (length byte) characters of the text area

    void PutCodeByte(int offset, int value) { bytes.at(offset) = static_cast<std::uint8_t>(value); }
    void PutDayNumber(int offset, long value);  // the low 16 bits
    void PutLong(int offset, std::int32_t value);
    void PutParameter(std::string_view text);  // length byte and text bytes only
};

// The events of a whole file image: every slot after the header but one cut short.
std::vector<EventRecord> EventsOfImage(std::string_view image);

// An entry of the event table: empty, or one record.
using TableEntry = std::optional<EventRecord>;

// Name tables. Entries marked as fallback stand for every code beyond the last named one.
inline constexpr int ActionFallback = 15;
inline constexpr int MethodFallback = 3;
inline constexpr int LastAction = 14;
inline constexpr int LastMethod = 2;

extern const std::array<std::string_view, 16> ActionNames;
extern const std::array<std::string_view, 16> ActionShortNames;
extern const std::array<std::string_view, 4> MethodNames;
extern const std::array<std::string_view, 7> WeekdayNames;
extern const std::array<std::string_view, 13> MonthNames;       // index 0 is empty
extern const std::array<std::string_view, 13> MonthShortNames;  // index 0 is empty
extern const std::array<std::int32_t, 16> BaudRates;
extern const std::array<int, 8> DayBits;
extern const std::array<int, 13> MonthDays;  // index 0 unused

int ActionIndex(int action);  // min(action, 15)
int MethodIndex(int method);  // min(method, 3)

// Actions that the system treats specially.
inline constexpr int RunBatchAction = 2;
inline constexpr int LowestBaudAction = 7;
inline constexpr int RunWcCodeAction = 8;
inline constexpr int NodeMailAction = 14;

// Schedule kinds.
inline constexpr int HourlySchedule = 0;
inline constexpr int DailySchedule = 1;
inline constexpr int MonthlySchedule = 2;
inline constexpr int YearlySchedule = 3;

}  // namespace kalomer
