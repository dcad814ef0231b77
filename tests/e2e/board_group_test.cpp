// The built program run by an operator of the board's group: a user who may write the node's
// file (group write) but does not own it, as on a board whose own account owns its files. Such an
// operator lists, exports, imports, edits and leaves the file exactly as its owner does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/e2e/Process.h"
#include "tests/e2e/Steps.h"
#include "tests/support/OrdinaryUser.h"

namespace kalomer::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t BoardUser = 1000;
constexpr gid_t BoardGroup = 2000;
const Account Owner{BoardUser, BoardGroup, {BoardGroup}};
const Account Operator{1001, 1001, {BoardGroup}};  // in the board's group, not its owner

// The board's folder with node 7, owned by the board's account and writable by its group, or
// (folderWritable false) a folder only its owner may write.
struct BoardFolder : NodeFolder {
    explicit BoardFolder(bool folderWritable = true) {
        EXPECT_EQ(chown(path.c_str(), BoardUser, BoardGroup), 0);
        EXPECT_EQ(chmod(path.c_str(), 0664), 0);
        EXPECT_EQ(chown(folder.Path().c_str(), BoardUser, BoardGroup), 0);
        EXPECT_EQ(chmod(folder.Path().c_str(), folderWritable ? 0775 : 0755), 0);
    }
    struct Owned {
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool operator==(const Owned&) const = default;
    };
    Owned Ownership() const {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return {st.st_uid, st.st_gid, st.st_mode & 07777};
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.Path()))
            names.insert(e.path().filename().string());
        return names;
    }
};

// A copy of the built program that the operator may run: the build's own folder need not be open
// to other users.
struct ProgramCopy {
    std::string folder, path;
    ProgramCopy() {
        std::string pattern = (fs::temp_directory_path() / "kalomer-program-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : "";
        chmod(folder.c_str(), 0755);
        path = folder + "/kalomer";
        fs::copy_file(KALOMER_PROGRAM, path);
        chmod(path.c_str(), 0755);
    }
    ~ProgramCopy() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

bool MayGiveFilesAway() {
    if (geteuid() != 0) return false;
    test::TempFolder probe;
    return test::FolderPermissionsBind(probe / "probe", Operator.uid, Operator.gid);
}

TEST(BoardGroup, AnOperatorOfTheGroupListsExportsAndImportsAsTheOwnerDoes) {
    if (!MayGiveFilesAway()) GTEST_SKIP() << "needs root whose file permissions bind other users";
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool writes;  // the file gets new bytes
    } runs[] = {
        {"list", {"--list", "7"}, false},
        {"export", {"--export", "7"}, false},
        {"import of the same events", {"--import", "same.json", "7"}, false},
        {"import of other events", {"--import", "other.json", "7"}, true},
    };
    const ProgramCopy program;
    for (const bool folderWritable : {true, false})
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(r.name) + (folderWritable ? "" : ", the folder refusing the operator"));
            // The owner's run on one copy of the board, the operator's on another.
            ProcessRun as[2];
            FileState after[2];
            int i = 0;
            for (const Account* who : {&Owner, &Operator}) {
                BoardFolder board(folderWritable);
                const FileState before = board.State();
                const BoardFolder::Owned owned = board.Ownership();
                std::ofstream(board.folder / "same.json") << RunKalomer({"--export", "7"}).out;
                std::ofstream(board.folder / "other.json")
                    << R"({"Events": [{"ActionText": "Bell on", "MethodText": "Flex", "MinBaud": 0, "EnabledText": "YES",)"
                       R"( "NextRun": {"ISO": null}, "LastRun": {"ISO": null}, "DaysText": [], "TerminateText": "Not used",)"
                       R"( "Parameter": {"Text": ""}, "ScheduleText": "Every 1 hour"}]})";
                as[i] = RunKalomerAs(*who, program.path, r.args);
                after[i] = board.State();
                EXPECT_EQ(as[i].status, 0) << as[i].err;
                // A write keeps the file it replaced in the node's history beside it, which the
                // operator cannot make in a folder that refuses it: the save stands, and says so.
                const bool historyKept = r.writes && (folderWritable || who == &Owner);
                if (r.writes && !historyKept)
                    EXPECT_NE(as[i].err.find("saved, but its history could not be kept"), std::string::npos)
                        << as[i].err;
                else EXPECT_EQ(as[i].err, "");
                EXPECT_EQ(after[i] == before, !r.writes) << "the file is written only by a change";
                EXPECT_TRUE(board.Ownership() == owned) << "the file keeps its owner, group and mode";
                std::set<std::string> names{"EVENT.7", "same.json", "other.json"};
                if (historyKept) names.insert(".EVENT.7.kalomer-history");
                EXPECT_EQ(board.Names(), names);
                ++i;
            }
            EXPECT_EQ(as[1].out, as[0].out);
            EXPECT_EQ(after[1].bytes, after[0].bytes);
        }
}

