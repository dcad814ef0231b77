// The events of one node as a mode that looks across nodes holds them: the file's name as the
// lines name it ("EVENT.7", or the path given) and its events in table order. Owns nothing.
#pragma once

#include <string>
#include <vector>

#include "event/EventRecord.h"

namespace kalomer {

struct NodeEvents {
    std::string file;
    int node = -1;
    std::vector<EventRecord> events;
};

}  // namespace kalomer
