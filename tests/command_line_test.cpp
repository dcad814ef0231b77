// The command line without a terminal: options and operands as getopt_long reads them, the
// texts of --help and --version, and the event file that a NODE or FILE argument names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "base/Version.h"
#include "batch/CommandLine.h"
#include "event/EventTarget.h"
#include "tests/support/Session.h"

namespace kalomer::test {

namespace {

// Builds the argument vector that main would get and hands it to ParseCommandLine. The arguments
// come by value because argv needs pointers to writable characters, and this copy keeps them alive
// until the parser has returned.
CommandLine Parse(std::vector<std::string> args) {
    // The program's name takes argv[0], where getopt_long expects no option. It must go in before
    // the pointers are collected, since inserting moves the strings and would leave earlier
    // pointers dangling.
    args.insert(args.begin(), "kalomer");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // A null pointer ends argv, as it does for main. The count passed on is that of args, so the
    // null is not counted: {"-d", "x"} gives a count of 3 and four pointers.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

// Turns a refusal into its text, so that a table can compare messages. Only UsageError is caught;
// another exception escapes and fails the test. A line that parses gives "(accepted)", which
// matches none of the expected messages and so shows up as a failure.
std::string UsageErrorOf(const std::vector<std::string>& args) {
    try {
        Parse(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(CommandLine, ReadsOptionsAndOperandsInAnyOrder) {
    using Mode = CommandLine::Mode;
    // The folder and the operands are checked in every row, so a value that lands in the wrong
    // place is noticed. In {"7", "--dir", "/srv/bbs"} the operand comes first and the option is
    // still read; after "--" the text "-EVENT.1" is an operand despite its dash. A folder given
    // before -V is kept although the mode is Version.
    const struct {
        std::vector<std::string> args;
        Mode mode;
        std::string folder;
        std::vector<std::string> operands;
    } cases[] = {
        {{}, Mode::Edit, "", {}},
        {{"7"}, Mode::Edit, "", {"7"}},
        {{"/srv/bbs/EVENT.1"}, Mode::Edit, "", {"/srv/bbs/EVENT.1"}},
        {{"-d", "/srv/bbs"}, Mode::Edit, "/srv/bbs", {}},
        {{"-d/srv/bbs", "7"}, Mode::Edit, "/srv/bbs", {"7"}},
        {{"--dir", "/srv/bbs", "7"}, Mode::Edit, "/srv/bbs", {"7"}},
        {{"--dir=/srv/bbs", "7"}, Mode::Edit, "/srv/bbs", {"7"}},
        {{"7", "--dir", "/srv/bbs"}, Mode::Edit, "/srv/bbs", {"7"}},
        {{"-d", "a", "-d", "b"}, Mode::Edit, "b", {}},  // the last one counts
        {{"--", "-EVENT.1"}, Mode::Edit, "", {"-EVENT.1"}},
        {{"-h"}, Mode::Help, "", {}},
        {{"--help"}, Mode::Help, "", {}},
        {{"--he"}, Mode::Help, "", {}},  // a long option may be shortened while it is unique
        {{"-V"}, Mode::Version, "", {}},
        {{"--version"}, Mode::Version, "", {}},
        {{"-d", "x", "-V"}, Mode::Version, "x", {}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure. The checks below are EXPECT, so one bad row does not hide
        // those after it.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine line = Parse(c.args);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.folder, c.folder);
        EXPECT_EQ(line.operands, c.operands);
    }
}

// Looking only is for the screen, and the modes that only read anyway take it as well.
TEST(CommandLine, ReadOnlyGoesWithEveryModeThatWritesNothing) {
    using Mode = CommandLine::Mode;
    // Covers the flag alone, shortened, and in a cluster: in "-Rd" the R takes no argument, so d
    // is read as the next option and takes "/srv/bbs" from the following word. The flag leaves the
    // mode as it is, Edit when no other mode is given.
    const struct {
        std::vector<std::string> args;
        Mode mode;
        bool readOnly;
    } cases[] = {
        {{"7"}, Mode::Edit, false},
        {{"-R", "7"}, Mode::Edit, true},
        {{"--read-only"}, Mode::Edit, true},
        {{"7", "--read"}, Mode::Edit, true},
        {{"-Rd", "/srv/bbs", "7"}, Mode::Edit, true},
        {{"-R", "--list", "7"}, Mode::List, true},
        {{"-R", "--export", "7"}, Mode::Export, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine line = Parse(c.args);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.readOnly, c.readOnly);
    }
}

// The modes that write take lists of nodes, each node once in its order; the changes keep the
// order given and may follow an import.
TEST(CommandLine, TheModesThatWriteTakeChangesAndListsOfNodes) {
    using Kind = CommandLine::Change::Kind;
    using Mode = CommandLine::Mode;
    // One row: a change holds its kind and the option's argument as typed, so "3:Enabled=NO" is
    // compared as text and not as a parsed field. The file named by --import or --check is not
    // among the changes or the operands.
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        std::vector<CommandLine::Change> changes;
        std::vector<std::string> operands;
    };
    // Lists are spread into single nodes: "2-4,7,3" gives 2, 3, 4 and 7, the last 3 being dropped
    // because the range already gave it. Separate operands are joined, so "0-2" and "250" give
    // four nodes. Single numbers stay as typed, which is why "007" keeps its zeros and "251" gets
    // through here, while a range that goes past 250 is refused. With --import present the mode is
    // Import, even when a --delete stands before it.
    const Case cases[] = {
        {{"--set=3:Enabled=NO", "2"}, Mode::Change, {{Kind::Set, "3:Enabled=NO"}}, {"2"}},
        {{"--set", "all:Method=Hard", "--delete=4-6", "--append", "new.json", "2-4,7,3"},
         Mode::Change,
         {{Kind::Set, "all:Method=Hard"}, {Kind::Delete, "4-6"}, {Kind::Append, "new.json"}},
         {"2", "3", "4", "7"}},
        {{"--delete=1", "--import", "a.json", "--set=1:Days=Sun,Sat", "EVENT.5", "bbs/EVENT.6"},
         Mode::Import,
         {{Kind::Delete, "1"}, {Kind::Set, "1:Days=Sun,Sat"}},
         {"EVENT.5", "bbs/EVENT.6"}},
        {{"--import", "-", "0-2", "250"}, Mode::Import, {}, {"0", "1", "2", "250"}},
        {{"--import", "-", "007", "251"},
         Mode::Import,
         {},
         {"007", "251"}},  // each refused or found on its own
        {{"--check", "a.json", "1-2"}, Mode::Check, {}, {"1", "2"}},
        {{"--export", "2-3,5"}, Mode::Export, {}, {"2", "3", "5"}},
        {{"--list", "1", "EVENT.4"}, Mode::List, {}, {"1", "EVENT.4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine line = Parse(c.args);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.changes, c.changes);
        EXPECT_EQ(line.operands, c.operands);
    }
    EXPECT_TRUE(Parse({"--delete=all", "--allow-empty", "1"}).allowEmpty);
    // --delete also takes a field and its value. Only the first '=' parts the option from its
    // argument, so "Action=Bell on" arrives whole, with its own '=' and its space.
    EXPECT_EQ(Parse({"--delete=Action=Bell on", "1"}).changes,
              (std::vector<CommandLine::Change>{{CommandLine::Change::Kind::Delete, "Action=Bell on"}}));
    // The three flags stand before the mode they depend on, so whether they fit it can only be
    // judged once the whole line has been read.
    const CommandLine dry = Parse({"-n", "-v", "--allow-empty", "--import=-", "1"});
    EXPECT_TRUE(dry.dryRun && dry.verbose && dry.allowEmpty);
    EXPECT_TRUE(Parse({"--check", "a.json", "1"}).dryRun);  // against nodes, a check is a dry run
    // The shape may be given after --export, as here, or before it, as in the next check.
    EXPECT_EQ(Parse({"--export", "--values", "1"}).shape, CommandLine::Shape::Values);
    EXPECT_EQ(Parse({"--texts", "--export", "1"}).shape, CommandLine::Shape::Texts);
}

TEST(CommandLine, RefusesWhatItCannotFollowSayingWhy) {
    // The messages are compared whole, so a change of wording in the parser has to be made here
    // too. Of several surplus operands the first is named: EVENT.2, not EVENT.3. With -h or -V
    // even a single operand is surplus. Events are counted from 1 and nodes from 0, hence "0" is
    // refused for --set but is a valid node. Several faulty changes come back in command-line
    // order, joined by newlines with none at the end.
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"-hx"}, "unknown option '-x'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--frob=3", "7"}, "unknown option '--frob'"},
        {{"--help=yes"}, "option '--help' takes no argument"},
        {{"-d"}, "option '-d' needs an argument"},
        {{"7", "--dir"}, "option '--dir' needs an argument"},
        {{"7", "8"}, "unexpected argument '8'"},
        {{"EVENT.1", "EVENT.2", "EVENT.3"}, "unexpected argument 'EVENT.2'"},
        {{"-h", "7"}, "unexpected argument '7'"},
        {{"7", "-V"}, "unexpected argument '7'"},
        {{""}, "an empty argument names no node and no file"},
        {{"-R", "--import", "x.json", "7"}, "option '--read-only' cannot be combined with '--import'"},
        {{"-R", "--delete=1", "7"}, "option '--read-only' cannot be combined with '--delete'"},
        {{"--set=1:Method=2"}, "a NODE or FILE is needed"},
        {{"--set=1:Colour=2", "7"},
         "option '--set': 'Colour' is no field of the JSON form (Method, MethodText, NextRun, "
         "NextRun.Day, ...)"},
        {{"--set=Method=2", "7"}, "option '--set': 'Method=2' is not EVENTS:FIELD=VALUE"},
        {{"--set=0:Method=2", "7"},
         "option '--set': '0' names no events: give numbers from 1 (3), a list (1,4-6) or all"},
        {{"--delete=3-1", "7"}, "option '--delete': the range 3-1 runs backwards"},
        {{"--append=", "7"}, "option '--append': an empty argument names no JSON file (- is standard input)"},
        {{"--import=-", "--append=-", "7"}, "standard input (-) can be read for one JSON text only"},
        {{"--set=1:Method=2", "--list", "7"}, "option '--list' cannot be combined with another mode"},
        {{"--check=a.json", "--set=1:Method=2", "7"}, "option '--set' cannot be combined with another mode"},
        {{"-n", "--list", "7"},
         "option '--dry-run' goes only with a mode that writes (--import, --set, --delete, --append, "
         "--undo)"},
        {{"-v", "7"},
         "option '--verbose' goes only with a mode that writes (--import, --set, --delete, --append, "
         "--undo)"},
        {{"--allow-empty", "--set=1:Method=2", "7"},
         "option '--allow-empty' goes only with '--import', '--check', '--delete' or '--edit'"},
        // Every change that cannot be followed is said, one line each.
        {{"--set=1:Colour=2", "--delete=0", "--set=x:Method=2", "7"},
         "option '--set': 'Colour' is no field of the JSON form (Method, MethodText, NextRun, NextRun.Day, "
         "...)\noption '--delete': '0' names no events: give numbers from 1 (3), a list (1,4-6) or all\n"
         "option '--set': 'x' names no events: give numbers from 1 (3), a list (1,4-6) or all"},
        {{"--delete=Colour=Red", "7"},
         "option '--delete': 'Colour' is no field of the JSON form (Method, MethodText, Action, NextRun.Day, "
         "...)"},
        {{"--values", "--list", "7"}, "option '--values' goes only with '--export'"},
        {{"--values", "--texts", "--export", "7"}, "options '--values' and '--texts' cannot be combined"},
        {{"--import=-", "2-"}, "'2-' is no list of nodes: \"2-\" is not a range of nodes"},
        {{"--import=-", "30-2"}, "'30-2' is no list of nodes: the range 30-2 runs downwards"},
        {{"--import=-", "2-300"}, "'2-300' is no list of nodes: 300 is not a node number from 0 to 250"},
        {{"1", "2"}, "unexpected argument '2'"},  // the editor opens one node
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(UsageErrorOf(c.args), c.why);
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionTheBuildsVersion) {
    const std::string help = HelpText();
    // rfind with position 0 can match only at the start, so this asks whether the help begins with
    // the usage line.
    EXPECT_EQ(help.rfind(UsageLine(), 0), 0u) << help;
    EXPECT_EQ(UsageLine(), "Usage: kalomer [OPTION]... [NODE | FILE]\n");
    // The names are searched for as printed, short and long form together with the argument's
    // name, so a reworded row fails here even if the option still works.
    for (const char* option :
         {"-d, --dir=DIR", "-R, --read-only", "-h, --help", "-V, --version", "--set=EVENTS:FIELD=VALUE",
          "--delete=EVENTS", "--append=JSON", "-n, --dry-run", "-v, --verbose", "--allow-empty", "--values",
          "--texts", "NODES"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " missing from:\n" << help;
    // Measures each line up to its newline, which is not counted. The usage line runs from 0 to
    // 40, so it is 40 wide and the next line starts at 41. A last line without a newline would not
    // be measured, because the loop ends when none is found.
    for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << "too wide for a terminal: " << help.substr(start, end - start);
    EXPECT_FALSE(Version.empty());
}

// Every description of an operand or option starts in one column, on the row of its name or,
// for a name too long for that, on the next row.
TEST(CommandLine, HelpAlignsEveryDescriptionAndEndsWithWhereToReportFaults) {
    std::vector<std::string> lines;
    std::istringstream help(HelpText());
    // getline drops the newlines and adds no empty line for a final one, so lines.back() is the
    // last line of the text.
    for (std::string line; std::getline(help, line);) lines.push_back(line);
    std::set<std::size_t> columns;
    int rows = 0;
    // Stops one short of the end, because a row whose name is too long looks at lines[i + 1].
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A row's name starts after exactly two spaces. Headings start further left and continued
        // descriptions further right, so both are passed over.
        if (line.rfind("  ", 0) != 0 || line.find_first_not_of(' ') != 2) continue;  // not a row's name
        ++rows;
        // Two spaces together part the name from its description, while a name has only single
        // ones inside. In "  -h, --help  text" the gap is at 12 and the description at 14. Without
        // a gap the description is looked for on the next line, from its start, so gap goes back
        // to 0.
        std::size_t gap = line.find("  ", 2);
        const std::string& described = gap == std::string::npos ? lines[i + 1] : line;
        if (gap == std::string::npos) gap = 0;
        const std::size_t column = described.find_first_not_of(' ', gap);
        SCOPED_TRACE(line);
        // Ends the test here, since npos would otherwise enter the set as if it were a column.
        ASSERT_NE(column, std::string::npos);
        columns.insert(column);
    }
    // A lower bound, so new options can be added without touching it, while a layout that the loop
    // above no longer recognises is noticed.
    EXPECT_GE(rows, 9) << "NODE, FILE and the seven options of today were not all found";
    EXPECT_EQ(columns.size(), 1u) << HelpText();
    EXPECT_EQ(lines.back(), "Report faults to <" + std::string(FaultAddress) + ">.");
    EXPECT_NE(FaultAddress.find('@'), std::string_view::npos) << FaultAddress;
}

// As GNU tools print it: the version, the copyright, the licence named, no warranty.
TEST(CommandLine, VersionGivesTheCopyrightAndTheLicence) {
    const std::string text = VersionText();
    EXPECT_EQ(text.rfind("kalomer " + std::string(Version) + "\n", 0), 0u) << text;
    // The newlines on both sides make this match a whole line, not a part of a longer one.
    EXPECT_NE(text.find("\nCopyright (C) " + std::string(Copyright) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nLicense MIT: <https://opensource.org/license/mit>.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("There is NO WARRANTY"), std::string::npos) << text;
    // The year and the holder come from LICENSE's copyright line.
    const std::string copyright(Copyright);
    // Checked first, and as an ASSERT, because substr(4, 1) below throws on a text shorter than
    // four characters. Together the three checks ask for four digits, a space and at least one
    // character of a name. A span of years would fail on the last check, with '-' where the space
    // belongs.
    ASSERT_GT(copyright.size(), 5u) << copyright;
    EXPECT_EQ(copyright.find_first_not_of("0123456789"), 4u) << copyright;
    EXPECT_EQ(copyright.substr(4, 1), " ") << copyright;
}

// The banner's version is the system's fixed text; the build's version must not drift from it.
TEST(CommandLine, TheBannerShowsTheBuildsVersion) {
    TempFolder folder;
    Session s;
    s.Type("\r");
    ASSERT_TRUE(s.Run());
    // The ", " after the version keeps a shorter number from matching the start of a longer one,
    // as 1.1 would in 1.10.
    EXPECT_NE(s.Row(2).find(" KALOMER, version " + std::string(Version) + ", "), std::string::npos)
        << s.Row(2);
}

TEST(CommandLine, NodeOfAnEventFileNameInAnyCase) {
    // -1 stands for a name that is no event file's: no digits, a sign, or anything before or after
    // the pattern. A number too large for a node is still returned, as 251 is, so that a caller
    // can tell a wrong number from a wrong name. Twenty nines also give 251 instead of overflowing
    // an int.
    const struct {
        const char* name;
        int node;
    } cases[] = {
        {"EVENT.7", 7},
        {"event.7", 7},
        {"Event.250", 250},
        {"EVENT.007", 7},
        {"EVENT.0", 0},
        {"EVENT.251", 251},
        {"EVENT.99999999999999999999", 251},
        {"EVENT.", -1},
        {"EVENT", -1},
        {"EVENT.7a", -1},
        {"EVENT.-1", -1},
        {"EVENT.+7", -1},
        {"EVENTS.7", -1},
        {"XEVENT.7", -1},
        {"EVENT.7.bak", -1},
        {"notes.txt", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NodeOfFileName(c.name), c.node);
    }
}

TEST(CommandLine, ResolvesNodeOrFileToTheEventFile) {
    // The bare names in the table are looked up from the current folder, which TempFolder has to
    // provide before the first of them is resolved.
    TempFolder folder;
    const std::vector<EventRecord> one = {PatternRecord(1)};
    std::filesystem::create_directories(folder / "bbs");
    std::filesystem::create_directories(folder / "onpath");
    std::filesystem::create_directories(folder / "EVENT.5");  // a folder under a node's name
    WriteEventFile(folder / "EVENT.7", one);
    WriteEventFile(folder / "EVENT.8", one);
    WriteEventFile(folder / "bbs/EVENT.3", one);
    // Written in lower case, so that the rows asking for node 4 show that the path returned is
    // spelled as on disk.
    WriteEventFile(folder / "bbs/event.4", one);
    WriteEventFile(folder / "onpath/EVENT.9", one);
    const std::string onPath = folder / "onpath";
    // PATH holds this one folder only, so the outcome does not hang on the machine's own PATH.
    // Node 9 is found there alone, and node 12 is in neither place, which leaves the root as the
    // last path tried.
    setenv("PATH", onPath.c_str(), 1);  // TempFolder puts PATH back
    // Kept in a named string because the table stores only a pointer to its characters.
    const std::string abs3 = folder / "bbs/EVENT.3";

    // Without a folder a bare number is searched for in the current folder, along PATH and in the
    // root; a name with EVENT in it is not, so "12" ends at "/EVENT.12" but "EVENT.12" at
    // "EVENT.12". An absolute operand ignores the folder given. A bare number out of range gives
    // node 251 however long it is, while EVENT.300 keeps 300.
    const struct {
        const char* operand;
        std::string dir;
        int node;
        std::string path;     // expected path (found or tried last); empty: none
        std::string subject;  // what a message names
        std::string problem;
    } cases[] = {
        {"7", "", 7, "EVENT.7", "EVENT.7", ""},
        {"007", "", 7, "EVENT.7", "EVENT.7", ""},
        {"9", "", 9, onPath + "/EVENT.9", onPath + "/EVENT.9", ""},
        {"12", "", 12, "/EVENT.12", "/EVENT.12", "not found"},
        {"251", "", 251, "", "251", "not a valid node number (0-250)"},
        {"123456789012345678901234567890", "", 251, "", "123456789012345678901234567890",
         "not a valid node number (0-250)"},
        {"5", "", 5, "EVENT.5", "EVENT.5", "not a plain file; not opened"},
        // With a folder, that folder only: EVENT.8 of the current folder is not taken.
        {"3", "bbs", 3, "bbs/EVENT.3", "bbs/EVENT.3", ""},
        {"3", "bbs/", 3, "bbs/EVENT.3", "bbs/EVENT.3", ""},
        {"4", "bbs", 4, "bbs/event.4", "bbs/event.4", ""},
        {"8", "bbs", 8, "bbs/EVENT.8", "bbs/EVENT.8", "not found"},
        {"9", "bbs", 9, "bbs/EVENT.9", "bbs/EVENT.9", "not found"},
        {"7", "nosuch", 7, "nosuch/EVENT.7", "nosuch/EVENT.7", "not found"},
        // Files: the name as given, or spelled otherwise in its folder; node from the name.
        {"EVENT.7", "", 7, "EVENT.7", "EVENT.7", ""},
        {"event.7", "", 7, "EVENT.7", "EVENT.7", ""},
        {"./Event.8", "", 8, "./EVENT.8", "./EVENT.8", ""},
        {"bbs/EVENT.3", "", 3, "bbs/EVENT.3", "bbs/EVENT.3", ""},
        {"bbs/EVENT.4", "", 4, "bbs/event.4", "bbs/event.4", ""},
        {"EVENT.3", "bbs", 3, "bbs/EVENT.3", "bbs/EVENT.3", ""},
        {abs3.c_str(), "onpath", 3, abs3, abs3, ""},
        {"EVENT.12", "", 12, "EVENT.12", "EVENT.12", "not found"},
        {"bbs/EVENT.7", "", 7, "bbs/EVENT.7", "bbs/EVENT.7", "not found"},
        {"EVENT.5", "", 5, "EVENT.5", "EVENT.5", "not a plain file; not opened"},
        {"EVENT.300", "", 300, "EVENT.300", "EVENT.300", "not a valid node number (0-250)"},
        {"notes.txt", "", -1, "notes.txt", "notes.txt",
         "not an event file name (EVENT.n with a node number n from 0 to 250)"},
        {"bbs/EVENT.", "", -1, "bbs/EVENT.", "bbs/EVENT.",
         "not an event file name (EVENT.n with a node number n from 0 to 250)"},
        {"bbs", "", -1, "bbs", "bbs", "not an event file name (EVENT.n with a node number n from 0 to 250)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " in '" + c.dir + "'");
        // PATH is read from the environment here, so it must have been set before the loop.
        const EventTarget t = ResolveTarget(c.operand, {c.dir, EnvironmentPath()});
        EXPECT_EQ(t.node, c.node);
        // Rows for a bare number that is no node leave the path empty, and whatever path the
        // target then holds is not checked.
        if (!c.path.empty()) {
            EXPECT_EQ(t.path, c.path);
        }
        EXPECT_EQ(t.subject, c.subject);
        EXPECT_EQ(t.problem, c.problem);
        EXPECT_EQ(t.Found(), c.problem.empty());
    }
}

// An empty text means the folder can be searched. A missing name and a name that is not a folder
// get different messages, and an event file without events serves for the second.
TEST(CommandLine, AFolderToSearchMustBeAFolder) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.1", {});
    EXPECT_EQ(FolderProblem(folder.Path().string()), "");
    EXPECT_EQ(FolderProblem("."), "");
    EXPECT_EQ(FolderProblem("nosuch"), "no such folder");
    EXPECT_EQ(FolderProblem("EVENT.1"), "not a folder");
}

// The places a message names for a node not found: the current folder, PATH's folders in their
// order up to an empty entry (which ends the search), each once, then the root.
TEST(CommandLine, TheSearchedPlacesAreNamedInTheirOrder) {
    // The PATH texts are passed in directly, so the folders need not exist and the environment is
    // left alone. An empty PATH counts as an empty entry at once, leaving only the current folder
    // and the root, and a relative entry such as "bin" is named as written.
    const struct {
        const char* path;
        const char* said;
    } cases[] = {
        {"/usr/bin:/bin", "the current folder, /usr/bin, /bin and /"},
        {"", "the current folder and /"},
        {"/a::/b", "the current folder, /a and /"},
        {"/a:/b:/a", "the current folder, /a, /b and /"},
        {"bin", "the current folder, bin and /"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SearchedPlaces(c.path), c.said);
    }
}

}  // namespace kalomer::test
