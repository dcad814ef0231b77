// A node's events as JSON text and back, for the export and import of the batch modes.
//
// One object per event, in table order, under "Events". Every field appears as the record
// stores it (numbers as stored; the Parameter as its length byte and all 79 bytes of its area in
// hexadecimal), and, where the detail screen decodes it, also as the text the screen shows
// (MethodText, ActionText, EnabledText, the run stamps' Text, ISO and Weekday, DaysText,
// TerminateText, Parameter.Text, ScheduleText). Reading back takes stored values as they are,
// derives a missing stored value from its text, and then requires every text given to be the
// text the event shows, so that a text and a value that disagree are refused, not guessed at.
// Bytes nobody interprets (the Parameter area past its length) survive through the stored form.
// The writer and the reader go through the table of fields (JsonFields). The JSON itself is
// Boost.JSON's: its parse, as events of a handler that checks as it reads and builds each event
// as soon as it begins, and its writing of every key and value; only the layout of the lines is
// this file's (Boost.JSON writes one line), one field a line, so that the export diffs well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "event/EventRecord.h"

namespace kalomer {

inline constexpr std::string_view EventsFormat = "KALOMER events 1";
// The JSON of several nodes: {"Format": NodesFormat, "Nodes": [{"Node": 2, "Events": [...]}, ...]}.
inline constexpr std::string_view NodesFormat = "KALOMER nodes 1";

// Which fields the export writes: every one, the stored values alone, or the texts alone. An
// import takes each of the three.
enum class JsonShape { Both, Values, Texts };

// The JSON text of the events, the same bytes for the same events; ends with a line end.
std::string EventsToJson(const std::vector<EventRecord>& events, JsonShape shape = JsonShape::Both);

// Any JSON value laid out as the export lays out its text, one field or element a line, with a
// line end: for the other JSON texts the batch modes print.
std::string JsonLines(const boost::json::value& value);

// The events of one node of several.
struct JsonNodeEvents {
    int node = 0;
    std::vector<EventRecord> events;
    bool operator==(const JsonNodeEvents&) const = default;
};
// The JSON text of several nodes, in the order given, each event as EventsToJson writes it.
std::string NodesToJson(const std::vector<JsonNodeEvents>& nodes, JsonShape shape = JsonShape::Both);

// What is wrong with one place of a JSON text: event numbers count from 1, as the detail screen
// numbers events (0: the document as a whole); the field is a name of the event object, with
// the part of a run stamp or the Parameter after a dot ("NextRun.Day"), or empty.
struct JsonProblem {
    int event = 0;
    std::string field;
    std::string message;
    // In a JSON of several nodes: the node's number, or else its place in the Nodes list (from 1).
    int node = -1;
    int nodeItem = 0;
    bool operator==(const JsonProblem&) const = default;
};
// "event 3, NextRun.Day: 70000 is outside 0-65535"; "node 2, event 3, ..." in a JSON of nodes.
std::string ProblemText(const JsonProblem& problem);

// Limits of a JSON text of events, far above what 200 events take (about 1,100 bytes and four
// levels each): a longer text or a deeper one is refused as a fault of the text.
inline constexpr std::size_t MaxJsonBytes = 4 * 1024 * 1024;
inline constexpr int MaxJsonDepth = 16;

struct JsonEvents {
    std::vector<EventRecord> events;    // complete only when there are no problems
    std::vector<JsonProblem> problems;  // in the order of the text
    bool ofNodes = false;               // a JSON of several nodes: their events are in `nodes`
    std::vector<JsonNodeEvents> nodes;  // in the order given, each node once
};
// Reads and checks every event, of one node or of several; more than MaxEvents events in a node
// is a problem too, and so is a text longer than MaxJsonBytes or nested deeper than MaxJsonDepth.
JsonEvents EventsFromJson(std::string_view text);

}  // namespace kalomer
