// Every way the built program ends in a real terminal: the last screen stays, the terminal gets
// its modes back, the exit status tells, and the node file is written only by End.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "base/Version.h"
#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

// The terminal as it was before, and the status and the line on standard error the end gives.
void ExpectCleanEnd(Tmux& t, int status = 0, const std::string& errorLine = "") {
    EXPECT_EQ(t.ExitStatus(), status);
    EXPECT_EQ(t.ErrorOutput(), errorLine.empty() ? "" : errorLine + "\n");
    EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
    EXPECT_TRUE(t.PaneModesNormal()) << t.PaneModes();
}

// The file system's immutable flag on a file for as long as it lives.
class Immutable {
public:
    explicit Immutable(const std::string& path) : path_(path) { ok_ = Set(true); }
    ~Immutable() { Undo(); }
    void Undo() {
        if (ok_) Set(false);
        ok_ = false;
    }
    bool Ok() const { return ok_; }

private:
    bool Set(bool on) {
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) close(fd);
        return done;
    }
    std::string path_;
    bool ok_ = false;
};

}  // namespace

TEST(TerminalExit, EveryWayOutLeavesTheLastScreenAndTheTerminalModes) {
    const struct {
        const char* name;
        std::function<bool(Tmux&)> leave;  // from the node prompt to the program's end
        int row, col;
        std::string last;  // what the last screen shows there
        int status = 0;
        std::string errorLine = {};  // on standard error after the terminal is restored
    } cases[] = {
        {"empty node answer",
         [](Tmux& t) {
             t.Key("Enter");
             return true;
         },
         10, 17, NodePrompt},
        {"node not found",
         [](Tmux& t) {
             t.Keys({"12", "Enter"});
             return true;
         },
         22, 10, "/EVENT.12 not found. Check program documentation.", 1, "kalomer: /EVENT.12: not found"},
        {"node number out of range",
         [](Tmux& t) {
             t.Keys({"251", "Enter"});
             return true;
         },
         22, 10, "Not a VALID node number. See program documentation.", 1,
         "kalomer: 251: not a valid node number (0-250)"},
        {"node file is a folder",
         [](Tmux& t) {
             std::filesystem::create_directory("EVENT.9");  // the test's folder is the pane's
             t.Keys({"9", "Enter"});
             return true;
         },
         22, 10, "EVENT.9 is not a plain file. Not opened.", 1,
         "kalomer: EVENT.9: not a plain file; not opened"},
        {"node file with more than 200 events",
         [](Tmux& t) {
             test::WriteEventFile("EVENT.8", std::vector<EventRecord>(MaxEvents + 1, test::PatternRecord(1)));
             t.Keys({"8", "Enter"});
             return true;
         },
         22, 10, "EVENT.8 holds more than 200 events. Not opened.", 1,
         "kalomer: EVENT.8: holds more than 200 events; not opened"},
        {"Escape at the field menu after an edit",
         [](Tmux& t) {
             if (!OpenNode(t, "7", 3) || !OpenMenu(t) || !StepAction(t, 4)) return false;
             t.Key("Escape");
             return true;
         },
         // The menu blanks its band before it abandons; the edited field stays on view.
         8, 19, std::string(ActionNames[5])},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodeFolder node;
        ASSERT_EQ(node.records[0].CodeByte(ActionOffset), 4);
        const FileState before = node.State();
        Tmux::Options options;
        options.stderrToFile = true;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        ASSERT_TRUE(c.leave(t));
        ASSERT_TRUE(t.WaitForExit());
        ExpectCleanEnd(t, c.status, c.errorLine);
        EXPECT_TRUE(node.State() == before) << "the file was written";

        // The whole last screen sits right above the shell's report, frame and message included.
        const PaneScreen& last = t.LastScreen();
        EXPECT_EQ(last.Text(c.row, c.col, static_cast<int>(c.last.size())), c.last) << last.Dump();
        EXPECT_EQ(last.Text(1, 1, 1), "╔") << last.Dump();
        EXPECT_EQ(last.Text(25, 1, 1), "╚") << last.Dump();
        EXPECT_EQ(last.Text(2, 13, 55),
                  " KALOMER, version " + std::string(Version) + ", edits Wildcat! 4.x EVENT files ");
        // The message row is still in view in the pane itself, not only in its history.
        EXPECT_TRUE(t.Capture().Holds(c.last)) << t.Capture().Dump();
    }
}

