// A node's file that is a symbolic link is opened only when the link is safe to follow, as
// sudoedit judges it: a link that someone other than the file's owner may have planted (in a
// folder others may write, or of another user than the file's) is refused with one line that
// names the link, its target and why, by the screen, the modes without a terminal and the copy
// to other nodes alike, and the target keeps its bytes. Run as root, the cases are built with
// other owners (chown); without root they are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/Outcome.h"
#include "batch/Batch.h"
#include "files/FileIdentity.h"
#include "tests/support/BatchRun.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t BoardUser = 1000, OtherOperator = 1001;
constexpr gid_t BoardGroup = 2000;

void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
}

// A folder `bbs` of the owner and mode given, holding EVENT.1 as a link (of `linkOwner`) to
// `file` in a folder of the file's owner elsewhere, which holds three events.
struct LinkedNode {
    TempFolder root;
    std::string folder = root / "bbs";
    std::string link = folder + "/EVENT.1";
    std::string file;
    std::string bytes;
    LinkedNode(uid_t folderOwner, gid_t folderGroup, mode_t folderMode, uid_t linkOwner, uid_t fileOwner,
               const std::string& fileFolder = "home") {
        chmod(root.Path().c_str(), 0755);
        fs::create_directories(root / fileFolder);
        file = root / (fileFolder + "/EVENT.1");
        WriteEventFile(file, PatternRecords(3, 30));
        bytes = ReadBytes(file);
        Own(root / fileFolder, fileOwner, fileOwner, 0755);
        Own(file, fileOwner, fileOwner, 0644);
        fs::create_directories(folder);
        fs::create_symlink(file, link);
        Own(link, linkOwner, linkOwner, 0);
        Own(folder, folderOwner, folderGroup, folderMode);
    }
};

bool Root() { return geteuid() == 0; }

// The current folder for a scope.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) : before_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolder() { fs::current_path(before_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path before_;
};

TEST(PlantedLink, IsFollowedOnlyWhereNobodyButTheFilesOwnerCouldHavePutIt) {
    if (!Root()) GTEST_SKIP() << "needs root to give files away";
    const struct {
        const char* name;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;
        uid_t linkOwner;
        uid_t fileOwner;
        const char* why;  // empty: safe to follow
    } cases[] = {
        {"the board's link in its group-writable folder, to root's file", BoardUser, BoardGroup, 0775,
         BoardUser, 0, "the link belongs to user 1000, the file to user 0"},
        {"the owner's link in the owner's folder", BoardUser, BoardGroup, 0755, BoardUser, BoardUser, ""},
        {"root's link to the board's file", 0, 0, 0755, 0, BoardUser, ""},
        {"the owner's link in a folder its group may write", BoardUser, BoardGroup, 0775, BoardUser,
         BoardUser, "may be written by others than the file's owner (user 1000), who may replace it"},
        {"the owner's link in a folder all may write", 0, 0, 0777, BoardUser, BoardUser,
         "may be written by others than the file's owner (user 1000), who may replace it"},
        {"the owner's link in a sticky folder all may write", 0, 0, 01777, BoardUser, BoardUser, ""},
        {"the owner's link in another user's folder", OtherOperator, BoardGroup, 0755, BoardUser, BoardUser,
         "belongs to user 1001, who may replace it, and the file to user 1000"},
        {"another user's link in a sticky folder, to the board's file", 0, 0, 01777, OtherOperator, BoardUser,
         "the link belongs to user 1001, the file to user 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkedNode node(c.folderOwner, c.folderGroup, c.folderMode, c.linkOwner, c.fileOwner);
        const std::string why = UnsafeLink(node.link);
        if (*c.why == '\0') {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_EQ(why.rfind("a link to " + fs::canonical(node.file).string() + ", not followed: ", 0), 0u)
                << why;
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    // A plain file, and a link through a safe link to one planted in a folder its group may write.
    const LinkedNode plain(BoardUser, BoardGroup, 0775, BoardUser, BoardUser);
    EXPECT_EQ(UnsafeLink(plain.file), "");
    const LinkedNode planted(BoardUser, BoardGroup, 0775, BoardUser, BoardUser);
    fs::create_directories(planted.root / "safe");
    const std::string first = planted.root / "safe/EVENT.1";
    fs::create_symlink(planted.link, first);
    EXPECT_NE(UnsafeLink(first).find("its folder " + planted.folder + " may be written"), std::string::npos)
        << UnsafeLink(first);
}

// The board's account planted EVENT.1 -> a file of root's in the board's folder, which its group
// may write. Root's list, export, set, import and screen refuse it with one line, and root's file
// keeps its bytes.
TEST(PlantedLink, RootRefusesToFollowTheBoardsLinkToARootFile) {
    if (!Root()) GTEST_SKIP() << "needs root to give files away";
    const LinkedNode node(BoardUser, BoardGroup, 0775, BoardUser, 0, "root-only");
    const std::string line = "kalomer: " + node.link + ": a link to " + fs::canonical(node.file).string() +
                             ", not followed: the link belongs to user 1000, the file to user 0\n";
    const std::string json = RunMode({"--export", node.file}).out;
    ASSERT_FALSE(json.empty());
    const std::vector<std::vector<std::string>> runs = {{"--list", "--dir", node.folder, "1"},
                                                        {"--export", node.link},
                                                        {"--set=1:Enabled=NO", "--dir", node.folder, "1"},
                                                        {"--import", "-", node.link},
                                                        {"--delete=1", node.link},
                                                        {"-R", "--list", node.link}};
    for (const auto& args : runs) {
        SCOPED_TRACE(args.front());
        const BatchRun r = RunMode(args, json);
        EXPECT_EQ(r.status, exitstatus::NotOpened) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, line);
    }
    {
        const CurrentFolder in(node.folder);
        Session s(25, true, true);
        s.Type("1\r");
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.Status(), exitstatus::NotOpened);
        EXPECT_EQ(s.program->Ending().line + "\n", "kalomer: EVENT.1" + line.substr(line.find(": a link")));
    }
    EXPECT_EQ(ReadBytes(node.file), node.bytes);
    EXPECT_TRUE(fs::is_symlink(node.link));
}

// The board's own link, in its own folder, to its own file: listed, set and saved through the
// link, which stays a link.
TEST(PlantedLink, TheOwnersLinkInTheOwnersFolderStillWorks) {
    if (!Root()) GTEST_SKIP() << "needs root to give files away";
    const LinkedNode node(BoardUser, BoardGroup, 0755, BoardUser, BoardUser);
    const BatchRun list = RunMode({"--list", "--dir", node.folder, "1"});
    EXPECT_EQ(list.status, exitstatus::Done) << list.err;
    EXPECT_NE(list.out.find("\n  3 "), std::string::npos) << list.out;
    const BatchRun set = RunMode({"--set=2:Enabled=NO", "--dir", node.folder, "1"});
    EXPECT_EQ(set.status, exitstatus::Done) << set.err;
    EXPECT_NE(ReadBytes(node.file), node.bytes);
    EXPECT_EQ(ReadBytes(node.file).substr(2 * RecordSize + EnabledOffset, 1), std::string(1, '\0'));
    EXPECT_TRUE(fs::is_symlink(node.link));
    struct stat st {};
    ASSERT_EQ(stat(node.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, BoardUser) << "the file keeps its owner";
}

}  // namespace
}  // namespace kalomer::test
