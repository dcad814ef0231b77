#include "tests/e2e/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/Session.h"

extern char** environ;

namespace kalomer::e2e {

namespace {

ProcessRun Spawn(std::vector<std::string> argv, const std::string& input, const std::string& output = {}) {
    const std::string outFile = output.empty() ? "e2e-process.out" : output, errFile = "e2e-process.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    ProcessRun run;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (output.empty()) {
        run.out = test::ReadBytes(outFile);
        std::remove(outFile.c_str());
    }
    run.err = test::ReadBytes(errFile);
    std::remove(errFile.c_str());
    return run;
}

}  // namespace

ProcessRun RunKalomer(const std::vector<std::string>& args, const std::string& input, const std::string& output) {
    std::vector<std::string> argv = {KALOMER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv, input, output);
}

ProcessRun RunShell(const std::string& script) {
    setenv("KALOMER", KALOMER_PROGRAM, 1);
    return Spawn({"/bin/sh", "-c", script}, "/dev/null");
}

}  // namespace kalomer::e2e
