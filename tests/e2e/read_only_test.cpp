// -R in a real terminal, run by a user who may only read the node's file: every key that would
// change the node is refused with its notice, paging, review and help work, End writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/Process.h"
#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

constexpr const char* Refused = "READ-ONLY: this node is open for looking only";

// A key, its refusal, and the main screen back: a key typed during the notice's pause ends it.
bool RefusedKey(Tmux& t, const std::string& key) {
    t.Key(key);
    if (!t.WaitForText(22, 40 - static_cast<int>(std::string_view(Refused).size()) / 2, Refused))
        return false;
    t.Key("x");
    return t.WaitForText(22, 5, KeyHelp);
}

// The calls of a run, as strace saw them, that would change a file, a lock or a folder: an open
// for writing or creating, a lock of any kind (flock, record locks, leases), a write to anything
// but the standard output and error, a truncation, a rename, a removal, a new folder, a change of
// mode, owner or time. One line each.
std::vector<std::string> ChangingCalls(const std::string& trace) {
    static const char* const always[] = {"flock(",     "ftruncate(", "truncate(", "rename(",   "renameat(",
                                         "renameat2(", "unlink(",    "unlinkat(", "mkdir(",    "mkdirat(",
                                         "fchmod(",    "fchmodat(",  "fchown(",   "fchownat(", "utimensat(",
                                         "link(",      "linkat(",    "symlink(",  "symlinkat("};
    std::vector<std::string> found;
    std::vector<std::string> pipes;  // "5," for each end of a pipe the process made: no file
    std::istringstream lines(trace);
    for (std::string l; std::getline(lines, l);) {
        const auto call = l.find_first_not_of("0123456789 ");  // strace -f puts the pid in front
        const std::string c = call == std::string::npos ? std::string() : l.substr(call);
        if (c.rfind("pipe2([", 0) == 0 || c.rfind("pipe([", 0) == 0) {
            const std::size_t open = c.find('[') + 1, comma = c.find(',', open), close = c.find(']', comma);
            pipes.push_back(c.substr(open, comma - open) + ",");
            pipes.push_back(c.substr(comma + 2, close - comma - 2) + ",");
        }
        bool changes = false;
        for (const char* name : always) changes = changes || c.rfind(name, 0) == 0;
        if (c.rfind("openat(", 0) == 0 || c.rfind("open(", 0) == 0 || c.rfind("creat(", 0) == 0)
            changes = c.rfind("creat(", 0) == 0 || c.find("O_WRONLY") != std::string::npos ||
                      c.find("O_RDWR") != std::string::npos || c.find("O_CREAT") != std::string::npos ||
                      c.find("O_TRUNC") != std::string::npos;
        if (c.rfind("fcntl(", 0) == 0)
            changes = c.find("F_SETLK") != std::string::npos || c.find("F_OFD_SETLK") != std::string::npos ||
                      c.find("F_SETLEASE") != std::string::npos;
        for (const char* write : {"write(", "pwrite64(", "writev(", "pwritev(", "pwritev2("}) {
            if (c.rfind(write, 0) != 0) continue;
            const std::string fd =
                c.substr(std::string(write).size(), c.find(',') + 1 - std::string(write).size());
            // The standard output and error, and a pipe of the process's own (a sanitizer
            // runtime's probe of its memory), are no file.
            changes = fd != "1," && fd != "2," && std::find(pipes.begin(), pipes.end(), fd) == pipes.end();
        }
        if (changes) found.push_back(c);
    }
    return found;
}

// The program run under strace with `args`; its calls that change anything.
std::vector<std::string> TracedChanges(const std::string& args, ProcessRun& run) {
    // The leak checker of a sanitizer build cannot work under ptrace: strace's run goes without it.
    run = RunShell(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -o e2e-trace "
        "-e trace=%file,%desc \"$KALOMER\" " +
        args + " > e2e-out");
    run.out = test::ReadBytes("e2e-out");
    const std::string trace = test::ReadBytes("e2e-trace");
    std::filesystem::remove("e2e-trace");
    std::filesystem::remove("e2e-out");
    return ChangingCalls(trace);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

}  // namespace

