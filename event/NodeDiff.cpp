/*
 * Compares nodes by position: each later node's events are paired with the first node's by index,
 * so one event inserted early shifts the pairs after it. Pairs go through FieldChanges, the
 * surplus of the longer list becomes missing or extra lines.
 */
#include "event/NodeDiff.h"

#include <algorithm>

#include "event/EventChanges.h"

namespace kalomer {

namespace {

// The record with the run stamps of `like`, so that they differ in nothing.
EventRecord WithStampsOf(EventRecord r, const EventRecord& like) {
    std::copy_n(like.bytes.begin() + NextRunOffset, RunStampSize, r.bytes.begin() + NextRunOffset);
    std::copy_n(like.bytes.begin() + LastRunOffset, RunStampSize, r.bytes.begin() + LastRunOffset);
    return r;
}

}  // namespace

std::vector<std::string> NodeDifferences(std::span<const NodeEvents> nodes, bool withRunStamps) {
    std::vector<std::string> lines;
    // front() needs at least one node; a single node leaves subspan(1) empty and gives no lines.
    if (nodes.empty()) return lines;
    const NodeEvents& first = nodes.front();
    for (const NodeEvents& other : nodes.subspan(1)) {
        // With 3 events in the first node and 5 in the other, common is 3 and events 4 and 5 are
        // extra.
        const std::size_t common = std::min(first.events.size(), other.events.size());
        for (std::size_t e = 0; e < std::max(first.events.size(), other.events.size()); ++e) {
            const std::string event = other.file + ": event " + std::to_string(e + 1) + ": ";
            if (e >= common) {
                lines.push_back(e < first.events.size() ? event + "missing (" + first.file + ": " +
                                                              EventSummary(first.events[e]) + ")"
                                                        : event + "extra: " + EventSummary(other.events[e]));
                continue;
            }
            const EventRecord& a = first.events[e];
            // The order of a and b matters: the first node's value must come out as c.was.
            const EventRecord b = withRunStamps ? other.events[e] : WithStampsOf(other.events[e], a);
            for (const FieldChange& c : FieldChanges(a, b))
                lines.push_back(event + c.field + ": " + c.is + " (" + first.file + ": " + c.was + ")");
        }
    }
    return lines;
}

}  // namespace kalomer
