// What a write changes in a node, one line per field and one per event added or removed, for a
// script's dry run and its log: "event 3: Method: Flex -> Hard", "event 6: added: ...". A stored
// value is told by the text the screen shows for it, where that text changed, else by its
// number. Uses the JSON form's table of fields, the screens' texts and the code page.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "event/EventRecord.h"
#include "event/TableMerge.h"

namespace kalomer {

// One field that differs: its name as the lines name it, and its value in each record, as the
// screen shows it where that text differs, else as stored.
struct FieldChange {
    std::string field, was, is;
};
std::vector<FieldChange> FieldChanges(const EventRecord& before, const EventRecord& after);

// An event as the review table's row shows it, without its number: for a line that tells of an
// event added, removed or missing.
std::string EventSummary(const EventRecord& r);

// One event's part in a write: removed, added, or kept with the fields that changed in it (none
// for an event only moved or left as it was).
struct EventChange {
    enum class Kind { Removed, Added, Kept };
    Kind kind;
    int number;           // after the write; for an event removed, its number before
    int loadedSlot;       // the slot of `before` it came from; 0 for an event added
    std::string summary;  // for an event added or removed: EventSummary
    std::vector<FieldChange> fields;
};

// `after` holds each event with the slot (counted from 1) of `before` it came from, or 0 for an
// event added. The events removed come first, by their old numbers; then each event in its new
// order that was added, changed or moved (an event kept as it was, in its place, is left out).
std::vector<EventChange> EventChanges(const std::vector<EventRecord>& before,
                                      std::span<const EditedEvent> after);

// The same as lines: "event 4 (was 5)" where an event moved.
std::vector<std::string> ChangeLines(const std::vector<EventRecord>& before,
                                     std::span<const EditedEvent> after);

// The same counted as the lines count it: the field lines, the events they are in, and the
// events added and removed; `reordered` when the events kept stand in another order.
struct ChangeCount {
    int fields = 0;
    int events = 0;
    int added = 0;
    int removed = 0;
    bool reordered = false;
};
ChangeCount CountChanges(const std::vector<EventRecord>& before, std::span<const EditedEvent> after);

}  // namespace kalomer
