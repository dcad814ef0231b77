// The command line: what the operator asked for, parsed once with getopt_long from one option
// table, with --help and --version. It lives beside the modes without a terminal, which own most
// of its options; the editor takes its mode, its folder, --read-only and the node named (found
// by event/EventTarget.h, as every mode finds it). Nothing here needs a terminal.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "event/NodeList.h"  // HighestNode
#include "event/SaveHistory.h"

namespace kalomer {

struct CommandLine {
    // What the run does. Each further mode gets its own value and its option in the table.
    // Change: --set, --delete and --append without --import, which they may also follow.
    // History: the node's saves listed; Undo: one of them taken back; EditInEditor: the node's
    // JSON edited in the operator's own editor. Agenda, Schedules (--check of NODES without JSON)
    // and Diff look across many nodes.
    enum class Mode {
        Edit,
        Help,
        Version,
        List,
        Export,
        Import,
        Check,
        Change,
        History,
        Undo,
        EditInEditor,
        Agenda,
        Schedules,
        Diff
    };
    Mode mode = Mode::Edit;
    std::string folder;     // -d/--dir: the only folder searched; empty: the usual search
    std::string json;       // --import/--check: the JSON file to read, "-" for standard input
    std::string listed;     // --list=EVENTS: the events listed; empty: every event
    bool readOnly = false;  // -R/--read-only: every node opened for looking only
    // The arguments after the options: as given, but for the modes that write a list of nodes
    // ("2-30,35") stands as one operand per node.
    std::vector<std::string> operands;

    // --set=EVENTS:FIELD=VALUE, --delete=EVENTS and --append=JSON, in the order given.
    struct Change {
        enum class Kind { Set, Delete, Append };
        Kind kind;
        std::string argument;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
    bool dryRun = false;      // -n/--dry-run: say what would change, write nothing
    bool verbose = false;     // -v/--verbose: say what was changed
    bool allowEmpty = false;  // --allow-empty: an import may leave a node without events
    enum class Shape { Both, Values, Texts };
    Shape shape = Shape::Both;  // --values, --texts: what --export writes

    int undoSave = 0;    // --undo=N: the save numbered N of --history; 0: the last one
    bool force = false;  // --force: an undo written over the fields changed since
    HistoryLimit keep;   // --history-limit: what each node's history keeps

    bool keepRunStamps = false;  // --keep-run-stamps: an import keeps each node's LastRun and NextRun
    // --agenda: the days of the window from now, the disabled events too, and the form.
    int days = 1;
    bool disabled = false;
    enum class Form { Table, Tabs, Json };
    Form form = Form::Table;
    bool runStamps = false;  // --run-stamps: --diff compares LastRun and NextRun too

    // Whether the run writes the nodes it names.
    bool Writes() const {
        return mode == Mode::Import || mode == Mode::Change || mode == Mode::Undo ||
               mode == Mode::EditInEditor;
    }
    // Whether the run reads many nodes to look across them.
    bool AcrossNodes() const { return mode == Mode::Agenda || mode == Mode::Schedules || mode == Mode::Diff; }
};

// A command line that cannot be followed; what() says why, in words.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses the arguments (argv[0] is the program's name). Throws UsageError for an unknown option,
// a missing option argument, two modes at once, an option the mode does not take, a --set or
// --delete that names nothing, a list of nodes that is none, or more or fewer operands than the
// mode takes.
CommandLine ParseCommandLine(int argc, char* const argv[]);

// The one-line synopsis, and the whole help text that --help prints.
std::string UsageLine();
std::string HelpText();
// "kalomer 1.21", the copyright and the licence, as --version prints them (GNU style).
std::string VersionText();

}  // namespace kalomer
