// A full node for measuring: 200 events of every action, method and schedule kind, with
// parameters and run stamps spread over the day in no particular order.
#pragma once

#include <string>
#include <vector>

#include "event/EventRecord.h"

namespace kalomer::bench {

inline constexpr int BenchEventCount = 200;

std::vector<EventRecord> BenchEvents(int count = BenchEventCount);
// The bytes of an EventFile holding `events`: a zero header slot, then one slot each.
std::string EventFileBytes(const std::vector<EventRecord>& events);
// Writes `bytes` to `path` in one go; false when that fails.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace kalomer::bench
