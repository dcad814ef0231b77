// The ways a run stops. They unwind to the program's top level, never exit() from deep inside,
// so that every way out can be taken in-process and what it left behind inspected.
// Owns nothing; every layer may throw these, only the program catches them (a FileServiceFailure
// also whoever opened the file).
#pragma once

namespace kalomer {

// The program has ended through EndProgram; the last screen stays as it is. A platform that can
// give no more input ends the run the same way.
struct ProgramEnd {
    int status = 0;
};

// SIGINT, SIGTERM, SIGHUP or SIGQUIT arrived while the program waited: it ends as an abandon does.
struct SignalStop {
    int signal = 0;
};

// The operator left without saving (Escape in the editor): the program ends as an abandon does.
struct Abandoned {};

// Ends the program with a file-service failure; the toolkit implements it.
class ECodeReporter {
public:
    virtual ~ECodeReporter() = default;
    [[noreturn]] virtual void ReportECode(int ecode) = 0;
};

// A file service failed where the run goes on (a mode without a terminal, the copy of an event to
// another node): the report unwinds to the caller, which says so and carries on or stops.
struct FileServiceFailure {
    int ecode = 0;
};

class ThrowingECodeReporter : public ECodeReporter {
public:
    [[noreturn]] void ReportECode(int ecode) override { throw FileServiceFailure{ecode}; }
};

}  // namespace kalomer
