// The plan of a run that writes: the JSON of --import and the steps of --set, --delete and
// --append, read and checked once before any node is opened, then run on each node's events in
// the order given. Every fault is said, one line each, so that one run finds them all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "event/EventEdits.h"
#include "event/EventJson.h"
#include "event/EventRecord.h"
#include "event/TableMerge.h"

#include "batch/Batch.h"
#include "batch/CommandLine.h"

namespace kalomer::batch {

// What every node of the run gets alike.
struct Plan {
    bool replaces = false;       // --import: the events replaced first
    bool allowEmpty = false;     // --allow-empty: the run may leave a node without events
    bool keepRunStamps = false;  // each imported event keeps the stamps of the node's own at its number
    std::vector<EventRecord> imported;
    bool ofNodes = false;  // --import of a JSON of several nodes: each node takes its own events
    std::vector<JsonNodeEvents> importedNodes;
    struct Step {
        CommandLine::Change::Kind kind = CommandLine::Change::Kind::Set;
        FieldSetting setting;               // --set
        EventPick pick;                     // --delete
        std::vector<EventRecord> appended;  // --append
        std::string argument;               // as given
    };
    std::vector<Step> steps;
};

// The plan of the line; false after each fault is said.
bool MakePlan(const CommandLine& line, BatchStreams io, Plan& plan);

// The node's events after every step, each with the slot it was loaded from; nothing when a
// step has a fault. Every fault of every step is said, one line each: a step that fails leaves
// the events as they were for the steps after it, so that their faults are found too.
std::optional<std::vector<EditedEvent>> Planned(const Plan& plan, const std::vector<EventRecord>& imported,
                                                const std::vector<EventRecord>& loaded,
                                                const std::string& path, std::ostream& err);

}  // namespace kalomer::batch
