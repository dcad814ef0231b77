// The check of every schedule of many nodes: what can never run, what runs at a time the clock
// skips, what the board has not run for long, a batch file that is not there, and Hard events of
// two nodes in the same minute. Each finding one line: the file, the event, the field and what
// is wrong. What never runs is found in every event; what happens at run time (a next run long
// past, a skipped time, a clash) only in the enabled ones. The clock and the zone come in as
// arguments; a file name is looked up as the file-name editor looks it up, never opened. Uses
// the runs a schedule gives, the screens' texts, the codec and the file services.
#pragma once

#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "event/LocalZone.h"
#include "event/NodeEvents.h"

namespace kalomer {

// A next run further back than this is long past: the board runs a due event at its next look,
// so a week behind means the node has not run it (or not run at all) for a week.
inline constexpr long LongPastDays = 7;
// How far ahead the nights that skip an hour, and the Hard events of two nodes, are looked for.
inline constexpr long SkippedTimeDays = 366;
inline constexpr long ClashDays = 31;

// Every finding, node by node and event by event, then the clashes in time order.
std::vector<std::string> ScheduleFindings(std::span<const NodeEvents> nodes, const LocalZone& zone,
                                          std::time_t now);

}  // namespace kalomer