TEST(TerminalExit, RefusesTerminalsTooSmallOrMissing) {
    const std::string tooSmall = "kalomer: needs a terminal of at least 80 columns and 24 rows";
    const std::string notTerminal =
        "kalomer: needs a terminal: standard input and output must both be a terminal";
    const struct {
        const char* name;
        int columns, rows;
        bool stdinFromNull, stdoutToFile;
        std::string message;
        std::string term = {};
    } cases[] = {
        {"79 columns", 79, 25, false, false, tooSmall},
        {"23 rows", 80, 23, false, false, tooSmall},
        {"standard input not a terminal", 80, 25, true, false, notTerminal},
        {"standard output not a terminal", 80, 25, false, true, notTerminal},
        {"unknown terminal type", 80, 25, false, false,
         "kalomer: unknown terminal type \"nosuchterm\"; check TERM", "nosuchterm"},
        {"terminal type without cursor placement", 80, 25, false, false,
         "kalomer: terminal type \"dumb\" has no cursor addressing; check TERM", "dumb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodeFolder node;
        Tmux::Options options;
        options.columns = c.columns;
        options.rows = c.rows;
        options.stdinFromNull = c.stdinFromNull;
        options.stdoutToFile = c.stdoutToFile;
        options.term = c.term;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 1);
        EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
        const PaneScreen s = t.Capture();
        const int row = s.RowHolding(c.message);
        ASSERT_NE(row, 0) << s.Dump();
        EXPECT_EQ(s.Text(row, 1, static_cast<int>(c.message.size())), c.message);
        EXPECT_FALSE(s.Holds("KALOMER, version")) << "drew a screen it could not use";
    }
}

// A signal from outside while the program waits drops every edit made in memory as Escape at the
// menu does: the file keeps its bytes and time, the terminal its modes; the status is 128 + N
// and one line says so, naming the file when one was open.
TEST(TerminalExit, SignalsWhileTheProgramWaitsWriteNothing) {
    const struct {
        const char* name;
        int sig;
        const char* words;
    } signals[] = {{"SIGTERM", SIGTERM, "Terminated"},
                   {"SIGHUP", SIGHUP, "Hangup"},
                   {"SIGINT", SIGINT, "Interrupt"},
                   {"SIGQUIT", SIGQUIT, "Quit"}};
    const auto edited = [](Tmux& t) { return OpenNode(t, "7", 3) && OpenMenu(t) && StepAction(t, 4); };
    const struct {
        const char* name;
        std::function<bool(Tmux&)> reach;  // from the node prompt to the waiting place
        bool fileOpen = true;
        bool edits = true;  // an edit was made: it is kept in the recovery copy
    } waits[] = {
        {"node prompt", [](Tmux&) { return true; }, false, false},
        {"browse loop", [](Tmux& t) { return OpenNode(t, "7", 3); }, true, false},
        {"field menu after an edit", edited},
        {"action editor after an edit",
         [&](Tmux& t) {
             if (!edited(t)) return false;
             t.Key("A");
             if (!t.WaitForText(21, 5, "Select Action:  ")) return false;
             t.Key("Tab");
             return t.WaitForText(8, 19, std::string(ActionNames[6]));
         }},
        {"hub name entry after an edit, half typed",
         [&](Tmux& t) {
             if (!edited(t)) return false;
             t.Key("H");
             if (!t.WaitForText(21, 5, "[S]ingle HUB or [L]ist of HUBS? [S/L]: ")) return false;
             t.Key("S");
             if (!t.WaitForText(22, 5, "  Enter Mail HUB Name:")) return false;
             t.Keys({"NEWHUB"});
             return t.WaitForAnywhere("NEWHUB");
         }},
    };
    for (const auto& s : signals)
        for (const auto& w : waits) {
            SCOPED_TRACE(std::string(s.name) + " at the " + w.name);
            NodeFolder node;
            const FileState before = node.State();
            Tmux::Options options;
            options.stderrToFile = true;
            Tmux t(node.Path(), options);
            ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
            ASSERT_TRUE(w.reach(t));
            t.Signal(s.sig);
            ASSERT_TRUE(t.WaitForExit());
            const std::string stopped = "stopped by signal " + std::to_string(s.sig) + " (" + s.words + ")";
            const std::string kept =
                w.edits ? "; the edits are kept and will be offered at the next open of node 7" : "";
            ExpectCleanEnd(t, 128 + s.sig,
                           w.fileOpen ? "kalomer: EVENT.7: " + stopped + "; nothing was saved" + kept
                                      : "kalomer: " + stopped);
            EXPECT_TRUE(node.State() == before) << "the file was written";
            EXPECT_EQ(t.LastScreen().Text(1, 1, 1), "╔") << t.LastScreen().Dump();
        }
}

