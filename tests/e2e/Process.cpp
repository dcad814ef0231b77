/*
 * Runs a child process to its end and hands back its exit status and outputs. Input comes from a
 * file and the outputs go to files in the current folder, which are read and removed once the
 * child has ended, so a large output can't block it. Their names are fixed, so two runs at once
 * need different folders. Ordinary runs and shell scripts share one spawning helper; a run under
 * another account forks by itself, because it must change its identity between fork and exec.
 */
#include "tests/e2e/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/Session.h"

extern char** environ;

namespace kalomer::e2e {

namespace {

// The exit status of a child, or 128 + N after signal N.
int StatusOf(pid_t pid) {
    // A signal caught by the test itself can interrupt the wait, which is then repeated. A child
    // killed by signal 9 gives 128 + 9 = 137.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProcessRun Spawn(std::vector<std::string> argv, const std::string& input, const std::string& output = {}) {
    const std::string outFile = output.empty() ? "e2e-process.out" : output, errFile = "e2e-process.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn is
    // done.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    ProcessRun run;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed start keeps the status at -1, which no ended child can give.
    if (spawned != 0) return run;
    run.status = StatusOf(pid);
    // An output named by the caller, such as a device, is neither read nor removed.
    if (output.empty()) {
        run.out = test::ReadBytes(outFile);
        std::remove(outFile.c_str());
    }
    run.err = test::ReadBytes(errFile);
    std::remove(errFile.c_str());
    return run;
}

}  // namespace

ProcessRun RunKalomerAs(const Account& account, const std::string& program,
                        const std::vector<std::string>& args, const std::string& input) {
    // The argument list is built before the fork, which leaves the child little more than system
    // calls to make.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const std::string outFile = "e2e-process.out", errFile = "e2e-process.err";
    ProcessRun run;
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        // The files are opened before the identity changes, so the account itself needs no rights
        // to them.
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(125);
        // The user goes last: once it is given up, the process may no longer set its groups.
        if (setgroups(account.groups.size(), account.groups.data()) != 0 || setgid(account.gid) != 0 ||
            setuid(account.uid) != 0)
            _exit(126);
        execve(cargs[0], cargs.data(), environ);
        // Reached only if execve failed. _exit skips the exit handlers and buffered output copied
        // from the test.
        _exit(127);
    }
    run.status = StatusOf(pid);
    run.out = test::ReadBytes(outFile);
    run.err = test::ReadBytes(errFile);
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return run;
}

ProcessRun RunKalomer(const std::vector<std::string>& args, const std::string& input,
                      const std::string& output) {
    std::vector<std::string> argv = {KALOMER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv, input, output);
}

ProcessRun RunShell(const std::string& script) {
    // Set in the test's own environment, which Spawn passes on, so it stays set for later runs.
    setenv("KALOMER", KALOMER_PROGRAM, 1);
    return Spawn({"/bin/sh", "-c", script}, "/dev/null");
}

}  // namespace kalomer::e2e