// -R with a mode without a screen only reads, whoever runs it: no open for writing, no lock, no
// write, as strace sees the program's calls. A node with a pending journal of a save cut off
// half-way is refused as the screen's -R refuses it, and the journal and the file stay.
TEST(BatchReadOnly, ListExportAndCheckOnlyReadAndNeverLockOrRollBack) {
    if (RunShell("strace -qq -o /dev/null true").status != 0) GTEST_SKIP() << "strace cannot trace here";
    NodeFolder node;
    const FileState before = node.State();
    {
        // The same run without -R locks the node: the trace shows what -R must leave out.
        ProcessRun plain;
        const auto calls = TracedChanges("--list 7", plain);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_NE(Joined(calls).find("flock("), std::string::npos) << Joined(calls);
    }
    ProcessRun exported;
    ASSERT_FALSE(TracedChanges("--export 7", exported).empty());
    std::ofstream("e2e-node.json") << exported.out;
    const struct {
        const char* args;
        bool listsSomething;
    } runs[] = {{"-R --list 7", true},
                {"-R --export 7", true},
                {"-R --export --values EVENT.7", true},
                {"-R --check e2e-node.json 7", false}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.args);
        ProcessRun run;
        const auto calls = TracedChanges(r.args, run);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(!run.out.empty(), r.listsSomething);
        EXPECT_TRUE(calls.empty()) << Joined(calls);
    }
    EXPECT_TRUE(node.State() == before);

    const std::string journal = ".EVENT.7.kalomer-journal";
    std::ofstream(journal) << "cut off";
    for (const char* args : {"-R --list 7", "-R --export 7"}) {
        SCOPED_TRACE(args);
        ProcessRun run;
        const auto calls = TracedChanges(args, run);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kalomer: EVENT.7: permission denied (ECode 261)\n");
        EXPECT_TRUE(calls.empty()) << Joined(calls);
    }
    EXPECT_EQ(test::ReadBytes(journal), "cut off");
    EXPECT_TRUE(node.State() == before);
    // Opened to write, the journal goes: the one that the -R runs left alone.
    EXPECT_EQ(RunKalomer({"--list", "7"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST(TerminalReadOnly, EveryEditKeyIsRefusedAndTheFileKeepsItsBytesAndTime) {
    NodeFolder node;
    chmod(node.Path().c_str(), 0755);
    chmod(node.path.c_str(), 0444);
    const FileState before = node.State();
    Tmux::Options options;
    options.arguments = {"-R", "7"};
    if (geteuid() == 0) {
        // As root every file may be written: the program runs as an ordinary user instead.
        const std::string asReader = node.folder / "as-reader";
        std::ofstream(asReader)
            << "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups -- \"$@\"\n";
        chmod(asReader.c_str(), 0755);
        options.wrapper = asReader;
    }
    {
        // Without -R the same user may not write the file, which therefore opens for looking
        // only, and the band says why.
        Tmux::Options editing = options;
        editing.arguments = {"7"};
        Tmux e(node.Path(), editing);
        ASSERT_TRUE(
            e.WaitForAnywhere("EVENT.7 cannot be written (permission denied): open for reading only"));
        ASSERT_TRUE(e.WaitForText(22, 5, KeyHelp));
        EXPECT_TRUE(e.Capture().Row(1).find(" READ-ONLY ") != std::string::npos) << e.Capture().Dump();
        ASSERT_TRUE(RefusedKey(e, "Home"));
        e.Key("End");
        ASSERT_TRUE(e.WaitForText(10, 17, NodePrompt));
        e.Key("Enter");
        ASSERT_TRUE(e.WaitForExit());
        EXPECT_EQ(e.ExitStatus(), 0);
        EXPECT_TRUE(node.State() == before);
    }
    Tmux t(node.Path(), options);
    ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
    EXPECT_TRUE(t.Capture().Row(1).find(" READ-ONLY ") != std::string::npos) << t.Capture().Dump();
    for (const std::string key : {"Home", "IC", "DC", "s", "S", "c", "C"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(RefusedKey(t, key));
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
    }
    t.Key("PageUp");
    ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
    t.Key("R");
    ASSERT_TRUE(t.WaitForText(6, 3, "#  Act  Description"));
    t.Key("Escape");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("F1");
    ASSERT_TRUE(t.WaitForAnywhere("Keys on the main screen"));
    ASSERT_TRUE(t.WaitForAnywhere("this node is open for looking only"));
    t.Key("Home");  // closes the help, and only that
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
    EXPECT_TRUE(node.State() == before);
    // Nothing of the program's beside the file: no journal, side file or temporary file.
    for (const auto& e : std::filesystem::directory_iterator(node.Path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "EVENT.7" || name == "as-reader" || name.rfind("e2e-", 0) == 0) << name;
    }
}

}  // namespace kalomer::e2e
