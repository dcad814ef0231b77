// The edits a script asks for on the command line, done to records as the field editors do
// them: which events an EVENTS text picks ("3", "1,4-6", "all"), and one field set to a value
// ("EVENTS:FIELD=VALUE", FIELD a name of the JSON form, VALUE its stored value or its text).
// A number is taken as the stored value, within what the record holds; a text follows the rules
// of the field's editor (the parameter upper-cased, dates the date editor takes, a schedule as
// the screen writes it). Uses the JSON form's table of fields, the codec and the screens' texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "event/EventRecord.h"

namespace kalomer {

struct JsonField;  // a row of the JSON form's table of fields (JsonFields.h)

// Events by what they are, "FIELD=VALUE": those whose FIELD already holds VALUE, read as a
// setting of FIELD reads it (its stored number or its text), so that a script still names the
// same events after a sort or a delete.
struct EventMatch {
    const JsonField* field = nullptr;
    std::string name;  // as given
    std::string value;
};

// Event numbers count from 1, as the detail screen numbers them.
struct EventPick {
    bool all = false;
    std::vector<std::pair<int, int>> ranges;  // first and last, both included
    std::optional<EventMatch> match;
};
// Nothing, with why in words, for a text that is none of the forms: a number, a list of
// numbers and ranges ("1,4-6"), "all", or a match "FIELD=VALUE" (whose VALUE holds no ':').
std::optional<EventPick> ParseEventPick(std::string_view text, std::string& why);
// The numbers picked among `count` events, ascending and each once; nothing, with the first
// number missing, when one is past the last event. A match picks nothing here.
std::optional<std::vector<int>> PickedEvents(const EventPick& pick, int count, int& missing);
// The numbers picked among `events`, numbers and matches alike; nothing, with the first number
// missing, or with the fault in words when a match's value is one no event could hold.
std::optional<std::vector<int>> PickedEvents(const EventPick& pick, const std::vector<EventRecord>& events,
                                             int& missing, std::string& fault);

struct FieldSetting {
    EventPick events;
    const JsonField* field = nullptr;  // the row named; a group names the text of its stamp or parameter
    std::string name;                  // as given
    std::string value;
};
std::optional<FieldSetting> ParseFieldSetting(std::string_view text, std::string& why);

// The record with the field set; nothing, with the fault in words, when the value is not one the
// field can take.
std::optional<EventRecord> ApplySetting(const FieldSetting& setting, const EventRecord& record,
                                        std::string& fault);

}  // namespace kalomer
