// Runs a program and reports what it used, free of the caller's own size: the peak resident
// size a child reports includes the memory of the process that forked it, so a large caller
// (a Python script) forks this small one, which forks the program.
//   run-measured REPORT-FILE PROGRAM [ARGS...]
// REPORT-FILE receives "maxrss_kib user_seconds system_seconds exit_status".
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: run-measured REPORT-FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 1;
    }
    std::FILE* report = std::fopen(argv[1], "w");
    if (!report) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(report, "%ld %.6f %.6f %d\n", usage.ru_maxrss,
                 usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
                 usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6,
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::fclose(report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
