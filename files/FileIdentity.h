// Which file a name stood for when it was opened, and whether it still stands for it: so that a
// save never writes through a symbolic link planted meanwhile, and keeps the file what it was
// (owner, group, mode, hard links, extended attributes). Also the advisory lock by which one
// editor sees another on the same file, and the removal of our own leftover temporary files.
// Uses POSIX calls and the file services' ECode table; knows nothing of events.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace kalomer {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool viaLink = false;  // the name was a symbolic link when the file was opened
    std::string target;    // the real path the name led to then
};

// Why the symbolic link `path` (and every further link it leads through) is not safe to follow to
// its file, judged as sudoedit judges a link: a link whose folder someone other than the file's
// owner may write (a folder of another user, or one its group or others may write, without the
// sticky bit that keeps each user's entries that user's), or a link of another user than the
// file's, may have been planted to make this program read or write a file it was never meant
// to. A link of root's is root's word. Empty when `path` is no link, every link is safe, or
// nothing is at its end (the open then fails on its own). Otherwise one text that names the
// target and why, as "a link to /etc/passwd, not followed: the link belongs to user 1000, the
// file to user 0".
std::string UnsafeLink(const std::string& path);

// The identity of the file open as `handle` under `name`.
int TakeIdentity(const std::string& name, int handle, FileIdentity& identity);

enum class NameNow {
    Same,           // the name still leads to the open file
    Replaced,       // another regular file was put under the name (a rename into place)
    Gone,           // nothing under the name any more
    PlantedLink,    // the name has become a symbolic link that was not there at the open
    LinkElsewhere,  // the name was a link and now leads elsewhere (or nowhere)
    NotAFile,       // a folder, FIFO or device is under the name now
};
struct NameCheck {
    NameNow now = NameNow::Same;
    std::string target;  // where a write goes: the real path (for Gone, the name in its real folder)
    int handle = -1;     // Replaced: the new file, opened for reading and writing (the caller closes it)
    int ecode = 0;       // a failure to look or to open
};
// Looks at `name` again; opens a replacing file without following links.
NameCheck CheckName(const std::string& name, const FileIdentity& identity);

// Whether `path` (after its links) leads to the file open as `handle`.
bool LeadsTo(const std::string& path, int handle);

// Whether a rename of a new file over the one open as `handle` keeps its identity: it has one
// link, no extended attributes (ACLs among them), this process may give the new file its owner
// and group, and may replace it in its folder. Otherwise the file is rewritten in place.
bool ReplaceKeepsIdentity(int handle, const std::string& target);

// Gives the new file open as `handle` the owner, group and mode of `original`; 0 or an errno.
int MatchIdentity(int handle, int original);

// An advisory lock among editors, taken on the open file with flock: never a record lock, so a
// program that locks records of the file is never held up by it. Every editor holds it shared for
// as long as it has the file open; an exclusive try first tells whether another holds it too.
enum class LockResult { Held, HeldByAnother, Unavailable };
LockResult TakeNodeLock(int handle);

// A write lease (fcntl F_SETLEASE) on the file open as `handle`, for the moments a replace needs
// it: the system grants it only while no other open file (of this process or another) refers to
// the file, and breaks it as soon as someone opens the file, whose open then waits until the lease
// is given back. So a replace that holds it knows that no handle it cannot see will write into the
// old file once it is swapped out, and one that finds it broken knows that someone is opening the
// old file right now. Taking one needs the file's owner or CAP_LEASE. SIGIO, which the break
// sends, is ignored while it is held: Broken() asks.
class WriteLease {
public:
    explicit WriteLease(int handle);
    ~WriteLease();  // gives it back
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;
    bool Held() const { return handle_ >= 0; }
    // Someone opens the file: the lease is being broken (or was given back).
    bool Broken() const;
    void GiveBack();

private:
    int handle_ = -1;
    struct sigaction previous_ {};
};

// Saves into one folder one at a time: an exclusive flock on the folder of `target`, held from
// the look at the file on disk until the new content is in place (and while a journal is rolled
// back or leftovers removed), so that two editors never merge against the same old content. A
// folder that cannot be opened for reading goes without.
class SaveLock {
public:
    explicit SaveLock(const std::string& target);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

private:
    int folder_ = -1;
};

// Removes "." + name + ".saving-XXXXXX" files beside `target` that a killed save left behind.
// Call only while holding the node lock. Returns how many were removed.
int RemoveLeftoverTemps(const std::string& target);

}  // namespace kalomer
