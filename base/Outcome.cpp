/*
 * Words the end of a run from its numbers. Lookup finds a number's text in one of two tables,
 * ECodeWords and ErrorNumberWords put the number behind it, and FailureOutcome and SignalOutcome
 * add what became of the events and pair the line with an exit status. StatusLine gives their
 * lines the common front.
 */
#include "base/Outcome.h"

#include <cstring>
#include <string>

namespace kalomer {

namespace {

struct Words {
    int number;
    std::string_view text;
};

// The codes the file services answer: 256 plus a DOS error number, or a device fault (1-12).
constexpr Words ECodeTable[] = {
    {1, "unknown unit"},
    {2, "drive not ready"},
    {3, "unknown command"},
    {12, "device failure"},
    {257, "invalid function"},
    {258, "no such file"},
    {259, "no such folder"},
    {260, "too many open files"},
    {261, "permission denied"},
    {262, "bad file handle"},
    {264, "out of memory"},
    {273, "not the same device"},
    {275, "read-only file system"},
    {281, "seek error"},
    {287, "general failure"},
    {288, "file in use"},
    {295, "no space left on device"},
    {336, "file exists"},
};

// The failures the program numbers itself when it ends through its error handler.
constexpr Words ErrorNumberTable[] = {
    {5, "invalid argument"},       {6, "overflow"},          {7, "out of memory"},
    {9, "subscript out of range"}, {51, "internal error"},   {70, "permission denied"},
    {71, "device not ready"},      {72, "disk media error"}, {75, "file access error"},
};

// `otherwise` comes back as a view, not a copy, so it must outlive the result, as the literals
// passed here do; ECodeReason hands such a view on to its caller.
template <std::size_t N>
std::string_view Lookup(const Words (&table)[N], int number, std::string_view otherwise) {
    for (const auto& w : table)
        if (w.number == number) return w.text;
    return otherwise;
}

constexpr std::string_view NothingWasSaved = "; nothing was saved";

}  // namespace

std::string StatusLine(std::string_view subject, std::string_view reason) {
    std::string line = "kalomer: ";
    if (!subject.empty()) line.append(subject).append(": ");
    return line.append(reason);
}

std::string_view ECodeReason(int ecode) { return Lookup(ECodeTable, ecode, "file service failure"); }

std::string ECodeWords(int ecode) {
    return std::string(Lookup(ECodeTable, ecode, "file service failed")) + " (ECode " +
           std::to_string(ecode) + ")";
}

std::string ErrorNumberWords(int errorNumber) {
    return std::string(Lookup(ErrorNumberTable, errorNumber, "program failure")) + " (error " +
           std::to_string(errorNumber) + ")";
}

Outcome FailureOutcome(const std::string& path, int ecode, int errorNumber, const std::string& keptAside,
                       const std::string& stateRefusal) {
    // With ecode 261, error number 0 gives "permission denied (ECode 261)", but 71 gives "device
    // not ready (error 71)". With both 0 the words are "program failure (error 0)".
    const bool byECode = ecode != 0 && errorNumber < 70;
    std::string words = byECode ? ECodeWords(ecode) : ErrorNumberWords(errorNumber);
    if (!stateRefusal.empty()) words += "; the " + stateRefusal;
    words += NothingWasSaved;
    if (!keptAside.empty()) words += "; the edited events were kept in " + keptAside;
    return {exitstatus::NothingSaved, StatusLine(path, words)};
}

Outcome SignalOutcome(const std::string& path, int sig) {
    // Signal 15 ends with status 128 + 15 = 143. An empty path means no event file was open, so
    // the clause about saving is left out along with the subject.
    std::string words = "stopped by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    if (!path.empty()) words += NothingWasSaved;
    return {exitstatus::SignalBase + sig, StatusLine(path, words)};
}

}  // namespace kalomer
