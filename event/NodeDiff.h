// The differences between nodes: the first node against each of the others, event by event in
// table order and field by field, in the lines of a dry run, the other node's value first and
// the first node's in brackets: "EVENT.7: event 3: Method: Hard (EVENT.1: Flex)". An event that
// one of them lacks is one line. The run stamps, which the board itself moves on every node,
// are left out unless asked for. Uses the lines of what a write changes (EventChanges).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "event/NodeEvents.h"

namespace kalomer {

std::vector<std::string> NodeDifferences(std::span<const NodeEvents> nodes, bool withRunStamps);

}  // namespace kalomer
