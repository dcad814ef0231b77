// The terminal's key codes (curses KEY_* values) as the PC keys they stand for.
// Owns that table only; uses the key vocabulary.
#pragma once

#include <optional>

#include "console/Platform.h"

namespace kalomer {

std::optional<Key> KeyOfTerminalCode(int code);

}  // namespace kalomer
