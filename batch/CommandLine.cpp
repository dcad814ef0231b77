/*
 * Turns argv into a CommandLine, throwing a UsageError for a line that cannot be followed, and
 * makes the texts of --help and --version. One option table feeds getopt_long, the help rows and
 * the functions that fill in the CommandLine, so an option is added in one place. Options are
 * applied in the order given, where a clash of two modes, shapes or forms is caught at once. The
 * checks that need the whole line come after the scan: which options go together, what the node
 * lists stand for, how many operands are left. The scan uses getopt's global state, so two threads
 * must not parse at the same time.
 */
#include "batch/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/Version.h"
#include "event/EventEdits.h"
#include "event/EventTarget.h"
#include "event/NodeList.h"
#include "files/FileServices.h"

namespace kalomer {

namespace {

// One row per option: getopt_long's tables and the help text are both made from it.
struct OptionSpec {
    // Without the leading "--". A plain literal, since getopt_long's table keeps the pointer
    // itself and does not copy the text.
    const char* longName;
    char shortName;            // 0: the option has its long name only
    const char* argumentName;  // nullptr: the option takes no argument
    const char* help;
    // Called once for each time the option stands on the line. The argument is nullptr for an
    // option that takes none and for an optional one left out, so rows with an optional argument
    // must test it before use. It is a plain function pointer, so the lambdas of the table can
    // capture nothing.
    void (*apply)(CommandLine& line, const char* argument);
    bool argumentOptional = false;  // the argument may be left out ("--list" or "--list=EVENTS")
};

using Mode = CommandLine::Mode;
using Change = CommandLine::Change;

// Digits alone, at most nine of them: the largest, 999999999, fits an int, so stoi can neither
// throw nor overflow. A sign or a blank is refused by the digit test, and "0" or "000" by the last
// line. By then `number` is already overwritten, so a caller must not use it after false.
bool ParseSaveNumber(const char* text, int& number) {
    const std::string s = text;
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    number = std::stoi(s);
    return number > 0;
}

// A mode option: one mode per run, so a second, different one is a usage error. The changes may
// follow an import: the import is then the mode.
void SetMode(CommandLine& line, Mode mode, const char* option) {
    // An import after a change takes the mode over: "--set 3:Method=2 --import x.json" goes from
    // Change to Import and keeps the change already in the list. In the other order AddChange
    // leaves the mode at Import, so both spellings end up alike.
    const bool toImport = mode == Mode::Import && line.mode == Mode::Change;
    // Mode::Edit stands for "no mode chosen yet", so the first mode option passes. The same mode
    // given twice passes too; its later argument then replaces the earlier one, as with two
    // --import.
    if (line.mode != Mode::Edit && line.mode != mode && !toImport)
        throw UsageError("option '--" + std::string(option) + "' cannot be combined with another mode");
    line.mode = mode;
}

// Shape::Both means that neither option was given. Naming the same shape twice does no harm; the
// other one after it is refused, whichever came first.
void SetShape(CommandLine& line, CommandLine::Shape shape) {
    if (line.shape != CommandLine::Shape::Both && line.shape != shape)
        throw UsageError("options '--values' and '--texts' cannot be combined");
    line.shape = shape;
}

// Works as SetShape does, with Form::Table as the state before either option.
void SetForm(CommandLine& line, CommandLine::Form form) {
    if (line.form != CommandLine::Form::Table && line.form != form)
        throw UsageError("options '--tsv' and '--json' cannot be combined");
    line.form = form;
}

// --days N: whole days, 1 to 366.
void SetDays(CommandLine& line, const char* argument) {
    const std::string_view text(argument);
    int days = 0;
    // from_chars skips no blanks and takes no plus sign, and it reports a number too large for an
    // int as an error. It stops at the first character that is no digit, so the test of `end` is
    // what refuses "7d", which would otherwise count as 7. "-3" is read as a number and refused by
    // the range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (error != std::errc() || end != text.data() + text.size() || days < 1 || days > 366)
        throw UsageError("option '--days': '" + std::string(text) +
                         "' is not a number of days from 1 to 366");
    line.days = days;
}

// Keeps the change as text, in the order of the command line, which is the order the steps run in.
// Its argument is looked at in CheckCombination, after the scan, so that the faults of several
// changes can be said together.
void AddChange(CommandLine& line, Change::Kind kind, const char* option, const char* argument) {
    // After --import the mode must stay Import: SetMode would refuse to go from Import to Change.
    if (line.mode != Mode::Import) SetMode(line, Mode::Change, option);
    line.changes.push_back({kind, argument});
}

// The order of the rows is the order of --help. A row's place also gives the getopt value of an
// option without a letter, so letters must differ from each other, while rows may be moved freely.
constexpr OptionSpec OptionTable[] = {
    {"dir", 'd', "DIR", "look for EVENT.n in DIR only (not along PATH, not in /)",
     [](CommandLine& l, const char* a) { l.folder = a; }},
    {"list", 'l', "EVENTS", "print the events (or EVENTS) as the review table does",
     [](CommandLine& l, const char* a) {
         // As the argument is optional, getopt takes it only when it is attached: "--list=3" picks
         // event 3, while "--list 3" lists node 3. A bare --list leaves `listed` empty, and
         // CheckCombination then has no pick to parse.
         SetMode(l, Mode::List, "list");
         l.listed = a ? a : "";
     },
     true},
    {"export", 'e', nullptr, "print the events as JSON",
     [](CommandLine& l, const char*) { SetMode(l, Mode::Export, "export"); }},
    {"import", 'i', "JSON", "replace the events by those of JSON (-: standard input)",
     [](CommandLine& l, const char* a) {
         SetMode(l, Mode::Import, "import");
         l.json = a;
     }},
    {"check", 'c', "JSON", "check JSON as --import would; with NODES, as --import -n",
     [](CommandLine& l, const char* a) {
         SetMode(l, Mode::Check, "check");
         l.json = a;
     }},
    {"keep-run-stamps", 0, nullptr, "with --import: each node keeps its LastRun and NextRun",
     [](CommandLine& l, const char*) { l.keepRunStamps = true; }},
    {"agenda", 'a', nullptr, "print every run of NODES in the next day, in time order",
     [](CommandLine& l, const char*) { SetMode(l, Mode::Agenda, "agenda"); }},
    {"days", 0, "N", "with --agenda: the next N days (1-366)",
     [](CommandLine& l, const char* a) { SetDays(l, a); }},
    {"disabled", 0, nullptr, "with --agenda: the disabled events too, marked",
     [](CommandLine& l, const char*) { l.disabled = true; }},
    {"tsv", 0, nullptr, "with --agenda: tab-separated fields, no heading",
     [](CommandLine& l, const char*) { SetForm(l, CommandLine::Form::Tabs); }},
    {"json", 0, nullptr, "with --agenda: JSON, under the export's field names",
     [](CommandLine& l, const char*) { SetForm(l, CommandLine::Form::Json); }},
    {"diff", 0, nullptr, "print how each of NODES differs from the first",
     [](CommandLine& l, const char*) { SetMode(l, Mode::Diff, "diff"); }},
    {"run-stamps", 0, nullptr, "with --diff: compare LastRun and NextRun too",
     [](CommandLine& l, const char*) { l.runStamps = true; }},
    {"set", 0, "EVENTS:FIELD=VALUE", "set FIELD of EVENTS (3, 1,4-6, all, Action=9) to VALUE",
     [](CommandLine& l, const char* a) { AddChange(l, Change::Kind::Set, "set", a); }},
    {"delete", 0, "EVENTS", "delete EVENTS, keeping the order of the rest",
     [](CommandLine& l, const char* a) { AddChange(l, Change::Kind::Delete, "delete", a); }},
    {"append", 0, "JSON", "add the events of JSON (-: standard input) after the rest",
     [](CommandLine& l, const char* a) { AddChange(l, Change::Kind::Append, "append", a); }},
    {"dry-run", 'n', nullptr, "show what a write would change, and write nothing",
     [](CommandLine& l, const char*) { l.dryRun = true; }},
    {"verbose", 'v', nullptr, "show what a write changed",
     [](CommandLine& l, const char*) { l.verbose = true; }},
    {"allow-empty", 0, nullptr, "let --import or --delete leave a node without events",
     [](CommandLine& l, const char*) { l.allowEmpty = true; }},
    {"values", 0, nullptr, "with --export: the stored values alone",
     [](CommandLine& l, const char*) { SetShape(l, CommandLine::Shape::Values); }},
    {"texts", 0, nullptr, "with --export: the texts, and values no text gives back",
     [](CommandLine& l, const char*) { SetShape(l, CommandLine::Shape::Texts); }},
    {"history", 0, nullptr, "list NODE's saves, newest first (-v: what each changed)",
     [](CommandLine& l, const char*) { SetMode(l, Mode::History, "history"); }},
    {"undo", 0, "N", "take back the last save of NODE (or save N of --history)",
     [](CommandLine& l, const char* a) {
         SetMode(l, Mode::Undo, "undo");
         // A bare --undo leaves undoSave at its initial value. "--undo=" does pass an argument, an
         // empty one, and is refused as no save number.
         if (a && !ParseSaveNumber(a, l.undoSave))
             throw UsageError("option '--undo': '" + std::string(a) + "' is no save number");
     },
     true},
    {"force", 0, nullptr, "with --undo: also put back fields changed since that save",
     [](CommandLine& l, const char*) { l.force = true; }},
    {"edit", 0, nullptr, "edit NODE as JSON in your $VISUAL or $EDITOR",
     [](CommandLine& l, const char*) { SetMode(l, Mode::EditInEditor, "edit"); }},
    {"history-limit", 0, "SAVES[,SIZE]", "keep the last SAVES saves (100) of at most SIZE (8M)",
     [](CommandLine& l, const char* a) {
         if (!ParseHistoryLimit(a, l.keep))
             throw UsageError("option '--history-limit': '" + std::string(a) +
                              "' is no count of saves[,size]");
     }},
    {"read-only", 'R', nullptr, "open every node for looking only: read, never written",
     [](CommandLine& l, const char*) { l.readOnly = true; }},
    {"help", 'h', nullptr, "show this help and end",
     [](CommandLine& l, const char*) { SetMode(l, Mode::Help, "help"); }},
    {"version", 'V', nullptr, "show the version and end",
     [](CommandLine& l, const char*) { SetMode(l, Mode::Version, "version"); }},
};

// How many operands each mode takes: the editor and the modes of one node's saves one, the list,
// the export and the modes that write one or more, the check any number.
constexpr int Many = 1 << 30;
// CheckOperands also uses this number as the index of the first operand too many: with a limit of
// 1 and operands "2" and "3", operands[1], the "3", is the one named. A mode that has no case here
// takes no operand, so a new mode that works on nodes needs one.
int MostOperands(Mode mode) {
    switch (mode) {
        case Mode::Edit:
        case Mode::History:
        case Mode::Undo:
        case Mode::EditInEditor: return 1;
        case Mode::List:
        case Mode::Export:
        case Mode::Import:
        case Mode::Change:
        case Mode::Check:
        case Mode::Agenda:
        case Mode::Schedules:
        case Mode::Diff: return Many;
        default: return 0;
    }
}
// Counted after the node lists are expanded: "--diff 2-3" has its two nodes, while "--diff 2 2"
// shrinks to one operand and is refused. Mode::Edit is at 0 because the program asks for the node
// itself, and Mode::Check because a JSON text can be checked without a node.
int FewestOperands(Mode mode) {
    if (mode == Mode::Diff) return 2;
    return mode == Mode::List || mode == Mode::Export || mode == Mode::Import || mode == Mode::Change ||
                   mode == Mode::History || mode == Mode::Undo || mode == Mode::EditInEditor ||
                   mode == Mode::Agenda || mode == Mode::Schedules
               ? 1
               : 0;
}

// The getopt_long value of an option: its letter, or a number past every letter.
int OptionValue(const OptionSpec& o) {
    // The index is the distance of `o` from the start of OptionTable, so `o` must be a reference
    // to a row of the table; a loop over copies would give nonsense. --keep-run-stamps, the row at
    // index 5, gets 261. Starting at 256 keeps these values apart from the letters and from
    // getopt's own answers '?' and ':'.
    return o.shortName ? o.shortName : 256 + static_cast<int>(&o - OptionTable);
}

constexpr std::string_view ProgramName = "kalomer";

// The option a getopt_long error is about: the long option as written (without its "=value"),
// else the short option letter.
std::string OptionName(int shortName, const char* element) {
    // "--foo=1" gives "--foo". For anything that does not start with "--" the letter getopt left
    // in optopt is used, since the element may hold several letters run together, as "-nv" does.
    const std::string written = element ? element : "";
    if (written.rfind("--", 0) == 0) return written.substr(0, written.find('='));
    return std::string("-") + static_cast<char>(shortName);
}

const char* ChangeOption(Change::Kind kind) {
    switch (kind) {
        case Change::Kind::Set: return "set";
        case Change::Kind::Delete: return "delete";
        default: return "append";
    }
}
// Needs at least one change. In Mode::Change there is one, because AddChange sets that mode and
// adds the change in the same call.
const char* FirstChangeOption(const CommandLine& line) { return ChangeOption(line.changes.front().kind); }

// The options that only some modes take, and the arguments of the changes, which are checked
// before anything is read or written.
void CheckCombination(const CommandLine& line) {
    // Mode::Check counts as writing here, so that --dry-run and --verbose go with it.
    // ParseCommandLine itself sets dryRun for a --check with nodes before this runs, and that line
    // would be refused without this.
    const bool writes = line.Writes() || line.mode == Mode::Check;
    // --dry-run is refused for --edit though --verbose is not, and --verbose is also taken by
    // --history, which writes nothing. When both options are given and this test fails, --dry-run
    // is among the wrong ones, so the message can name it first.
    if ((line.dryRun && (!writes || line.mode == Mode::EditInEditor)) ||
        (line.verbose && !writes && line.mode != Mode::History))
        throw UsageError(std::string("option '--") + (line.dryRun ? "dry-run" : "verbose") +
                         "' goes only with a mode that writes (--import, --set, --delete, --append, --undo)");
    // In a run of changes, --allow-empty needs a --delete among them: a --set or an --append
    // cannot leave a node empty.
    const bool deletes = std::any_of(line.changes.begin(), line.changes.end(),
                                     [](const Change& c) { return c.kind == Change::Kind::Delete; });
    if (line.allowEmpty && line.mode != Mode::Import && line.mode != Mode::Check && !deletes &&
        line.mode != Mode::EditInEditor)
        throw UsageError(
            "option '--allow-empty' goes only with '--import', '--check', '--delete' or '--edit'");
    if (line.force && line.mode != Mode::Undo) throw UsageError("option '--force' goes only with '--undo'");
    if (line.keepRunStamps && line.mode != Mode::Import && line.mode != Mode::Check)
        throw UsageError("option '--keep-run-stamps' goes only with '--import' or '--check'");
    // These options leave no mark but their value, so they are found by a value other than the
    // initial one. The first in this order is named: "--json --days 7" without --agenda complains
    // of --days.
    const char* agendaOption = line.days != 1                         ? "days"
                               : line.disabled                        ? "disabled"
                               : line.form == CommandLine::Form::Tabs ? "tsv"
                               : line.form == CommandLine::Form::Json ? "json"
                                                                      : nullptr;
    if (agendaOption && line.mode != Mode::Agenda)
        throw UsageError(std::string("option '--") + agendaOption + "' goes only with '--agenda'");
    if (line.runStamps && line.mode != Mode::Diff)
        throw UsageError("option '--run-stamps' goes only with '--diff'");
    if (line.shape != CommandLine::Shape::Both && line.mode != Mode::Export)
        throw UsageError(std::string("option '--") +
                         (line.shape == CommandLine::Shape::Values ? "values" : "texts") +
                         "' goes only with '--export'");
    // Every change that cannot be followed is said, each on a line of its own.
    int fromInput = line.json == "-" ? 1 : 0;
    // The checks above throw at the first fault; from here on faults are gathered, one a line, and
    // thrown together.
    std::string faults;
    for (const Change& c : line.changes) {
        const std::string option = std::string("option '--") + ChangeOption(c.kind) + "': ";
        std::string why;
        // Parsed for the fault alone and the result dropped. StepOf, in ChangePlan.cpp, parses the
        // same text again and ignores a failure there, so an argument let through here would run
        // as an empty step without a word.
        if (c.kind == Change::Kind::Set && !ParseFieldSetting(c.argument, why)) faults += option + why + "\n";
        if (c.kind == Change::Kind::Delete && !ParseEventPick(c.argument, why)) faults += option + why + "\n";
        if (c.kind == Change::Kind::Append && c.argument.empty())
            faults += option + "an empty argument names no JSON file (- is standard input)\n";
        // Adds 1 for each --append of "-". Standard input is used up by its first reader, so
        // "--import - --append -" counts 2 and is refused, where the second text would come out
        // empty.
        fromInput += c.kind == Change::Kind::Append && c.argument == "-";
    }
    if (fromInput > 1) faults += "standard input (-) can be read for one JSON text only\n";
    if (std::string why; !line.listed.empty() && !ParseEventPick(line.listed, why))
        faults += "option '--list': " + why + "\n";
    // Each fault ends in a newline; the last one is cut off so that the message does not end in an
    // empty line.
    if (!faults.empty()) throw UsageError(faults.substr(0, faults.size() - 1));
}

// A list of node numbers and ranges ("2-30,35") stands for each node once, in ascending order;
// any other operand (a node, a FILE) stands for itself.
std::vector<std::string> ExpandNodeLists(const std::vector<std::string>& operands) {
    // Keeps the place where each target first appears: "3" then "2-4" gives 3, 2, 4. The order
    // matters to --diff, which compares with the first. Targets are compared as text, so a node
    // given by its number and again by the path of its file stays in twice.
    std::vector<std::string> targets;
    const auto add = [&](const std::string& t) {
        if (std::find(targets.begin(), targets.end(), t) == targets.end()) targets.push_back(t);
    };
    for (const std::string& operand : operands) {
        // A lone number is kept as written and not sent through ParseNodeList. Anything with a
        // character outside digits, comma and hyphen, such as a path, cannot be a list.
        if (operand.find_first_not_of("0123456789,-") != std::string::npos || AllDigits(operand)) {
            add(operand);
            continue;
        }
        const NodeList list = ParseNodeList(operand);
        // One list that cannot be read refuses the whole line, so no node of the run is touched.
        if (!list.Read()) throw UsageError("'" + operand + "' is no list of nodes: " + list.problem);
        for (const int n : list.nodes) add(std::to_string(n));
    }
    return targets;
}

// A node, a list of nodes ("2-30,35") or an EVENT.n file, as opposed to a JSON text's file
// ("-" is standard input's).
bool NamesNodes(const std::string& argument) {
    // The hyphen is also a character of node lists, so without this test "-" would pass the next
    // one and standard input could not be checked.
    if (argument.empty() || argument == "-") return false;
    // Made up of list characters alone, it is taken for nodes even when a JSON file of that name
    // exists: "--check 12" checks node 12.
    if (argument.find_first_not_of("0123456789,-") == std::string::npos) return true;
    return NodeOfFileName(NameOf(argument)) >= 0;
}

// getopt_long's two tables, made from OptionTable.
struct GetoptTables {
    std::string shortOptions = ":";  // a missing argument answers ':', told apart from '?'
    std::vector<option> longOptions;
};

// The short string comes out as ":d:l::ei:c:anvRhV": one colon after a letter that needs an
// argument, two where it may be left out, none where there is none. Options without a letter go
// into the long table alone.
GetoptTables MakeGetoptTables() {
    GetoptTables tables;
    for (const auto& o : OptionTable) {
        if (o.shortName) {
            tables.shortOptions += o.shortName;
            if (o.argumentName) tables.shortOptions += o.argumentOptional ? "::" : ":";
        }
        // The nullptr is getopt's flag pointer: with none, getopt_long returns the option's value,
        // and for an option with a letter the long and the short form give the same one.
        tables.longOptions.push_back({o.longName,
                                      !o.argumentName      ? no_argument
                                      : o.argumentOptional ? optional_argument
                                                           : required_argument,
                                      nullptr, OptionValue(o)});
    }
    // getopt_long is given no length; it stops at this row of zeros and would read past the end of
    // the vector without it.
    tables.longOptions.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

// The usage error of getopt_long's answer `c` for the argument `element`: '?' for an unknown
// option or an argument given to one that takes none, ':' for a missing argument.
[[noreturn]] void ThrowOptionError(int c, const char* element) {
    const std::string name = OptionName(optopt, element);
    if (c == ':') throw UsageError("option '" + name + "' needs an argument");
    // '?' also stands for an argument given to an option that takes none, as in "--export=x". A
    // known option without an argument can only get here that way. An abbreviation that fits
    // several options, such as "--h", matches no full name and is reported as unknown.
    for (const auto& o : OptionTable)
        if (!o.argumentName && name == std::string("--") + o.longName)
            throw UsageError("option '" + name + "' takes no argument");
    throw UsageError("unknown option '" + name + "'");
}

// Every option of argv, applied to `line` in the order given; the operands are the rest.
void ReadOptions(int argc, char* const argv[], CommandLine& line) {
    // Must outlive the loop, since getopt_long reads the string and the rows through bare pointers
    // at each call.
    const GetoptTables tables = MakeGetoptTables();
    // Keeps getopt from printing messages of its own; its faults are thrown as UsageError.
    opterr = 0;
    optind = 0;  // a fresh scan, also when called again
    for (;;) {
        // GNU getopt_long moves operands behind the options as it scans, so "2 --list" works like
        // "--list 2". When it answers -1, what stands from optind on is operands, including
        // whatever follows "--".
        const int c =
            getopt_long(argc, argv, tables.shortOptions.c_str(), tables.longOptions.data(), nullptr);
        if (c == -1) break;
        if (c == '?' || c == ':') ThrowOptionError(c, argv[optind - 1]);
        // The values differ from row to row, so one row applies. An apply that throws leaves
        // `line` half filled; ParseCommandLine's is a local, lost with the exception.
        for (const auto& o : OptionTable)
            if (OptionValue(o) == c) o.apply(line, optarg);
    }
    for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
}

// As many operands as the mode takes, and none empty.
void CheckOperands(const CommandLine& line) {
    if (static_cast<int>(line.operands.size()) > MostOperands(line.mode))
        throw UsageError("unexpected argument '" +
                         line.operands[static_cast<std::size_t>(MostOperands(line.mode))] + "'");
    if (static_cast<int>(line.operands.size()) < FewestOperands(line.mode))
        throw UsageError("a NODE or FILE is needed");
    if (!line.operands.empty() && line.operands.front().empty())
        throw UsageError("an empty argument names no node and no file");
}

// The mode names the option, so an import with changes after it is reported as --import. The last
// branch takes the first change of the list and relies on the mode being Change there.
void CheckReadOnly(const CommandLine& line) {
    if (line.readOnly && line.Writes())
        throw UsageError("option '--read-only' cannot be combined with '--" +
                         std::string(line.mode == Mode::Import         ? "import"
                                     : line.mode == Mode::Undo         ? "undo"
                                     : line.mode == Mode::EditInEditor ? "edit"
                                                                       : FirstChangeOption(line)) +
                         "'");
}

}  // namespace

// The order of the steps counts. --check is settled first as a JSON text or as nodes, since the
// later checks go by the mode. Node lists are expanded before operands are counted, so that the
// limits apply to nodes and not to words of the command line.
CommandLine ParseCommandLine(int argc, char* const argv[]) {
    CommandLine line;
    ReadOptions(argc, argv, line);
    // --check NODES: what --check takes is nodes, not a JSON text, when it reads as nodes.
    if (line.mode == Mode::Check && NamesNodes(line.json)) {
        // Goes to the front because it stood before the operands: "--check 2 3" becomes the
        // operands 2 and 3. With the mode now Schedules, options such as --allow-empty and
        // --keep-run-stamps, which Mode::Check takes, are refused by CheckCombination.
        line.operands.insert(line.operands.begin(), line.json);
        line.json.clear();
        line.mode = Mode::Schedules;
    }
    // --check of a JSON text with nodes goes the way of an import; dryRun is what keeps it from
    // writing to them.
    if (line.mode == Mode::Check && !line.operands.empty()) line.dryRun = true;
    CheckCombination(line);
    if (line.Writes() || line.mode == Mode::Check || line.AcrossNodes() || line.mode == Mode::List ||
        line.mode == Mode::Export)
        line.operands = ExpandNodeLists(line.operands);
    CheckOperands(line);
    CheckReadOnly(line);
    if ((line.mode == Mode::Import || line.mode == Mode::Check) && line.json.empty())
        throw UsageError("an empty argument names no JSON file (- is standard input)");
    return line;
}

std::string UsageLine() { return "Usage: " + std::string(ProgramName) + " [OPTION]... [NODE | FILE]\n"; }

namespace {

// The column at which every description of --help starts; a longer option or operand puts its
// description on the next line, as GNU tools do, so that every description lines up.
constexpr std::size_t HelpColumn = 22;

// Keeps at least two blanks before the description. "  -d, --dir=DIR" has 15 characters and is
// filled up to 22; "      --keep-run-stamps" has 23, over the 20 that fit, so its description goes
// to the next line behind 22 blanks.
std::string HelpRow(std::string left, std::string_view description) {
    if (left.size() + 2 > HelpColumn) left += "\n" + std::string(HelpColumn, ' ');
    else left.resize(HelpColumn, ' ');
    return left + std::string(description) + "\n";
}

// The operands of --help, before the options.
constexpr std::pair<std::string_view, std::string_view> OperandHelp[] = {
    {"  NODE", "a node number from 0 to 250: its EVENT.n opens at once"},
    {"  FILE", "a path to a file EVENT.n (any case), opened as node n"},
    {"  NODES", "one or more of NODE, FILE, or nodes as 2-30,35"},
};

// What --help tells after the options.
constexpr std::string_view HelpNotes =
    "\n"
    "Without NODE or FILE the program asks for the node number. EVENT.n is looked\n"
    "for in the current folder, then along PATH, then in /; with --dir in DIR only.\n"
    "\n"
    "Exit status: 0 when done (also after leaving without saving); 1 when the file\n"
    "could not be opened or the terminal cannot be used; 2 for a wrong command line;\n"
    "3 when a failure ended the program (nothing saved); 128+N after signal N.\n"
    "\n"
    "--list, --export, --import and --check need no terminal. An import checks\n"
    "every event of JSON first: each fault is one line on standard error naming\n"
    "the event (counted from 1) and the field, and nothing is written (status 1).\n"
    "Otherwise the file is written by End's own save, which leaves the old bytes\n"
    "on any failure. The file's first slot, which holds no event, is written as\n"
    "zeros, as End writes it, so --export then --import gives back the same bytes\n"
    "but there; a trailing piece shorter than a slot is dropped. A file that holds\n"
    "exactly the bytes an import would write is left as it is, time stamp and\n"
    "all. An import creates a missing EVENT.n when its folder is named (--dir,\n"
    "or FILE).\n"
    "\n"
    "--import, --set, --delete and --append write each of NODES on its own, as End\n"
    "saves, and go on past a node that fails (each failure one line on standard\n"
    "error; the status is the first failure's). --set, --delete and --append may\n"
    "follow --import and be given many times: they apply after the import, in the\n"
    "order given, each to the events as the one before left them. FIELD is a name\n"
    "of --export (Method or MethodText, NextRun, Parameter, Days, ScheduleText..);\n"
    "VALUE its stored number, or its text as the field's editor takes it (Hard,\n"
    "YES, \"Bell on\", \"07/04/93 12:34\", Sun,Sat, \"Every 6 hours\"). A write\n"
    "that changes nothing writes nothing. --dry-run and --verbose print one line a\n"
    "changed field (EVENT.2: event 3: Method: Flex -> Hard). An import of no\n"
    "events, or a delete of every event, needs --allow-empty. --import takes each\n"
    "of --export's three shapes. --list and --export of several NODES give one\n"
    "text: each node's list after a line naming its file, or one JSON {\"Format\":\n"
    "\"KALOMER nodes 1\", \"Nodes\": [{\"Node\": 2, \"Events\": [...]}, ...]}, which\n"
    "--import takes back, each of NODES taking the events of its own node.\n"
    "EVENTS is a number (3), a list (1,4-6), all, or FIELD=VALUE: the events\n"
    "whose FIELD holds VALUE (Action=Bell on, Method=2; no ':' in its VALUE),\n"
    "which stay the same events after a sort or a delete.\n"
    "Every fault of a run is one line on standard error before it stops.\n"
    "\n"
    "Every save keeps the file it replaced in .EVENT.n.kalomer-history beside it:\n"
    "--history lists the saves, --undo takes back the last (--undo=N save N), as\n"
    "git revert does: what was written since is kept, and a field changed since\n"
    "stops it unless --force is given.\n"
    "\n"
    "--edit writes NODE's JSON to a private file in $TMPDIR and runs $VISUAL, else\n"
    "$EDITOR, else vi, split at blanks (no shell); the text is then checked as\n"
    "--import checks it (a fault asks \"edit again? (y/n)\" on the terminal) and\n"
    "written by End's save. An unchanged or emptied text, or a failed editor,\n"
    "writes nothing. The file is removed whatever happens.\n"
    "\n"
    "--agenda, --check NODES and --diff look across nodes. --agenda lists every run\n"
    "in time order: the stored NextRun, then what the schedule gives after it in\n"
    "the local time of TZ (hourly: every IntervalHours; daily: on the chosen\n"
    "weekdays; monthly: on DayOfMonth; yearly: on Month and DayOfMonth; at\n"
    "NextRun's time of day); a time daylight saving skips runs at the end of the\n"
    "gap, one it repeats once, at the first. --check NODES prints one line a\n"
    "finding (status 1; 0 with none): a schedule that never runs, a next run long\n"
    "past (over 7 days) or on a weekday the schedule leaves out, a time the clock\n"
    "skips, a missing batch file, Hard events of two nodes in one minute. --diff\n"
    "compares each node with the first, run stamps left out (status 0 when all\n"
    "agree, 1 when any differs, 2 when a node is missing).\n"
    "\n"
    "The whole manual: man kalomer.\n";

}  // namespace

// The left part without a letter starts with six blanks, the width of "  -d, ", so the long names
// line up. An optional argument is shown as "[=EVENTS]", with the equals sign inside the brackets,
// because it is taken only when attached.
std::string HelpText() {
    std::string text = UsageLine();
    text += "Edit the event schedule of one bulletin-board node: the file EVENT.n of node n.\n\n";
    for (const auto& [operand, description] : OperandHelp) text += HelpRow(std::string(operand), description);
    for (const auto& o : OptionTable) {
        std::string left =
            (o.shortName ? "  -" + std::string(1, o.shortName) + ", --" : std::string("      --")) +
            o.longName;
        if (o.argumentName)
            left += o.argumentOptional ? std::string("[=") + o.argumentName + "]"
                                       : std::string("=") + o.argumentName;
        text += HelpRow(left, o.help);
    }
    text += HelpNotes;
    text += "Report faults to <" + std::string(FaultAddress) + ">.\n";
    return text;
}

std::string VersionText() {
    return std::string(ProgramName) + " " + std::string(Version) + "\n" + "Copyright (C) " +
           std::string(Copyright) +
           "\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace kalomer
