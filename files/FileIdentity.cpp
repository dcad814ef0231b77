/*
 * Tells whether a name still leads to the file an open handle holds, and supports saving that file
 * in place or by replacement. TakeIdentity records device, inode and real path from the open file;
 * CheckName later holds the name against that record and may hand back a handle to a file that has
 * taken its place. Files are matched by device and inode, since a name can come to mean another
 * file. The remaining code checks and copies ownership, holds locks and a lease against other
 * processes, and clears away leftover temporary files.
 */
#include "files/FileIdentity.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "files/FileServices.h"

namespace kalomer {

namespace {

namespace fs = std::filesystem;

// realpath allocates the result with malloc, hence free as the deleter; a path that cannot be
// resolved gives an empty string.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool InGroup(gid_t gid) {
    // The effective group is compared by itself because getgroups need not list it. The first
    // getgroups call, with size 0, only asks for the count.
    if (getegid() == gid) return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    if (getgroups(n, groups.data()) < 0) return false;
    for (gid_t g : groups)
        if (g == gid) return true;
    return false;
}

// The folder `path` is in, as written, joined with a link's text `link` when that is relative.
std::string LinkTarget(const std::string& path, const std::string& link) {
    if (!link.empty() && link.front() == '/') return link;
    const std::string folder = FolderOf(path);
    // The root folder is treated apart to avoid a double slash: a link /a with the text b gives
    // /b, while /x/a gives /x/b.
    return folder == "/" ? "/" + link : folder + "/" + link;
}

std::string ReadLink(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink does not say that it cut the text short, so a result that fills the buffer is
        // read again with twice the room: 255 bytes are accepted at once, 256 are not.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// Why the link at `link` (its own entry `entry`) is not safe for a file of owner `owner`; empty
// when it is.
std::string LinkFault(const std::string& link, const struct stat& entry, uid_t owner) {
    if (entry.st_uid != owner && entry.st_uid != 0)
        return "the link belongs to user " + std::to_string(entry.st_uid) + ", the file to user " +
               std::to_string(owner);
    const std::string folder = FolderOf(link);
    struct stat dir {};
    if (stat(folder.c_str(), &dir) != 0) return "its folder " + folder + " cannot be looked at";
    if (dir.st_uid != owner && dir.st_uid != 0)
        return "its folder " + folder + " belongs to user " + std::to_string(dir.st_uid) +
               ", who may replace it, and the file to user " + std::to_string(owner);
    // Write permission for group or others is accepted only with the sticky bit, which keeps users
    // from replacing entries they do not own: mode 1777 passes, 0777 does not.
    if ((dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (dir.st_mode & S_ISVTX) == 0)
        return "its folder " + folder + " may be written by others than the file's owner (user " +
               std::to_string(owner) + "), who may replace it";
    return {};
}

}  // namespace

// Gives the reason a link is refused, or an empty string. The result is also empty for a path that
// is no link and for a link that leads nowhere.
std::string UnsafeLink(const std::string& path) {
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return {};
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return {};
    const std::string real = RealPath(path);
    std::string at = path;
    // Every link on the way, as the system follows them (it gives up after 40).
    for (int hop = 0; hop < 40 && S_ISLNK(entry.st_mode); ++hop) {
        if (std::string why = LinkFault(at, entry, file.st_uid); !why.empty())
            return "a link to " + (real.empty() ? ReadLink(path) : real) + ", not followed: " + why;
        at = LinkTarget(at, ReadLink(at));
        if (lstat(at.c_str(), &entry) != 0) return {};
    }
    return {};
}

// Device and inode come from the handle, so they describe the file actually opened, whatever the
// name means by now; lstat looks at the name's own entry to learn whether it is a link.
int TakeIdentity(const std::string& name, int handle, FileIdentity& identity) {
    struct stat st {};
    if (fstat(handle, &st) != 0) return ECodeOfErrno(errno);
    struct stat ln {};
    if (lstat(name.c_str(), &ln) != 0) return ECodeOfErrno(errno);
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.viaLink = S_ISLNK(ln.st_mode);
    return ResolveLinks(name, identity.target);
}

// The caller has to read both now and ecode, as a state such as Replaced can come with an error.
// When handle is set it is an open descriptor, left for the caller to close.
NameCheck CheckName(const std::string& name, const FileIdentity& identity) {
    NameCheck c;
    struct stat ln {};
    if (lstat(name.c_str(), &ln) != 0) {
        if (errno != ENOENT) {
            c.ecode = ECodeOfErrno(errno);
            return c;
        }
        c.now = NameNow::Gone;
        c.ecode = ResolveLinks(name, c.target);
        return c;
    }
    if (S_ISLNK(ln.st_mode)) {
        // A link where the name was none at opening is refused wherever it leads. A name that was
        // a link before must still lead to the same real path, though the file there may be
        // another one, which is checked further down.
        if (!identity.viaLink) {
            c.now = NameNow::PlantedLink;
            return c;
        }
        const std::string real = RealPath(name);
        if (real.empty() || real != identity.target) {
            c.now = NameNow::LinkElsewhere;
            return c;
        }
        c.target = real;
    } else if (int e = ResolveLinks(name, c.target); e != ECodeOk) {
        c.ecode = e;
        return c;
    }
    struct stat st {};
    if (lstat(c.target.c_str(), &st) != 0) {
        c.ecode = ECodeOfErrno(errno);
        return c;
    }
    if (!S_ISREG(st.st_mode)) {
        c.now = NameNow::NotAFile;
        return c;
    }
    if (st.st_dev == identity.device && st.st_ino == identity.inode) {
        c.now = NameNow::Same;
        return c;
    }
    c.now = NameNow::Replaced;
    // No link is followed here: a link put at the real path after the look fails the open.
    const int fd = open(c.target.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        c.ecode = ECodeOfErrno(errno);
        return c;
    }
    struct stat opened {};
    // The name may have changed hands between lstat and open, so the opened file must be the very
    // one looked at; otherwise it is closed and reported as access denied.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev) {
        close(fd);
        c.ecode = ECodeAccessDenied;
        return c;
    }
    // O_NONBLOCK was there to keep the open from hanging on something like a pipe; it is cleared
    // now that the file is known to be regular.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    c.handle = fd;
    return c;
}

bool LeadsTo(const std::string& path, int handle) {
    struct stat named {
    }, open{};
    return stat(path.c_str(), &named) == 0 && fstat(handle, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

// True only when a new file put under the name can stand in for the old one. A second hard link
// would go on naming the old file, and extended attributes would be lost.
bool ReplaceKeepsIdentity(int handle, const std::string& target) {
    struct stat st {};
    if (fstat(handle, &st) != 0 || st.st_nlink != 1) return false;
    const ssize_t attributes = flistxattr(handle, nullptr, 0);
    // ENOTSUP means the file system has no such attributes, which is fine; any other error counts
    // as a no.
    if (attributes > 0 || (attributes < 0 && errno != ENOTSUP)) return false;
    const uid_t me = geteuid();
    // Without root a process cannot give a file to another owner, and can set only a group it
    // belongs to.
    if (me != 0 && (me != st.st_uid || !InGroup(st.st_gid))) return false;
    const std::string folder = FolderOf(target);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    struct stat dir {};
    if (stat(folder.c_str(), &dir) != 0) return false;
    // In a sticky folder only root and the owner of the file or of the folder may rename over the
    // entry.
    if ((dir.st_mode & S_ISVTX) && me != 0 && me != st.st_uid && me != dir.st_uid) return false;
    return true;
}

int MatchIdentity(int handle, int original) {
    struct stat st {};
    if (fstat(original, &st) != 0) return errno;
    struct stat now {};
    if (fstat(handle, &now) != 0) return errno;
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && fchown(handle, st.st_uid, st.st_gid) != 0)
        return errno;
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(handle, st.st_mode & 07777) != 0) return errno;
    return 0;
}

// The exclusive lock is tried only to learn whether anyone else is there, then turned into a
// shared one. A second opener finds that shared lock, fails to get the exclusive one and is told
// HeldByAnother; the lock announces presence and does not keep others out.
LockResult TakeNodeLock(int handle) {
    if (flock(handle, LOCK_EX | LOCK_NB) == 0) {
        flock(handle, LOCK_SH | LOCK_NB);  // others may hold it beside us from now on
        return LockResult::Held;
    }
    if (errno != EWOULDBLOCK) return LockResult::Unavailable;
    // Joining with a shared lock keeps this holder visible to later openers after the first has
    // gone.
    flock(handle, LOCK_SH | LOCK_NB);
    return LockResult::HeldByAnother;
}

WriteLease::WriteLease(int handle) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The kernel announces a lease break with SIGIO, whose default action ends the process, so it
    // is ignored before the lease is taken. The setting holds for the whole process, which is why
    // the previous one is saved and put back.
    if (sigaction(SIGIO, &ignore, &previous_) != 0) return;
    if (fcntl(handle, F_SETLEASE, F_WRLCK) != 0) {
        sigaction(SIGIO, &previous_, nullptr);
        return;
    }
    handle_ = handle;
}

