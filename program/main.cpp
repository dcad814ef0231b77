// KALOMER: edits the event schedule file of one bulletin-board node.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "program/Program.h"
#include "console/TerminalPlatform.h"
#include "program/CommandLine.h"

namespace {

// Text for standard output; a failed write (a full disk, a closed pipe) is an error like any other.
int Say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // Output to stdout is buffered, so a full disk may show only when it is flushed; ferror also
    // catches an error that fputs already met and a later flush need not report again.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("kalomer: standard output");
        return kalomer::exitstatus::NotOpened;
    }
    return kalomer::exitstatus::Done;
}

}  // namespace

// Arguments, folder, target and terminal are checked in that order before Program is built, so a
// refusal is a plain line on standard error with its own exit status.
int main(int argc, char** argv) {
    namespace exitstatus = kalomer::exitstatus;
    kalomer::CommandLine line;
    try {
        line = kalomer::ParseCommandLine(argc, argv);
    } catch (const kalomer::UsageError& e) {
        // The format puts no line break between the usage line and the hint, so UsageLine has to
        // end with its own.
        std::fprintf(stderr, "kalomer: %s\n%sTry 'kalomer --help' for more information.\n", e.what(),
                     kalomer::UsageLine().c_str());
        return exitstatus::Usage;
    }
    if (line.mode == kalomer::CommandLine::Mode::Help) return Say(kalomer::HelpText());
    if (line.mode == kalomer::CommandLine::Mode::Version) return Say(kalomer::VersionText());

    if (!line.folder.empty()) {
        if (const std::string why = kalomer::FolderProblem(line.folder); !why.empty()) {
            std::fprintf(stderr, "kalomer: %s: %s\n", line.folder.c_str(), why.c_str());
            return exitstatus::NotOpened;
        }
    }
    // Stays empty without an operand; the operator is then asked at the node prompt.
    std::optional<kalomer::EventTarget> target;
    if (!line.operands.empty()) {
        target = kalomer::ResolveTarget(line.operands.front(), line.folder);
        if (!target->Found()) {
            std::fprintf(stderr, "kalomer: %s: %s\n", target->subject.c_str(), target->problem.c_str());
            return exitstatus::NotOpened;
        }
    }

    if (auto why = kalomer::TerminalPlatform::Unsuitable()) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return exitstatus::NotOpened;
    }
    // A full disk or a file-size limit must fail the write, not kill the program mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, writing to a closed pipe returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    kalomer::TerminalPlatform terminal;
    if (const auto& why = terminal.Failure()) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return exitstatus::NotOpened;
    }
    // Declared outside the block because it must outlive the program, which is destroyed before
    // main returns.
    int status = 0;
    {
        // Program keeps a reference to the terminal through its keeper, so the terminal has to
        // outlive it.
        kalomer::Program program(terminal);
        program.store.Folder = line.folder;
        program.FirstTarget = target;
        status = program.Run();
        // The screen model belongs to the program's toolkit, so this must come before the block
        // ends.
        terminal.Finish(program.tk.screen);
    }
    return status;
}
