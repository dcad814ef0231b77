#include "files/SaveJournal.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "files/FileFaults.h"
#include "files/FileIdentity.h"
#include "files/FileServices.h"

namespace kalomer {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view JournalMagic = "KALOMER journal 1\n";

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

// A failure of a file the folder refuses, as against a fault of the disk.
bool FolderRefuses(int err) { return err == EACCES || err == EPERM || err == EROFS; }

int FailWith(int err) { return ECodeOfErrno(err); }

void FlushFolder(const std::string& path) {
    const int d = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    fsync(d);
    close(d);
}

// Writes all of `bytes` at `position`; 0 or an errno. `step` names the step for the fault seam.
int WriteAll(int fd, std::string_view bytes, off_t position, FileStep step, const FileFaults& faults) {
    if (faults.Inject(step)) return errno;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, position + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int Flush(int fd, FileStep step, const FileFaults& faults) {
    if (faults.Inject(step)) return errno;
    return fsync(fd) == 0 ? 0 : errno;
}

// Creates `path` anew for writing, never through a link or into an existing file.
int CreateFresh(const std::string& path, mode_t mode, int& fd) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    return fd < 0 ? errno : 0;
}

// Puts `old` back as the whole content of the file behind `handle`; 0 or an errno.
int PutBack(int handle, std::string_view old, const FileFaults& faults) {
    if (int e = WriteAll(handle, old, 0, FileStep::FileWrite, faults)) return e;
    if (ftruncate(handle, static_cast<off_t>(old.size())) != 0) return errno;
    return fsync(handle) == 0 ? 0 : errno;
}

struct Journal {
    std::string target;
    std::string identity;
    std::string old;
};

// Device, inode, and the inode's generation and birth time where the file system keeps them: an
// inode number alone may be given to a new file once the old one is removed.
std::string IdentityOf(int handle) {
    struct statx sx {};
    if (statx(handle, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return {};
    const bool born = (sx.stx_mask & STATX_BTIME) != 0;
    int generation = 0;
    if (ioctl(handle, FS_IOC_GETVERSION, &generation) != 0) generation = 0;
    return std::to_string(sx.stx_dev_major) + ":" + std::to_string(sx.stx_dev_minor) + " " +
           std::to_string(sx.stx_ino) + ":" + std::to_string(static_cast<unsigned>(generation)) + " " +
           (born ? std::to_string(sx.stx_btime.tv_sec) : "0") + "." + (born ? std::to_string(sx.stx_btime.tv_nsec) : "0");
}

// A journal is complete when its header reads, its length is the one it names and its bytes
// are the ones it summed.
bool ParseJournal(const std::string& text, Journal& j) {
    if (text.compare(0, JournalMagic.size(), JournalMagic) != 0) return false;
    const auto targetEnd = text.find('\n', JournalMagic.size());
    if (targetEnd == std::string::npos) return false;
    j.target = text.substr(JournalMagic.size(), targetEnd - JournalMagic.size());
    const auto lineEnd = text.find('\n', targetEnd + 1);
    if (lineEnd == std::string::npos) return false;
    std::istringstream line(text.substr(targetEnd + 1, lineEnd - targetEnd - 1));
    std::size_t size = 0;
    std::string device, inode, born, sum;
    if (!(line >> device >> inode >> born >> size >> sum)) return false;
    j.identity = device + " " + inode + " " + born;
    if (text.size() - (lineEnd + 1) != size) return false;
    j.old = text.substr(lineEnd + 1);
    return Hex(Fnv1a(j.old)) == sum;
}

bool UserInGroup(uid_t user, gid_t group) {
    const passwd* pw = getpwuid(user);
    if (!pw) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

// A journal beside a file may lie in a folder others can write: it is taken only when whoever
// owns it could have written the file anyway, and nobody else can have changed it since. So a
// journal puts back nothing its owner could not have put there directly.
bool JournalTrusted(const struct stat& journal, const struct stat& file) {
    if (!S_ISREG(journal.st_mode) || journal.st_nlink != 1 || (journal.st_mode & 0022) != 0) return false;
    const uid_t owner = journal.st_uid;
    if (owner == 0 || owner == geteuid() || owner == file.st_uid || (file.st_mode & S_IWOTH)) return true;
    return (file.st_mode & S_IWGRP) && UserInGroup(owner, file.st_gid);
}

// The journal at `path`, if one is there that may be taken for the file behind `handle`.
int ReadJournal(const std::string& path, int handle, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? ENOENT : errno;  // a link is no journal of ours
    struct stat journal {}, file {};
    if (fstat(fd, &journal) != 0 || fstat(handle, &file) != 0 || !JournalTrusted(journal, file)) {
        close(fd);
        return ENOENT;
    }
    const int e = ReadWholeFile(fd, bytes);
    close(fd);
    return e == ECodeOk ? 0 : EIO;
}

}  // namespace

std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/kalomer";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/state/kalomer";
}

int EnsureStateFolder() {
    std::error_code ec;
    const std::string folder = StateFolder();
    if (fs::is_directory(folder, ec)) return 0;
    fs::create_directories(folder, ec);
    if (ec) return ec.value();
    chmod(folder.c_str(), 0700);
    return 0;
}

std::string JournalBeside(const std::string& target) {
    return (fs::path(FolderOf(target)) / ("." + NameOf(target) + ".kalomer-journal")).string();
}

std::string JournalInStateFolder(const std::string& target) {
    return StateFolder() + "/" + NameOf(target) + "-" + Hex(Fnv1a(target)) + ".journal";
}

int ReadWholeFile(int handle, std::string& bytes) {
    bytes.clear();
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(handle, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ECodeOfErrno(errno);
        }
        if (n == 0) return ECodeOk;
        bytes.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

int RewriteInPlace(int handle, const std::string& target, std::string_view bytes, const FileFaults& faults) {
    std::string old;
    if (int e = ReadWholeFile(handle, old); e != ECodeOk) return e;
    const std::string identity = IdentityOf(handle);
    if (identity.empty()) return FailWith(errno);
    std::string journal(JournalMagic);
    journal += target + "\n" + identity + " " + std::to_string(old.size()) + " " + Hex(Fnv1a(old)) + "\n";
    journal += old;

    std::string journalPath = JournalBeside(target);
    int j = -1;
    int e = CreateFresh(journalPath, 0600, j);
    if (e != 0 && FolderRefuses(e)) {
        if (int s = EnsureStateFolder(); s != 0) return FailWith(s);
        journalPath = JournalInStateFolder(target);
        e = CreateFresh(journalPath, 0600, j);
    }
    if (e != 0) return FailWith(e);
    const auto dropJournal = [&](int err) {
        close(j);
        unlink(journalPath.c_str());
        return FailWith(err);
    };
    if (int w = WriteAll(j, journal, 0, FileStep::JournalWrite, faults)) return dropJournal(w);
    if (int f = Flush(j, FileStep::JournalFlush, faults)) return dropJournal(f);
    close(j);
    FlushFolder(journalPath);

    // From here on the journal stands for the old bytes.
    int failed = WriteAll(handle, bytes, 0, FileStep::FileWrite, faults);
    if (!failed) {
        if (faults.Inject(FileStep::FileTruncate)) failed = errno;
        else if (ftruncate(handle, static_cast<off_t>(bytes.size())) != 0) failed = errno;
    }
    if (!failed) failed = Flush(handle, FileStep::FileFlush, faults);
    if (failed) {
        if (PutBack(handle, old, faults) == 0) {
            unlink(journalPath.c_str());
            FlushFolder(journalPath);
        }
        return FailWith(failed);
    }
    if (faults.Inject(FileStep::JournalRemove) || unlink(journalPath.c_str()) != 0) return FailWith(errno);
    FlushFolder(journalPath);
    return ECodeOk;
}

bool JournalPending(const std::string& target) {
    struct stat st {};
    for (const std::string& path : {JournalBeside(target), JournalInStateFolder(target)})
        if (lstat(path.c_str(), &st) == 0) return true;
    return false;
}

int RollBackJournal(int handle, const std::string& target, Rollback& what, const FileFaults& faults) {
    what = Rollback::None;
    const std::string identity = IdentityOf(handle);
    if (identity.empty()) return FailWith(errno);
    for (const std::string& path : {JournalBeside(target), JournalInStateFolder(target)}) {
        std::string text;
        if (int e = ReadJournal(path, handle, text); e != 0) {
            if (e == ENOENT) continue;
            return FailWith(e);
        }
        Journal j;
        const bool complete = ParseJournal(text, j);
        if (complete && j.target != target) continue;  // another file's journal of the same name
        if (complete && j.identity == identity) {
            if (int e = PutBack(handle, j.old, faults); e != 0) return FailWith(e);
            what = Rollback::RolledBack;
        } else if (what == Rollback::None) {
            what = Rollback::Discarded;
        }
        if (unlink(path.c_str()) != 0) return FailWith(errno);
        FlushFolder(path);
    }
    return ECodeOk;
}

int ReplaceWhole(const std::string& target, int original, std::string_view bytes, const FileFaults& faults) {
    int temp = -1;
    std::string tempPath;
    if (int e = CreateTempBeside(target, temp, tempPath); e != ECodeOk) return e;
    const auto abandon = [&](int err) {
        close(temp);
        unlink(tempPath.c_str());
        return FailWith(err);
    };
    if (int w = WriteAll(temp, bytes, 0, FileStep::TempWrite, faults)) return abandon(w);
    if (original >= 0) {
        if (int m = MatchIdentity(temp, original)) return abandon(m);
    } else {
        const mode_t mask = umask(0);  // a new file gets the mode a new file would get
        umask(mask);
        if (fchmod(temp, 0666 & ~mask) != 0) return abandon(errno);
    }
    if (int f = Flush(temp, FileStep::TempFlush, faults)) return abandon(f);
    if (close(temp) != 0) {
        const int err = errno;
        unlink(tempPath.c_str());
        return FailWith(err);
    }
    if (faults.Inject(FileStep::Rename) || rename(tempPath.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(tempPath.c_str());
        return FailWith(err);
    }
    FlushFolder(target);  // makes the rename itself durable
    return ECodeOk;
}

int WriteSideFile(const std::string& name, std::string_view bytes, std::string& sidePath,
                  const FileFaults& faults) {
    // `prefix` + a number that is free: beside the name, it keeps the name's folder as written.
    const auto tryPrefix = [&](const std::string& prefix, int& err) {
        for (int n = 1; n < 1000; ++n) {
            const std::string path = prefix + std::to_string(n);
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                err = errno;
                return false;
            }
            err = WriteAll(fd, bytes, 0, FileStep::SideWrite, faults);
            if (!err) err = Flush(fd, FileStep::SideFlush, faults);
            close(fd);
            if (err) {
                unlink(path.c_str());
                return false;
            }
            FlushFolder(path);
            sidePath = path;
            return true;
        }
        err = EEXIST;
        return false;
    };
    int err = 0;
    if (tryPrefix(name + ".kalomer-", err)) return ECodeOk;
    if (!FolderRefuses(err)) return FailWith(err);
    if (int s = EnsureStateFolder(); s != 0) return FailWith(s);
    if (tryPrefix(StateFolder() + "/" + NameOf(name) + ".kalomer-", err)) return ECodeOk;
    return FailWith(err);
}

}  // namespace kalomer
