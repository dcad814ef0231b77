// The fields of an event's JSON object, one row each in the order the export writes them: its
// name, the kind of value, the record offset it stands for, and for a text how the event shows
// it and what the text says when read back. The writer, the known-field check, the type checks,
// the reading of texts and the agreement of a text with its value all go through this table, so
// a field is added or renamed in one row. Uses the record layout, the codec, the screens' texts
// (EventText), the code page, and Boost.JSON's values for what a text says.
#pragma once

#include <boost/json/value.hpp>

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "event/EventRecord.h"

namespace kalomer {

enum class FieldKind {
    // Stored values, as the record holds them.
    Byte,       // 0-255
    Long,       // a signed 32-bit number
    DayNumber,  // 0-65535
    Area,       // every byte of the Parameter area, two hexadecimal digits each
    // Texts, as the detail screen shows them.
    Choice,      // one name of a list, read back only where its stored value is not given
    Text,        // a text, read back wherever it is given
    TextOrNull,  // a text, or null for a stamp that has no date
    TextList,    // a list of texts (the weekdays)
};

constexpr bool IsText(FieldKind kind) { return kind >= FieldKind::Choice; }

// The stored values given in one event object, by their first offset.
using GivenValues = std::bitset<RecordSize>;

// Where a text puts the values it stands for: into the event, but never over a stored value
// that the event gives itself.
class ValuesFromText {
public:
    ValuesFromText(EventRecord& record, const GivenValues& given) : record_(record), given_(given) {}
    bool Given(int offset) const { return given_[static_cast<std::size_t>(offset)]; }
    void Byte(int offset, int value);
    void Long(int offset, std::int32_t value);
    void DayNumber(int offset, long value);
    void Area(std::string_view bytes);  // the first bytes of the Parameter area
    // The bytes put since the last Forget.
    const GivenValues& Written() const { return written_; }
    void Forget() { written_.reset(); }

private:
    void Mark(int offset, int width);
    EventRecord& record_;
    const GivenValues& given_;
    GivenValues written_;
};

// A JSON value; an object keeps its fields in the order they are put, so that the export
// follows the record layout.
using Json = boost::json::value;

// The value of a text field, as an event shows it or as it is given: a string; null, the ISO
// form of a stamp that has no date; or a list of strings, the weekdays. A value of another type
// is kept as it is given, so that a fault can quote it.
// The value as Boost.JSON writes it, on one line: "\"YES\"", null, ["Sun","Sat"].
std::string JsonText(const Json& value);

struct JsonField {
    std::string_view name;  // "Method"; "NextRun.Day" for the part Day of the object NextRun
    FieldKind kind;
    int offset;     // of the stored value; of a text, of the (first) stored value it shows
    int width;      // the bytes of the record it holds, or that its text shows
    int also = -1;  // texts: a byte the text follows from but does not say, or -1
    // Texts only: what the event shows; and what a given text (of the kind's JSON type) says:
    // its values put, and the text as the export would write it for comparison with the shown
    // one (null where that is the text as given), or nothing after `fault` was set.
    Json (*show)(const EventRecord& record, int offset) = nullptr;
    std::optional<Json> (*read)(const Json& given, int offset, ValuesFromText& values,
                                std::string& fault) = nullptr;
    // "NextRun" of "NextRun.Day", empty for a field of the event object itself; and "Day".
    std::string_view group = {};
    std::string_view part = {};

    std::string_view Group() const { return group; }
    std::string_view Part() const { return part; }
};

// A row of the table, its group and part taken from the name once.
constexpr JsonField Field(std::string_view name, FieldKind kind, int offset, int width,
                          Json (*show)(const EventRecord&, int) = nullptr,
                          std::optional<Json> (*read)(const Json&, int, ValuesFromText&,
                                                      std::string&) = nullptr,
                          int also = -1) {
    const auto dot = name.find('.');
    const bool grouped = dot != std::string_view::npos;
    return {name,
            kind,
            offset,
            width,
            also,
            show,
            read,
            grouped ? name.substr(0, dot) : std::string_view(),
            grouped ? name.substr(dot + 1) : name};
}

std::span<const JsonField> EventJsonFields();
// Whether the text `text` stands for the stored value `stored`: an import of the text alone puts
// that value. The weekday only follows from its stamp's day, and says nothing of it.
bool Says(const JsonField& text, const JsonField& stored);
// The stored value that holds byte `offset` of a record.
const JsonField& StoredFieldAt(int offset);

// A text as a JSON string.
std::string Quoted(std::string_view text);

}  // namespace kalomer
