/*
 * Cuts a file image into 105-byte event records and reads or writes single fields inside them. A
 * record stays raw bytes throughout: numbers wider than a byte are put together from, and split
 * into, bytes with the lowest first, and each Put method touches only the bytes of its own field.
 * The tables turn stored codes into text, with ActionIndex and MethodIndex bringing a code into
 * table range first.
 */
#include "event/EventRecord.h"

#include <algorithm>
#include <stdexcept>

namespace kalomer {

std::vector<EventRecord> EventsOfImage(std::string_view image) {
    std::vector<EventRecord> events;
    events.reserve(image.size() / RecordSize);
    // Starts at the second slot because the first is the header. An image of 315 bytes gives the
    // records at 105 and 210; one of 300 bytes gives only the first of these, as 210 + 105 runs
    // past its end.
    for (std::size_t at = RecordSize; at + RecordSize <= image.size(); at += RecordSize)
        events.push_back(EventRecord::FromBytes(image.substr(at, RecordSize)));
    return events;
}

EventRecord EventRecord::FromBytes(std::string_view raw) {
    if (raw.size() != RecordSize) throw std::length_error("event record must be 105 bytes");
    EventRecord r;
    std::copy(raw.begin(), raw.end(), r.bytes.begin());
    return r;
}

unsigned EventRecord::DayNumberAt(int offset) const {
    // Bytes 34 12 (hexadecimal) give 0x1234, that is 4660.
    return bytes.at(offset) | (unsigned{bytes.at(offset + 1)} << 8);
}

std::int32_t EventRecord::LongAt(int offset) const {
    std::uint32_t v = 0;
    // Goes from the highest byte down, in unsigned arithmetic so that the shifts cannot overflow a
    // signed number; four bytes of FF become -1 in the cast.
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(offset + i);
    return static_cast<std::int32_t>(v);
}

std::string EventRecord::Parameter() const {
    const int n = bytes[ParameterLengthOffset];
    // The stored length can be up to 255, but the area holds 79 bytes; a length of 200 gives 79
    // characters, so the read stops before the schedule kind at offset 101.
    const int shown = std::min(n, ParameterAreaSize);
    return std::string(reinterpret_cast<const char*>(&bytes[ParameterTextOffset]), shown);
}

void EventRecord::PutDayNumber(int offset, long value) {
    // Values out of range wrap: 70000 is stored as 4464, and -1 as 65535.
    const auto v = static_cast<std::uint16_t>(value & 0xFFFF);
    bytes.at(offset) = v & 0xFF;
    bytes.at(offset + 1) = v >> 8;
}

void EventRecord::PutLong(int offset, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i, v >>= 8) bytes.at(offset + i) = v & 0xFF;
}

void EventRecord::PutParameter(std::string_view text) {
    // Text over 79 bytes is cut. Area bytes past the new length keep their old contents, so
    // putting AB over WXYZ leaves YZ behind a length of 2.
    const auto n = std::min<std::size_t>(text.size(), ParameterAreaSize);
    bytes[ParameterLengthOffset] = static_cast<std::uint8_t>(n);
    std::copy_n(text.begin(), n, bytes.begin() + ParameterTextOffset);
}

const std::array<std::string_view, 16> ActionNames = {
    "No sysop page",
    "Reset quick stats",
    "Run a batch file",
    "No page system wide",
    "Sysop page ok",
    "Set DOS next flag",
    "Page system wide ok",
    "Lowest baud rate",
    "Run wcCODE file",
    "Bell on",
    "Bell off",
    "System wide bell on",
    "System wide bell off",
    "Maintenance mode",
    "Node Mail Run",
    "UNKNOWN EVENT TYPE",
};

// Each name is padded with blanks to 13 characters; keep that width when changing one.
const std::array<std::string_view, 16> ActionShortNames = {
    "No Sysop Page", "Quick Stats  ", "Run a Batch  ", "No Wide Page ", "OK Sysop Page", "Set DOS next ",
    "OK Wide Page ", "Lowest Baud  ", "wcCODE file  ", "Bell ON      ", "Bell OFF     ", "Wide bell ON ",
    "Wide bell OFF", "Maintenance  ", "Node Mail Run", "UNKNOWN TYPE ",
};

const std::array<std::string_view, 4> MethodNames = {"Flex", "Soft", "Hard", "ERROR"};

const std::array<std::string_view, 7> WeekdayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};

const std::array<std::string_view, 13> MonthNames = {"",        "January",  "February", "March",  "April",
                                                     "May",     "June",     "July",     "August", "September",
                                                     "October", "November", "December"};

const std::array<std::string_view, 13> MonthShortNames = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const std::array<std::int32_t, 16> BaudRates = {300,   1200,  2400,  4800,  7200,  9600,  14400, 16800,
                                                19200, 21600, 24000, 26400, 28800, 38400, 57600, 115200};

const std::array<int, 8> DayBits = {1, 2, 4, 8, 16, 32, 64, 128};

// February has its 28 days of a common year here; leap years are not covered by the table.
const std::array<int, 13> MonthDays = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Bounds the code from above only: 200 becomes 15, while a negative value would pass through.
// CodeByte returns 0 to 255, so its results fit.
int ActionIndex(int action) { return std::min(action, ActionFallback); }
int MethodIndex(int method) { return std::min(method, MethodFallback); }

}  // namespace kalomer
