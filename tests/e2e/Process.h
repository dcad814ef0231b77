// The built program run as a shell runs it, without a terminal: its arguments, a file for its
// standard input, and its two outputs kept apart; or a shell script that calls it as "$KALOMER".
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kalomer::e2e {

struct ProcessRun {
    int status = -1;  // the exit status, or 128 + N after signal N
    std::string out, err;
};

// The program with `args` in the current folder; standard input from `input` (a path), standard
// output into `output` when one is named (such as /dev/full), else kept in `out`.
ProcessRun RunKalomer(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                      const std::string& output = {});

// An account the program can be run as: a user, its group and its further groups.
struct Account {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
// The program at `program` (a copy of the built one that `account` may reach), run as `account`
// (the test must run as root to give the process away).
ProcessRun RunKalomerAs(const Account& account, const std::string& program,
                        const std::vector<std::string>& args, const std::string& input = "/dev/null");

// `script` run by /bin/sh in the current folder, with KALOMER naming the built program.
ProcessRun RunShell(const std::string& script);

}  // namespace kalomer::e2e