// The operator's account as a program to run the built one under, for the pane: it runs the
// copy the operator may reach in the built program's stead.
std::string OperatorWrapper(const test::TempFolder& folder, const ProgramCopy& program) {
    std::string path = folder / "as-operator.sh";
    std::ofstream(path) << "#!/bin/sh\nshift\nexec setpriv --reuid=" << Operator.uid
                        << " --regid=" << Operator.gid << " --groups=" << BoardGroup << " " << program.path
                        << " \"$@\"\n";
    chmod(path.c_str(), 0755);
    return path;
}

TEST(BoardGroup, AnOperatorOfTheGroupLeavesAndEditsTheNodeInARealTerminal) {
    if (!MayGiveFilesAway()) GTEST_SKIP() << "needs root whose file permissions bind other users";
    if (std::system("setpriv --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv here";
    BoardFolder board;
    const FileState before = board.State();
    Tmux::Options options;
    options.stderrToFile = true;
    test::TempFolder scripts;
    chmod(scripts.Path().c_str(), 0755);
    const ProgramCopy program;
    options.wrapper = OperatorWrapper(scripts, program);
    Tmux t(board.Path(), options);

    // Opened and left with End: nothing changed, nothing written, nothing put back.
    ASSERT_TRUE(OpenNode(t, "7", 3));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EXPECT_TRUE(board.State() == before) << "left exactly as it was";

    // Another program sets the stamp while the node is open, the bytes unchanged: the stamp the
    // open saw cannot go back (only the owner may set it), and that is no failure.
    ASSERT_TRUE(OpenNode(t, "7", 3));
    test::SetModifiedTime(board.path, 1200000000, 5);
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EXPECT_EQ(board.State().bytes, before.bytes);
    EXPECT_EQ(board.State().modified.tv_sec, 1200000000);

    // Edited and saved: in place, the owner, group and mode kept.
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(StepAction(t, 4));
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EventRecord stepped = board.records[0];
    stepped.PutCodeByte(ActionOffset, 5);
    EXPECT_EQ(board.State().bytes, test::FileImage({stepped, board.records[1], board.records[2]}));
    EXPECT_TRUE(board.Ownership() == (BoardFolder::Owned{BoardUser, BoardGroup, 0664}));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(t.ErrorOutput(), "");
}

// The board's account plants EVENT.7 -> a file of root's in its own folder, which its group may
// write: root's runs of the built program refuse to follow it, with one line naming the link, its
// target and why, and root's file keeps its bytes. The board's account's own link, in its own
// folder, to its own file, still works when it runs the program.
TEST(BoardGroup, ALinkPlantedByTheBoardIsNotFollowedByRootAndTheOwnersOwnLinkIs) {
    if (!MayGiveFilesAway()) GTEST_SKIP() << "needs root whose file permissions bind other users";
    BoardFolder board;
    chmod(board.folder.Path().c_str(), 0775);
    const std::string rootFile = board.folder / "root.7";
    test::WriteEventFile(rootFile, {test::PatternRecord(60), test::PatternRecord(61)});
    chmod(rootFile.c_str(), 0600);
    const std::string rootBytes = test::ReadBytes(rootFile);
    fs::rename(board.path, board.folder / "board.7");
    fs::create_symlink("root.7", board.path);
    ASSERT_EQ(lchown(board.path.c_str(), BoardUser, BoardGroup), 0);
    test::WriteBytes(board.folder / "empty.json", R"({"Events": []})");
    const std::string line = "kalomer: EVENT.7: a link to " + fs::canonical(rootFile).string() +
                             ", not followed: the link belongs to user 1000, the file to user 0\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--set=1:Enabled=NO", "7"},
                                               {"--import", "empty.json", "--allow-empty", "7"},
                                               {"--list", "7"},
                                               {"7"}}) {
        SCOPED_TRACE(args.front());
        const ProcessRun r = RunKalomer(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, line);
    }
    EXPECT_EQ(test::ReadBytes(rootFile), rootBytes);

    // The board's own link to its own file: the board's account sets a field through it.
    fs::remove(board.path);
    fs::remove(board.folder / "empty.json");
    fs::create_symlink("board.7", board.path);
    ASSERT_EQ(lchown(board.path.c_str(), BoardUser, BoardGroup), 0);
    ASSERT_EQ(chmod(board.folder.Path().c_str(), 0755), 0);
    const std::string before = test::ReadBytes(board.folder / "board.7");
    const ProgramCopy program;
    const ProcessRun set = RunKalomerAs(Owner, program.path, {"--set=1:Enabled=NO", "7"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(test::ReadBytes(board.folder / "board.7"), before);
    EXPECT_TRUE(fs::is_symlink(board.path));
}

}  // namespace
}  // namespace kalomer::e2e
