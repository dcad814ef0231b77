// What the program's end needs to know, whoever ends it: the ECode of the file service that
// failed, the error number of a failure, whether the error handler is installed, and how to close
// every open file without saving. The composition root owns the one instance and wires
// CloseAllFiles to its file store; the toolkit's error screens and EndProgram read and write it.
// Owns nothing else; uses only the standard library.
#pragma once

#include <functional>

namespace kalomer {

struct EndState {
    int ECode = 0;
    int ErrorNumber = 0;
    bool HandlerInstalled = false;
    std::function<void()> CloseAllFiles = [] {};
};

}  // namespace kalomer
