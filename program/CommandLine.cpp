/*
 * Turns the program's arguments into a CommandLine and an operand into the path of an event file,
 * and builds the help and version texts. One option table drives the getopt_long scan and the
 * option rows of the help; its callbacks fill in the CommandLine, and checks that span several
 * options wait until the scan has ended. Usage mistakes leave as a UsageError, while a bad target
 * comes back as an EventTarget with its problem set. A caller vets a named folder with
 * FolderProblem before it resolves an operand in it.
 */
#include "program/CommandLine.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "files/FileServices.h"
#include "event/FileStore.h"
#include "program/Outcome.h"
#include "program/Version.h"

namespace kalomer {

namespace {

// One row per option: getopt_long's tables and the help text are both made from it.
struct OptionSpec {
    const char* longName;
    // Doubles as the value getopt_long returns for the long form, so it must be unique in the
    // table and neither '?' nor ':', which report errors.
    char shortName;
    const char* argumentName;  // nullptr: the option takes no argument
    const char* help;
    // Receives getopt's optarg, which is null for an option without an argument; those callbacks
    // ignore it.
    void (*apply)(CommandLine& line, const char* argument);
};

using Mode = CommandLine::Mode;

// A mode option: one mode per run, so a second, different one is a usage error.
void SetMode(CommandLine& line, Mode mode, const char* option) {
    // Edit is the state before any mode option, so it may be replaced; the same mode given twice
    // passes.
    if (line.mode != Mode::Edit && line.mode != mode)
        throw UsageError("option '--" + std::string(option) + "' cannot be combined with another mode");
    line.mode = mode;
}

// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr.
constexpr OptionSpec OptionTable[] = {
    {"dir", 'd', "DIR", "look for EVENT.n in DIR only (not along PATH, not in /)",
     [](CommandLine& l, const char* a) { l.folder = a; }},
    {"list", 'l', nullptr, "print the events as the review table shows them",
     [](CommandLine& l, const char*) { SetMode(l, Mode::List, "list"); }},
    {"export", 'e', nullptr, "print the events as JSON",
     [](CommandLine& l, const char*) { SetMode(l, Mode::Export, "export"); }},
    {"import", 'i', "JSON", "replace the events by those of JSON (-: standard input)",
     [](CommandLine& l, const char* a) {
         // The mode is set first, so --import a --check b throws before the second file name
         // replaces the first.
         SetMode(l, Mode::Import, "import");
         l.json = a;
     }},
    {"check", 'c', "JSON", "only check JSON as --import does; write nothing",
     [](CommandLine& l, const char* a) {
         SetMode(l, Mode::Check, "check");
         l.json = a;
     }},
    {"read-only", 'R', nullptr, "open every node for looking only: read, never written",
     [](CommandLine& l, const char*) { l.readOnly = true; }},
    {"help", 'h', nullptr, "show this help and end",
     [](CommandLine& l, const char*) { SetMode(l, Mode::Help, "help"); }},
    {"version", 'V', nullptr, "show the version and end",
     [](CommandLine& l, const char*) { SetMode(l, Mode::Version, "version"); }},
};

// How many operands each mode takes: the batch modes on the file except the check need exactly one.
bool OnTheFile(Mode mode) { return mode == Mode::List || mode == Mode::Export || mode == Mode::Import; }
// --check takes no operand because its JSON file is the option's own argument.
int MostOperands(Mode mode) { return mode == Mode::Edit || OnTheFile(mode) ? 1 : 0; }
int FewestOperands(Mode mode) { return OnTheFile(mode) ? 1 : 0; }

constexpr std::string_view ProgramName = "kalomer";

bool AllDigits(std::string_view s) {
    // An empty text is no number; letting it through would make std::stoi throw in NodeValue.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The value of a run of digits, or HighestNode + 1 for anything larger than a node number.
int NodeValue(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // With leading zeros gone, four digits or more exceed any node number, and stopping here keeps
    // std::stoi from overflowing. So 0007 gives 7 and 1000 gives HighestNode + 1, while 999 is
    // returned as itself; callers compare with HighestNode.
    if (digits.size() > 3) return HighestNode + 1;
    return std::stoi(std::string(digits));
}

// The option a getopt_long error is about: the long option as written (without its "=value"),
// else the short option letter.
std::string OptionName(int shortName, const char* element) {
    const std::string written = element ? element : "";
    if (written.rfind("--", 0) == 0) return written.substr(0, written.find('='));
    return std::string("-") + static_cast<char>(shortName);
}

// The file an EVENT.n path names, with node n: as given, or the one spelled otherwise in its
// folder when nothing is under the name as given.
EventTarget ResolveFile(std::string_view operand, const std::string& folder) {
    EventTarget t;
    std::string path(operand);
    // The folder applies to relative paths alone: sub/EVENT.7 with /bbs becomes /bbs/sub/EVENT.7,
    // and an absolute path stays as it is.
    if (!folder.empty() && !path.empty() && path.front() != '/') path = (folder.back() == '/' ? folder : folder + "/") + path;
    t.path = t.subject = path;
    const std::string name = NameOf(path);
    const std::string dir = path.substr(0, path.size() - name.size());  // with its "/", or empty
    t.node = NodeOfFileName(name);
    if (t.node < 0) {
        t.problem = reason::NotAnEventFileName;
        return t;
    }
    if (t.node > HighestNode) {
        t.problem = reason::BadNode;
        return t;
    }
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present and no other spelling is
    // sought. If the search finds nothing either, the path stays as given, which lets an import
    // create the file there.
    if (lstat(path.c_str(), &st) != 0) {
        if (auto other = FindEntry(dir, name, false)) t.path = t.subject = dir + *other;
    }
    return t;
}

}  // namespace

// Gives -1 for a name that is not EVENT. plus digits, in any case of letters. A number too large
// still comes back above HighestNode, so that ResolveFile can tell a bad node from a wrong name:
// EVENT.007 gives 7, EVENT.7a gives -1.
int NodeOfFileName(std::string_view name) {
    constexpr std::string_view Stem = "event.";
    // Also keeps the index in the loop below within the name.
    if (name.size() <= Stem.size()) return -1;
    for (std::size_t i = 0; i < Stem.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != Stem[i]) return -1;
    const std::string_view digits = name.substr(Stem.size());
    return AllDigits(digits) ? NodeValue(digits) : -1;
}

CommandLine ParseCommandLine(int argc, char* const argv[]) {
    // The loop below makes this ":d:lei:c:RhV", a colon after a letter meaning that it needs an
    // argument.
    std::string shortOptions = ":";  // a missing argument answers ':', told apart from '?'
    std::vector<option> longOptions;
    for (const auto& o : OptionTable) {
        shortOptions += o.shortName;
        if (o.argumentName) shortOptions += ':';
        longOptions.push_back({o.longName, o.argumentName ? required_argument : no_argument, nullptr, o.shortName});
    }
    // getopt_long finds the end of the table by this row of zeros.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    CommandLine line;
    // Keeps getopt from printing its own messages; the faults are thrown as UsageError instead.
    opterr = 0;
    optind = 0;  // a fresh scan, also when called again
    for (;;) {
        const int c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1) break;
        // '?' stands for an unknown option and also for a value given to a long option that takes
        // none, as in --list=x. A name matching a row without an argument is taken for the second
        // case.
        if (c == '?') {
            const std::string name = OptionName(optopt, argv[optind - 1]);
            for (const auto& o : OptionTable)
                if (!o.argumentName && name == std::string("--") + o.longName)
                    throw UsageError("option '" + name + "' takes no argument");
            throw UsageError("unknown option '" + name + "'");
        }
        if (c == ':')
            throw UsageError("option '" + OptionName(optopt, argv[optind - 1]) + "' needs an argument");
        for (const auto& o : OptionTable)
            if (o.shortName == c) o.apply(line, optarg);
    }
    // GNU getopt_long by default moves operands behind the options while it scans, so 7 --list
    // works like --list 7.
    for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
    // Counted after the scan, since the mode may follow the operand. The limit is also the index
    // of the first operand too many: with --list 7 8 it is 1, which names 8.
    if (static_cast<int>(line.operands.size()) > MostOperands(line.mode))
        throw UsageError("unexpected argument '" + line.operands[static_cast<std::size_t>(MostOperands(line.mode))] +
                         "'");
    if (static_cast<int>(line.operands.size()) < FewestOperands(line.mode))
        throw UsageError("a NODE or FILE is needed");
    if (!line.operands.empty() && line.operands.front().empty())
        throw UsageError("an empty argument names no node and no file");
    if (line.readOnly && line.mode == Mode::Import)
        throw UsageError("option '--read-only' cannot be combined with '--import'");
    // Catches --import= and --check=, where getopt accepts the empty argument.
    if ((line.mode == Mode::Import || line.mode == Mode::Check) && line.json.empty())
        throw UsageError("an empty argument names no JSON file (- is standard input)");
    return line;
}

std::string UsageLine() { return "Usage: " + std::string(ProgramName) + " [OPTION]... [NODE | FILE]\n"; }

namespace {

// The column at which every description of --help starts; a longer option or operand puts its
// description on the next line, as GNU tools do, so that every description lines up.
constexpr std::size_t HelpColumn = 22;

std::string HelpRow(std::string left, std::string_view description) {
    // Leaves at least two blanks before the description: a left part of 20 characters still fits
    // on the row, one of 21 moves the description to the next line.
    if (left.size() + 2 > HelpColumn) left += "\n" + std::string(HelpColumn, ' ');
    else left.resize(HelpColumn, ' ');
    return left + std::string(description) + "\n";
}

}  // namespace

std::string HelpText() {
    std::string text = UsageLine();
    text += "Edit the event schedule of one bulletin-board node: the file EVENT.n of node n.\n\n";
    text += HelpRow("  NODE", "a node number from 0 to 250: its EVENT.n opens at once");
    text += HelpRow("  FILE", "a path to a file EVENT.n (any case), opened as node n");
    for (const auto& o : OptionTable) {
        std::string left = "  -" + std::string(1, o.shortName) + ", --" + o.longName;
        if (o.argumentName) left += std::string("=") + o.argumentName;
        text += HelpRow(left, o.help);
    }
    text +=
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
        "The whole manual: man kalomer.\n";
    text += "Report faults to <" + std::string(FaultAddress) + ">.\n";
    return text;
}

std::string VersionText() {
    return std::string(ProgramName) + " " + std::string(Version) + "\n" +
           "Copyright (C) " + std::string(Copyright) + "\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string FolderProblem(const std::string& folder) {
    struct stat st {};
    // stat follows links, so a link to a folder is accepted. An empty result means the folder can
    // be used as a place to look.
    if (stat(folder.c_str(), &st) != 0) return errno == ENOENT ? "no such folder" : std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    return {};
}

// An operand of digits alone is a node number, never a file name. When nothing is found the path
// is still filled in, because an import creates the file under it.
EventTarget ResolveTarget(std::string_view operand, const std::string& folder) {
    EventTarget t;
    if (!AllDigits(operand)) {
        t = ResolveFile(operand, folder);
        if (!t.Found()) return t;
        if (CountFiles(t.path) == 0) {
            t.problem = reason::NotFound;
            return t;
        }
    } else {
        t.node = NodeValue(operand);
        if (t.node > HighestNode) {
            t.subject = std::string(operand);
            t.problem = reason::BadNode;
            return t;
        }
        // The number is spelled anew, so 007 looks for node 7.
        const bool found = LocateEventPath(std::to_string(t.node), folder, t.path);
        t.subject = t.path;
        if (!found) {
            t.problem = reason::NotFound;
            return t;
        }
    }
    // Both ways of naming the file meet here, so a number and a path get the same test.
    if (IsNotAPlainFile(t.path)) t.problem = reason::NotAPlainFile;
    return t;
}

}  // namespace kalomer
