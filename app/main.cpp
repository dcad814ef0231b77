// KALOMER: edits the event schedule file of one bulletin-board node.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "base/Outcome.h"
#include "batch/Batch.h"
#include "batch/CommandLine.h"
#include "batch/StdioBuffer.h"
#include "event/EventTarget.h"
#include "program/Program.h"
#include "terminal/TerminalPlatform.h"

namespace {

// Text for standard output; a failed write (a full disk, a closed pipe) is an error like any other.
int Say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("kalomer: standard output");
        return kalomer::exitstatus::NotOpened;
    }
    return kalomer::exitstatus::Done;
}

// One plain line on standard error; gives `status`.
int Complain(const std::string& line, int status) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return status;
}

// The event file the command line names, or the status of a refusal (already said).
int ResolveNamedTarget(const kalomer::CommandLine& line, const kalomer::EventSearch& search,
                       std::optional<kalomer::EventTarget>& target) {
    if (!line.folder.empty()) {
        if (const std::string why = kalomer::FolderProblem(line.folder); !why.empty())
            return Complain(kalomer::StatusLine(line.folder, why), kalomer::exitstatus::NotOpened);
    }
    if (line.operands.empty()) return kalomer::exitstatus::Done;
    target = kalomer::ResolveTarget(line.operands.front(), search);
    if (!target->Found())
        return Complain(kalomer::StatusLine(target->subject, target->problem),
                        kalomer::exitstatus::NotOpened);
    return kalomer::exitstatus::Done;
}

// What the environment says of the terminal.
kalomer::TerminalSettings TerminalFromEnvironment() {
    kalomer::TerminalSettings settings;
    const char* type = std::getenv("TERM");
    settings.type = type ? type : "";
    settings.localeName =
        kalomer::LocaleNameOf({std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")});
    const char* noColor = std::getenv("NO_COLOR");
    settings.colour = !noColor || !*noColor;
    settings.escapeDelayMs = kalomer::EscapeDelayOf(std::getenv("ESCDELAY"));
    return settings;
}

// The full-screen editor on this terminal, from the node prompt (or the node named) to its end.
int RunEditor(const kalomer::CommandLine& line, const kalomer::FileFaults& faults,
              const kalomer::StateFolder& state, const std::string& pathList,
              const kalomer::TerminalSettings& terminalSettings, const kalomer::LocalZone& zone) {
    const kalomer::EventSearch search{line.folder, pathList};
    std::optional<kalomer::EventTarget> target;
    if (const int refused = ResolveNamedTarget(line, search, target); refused != kalomer::exitstatus::Done)
        return refused;
    if (auto why = kalomer::TerminalPlatform::Unsuitable())
        return Complain(*why, kalomer::exitstatus::NotOpened);
    // A full disk or a file-size limit must fail the write, not kill the program mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    kalomer::TerminalPlatform terminal(terminalSettings);
    if (const auto& why = terminal.Failure()) return Complain(*why, kalomer::exitstatus::NotOpened);
    kalomer::Outcome outcome;
    {
        kalomer::Program program(terminal, faults, state, zone);
        program.store.Search = search;
        program.store.Keep = line.keep;
        program.Run(target, line.readOnly ? kalomer::NodeAccess::LookOnly : kalomer::NodeAccess::Edit);
        terminal.Finish(program.tk.screen);
        outcome = program.Ending();
    }
    // Below the last screen, on the terminal as it was given back: why the run did not end
    // normally, for the operator and for a log that keeps standard error.
    if (!outcome.line.empty()) Complain(outcome.line, outcome.status);
    return outcome.status;
}

// The modes without a terminal, on standard streams made here over the C library's own.
int RunWithoutTerminal(const kalomer::CommandLine& line, const kalomer::FileFaults& faults,
                       const kalomer::StateFolder& state, const std::string& pathList,
                       const kalomer::BoardClock& clock, const kalomer::EditorSetting& editor) {
    kalomer::StdioBuffer input(stdin), output(stdout), errors(stderr);
    std::istream in(&input);
    std::ostream out(&output), err(&errors);
    return kalomer::RunBatch(line, {in, out, err}, faults, state, pathList, clock, editor);
}

}  // namespace

int main(int argc, char** argv) {
    using Mode = kalomer::CommandLine::Mode;
    kalomer::CommandLine line;
    try {
        line = kalomer::ParseCommandLine(argc, argv);
    } catch (const kalomer::UsageError& e) {
        // One line a fault, each named as the program's own.
        std::string lines = "kalomer: " + std::string(e.what());
        for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += 10)
            lines.replace(at, 1, "\nkalomer: ");
        return Complain(lines + "\n" + kalomer::UsageLine() + "Try 'kalomer --help' for more information.",
                        kalomer::exitstatus::Usage);
    }
    const kalomer::FileFaults realFiles;  // the file services as the system gives them, no fault
    // The environment is read here and nowhere deeper: the operator's state folder, PATH, along
    // which a node's EVENT.n is looked for, the editor of --edit, and what it says of the terminal.
    const kalomer::StateFolder state =
        kalomer::StateFolder::FromEnvironment(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    const char* path = std::getenv("PATH");
    const std::string pathList = path ? path : "";
    // --edit's editor: $VISUAL, else $EDITOR, else vi; its temporary file in $TMPDIR, else /tmp.
    kalomer::EditorSetting editor;
    for (const char* name : {"EDITOR", "VISUAL"})
        if (const char* e = std::getenv(name); e && *e) editor.command = e;
    if (const char* t = std::getenv("TMPDIR"); t && *t) editor.tempFolder = t;
    editor.environment = environ;
    const kalomer::TerminalSettings terminalSettings = TerminalFromEnvironment();
    // The operator's zone, and the time of the run, which the agenda and the check count from.
    const char* tz = std::getenv("TZ");
    const kalomer::LocalZone zone(tz ? std::optional<std::string>(tz) : std::nullopt);
    const kalomer::BoardClock clock{std::time(nullptr), zone};
    switch (line.mode) {
        case Mode::Help: return Say(kalomer::HelpText());
        case Mode::Version: return Say(kalomer::VersionText());
        case Mode::Edit: break;
        default: return RunWithoutTerminal(line, realFiles, state, pathList, clock, editor);
    }
    return RunEditor(line, realFiles, state, pathList, terminalSettings, zone);
}
