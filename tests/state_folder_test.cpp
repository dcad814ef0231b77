// The operator's state folder: made owner-only, and taken only as a folder of this user that
// nobody else may write, checked at each use; every file in it opened without following a link
// or waiting, and taken only as a plain file of this user with one name. Tests run as root and
// give folders and files to another user by chown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "files/StateFolder.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

// Permission bits of the path itself: lstat does not follow a link. The mask drops the file type
// and keeps the set-id and sticky bits, so a folder made with one of those would not compare equal
// to 0700. If lstat fails, the test is marked failed and the mode returned is 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(StateFolder, IsMadeForItsOwnerAloneWhateverTheUmask) {
    TempFolder folder;
    // None of the three levels exists yet, so Ensure has to make the parents as well.
    const StateFolder state(folder / "state/deeper/kalomer");
    std::string why;
    EXPECT_EQ(state.Check(why), ENOENT) << "not there: not made by a check";
    // With a umask of 0 the system takes no bits away, so the 0700 found below must have been
    // asked for by Ensure. The umask belongs to the whole process and is put back right after, or
    // later tests would make their files with it.
    const mode_t mask = umask(0);
    EXPECT_EQ(state.Ensure(why), 0) << why;
    umask(mask);
    EXPECT_EQ(ModeOf(state.Path()), 0700u);
    EXPECT_EQ(state.Check(why), 0) << why;
    chmod(state.Path().c_str(), 0755);
    EXPECT_EQ(state.Ensure(why), 0) << "others may read it, not write it: " << why;
    EXPECT_EQ(ModeOf(state.Path()), 0755u) << "a folder that is there keeps its mode";
    EXPECT_EQ(StateFolder().Ensure(why), ENOENT) << "none known: nothing is kept";
}

TEST(StateFolder, IsRefusedWhenItIsNotAFolderOfThisUserThatNobodyElseMayWrite) {
    // An err of -1 means that any error will do. Otherwise the exact errno value is compared. The
    // reason text is compared in full in both cases.
    const struct {
        const char* name;
        std::function<void(const TempFolder&, const std::string& path)> make;
        int err;
        const char* why;
    } cases[] = {
        {"writable by its group", [](const TempFolder&, const std::string& p) { chmod(p.c_str(), 0770); },
         EPERM, "state folder is writable by others (mode 0770)"},
        {"writable by all", [](const TempFolder&, const std::string& p) { chmod(p.c_str(), 0777); }, EPERM,
         "state folder is writable by others (mode 0777)"},
        {"another user's",
         [](const TempFolder&, const std::string& p) {
             // An ASSERT inside a lambda returns from the lambda alone, so after a failed chown
             // the test still runs on to its checks.
             ASSERT_EQ(chown(p.c_str(), OtherUser, OtherGroup), 0);
         },
         EPERM, "state folder is another user's (uid 65534)"},
        {"a symbolic link to a folder of ours",
         [](const TempFolder& f, const std::string& p) {
             // The link leads to a folder that would itself be accepted, so being a link is the
             // one reason left to refuse it.
             fs::rename(p, f / "elsewhere");
             fs::create_directory_symlink(f / "elsewhere", p);
         },
         -1, "state folder is a symbolic link"},
        {"a plain file",
         [](const TempFolder&, const std::string& p) {
             fs::remove(p);
             WriteBytes(p, "x");
         },
         ENOTDIR, "state folder is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const StateFolder state(folder / "kalomer");
        std::string why;
        // Starts from a folder that is accepted and spoils one thing about it, so the refusal can
        // have no other cause.
        ASSERT_EQ(state.Ensure(why), 0) << why;
        c.make(folder, state.Path());
        // Ensure must refuse just as Check does: it may make a folder that is not there, but must
        // not repair or replace one that is. Open is tried with the same flag and must give no
        // descriptor.
        for (const bool make : {false, true}) {
            const int err = make ? state.Ensure(why) : state.Check(why);
            if (c.err > 0) EXPECT_EQ(err, c.err);
            else EXPECT_NE(err, 0);
            EXPECT_EQ(why, c.why);
            EXPECT_LT(state.Open(make, why), 0);
        }
    }
}

TEST(OpenStateFile, OpensOnlyAPlainFileOfThisUserWithOneNameAndNeverWaits) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* why;  // empty: opened
    } cases[] = {
        {"a plain file of ours", [](const std::string&) {}, ""},
        {"a FIFO",
         [](const std::string& p) {
             fs::remove(p);
             // Opening a FIFO for reading normally blocks until a writer comes. None ever does
             // here, so an open that waits would hang the test instead of failing it.
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         },
         "is a FIFO"},
        {"a symbolic link to a plain file of ours",
         [](const std::string& p) {
             fs::rename(p, p + ".real");
             // The target is the same plain file that the first case opens, so the refusal rests
             // on the link alone.
             fs::create_symlink(p + ".real", p);
         },
         "is a symbolic link"},
        {"a folder",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "is not a plain file"},
        {"another user's",
         [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), OtherUser, OtherGroup), 0); },
         "is another user's (uid 65534)"},
        {"a second name of it",
         [](const std::string& p) { ASSERT_EQ(link(p.c_str(), (p + ".2").c_str()), 0); }, "has 2 names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const StateFolder state(folder / "kalomer");
        std::string why;
        ASSERT_EQ(state.Ensure(why), 0) << why;
        const std::string path = state.PathOf("copy");
        WriteBytes(path, "bytes");
        c.make(path);
        // The file is then opened by its name within this descriptor, not by a full path.
        const int dir = state.Open(false, why);
        ASSERT_GE(dir, 0) << why;
        const int fd = OpenStateFile(dir, "copy", why);
        EXPECT_EQ(fd >= 0, std::string(c.why).empty());
        // On success the reason must be empty, since callers show it as the explanation of a
        // refusal.
        EXPECT_EQ(why, c.why);
        if (fd >= 0) close(fd);
        EXPECT_LT(OpenStateFile(dir, "none", why), 0);
        // A file that is not there is told apart from a refused one by errno. It is read before
        // close, which could change it.
        EXPECT_EQ(errno, ENOENT);
        close(dir);
    }
}

}  // namespace
}  // namespace kalomer::test
