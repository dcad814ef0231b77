// Test support: the time and zone a batch run is handed when the mode it runs counts from
// neither (the agenda and the check have tests of their own, with a clock of their own).
#pragma once

#include "batch/Batch.h"
#include "event/LocalZone.h"

namespace kalomer::test {

inline const BoardClock& AnyClock() {
    static const LocalZone utc("UTC");
    static const BoardClock clock{1'800'000'000, utc};
    return clock;
}

}  // namespace kalomer::test
