// Test support: a mode without a terminal run in-process, as main runs it: the words after the
// program's name parsed as its command line, `in` as standard input, the state folder and PATH
// of the environment, and `clock` as the time of the run and the operator's zone (by default a
// fixed instant in UTC). The process's own zone is put back after the run, whatever the mode
// converted in. The answer is the exit status and what each stream was given.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/CommandLine.h"
#include "files/FileFaults.h"
#include "tests/support/BatchClock.h"
#include "tests/support/Schedules.h"
#include "tests/support/Session.h"

namespace kalomer::test {

struct BatchRun {
    int status = -1;
    std::string out, err;
};

inline BatchRun RunMode(std::vector<std::string> args, const std::string& in = {},
                        const BoardClock& clock = AnyClock()) {
    args.insert(args.begin(), "kalomer");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::istringstream input(in);
    std::ostringstream out, err;
    BatchRun r;
    const KeptZone kept;
    r.status = RunBatch(line, {input, out, err}, FileFaults{}, EnvironmentState(), EnvironmentPath(), clock);
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace kalomer::test
