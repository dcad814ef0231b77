// How a run ends, as the shell sees it: the exit status, and for every end but the normal one
// and leaving without saving, the one plain line that goes to standard error once the terminal
// is restored. Owns the statuses and the words of every reason; uses nothing but the standard
// library, so that the command line and the program word their refusals alike.
#pragma once

#include <string>
#include <string_view>

namespace kalomer {

// The program's exit statuses; a stop by signal N ends with 128 + N.
namespace exitstatus {
inline constexpr int Done = 0;          // the normal end, and leaving without saving
inline constexpr int NotOpened = 1;     // no such node or file, a file refused, an unusable terminal
inline constexpr int Findings = 1;      // --check found something, --diff a difference
inline constexpr int Usage = 2;         // a command line that cannot be followed
inline constexpr int NothingSaved = 3;  // a file service failed or the program failed
inline constexpr int SignalBase = 128;
}  // namespace exitstatus

// Why a node or file is not opened, in words.
namespace reason {
inline constexpr std::string_view BadNode = "not a valid node number (0-250)";
inline constexpr std::string_view NotFound = "not found";
inline constexpr std::string_view NotAPlainFile = "not a plain file; not opened";
inline constexpr std::string_view TooManyEvents = "holds more than 200 events; not opened";
inline constexpr std::string_view NotAnEventFileName =
    "not an event file name (EVENT.n with a node number n from 0 to 250)";
}  // namespace reason

struct Outcome {
    int status = exitstatus::Done;
    std::string line;  // for standard error, without its line end; empty when there is nothing to say
};

// "kalomer: SUBJECT: REASON", or "kalomer: REASON" when there is no subject.
std::string StatusLine(std::string_view subject, std::string_view reason);

// A run that a file service ended (ECode), or a failure of the program (error number), with
// `path` the event file it was working on (may be empty). `ecode` counts unless the failure was
// a device failure of its own (error number 70 and above), as the failure screens decide too.
// `keptAside`, when not empty, is the side file that holds the edited table a failed save could
// not write over the file; `stateRefusal`, when not empty, why the state folder refused what the
// file's folder refused too ("state folder is writable by others (mode 0777)").
Outcome FailureOutcome(const std::string& path, int ecode, int errorNumber, const std::string& keptAside = {},
                       const std::string& stateRefusal = {});

// A run stopped by signal `sig`; `path` is the event file that was open, or empty.
Outcome SignalOutcome(const std::string& path, int sig);

// The words for an ECode and for an error number, each followed by the number itself:
// "permission denied (ECode 261)", "subscript out of range (error 9)".
std::string ECodeWords(int ecode);
// The words alone: "permission denied".
std::string_view ECodeReason(int ecode);
std::string ErrorNumberWords(int errorNumber);

}  // namespace kalomer
