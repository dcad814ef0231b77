// The fields of an event's JSON object, one row each in the order the export writes them: its
// name, the kind of value, the record offset it stands for, and for a text how the event shows
// it and what the text says when read back. The writer, the known-field check, the type checks,
// the reading of texts and the agreement of a text with its value all go through this table, so
// a field is added or renamed in one row. Uses the record layout, the codec, the screens' texts
// (EventText) and the code page; no JSON library: a text's value is a TextValue of its own.
#pragma once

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

// The value of a text field, as an event shows it or as it is given: a text; null, the ISO form
// of a stamp that has no date; or a list of texts, the weekdays. A value given that is none of
// these (a number, an object, or such an element of a list) is kept as its JSON text, so that
// a fault can quote it. Small and without a document behind it, so that the import, --set and
// the export share it and read each event without building JSON values.
struct TextValue {
    enum class Type { Text, Null, List, Other };
    Type type = Type::Text;
    std::string text;              // a Text itself; the JSON text of an Other
    std::vector<TextValue> items;  // a List's elements
    bool operator==(const TextValue&) const = default;
};
// The value as nlohmann-json's dump() writes it: "\"YES\"", null, ["Sun","Sat"].
std::string JsonText(const TextValue& value);

struct JsonField {
    std::string_view name;  // "Method"; "NextRun.Day" for the part Day of the object NextRun
    FieldKind kind;
    int offset;     // of the stored value; of a text, of the (first) stored value it shows
    int width;      // the bytes of the record it holds, or that its text shows
    int also = -1;  // texts: a byte the text follows from but does not say, or -1
    // Texts only: what the event shows; and what a given text (of the kind's JSON type) says:
    // its values put, and the text as the export would write it for comparison with the shown
    // one, or nothing after `fault` was set.
    TextValue (*show)(const EventRecord& record, int offset) = nullptr;
    std::optional<TextValue> (*read)(const TextValue& given, int offset, ValuesFromText& values,
                                     std::string& fault) = nullptr;
    // "NextRun" of "NextRun.Day", empty for a field of the event object itself; and "Day".
    std::string_view group = {};
    std::string_view part = {};

    std::string_view Group() const { return group; }
    std::string_view Part() const { return part; }
};

// A row of the table, its group and part taken from the name once.
constexpr JsonField Field(std::string_view name, FieldKind kind, int offset, int width,
                          TextValue (*show)(const EventRecord&, int) = nullptr,
                          std::optional<TextValue> (*read)(const TextValue&, int, ValuesFromText&,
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
// The stored value that holds byte `offset` of a record.
const JsonField& StoredFieldAt(int offset);

// A text as a JSON string, escaped as nlohmann-json escapes it.
void AppendQuoted(std::string& out, std::string_view text);
std::string Quoted(std::string_view text);

}  // namespace kalomer
