#include "files/SaveJournal.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "files/FileFaults.h"
#include "files/FileIdentity.h"
#include "files/FileServices.h"
#include "files/JournalFormat.h"

namespace kalomer {

namespace {

namespace fs = std::filesystem;

// A failure of a file the folder refuses or has no room for, as against a fault of the disk:
// the state folder may still take the file.
bool FolderCannotTake(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT;
}

// The ECode of an errno; 0 stays 0.
int FailWith(int err) { return err == 0 ? ECodeOk : ECodeOfErrno(err); }

void FlushFolder(const std::string& path) {
    const int d = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    fsync(d);
    close(d);
}

// Writes all of `bytes` at `position`; 0 or an errno.
int WriteAll(int fd, std::string_view bytes, off_t position) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            pwrite(fd, bytes.data() + done, bytes.size() - done, position + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The same as one step of a save, which the fault seam may fail first.
int WriteAll(int fd, std::string_view bytes, off_t position, FileStep step, const FileFaults& faults) {
    if (faults.Inject(step)) return errno;
    return WriteAll(fd, bytes, position);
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

// Whether the file behind `handle` holds exactly `expected`; an error of the read is said in `err`.
bool Holds(int handle, std::string_view expected, int& err) {
    std::string now;
    if (const int e = ReadAtMost(handle, expected.size() + 1, now); e != ECodeOk) {
        err = EIO;
        return false;
    }
    return now == expected;
}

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
           (born ? std::to_string(sx.stx_btime.tv_sec) : "0") + "." +
           (born ? std::to_string(sx.stx_btime.tv_nsec) : "0");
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

// The journal at `path`, if one is there that may be taken for the file behind `handle`; at most
// one byte more than any journal can be is read, so a larger one reads as none.
int ReadJournal(const std::string& path, int handle, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? ENOENT : errno;  // a link is no journal of ours
    struct stat journal {
    }, file{};
    if (fstat(fd, &journal) != 0 || fstat(handle, &file) != 0 || !JournalTrusted(journal, file)) {
        close(fd);
        return ENOENT;
    }
    const int e = ReadAtMost(fd, MaxJournalBytes + 1, bytes);
    close(fd);
    return e == ECodeOk ? 0 : EIO;
}

// Whether `now` is what the rewrite from `old` to `next` can leave when it is cut off: a length
// between the two, and every byte the old one's or the new one's (or zero where the file grew and
// the new bytes never reached the disk). Anything else another program wrote after the rewrite,
// and putting the old bytes back would undo that write.
bool LeftByTheRewrite(std::string_view now, std::string_view old, std::string_view next) {
    if (now.size() < std::min(old.size(), next.size()) || now.size() > std::max(old.size(), next.size()))
        return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const bool asOld = i < old.size() ? now[i] == old[i] : now[i] == '\0';
        const bool asNext = i < next.size() && now[i] == next[i];
        if (!asOld && !asNext) return false;
    }
    return true;
}

// How a stretch of the rewrite `r` stands in the file that holds `now`: as the old bytes, as the
// new, or as the rewrite can leave it when cut off (each byte old or new, zero where the file grew
// and the new byte never reached the disk, or gone past the shorter of the two lengths).
struct RangeState {
    bool asOld = true, asNew = true, left = true;
};
RangeState StateOf(std::string_view now, const RangedRewrite& r, const JournalRange& range) {
    RangeState st;
    const std::size_t length = std::max(range.old.size(), range.next.size());
    for (std::size_t k = 0; k < length; ++k) {
        const std::size_t i = range.offset + k;
        if (i >= now.size()) {
            st.asOld = st.asOld && i >= r.oldSize;
            st.asNew = st.asNew && i >= r.newSize;
            st.left = st.left && i >= std::min(r.oldSize, r.newSize);
            continue;
        }
        const bool old = i < r.oldSize && now[i] == range.old[k];
        const bool next = i < r.newSize && now[i] == range.next[k];
        st.asOld = st.asOld && old;
        st.asNew = st.asNew && next;
        st.left = st.left && (old || next || (i >= r.oldSize && now[i] == '\0'));
    }
    return st;
}

// Puts the old bytes of each stretch back where the file is what the rewrite `r`, cut off, left
// (a stretch that holds them already is not written again). Where another program has written a
// stretch since, or the file's length is none the rewrite can leave, nothing is put back: that
// would undo its write. Bytes outside the stretches are never touched. A file that holds every
// new stretch is a save that went through, and is kept, unless `evenIfThrough` (the save failed
// after its writes).
int PutBackRanges(int handle, const RangedRewrite& r, Rollback& what, const FileFaults& faults,
                  bool evenIfThrough = false) {
    std::string now;
    if (const int e = ReadAtMost(handle, MaxJournaledFile + 1, now); e != ECodeOk) return EIO;
    bool allNew = now.size() == r.newSize, allOld = now.size() == r.oldSize;
    bool left = now.size() >= std::min(r.oldSize, r.newSize) && now.size() <= std::max(r.oldSize, r.newSize);
    std::vector<RangeState> states;
    for (const JournalRange& range : r.ranges) {
        states.push_back(StateOf(now, r, range));
        allNew = allNew && states.back().asNew;
        allOld = allOld && states.back().asOld;
        left = left && states.back().left;
    }
    if ((allNew && !evenIfThrough) || !left) {
        if (what == Rollback::None) what = Rollback::Discarded;
        return 0;
    }
    what = Rollback::RolledBack;
    if (allOld) return 0;
    for (std::size_t i = 0; i < r.ranges.size(); ++i) {
        if (states[i].asOld) continue;
        const JournalRange& range = r.ranges[i];
        if (const int e =
                WriteAll(handle, range.old, static_cast<off_t>(range.offset), FileStep::FileWrite, faults))
            return e;
    }
    if (now.size() > r.oldSize && ftruncate(handle, static_cast<off_t>(r.oldSize)) != 0) return errno;
    return fsync(handle) == 0 ? 0 : errno;
}

// Puts the journal's old bytes back where the file is what the interrupted rewrite left (a file
// that holds them already is not written again).
int ApplyJournal(int handle, const JournalContent& j, Rollback& what, const FileFaults& faults) {
    if (j.ranged) return FailWith(PutBackRanges(handle, *j.ranged, what, faults));
    if (j.next) {
        std::string now;
        if (const int e = ReadAtMost(handle, std::max(j.old.size(), j.next->size()) + 1, now); e != ECodeOk)
            return e;
        if (now == *j.next || !LeftByTheRewrite(now, j.old, *j.next)) {
            if (what == Rollback::None) what = Rollback::Discarded;
            return ECodeOk;
        }
        if (now == j.old) {
            what = Rollback::RolledBack;
            return ECodeOk;
        }
    }
    if (const int e = PutBack(handle, j.old, faults); e != 0) return FailWith(e);
    what = Rollback::RolledBack;
    return ECodeOk;
}

// The journal, open for writing: beside the target, or in the state folder where the target's
// folder refuses it or has no room for it. Written and flushed, its folder flushed too.
class Journal {
public:
    Journal(const std::string& target, const StateFolder& state)
        : path_(JournalBeside(target)), target_(target), state_(state) {}

    // `refusal`: why the state folder did not take it, where it was asked and refused.
    int Write(std::string_view text, const FileFaults& faults, std::string& refusal) {
        int e = WriteAt(path_, text, faults);
        if (e != 0 && FolderCannotTake(e)) {
            if (const int s = state_.Ensure(refusal); s != 0) return s;
            path_ = JournalInStateFolder(state_, target_);
            e = WriteAt(path_, text, faults);
        }
        return e;
    }
    // Removes it; `durably` flushes its folder as well.
    void Remove(bool durably) const {
        unlink(path_.c_str());
        if (durably) FlushFolder(path_);
    }

private:
    static int WriteAt(const std::string& path, std::string_view text, const FileFaults& faults) {
        int fd = -1;
        if (int e = CreateFresh(path, 0600, fd); e != 0) return e;
        int e = WriteAll(fd, text, 0, FileStep::JournalWrite, faults);
        if (e == 0) e = Flush(fd, FileStep::JournalFlush, faults);
        close(fd);
        if (e != 0) {
            unlink(path.c_str());
            return e;
        }
        FlushFolder(path);
        return 0;
    }

    std::string path_;
    std::string target_;
    const StateFolder& state_;
};

// A new file beside the target, open; removed when it goes out of scope, unless it was placed.
struct NewFile {
    std::string path;
    int fd = -1;
    bool placed = false;
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        if (fd >= 0) close(fd);
        if (!placed && !path.empty()) unlink(path.c_str());
    }
};

// A new file beside `target` that holds `bytes` with the owner, group and mode of the file open
// as `identityOf` (a new file's mode for -1), flushed. 0 or an errno.
int WriteNewFile(const std::string& target, int identityOf, std::string_view bytes, const FileFaults& faults,
                 NewFile& file) {
    errno = 0;
    if (CreateTempBeside(target, file.fd, file.path) != ECodeOk) return errno != 0 ? errno : EIO;
    if (int e = WriteAll(file.fd, bytes, 0, FileStep::TempWrite, faults)) return e;
    if (identityOf >= 0) {
        if (int e = MatchIdentity(file.fd, identityOf)) return e;
    } else {
        const mode_t mask = umask(0);  // a new file gets the mode a new file would get
        umask(mask);
        if (fchmod(file.fd, 0666 & ~mask) != 0) return errno;
    }
    return Flush(file.fd, FileStep::TempFlush, faults);
}

// Whether the file now under `path`, swapped out of the target's name, is the one open as `file`
// and still holds `expected`.
bool SwappedOutHolds(const std::string& path, int file, std::string_view expected, int& err) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat out {
    }, looked{};
    const bool same = fstat(fd, &out) == 0 && fstat(file, &looked) == 0 && out.st_dev == looked.st_dev &&
                      out.st_ino == looked.st_ino && Holds(fd, expected, err);
    close(fd);
    return same;
}

bool CannotSwap(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

}  // namespace

std::string JournalBeside(const std::string& target) {
    return (fs::path(FolderOf(target)) / HiddenName(target, ".kalomer-journal")).string();
}

std::string JournalInStateFolder(const StateFolder& state, const std::string& target) {
    return state.PathOf(NameOf(target) + "-" + SumText(target) + ".journal");
}

namespace {

// Where a journal of `target` may stand: beside it, and in the state folder while that passes
// its check (what lies in a folder others may write, or behind a link, is nobody's journal).
std::vector<std::string> JournalPlaces(const std::string& target, const StateFolder& state) {
    std::vector<std::string> places{JournalBeside(target)};
    std::string why;
    if (state.Check(why) == 0) places.push_back(JournalInStateFolder(state, target));
    return places;
}

}  // namespace

int ReadAtMost(int handle, std::size_t limit, std::string& bytes) {
    bytes.assign(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = pread(handle, bytes.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return ECodeOfErrno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return ECodeOk;
}

RangedRewrite RangesToWrite(std::string_view expected, std::string_view bytes,
                            std::span<const ByteRange> units) {
    const std::size_t end = std::max(expected.size(), bytes.size());
    const auto differs = [&](std::size_t i) {
        return i >= expected.size() || i >= bytes.size() || expected[i] != bytes[i];
    };
    std::vector<char> written(end, 0);
    for (std::size_t i = 0; i < end; ++i) written[i] = differs(i) ? 1 : 0;
    for (const ByteRange& u : units) {
        const std::size_t from = std::min(u.offset, end), to = std::min(u.offset + u.length, end);
        bool touched = false;
        for (std::size_t i = from; i < to && !touched; ++i) touched = differs(i);
        if (touched)
            std::fill(written.begin() + static_cast<long>(from), written.begin() + static_cast<long>(to), 1);
    }
    RangedRewrite r{expected.size(), bytes.size(), {}};
    const auto range = [&](std::size_t from, std::size_t to) {
        const auto part = [&](std::string_view of) {
            return from >= of.size() ? std::string() : std::string(of.substr(from, to - from));
        };
        r.ranges.push_back({from, part(expected), part(bytes)});
    };
    for (std::size_t i = 0; i < end;) {
        if (!written[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < end && written[j]) ++j;
        range(i, j);
        i = j;
    }
    // More stretches than a journal holds: one from the first to the end of the last.
    if (r.ranges.size() > MaxJournalRanges) {
        const std::size_t from = r.ranges.front().offset;
        const JournalRange& last = r.ranges.back();
        const std::size_t to = last.offset + std::max(last.old.size(), last.next.size());
        r.ranges.clear();
        range(from, to);
    }
    return r;
}

int RewriteInPlace(int handle, const std::string& target, std::string_view expected, std::string_view bytes,
                   const StateFolder& state, const FileFaults& faults, Look& look,
                   std::span<const ByteRange> units, std::string* stateRefusal) {
    look = Look::Unchanged;
    if (expected.size() > MaxJournaledFile || bytes.size() > MaxJournaledFile) return FailWith(EFBIG);
    const std::string identity = IdentityOf(handle);
    if (identity.empty()) return FailWith(errno);
    const RangedRewrite rewrite = RangesToWrite(expected, bytes, units);
    Journal journal(target, state);
    const std::string text = EncodeJournal({target, identity, {}, std::nullopt, rewrite});
    std::string refusal;
    if (const int e = journal.Write(text, faults, refusal); e != 0) {
        if (stateRefusal) *stateRefusal = refusal;
        return FailWith(e);
    }

    // From here on the journal stands for the old bytes. A write another program made since the
    // caller looked is never overwritten: the journal goes (it would put back nothing over that
    // write anyway) and the caller merges again. One made after this look, outside the stretches
    // written, stays as it is.
    int failed = faults.Inject(FileStep::LastLook);
    if (!failed && !Holds(handle, expected, failed)) {
        journal.Remove(false);
        if (failed) return FailWith(failed);
        look = Look::ChangedMeanwhile;
        return ECodeOk;
    }
    for (const JournalRange& range : rewrite.ranges) {
        if (failed) break;
        failed = WriteAll(handle, range.next, static_cast<off_t>(range.offset), FileStep::FileWrite, faults);
    }
    if (!failed) {
        if (faults.Inject(FileStep::FileTruncate)) failed = errno;
        else if (bytes.size() < expected.size() && ftruncate(handle, static_cast<off_t>(bytes.size())) != 0)
            failed = errno;
    }
    if (!failed && faults.Inject(FileStep::FileFlush)) failed = errno;
    if (!failed && fdatasync(handle) != 0) failed = errno;
    if (failed) {
        Rollback what = Rollback::None;
        if (PutBackRanges(handle, rewrite, what, faults, true) == 0) journal.Remove(true);
        return FailWith(failed);
    }
    // The save stands from here: a journal that cannot be removed holds the new bytes too, and
    // the next open drops it.
    if (!faults.Inject(FileStep::JournalRemove)) journal.Remove(false);
    return ECodeOk;
}

bool JournalPending(const std::string& target, const StateFolder& state) {
    struct stat st {};
    for (const std::string& path : JournalPlaces(target, state))
        if (lstat(path.c_str(), &st) == 0) return true;
    return false;
}

int RollBackJournal(int handle, const std::string& target, const StateFolder& state, Rollback& what,
                    const FileFaults& faults) {
    what = Rollback::None;
    const std::string identity = IdentityOf(handle);
    if (identity.empty()) return FailWith(errno);
    for (const std::string& path : JournalPlaces(target, state)) {
        std::string text;
        if (int e = ReadJournal(path, handle, text); e != 0) {
            if (e == ENOENT) continue;
            return FailWith(e);
        }
        const std::optional<JournalContent> j = DecodeJournal(text);
        if (j && j->target != target) continue;  // another file's journal of the same name
        if (j && j->identity == identity) {
            if (const int e = ApplyJournal(handle, *j, what, faults); e != ECodeOk) return e;
        } else if (what == Rollback::None) {
            what = Rollback::Discarded;
        }
        if (unlink(path.c_str()) != 0) return FailWith(errno);
        FlushFolder(path);
    }
    return ECodeOk;
}

namespace {

int ChangedMeanwhile(Look& look) {
    look = Look::ChangedMeanwhile;
    return ECodeOk;
}

int HeldOpen(Look& look) {
    look = Look::HeldOpen;
    return ECodeOk;
}

// Nothing was under the name: a file put there meanwhile is never replaced unseen.
int PlaceWhereNoneWas(const Replacing& r, NewFile& ours, const FileFaults& faults, Look& look) {
    const char* from = ours.path.c_str();
    const char* to = r.target.c_str();
    if (faults.Inject(FileStep::Rename)) return FailWith(errno);
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return ChangedMeanwhile(look);
        if (!CannotSwap(errno) || rename(from, to) != 0) return FailWith(errno);
    }
    ours.placed = true;
    FlushFolder(r.target);
    return ECodeOk;
}

// Names cannot be swapped here: a plain rename while the name still leads to the file looked at,
// and a look at that file through its handle afterwards.
int RenameOver(const Replacing& r, std::string_view expected, const FileFaults& faults, WriteLease& lease,
               NewFile& ours, Look& look) {
    const char* to = r.target.c_str();
    if (faults.Inject(FileStep::Rename)) return FailWith(errno);
    if (!LeadsTo(r.target, r.file)) return ChangedMeanwhile(look);
    if (rename(ours.path.c_str(), to) != 0) return FailWith(errno);
    lease.GiveBack();
    ours.placed = true;
    FlushFolder(r.target);
    int err = faults.Inject(FileStep::SwappedOutLook);
    if (err == 0 && Holds(r.file, expected, err))
        return LeadsTo(r.target, ours.fd) ? ECodeOk : ChangedMeanwhile(look);
    // Written meanwhile (or not to be read): what it holds now goes back under the name.
    std::string now;
    NewFile back;
    if (const int e = ReadAtMost(r.file, MaxJournaledFile + 1, now); e != ECodeOk) return e;
    if (const int e = WriteNewFile(r.target, r.file, now, faults, back); e != 0) return FailWith(e);
    if (rename(back.path.c_str(), to) != 0) return FailWith(errno);
    back.placed = true;
    FlushFolder(r.target);
    return err != 0 ? FailWith(err) : ChangedMeanwhile(look);
}

// The old file is under the temporary name now, the lease given back: what another program wrote
// into it up to this moment is seen, and then it goes back under its name. A file another program
// renamed over ours right after the swap is the one to merge with next.
int AfterSwap(const Replacing& r, std::string_view expected, const FileFaults& faults, NewFile& ours,
              Look& look) {
    const char* from = ours.path.c_str();
    int err = faults.Inject(FileStep::SwappedOutLook);
    if (err == 0 && SwappedOutHolds(ours.path, r.file, expected, err)) {
        // A file swapped out that cannot be removed is left for the next open to remove.
        if (!faults.Inject(FileStep::TempRemove)) unlink(from);
        ours.path.clear();
        FlushFolder(r.target);  // makes the swap and the removal durable at once
        return LeadsTo(r.target, ours.fd) ? ECodeOk : ChangedMeanwhile(look);
    }
    if (renameat2(AT_FDCWD, from, AT_FDCWD, r.target.c_str(), RENAME_EXCHANGE) != 0) {
        ours.placed = true;  // the old file stays under the temporary name, for the next open to remove
        return FailWith(errno);
    }
    FlushFolder(r.target);
    return err != 0 ? FailWith(err) : ChangedMeanwhile(look);
}

}  // namespace

int ReplaceWhole(const Replacing& r, std::string_view expected, std::string_view bytes,
                 const FileFaults& faults, Look& look) {
    look = Look::Unchanged;
    NewFile ours;
    if (const int e = WriteNewFile(r.target, r.identityOf, bytes, faults, ours); e != 0) return FailWith(e);
    if (r.file < 0) return PlaceWhereNoneWas(r, ours, faults, look);
    // Another process that holds the file open could write through its handle into the old file
    // once it is swapped out: no lease, no replace. The lease is taken once the new file is
    // flushed, so that someone who opens the file meanwhile waits no longer than the swap.
    if (faults.Inject(FileStep::Lease)) return HeldOpen(look);
    WriteLease lease(r.file);
    if (!lease.Held()) return HeldOpen(look);
    const auto broken = [&] { return faults.Inject(FileStep::LeaseCheck) != 0 || lease.Broken(); };
    int err = faults.Inject(FileStep::LastLook);
    if (err != 0) return FailWith(err);
    if (!Holds(r.file, expected, err)) return err != 0 ? FailWith(err) : ChangedMeanwhile(look);
    if (broken()) return HeldOpen(look);
    const char* from = ours.path.c_str();
    const char* to = r.target.c_str();
    if (faults.Inject(FileStep::Exchange) || renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) return ChangedMeanwhile(look);  // the name went meanwhile
        if (!CannotSwap(errno)) return FailWith(errno);
        return RenameOver(r, expected, faults, lease, ours, look);
    }
    // Someone who opened the old file by its name while it was swapped waits for the lease: the
    // swap is undone before the lease goes, so that the opener gets the node's file, which is then
    // rewritten in place. Once the lease has held past the swap, nobody reaches the old file but
    // through the temporary name.
    if (broken()) {
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) != 0) {
            ours.placed = true;  // the old file stays under the temporary name, for the next open
            return FailWith(errno);
        }
        FlushFolder(r.target);
        return HeldOpen(look);
    }
    lease.GiveBack();
    return AfterSwap(r, expected, faults, ours, look);
}

int WriteSideFile(const std::string& name, std::string_view bytes, const StateFolder& state,
                  std::string& sidePath, const FileFaults& faults, std::string* stateRefusal) {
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
    if (!FolderCannotTake(err)) return FailWith(err);
    std::string why;
    if (int s = state.Ensure(why); s != 0) {
        if (stateRefusal) *stateRefusal = why;
        return FailWith(s);
    }
    if (tryPrefix(state.PathOf(NameOf(name) + ".kalomer-"), err)) return ECodeOk;
    return FailWith(err);
}

}  // namespace kalomer
