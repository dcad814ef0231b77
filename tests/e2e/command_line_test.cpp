// The built program's command line, as a shell runs it: help and version on standard output,
// usage errors and refused targets as one line on standard error before the terminal is touched,
// and a node or file named on the command line opened at once in a real terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/Version.h"
#include "batch/CommandLine.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// The program run with `args` in the current folder, standard input from /dev/null and its two
// outputs kept apart; `out` may name another file for standard output (such as /dev/full).
Outcome RunProgram(const std::vector<std::string>& args, const std::string& out = {}) {
    const ProcessRun r = RunKalomer(args, "/dev/null", out);
    return {r.status, r.out, r.err};
}

const std::string TryHelp = "Try 'kalomer --help' for more information.\n";

}  // namespace

TEST(CommandLineRun, HelpAndVersionGoToStandardOutput) {
    test::TempFolder folder;
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, HelpText()},
        {{"-h"}, HelpText()},
        {{"--version"}, VersionText()},
        {{"-V"}, VersionText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Outcome r = RunProgram(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    // Output that cannot be written is an error, not a silent success.
    const Outcome full = RunProgram({"--help"}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "kalomer: standard output: No space left on device\n");
}

TEST(CommandLineRun, UsageErrorsGiveTheUsageOnStandardErrorAndStatus2) {
    NodeFolder node;
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"--list-all"}, "unknown option '--list-all'"},
        {{"7", "8"}, "unexpected argument '8'"},
        {{"-d"}, "option '-d' needs an argument"},
        {{"--version=2"}, "option '--version' takes no argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const FileState before = node.State();
        const Outcome r = RunProgram(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kalomer: " + c.why + "\n" + UsageLine() + TryHelp);
        EXPECT_TRUE(node.State() == before);
    }
}

// A target that cannot be opened is refused before the terminal is taken: one plain line,
// status 1, and nothing drawn (standard output stays empty).
TEST(CommandLineRun, TargetsThatCannotBeOpenedAreRefusedWithStatus1) {
    NodeFolder node;
    std::filesystem::create_directories(node.folder / "bbs");
    std::filesystem::create_directories(node.folder / "EVENT.9");
    const std::string bbs = node.folder / "bbs";
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"251"}, "kalomer: 251: not a valid node number (0-250)"},
        {{"EVENT.300"}, "kalomer: EVENT.300: not a valid node number (0-250)"},
        {{"notes.txt"},
         "kalomer: notes.txt: not an event file name (EVENT.n with a node number n from 0 to 250)"},
        {{"EVENT.12"}, "kalomer: EVENT.12: not found"},
        {{"-d", bbs, "7"}, "kalomer: " + bbs + "/EVENT.7: not found"},
        {{"--dir=" + bbs + "/", "EVENT.7"}, "kalomer: " + bbs + "/EVENT.7: not found"},
        {{"9"}, "kalomer: EVENT.9: not a plain file; not opened"},
        {{"-d", "nosuch"}, "kalomer: nosuch: no such folder"},
        {{"-d", "EVENT.7", "7"}, "kalomer: EVENT.7: not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome r = RunProgram(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.line + "\n");
    }
}

TEST(CommandLineRun, ANodeOrFileNamedOpensAtOnceAndThePromptFollows) {
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"node number", {"7"}},
        {"node number with leading zeros", {"007"}},
        {"file in another spelling", {"event.7"}},
        {"file by its full path", {}},  // filled in below, once the folder is known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodeFolder node;
        Tmux::Options options;
        options.arguments = c.args.empty() ? std::vector<std::string>{node.path} : c.args;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
        EXPECT_TRUE(t.WaitForText(6, 67, "7  "));
        EXPECT_TRUE(t.WaitForText(22, 5, KeyHelp));
        t.Key("PageUp");
        ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
        t.Key("End");
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        EXPECT_EQ(t.Capture().Text(10, 61, 3), "   ") << "the prompt did not start empty";
        ASSERT_TRUE(OpenNode(t, "7", 3));
        t.Key("End");
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 0);
        EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
    }
}

// With --dir, every node of the run is looked for in that folder only, and the not-found
// message names it.
TEST(CommandLineRun, ADirectoryIsTheOnlyPlaceSearched) {
    NodeFolder node;  // EVENT.7 in the current folder, which --dir must not look at
    std::filesystem::create_directories(node.folder / "bbs");
    test::WriteEventFile(node.folder / "bbs/EVENT.3", {test::PatternRecord(1), test::PatternRecord(2)});
    Tmux::Options options;
    options.arguments = {"--dir", "bbs"};  // a short name, so that the message fits its row
    options.stderrToFile = true;
    Tmux t(node.Path(), options);
    ASSERT_TRUE(OpenNode(t, "3", 2));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Keys({"7", "Enter"});
    const std::string message = "bbs/EVENT.7 not found. Check program documentation.";
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.LastScreen().Text(22, 10, static_cast<int>(message.size())), message)
        << t.LastScreen().Dump();
    EXPECT_EQ(t.ExitStatus(), 1);
    EXPECT_EQ(t.ErrorOutput(), "kalomer: bbs/EVENT.7: not found\n");
}

}  // namespace kalomer::e2e