WriteLease::~WriteLease() { GiveBack(); }

// The break is found by asking, not by the signal: once another process wants the file, F_GETLEASE
// no longer answers F_WRLCK. Having no lease counts as broken too.
bool WriteLease::Broken() const { return handle_ < 0 || fcntl(handle_, F_GETLEASE) != F_WRLCK; }

void WriteLease::GiveBack() {
    if (handle_ < 0) return;
    fcntl(handle_, F_SETLEASE, F_UNLCK);
    sigaction(SIGIO, &previous_, nullptr);
    // Makes a second call do nothing, so the destructor may follow an explicit GiveBack.
    handle_ = -1;
}

SaveLock::SaveLock(const std::string& target) {
    // The folder is locked and not the file, because a replacement puts another inode under the
    // name while the folder stays the same. The call waits until the lock is free and starts again
    // when a signal interrupts it.
    folder_ = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return;
    while (flock(folder_, LOCK_EX) != 0 && errno == EINTR) {}
}

SaveLock::~SaveLock() {
    if (folder_ >= 0) close(folder_);  // the lock goes with the descriptor
}

int RemoveLeftoverTemps(const std::string& target) {
    const std::string prefix = HiddenName(target, ".saving-");
    const std::string folder = FolderOf(target);
    std::error_code ec;
    int removed = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string n = it->path().filename().string();
        // mkostemp's six characters, and nothing else, after our prefix.
        if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
        bool ours = true;
        for (std::size_t i = prefix.size(); i < n.size(); ++i)
            ours = ours && std::isalnum(static_cast<unsigned char>(n[i]));
        struct stat st {};
        // A name is removed only if its six last characters are letters or digits and its own
        // entry is a regular file; links and folders stay.
        if (!ours || lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace kalomer
