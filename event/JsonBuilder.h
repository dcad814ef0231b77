// The document of a JSON text, built so that a fault can be named by event and field: a text
// that breaks off, a field given twice in one object, and a value nested deeper than any event
// needs (which would otherwise be taken, and copied, level by level on the stack). The parse
// itself is nlohmann-json's, which reports where a text breaks and keeps no stack of its own.
// Uses the JSON form's problem type; the reader of events (JsonReader) is its one user, for the
// texts it does not take.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "event/EventJson.h"

namespace kalomer {

// Keys keep the order in which they are written, so the text follows the record layout.
using Json = nlohmann::ordered_json;

// The document of `text`, or nothing when its faults were added to `problems`. A JSON text as a
// whole is level 1, an event in the Events list level 3.
std::optional<Json> BuildJson(std::string_view text, std::vector<JsonProblem>& problems);

}  // namespace kalomer
