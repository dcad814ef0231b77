// Runs a program as a child and writes how it ended into e2e-how-ended in the current folder:
// "exit N" for a status, "signal N" for a death by a signal, which a shell's $? cannot tell
// apart (both are 128 + N there). It outlives a hangup of the terminal it was started on, so
// that a test can read how the program met that hangup. The child's process id goes into
// e2e-child.pid, and stays the child's until the test says it has read the report.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    std::ofstream("e2e-child.pid") << child << "\n";
    // Only this process: the program keeps the actions it was started with.
    std::signal(SIGHUP, SIG_IGN);
    // The child is waited for without reaping it: its number stays its own until the test has
    // seen the report and made e2e-how-ended.seen (or ten seconds have passed).
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0)
        if (errno != EINTR) return 2;
    {
        std::ofstream report("e2e-how-ended.new");
        if (info.si_code == CLD_EXITED) report << "exit " << info.si_status << "\n";
        else report << "signal " << info.si_status << "\n";
    }
    std::rename("e2e-how-ended.new", "e2e-how-ended");
    for (int i = 0; i < 1000 && access("e2e-how-ended.seen", F_OK) != 0; ++i) usleep(10000);
    int status = 0;
    waitpid(child, &status, 0);
    return 0;
}
