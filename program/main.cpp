// KALOMER: edits the event schedule file of one bulletin-board node.
#include <csignal>
#include <cstdio>

#include "program/Program.h"
#include "console/TerminalPlatform.h"

int main(int argc, char**) {
    if (argc > 1) {
        std::fprintf(stderr, "kalomer: takes no arguments; type the node number at its prompt\n");
        return 1;
    }
    if (auto why = kalomer::TerminalPlatform::Unsuitable()) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return 1;
    }
    // A full disk or a file-size limit must fail the write, not kill the program mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    kalomer::TerminalPlatform terminal;
    if (const auto& why = terminal.Failure()) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return 1;
    }
    int status = 0;
    {
        kalomer::Program program(terminal);
        status = program.Run();
        terminal.Finish(program.tk.screen);
    }
    return status;
}
