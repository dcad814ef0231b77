// Test support: acting as another user for a moment, where the test process may, so that
// permissions bind a process that runs as root.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kalomer::test {

// As root: the effective user and group become `uid` and `gid` until the end of the scope.
// Otherwise nothing changes, and Active() tells.
class AsUser {
public:
    AsUser(uid_t uid, gid_t gid) {
        if (geteuid() != 0) return;
        active_ = setegid(gid) == 0 && seteuid(uid) == 0;
    }
    ~AsUser() {
        if (!active_) return;
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

inline constexpr uid_t OtherUser = 65534;
inline constexpr gid_t OtherGroup = 65534;

// Whether a folder of mode 0555 refuses a new file to `uid` here.
inline bool FolderPermissionsBind(const std::string& scratch, uid_t uid = OtherUser, gid_t gid = OtherGroup) {
    mkdir(scratch.c_str(), 0555);
    chmod(scratch.c_str(), 0555);
    bool refused = false;
    {
        AsUser user(uid, gid);
        const int fd = open((scratch + "/x").c_str(), O_CREAT | O_WRONLY, 0600);
        refused = fd < 0;
        if (fd >= 0) close(fd);
    }
    unlink((scratch + "/x").c_str());
    rmdir(scratch.c_str());
    return refused;
}

}  // namespace kalomer::test
