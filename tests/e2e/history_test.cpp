// The node's history with the built program: two operators of the board, each through setpriv as
// their own user and each writing another way, then the history's lines name who did what; and
// --edit in a real terminal, whose editor breaks the text, so that the question "edit again?
// (y/n)" comes on the terminal and is answered there.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "event/EventJson.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/Steps.h"
#include "tests/support/OrdinaryUser.h"

namespace kalomer::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t BoardUser = 1000, OperatorUser = 1001;
constexpr gid_t BoardGroup = 2000;

std::string UserName(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(History, TwoOperatorsEachWritingAnotherWayAreNamedInTheHistory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as two users";
    {
        test::TempFolder probe;
        if (!test::FolderPermissionsBind(probe / "probe", OperatorUser, BoardGroup))
            GTEST_SKIP() << "file permissions do not bind other users here";
    }
    NodeFolder node;
    // The board's folder and node, which its group may write; a copy of the program both reach.
    ASSERT_EQ(chown(node.path.c_str(), BoardUser, BoardGroup), 0);
    ASSERT_EQ(chmod(node.path.c_str(), 0664), 0);
    ASSERT_EQ(chown(node.Path().c_str(), BoardUser, BoardGroup), 0);
    ASSERT_EQ(chmod(node.Path().c_str(), 0775), 0);
    fs::copy_file(KALOMER_PROGRAM, node.folder / "kalomer");
    ASSERT_EQ(chmod((node.folder / "kalomer").c_str(), 0755), 0);
    std::vector<EventRecord> events = node.records;
    events[2].PutCodeByte(MethodOffset, (events[2].CodeByte(MethodOffset) + 1) % 3);
    std::ofstream(node.folder / "new.json") << EventsToJson(events);
    ASSERT_EQ(chmod((node.folder / "new.json").c_str(), 0644), 0);

    const auto as = [&](uid_t uid, gid_t gid, const std::string& args) {
        return RunShell("setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) +
                        " --groups=" + std::to_string(BoardGroup) + " ./kalomer " + args);
    };
    const bool enabled = node.records[0].CodeByte(EnabledOffset) != 0;
    ProcessRun first =
        as(BoardUser, BoardGroup, std::string("--set=1:Enabled=") + (enabled ? "NO" : "YES") + " 7");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    ProcessRun second = as(OperatorUser, OperatorUser, "--import new.json 7");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "") << "the operator of the group writes the history the board's account made";

    // Either of them reads the same lines: newest first, who, how and what.
    const ProcessRun list = as(OperatorUser, OperatorUser, "--history -v 7");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(as(BoardUser, BoardGroup, "--history -v 7").out, list.out);
    const std::vector<std::string> lines = Lines(list.out);
    ASSERT_GE(lines.size(), 4u) << list.out;
    const auto said = [&](std::size_t i, const std::string& number, const std::string& user,
                          const std::string& how) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind(number + "  ", 0), 0u);
        EXPECT_NE(lines[i].find("  " + user + "  " + how + "  "), std::string::npos);
    };
    said(0, "2", UserName(OperatorUser), "import");
    said(lines.size() - 2, "1", UserName(BoardUser), "set");
    EXPECT_EQ(lines.back(), std::string("    event 1: Enabled: ") + (enabled ? "YES -> NO" : "NO -> YES"));
    EXPECT_NE(list.out.find("    event 3: Method: "), std::string::npos) << list.out;
    // Each entry is the node's own: its owner, group and mode.
    for (const auto& e : fs::directory_iterator(node.folder / ".EVENT.7.kalomer-history")) {
        struct stat st {};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, BoardGroup) << e.path();
        EXPECT_EQ(st.st_mode & 0777, 0664u) << e.path();
    }
}

// An editor that breaks the text on its first run and mends it on its second, as a script that
// counts its runs.
std::string BreakThenMend(const NodeFolder& node, const std::string& mended) {
    // A whole event but for one field the import does not know.
    std::string broken = EventsToJson({EventRecord{}}, JsonShape::Values);
    broken.insert(broken.find('{', broken.find('[')) + 1, "\"Colour\": 2, ");
    const std::string brokenFile = node.folder / "broken.json";
    std::ofstream(brokenFile) << broken;
    const std::string script = node.folder / "editor.sh";
    std::ofstream(script) << "if [ -e " << (node.folder / "broken-once") << " ]; then cp " << mended
                          << " \"$1\"; else touch " << (node.folder / "broken-once") << "; cp " << brokenFile
                          << " \"$1\"; fi\n";
    return "EDITOR=sh " + script;
}

TEST(History, AnEditThatBreaksTheTextIsAskedAboutOnTheTerminalAndMendedOrLeft) {
    for (const bool again : {true, false}) {
        SCOPED_TRACE(again ? "edit again" : "leave it");
        NodeFolder node;
        std::vector<EventRecord> events = node.records;
        events[1].PutCodeByte(MethodOffset, (events[1].CodeByte(MethodOffset) + 1) % 3);
        const std::string mended = node.folder / "mended.json";
        std::ofstream(mended) << EventsToJson(events);
        const std::string temp = node.folder / "temp";
        fs::create_directory(temp);
        Tmux::Options options;
        options.arguments = {"--edit", "7"};
        options.environment = {BreakThenMend(node, mended), "VISUAL=", "TMPDIR=" + temp};
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForAnywhere("edit again? (y/n)"));
        EXPECT_TRUE(t.Capture().Holds("event 1, Colour:")) << t.Capture().Dump();
        t.Type(again ? "y" : "n");
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), again ? 0 : 1);
        EXPECT_EQ(test::ReadBytes(node.path),
                  again ? test::FileImage(events) : test::FileImage(node.records));
        EXPECT_TRUE(fs::is_empty(temp)) << "the temporary file is removed";
    }
}

// A signal that ends the run while the editor is open (the line hung up, a kill of the program)
// still removes the temporary file, and writes nothing.
TEST(History, ASignalWhileTheEditorIsOpenRemovesTheTemporaryFile) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        NodeFolder node;
        const std::string temp = node.folder / "temp";
        fs::create_directory(temp);
        const std::string script = node.folder / "editor.sh";
        std::ofstream(script) << "touch " << (node.folder / "editing") << "; sleep 30\n";
        Tmux::Options options;
        options.arguments = {"--edit", "7"};
        options.environment = {"EDITOR=sh " + script, "VISUAL=", "TMPDIR=" + temp};
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitFor([&](const PaneScreen&) { return fs::exists(node.folder / "editing"); },
                              "the editor to run"));
        EXPECT_FALSE(fs::is_empty(temp)) << "the file the editor has open";
        t.Signal(sig);
        ASSERT_TRUE(t.WaitForProgramGone());
        EXPECT_TRUE(fs::is_empty(temp)) << "the temporary file is removed";
        EXPECT_EQ(test::ReadBytes(node.path), test::FileImage(node.records)) << "nothing written";
    }
}

}  // namespace
}  // namespace kalomer::e2e
