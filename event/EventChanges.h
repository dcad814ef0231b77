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

// `after` holds each event with the slot (counted from 1) of `before` it came from, or 0 for an
// event added. Lines for the events removed come first, by their old numbers; then each event in
// its new order, "event 4 (was 5)" where it moved.
std::vector<std::string> ChangeLines(const std::vector<EventRecord>& before,
                                     std::span<const EditedEvent> after);

}  // namespace kalomer
