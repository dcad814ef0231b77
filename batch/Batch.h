// The modes that need no terminal: a node's events listed as the review table shows them,
// exported as JSON, imported from JSON, or a JSON text only checked; and across many nodes the
// agenda of their runs, the check of their schedules and their differences. The file is found, opened
// and loaded by the same file store as the editor's, and written only through its save, so an
// import replaces the file as End does and leaves the old bytes on any failure. Every refusal
// and fault is one plain line on the error stream; the answer is the exit status.
// Uses the command line, the outcome words, the file store, the event table and the JSON codec.
#pragma once

#include <ctime>
#include <iosfwd>
#include <span>
#include <string>

#include "event/EventRecord.h"
#include "event/LocalZone.h"
#include "files/FileFaults.h"
#include "files/StateFolder.h"

#include "batch/CommandLine.h"

namespace kalomer {

struct BatchStreams {
    std::istream& in;   // the JSON of "--import -"
    std::ostream& out;  // the list or the JSON
    std::ostream& err;
};

// What --edit runs, as main reads it from the environment: the editor ($VISUAL, else $EDITOR,
// else vi), as words split at blanks with no shell between, and the folder of the private
// temporary file it edits ($TMPDIR, else /tmp).
struct EditorSetting {
    std::string command = "vi";
    std::string tempFolder = "/tmp";
    char* const* environment = nullptr;  // the program's environment, which the editor is given
};

// The time of the run, read once, and the operator's zone: what the agenda and the check count
// from.
struct BoardClock {
    std::time_t now;
    const LocalZone& zone;
};

// Runs the batch mode of `line` (List, Export, Import, Check, Agenda, Schedules, Diff, History,
// Undo or EditInEditor) and gives the exit status; the file services write through `faults`,
// and put what the file's folder refuses into `state`. A NODE is looked for along `pathList`,
// PATH's value as main read it, when no folder is named.
int RunBatch(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
             const std::string& pathList, const BoardClock& clock, const EditorSetting& editor = {});

// The list: the review table's heading, then one row per event as the table shows it, in UTF-8,
// without trailing blanks; or only the rows of `numbers` (counted from 1), each with its number.
std::string ListText(std::span<const EventRecord> events);
std::string ListText(std::span<const EventRecord> events, std::span<const int> numbers);

}  // namespace kalomer