// A save that fails (the node's file became a folder while it was being edited): status 3, the
// ECode line on the last screen, and below that screen, once the terminal is back, one line on
// standard error that says what happened to which file.
TEST(TerminalExit, AFailedSaveSaysSoBelowTheRestoredScreen) {
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(StepAction(t, 4));
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    const FileState before = node.State();
    // The file may no longer be written: made immutable, which binds root as well.
    Immutable locked(node.path);
    if (!locked.Ok()) GTEST_SKIP() << "the immutable flag cannot be set here";
    t.Key("End");
    ASSERT_TRUE(t.WaitForExit());
    locked.Undo();
    EXPECT_EQ(t.ExitStatus(), 3);
    EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
    EXPECT_TRUE(t.PaneModesNormal()) << t.PaneModes();
    EXPECT_TRUE(node.State() == before) << "the old file was written";
    // Beside the file only the side file that keeps the edited table: no half-written copy.
    for (const auto& e : std::filesystem::directory_iterator(node.Path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "EVENT.7" || name == "EVENT.7.kalomer-1" ||
                    name.find("EVENT.7") == std::string::npos)
            << name << " was left in the folder";
    }
    EXPECT_EQ(test::ReadBytes(node.folder / "EVENT.7.kalomer-1").size(), 4u * RecordSize)
        << "the table kept aside";
    // The screen's last row, then the line (wrapped at the pane's 80 columns), then the shell's
    // report.
    const PaneScreen history = t.CaptureHistory();
    const int report = history.RowHolding("exit-status=");
    ASSERT_GT(report, 3) << history.Dump();
    const std::string line =
        "kalomer: EVENT.7: permission denied (ECode 261); nothing was saved; the edited events were kept in "
        "EVENT.7.kalomer-1; the edits are kept and will be offered at the next open of node 7";
    const int lineRows = static_cast<int>(line.size()) / 80 + 1;
    std::string shown;
    for (int row = report - lineRows; row < report - 1; ++row) shown += history.Text(row, 1, 80);
    shown += history.Text(report - 1, 1, static_cast<int>(line.size()) % 80 + 1);
    EXPECT_EQ(shown, line + " ") << history.Dump();
    EXPECT_EQ(history.Text(report - lineRows - 1, 1, 1), "╚") << history.Dump();
    EXPECT_TRUE(history.Holds("ECode error: 261, Element: 0")) << history.Dump();
}

// The terminal itself goes away (a dropped line, a closed window) while the menu waits after an
// edit: the program ends by itself and writes nothing.
TEST(TerminalExit, AHangupOfTheTerminalEndsTheProgramWritingNothing) {
    NodeFolder node;
    const FileState before = node.State();
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(StepAction(t, 4));
    t.ProgramPid();
    t.HangUp();
    ASSERT_TRUE(t.WaitForProgramGone());
    EXPECT_TRUE(node.State() == before) << "the file was written";
}

}  // namespace kalomer::e2e
