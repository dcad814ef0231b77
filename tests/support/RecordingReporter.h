// Test support: stands in for the toolkit where the file store reports an ECode, remembering the
// code and unwinding to the test instead of ending the program.
#pragma once

#include <vector>

#include "base/ProgramEnd.h"

namespace kalomer::test {

struct ReportedECode {
    int ecode;
};

class RecordingReporter : public ECodeReporter {
public:
    std::vector<int> codes;
    [[noreturn]] void ReportECode(int ecode) override {
        codes.push_back(ecode);
        throw ReportedECode{ecode};
    }
};

}  // namespace kalomer::test
