// Test support for the browser: recorded sessions and the inside of the frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ProgramEnd.h"
#include "tests/support/Session.h"

namespace kalomer::test {

// A session that records every screen shown and the screen at every key wait.
class WatchedSession : public Session {
public:
    explicit WatchedSession(int rows = 25, bool colour = true) : Session(rows, colour, true) {}
};

// Columns 2-78 of a row on a screen: the inside of the frame.
inline std::string Inside(const ScreenModel& s, int row) { return s.Text(row, 2, 77); }
inline const std::string Blank77(77, ' ');

}  // namespace kalomer::test
