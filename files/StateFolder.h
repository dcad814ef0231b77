// The operator's state folder: $XDG_STATE_HOME/kalomer, else ~/.local/state/kalomer. Recovery
// copies are kept there, and journals and side files go there when the node's own folder refuses
// them or has no room for them. Its place is read from the environment once, at start-up, and
// handed to whatever keeps files there.
//
// What lies there is read back later and acted on (a copy is offered and may be written into a
// node), so the folder is trusted only as ssh and tmux trust theirs, at each use: it is made with
// mode 0700, and taken only when it is a folder (no symbolic link), of this user, that nobody else
// may write. Every file in it is opened without following a link and without waiting (a FIFO put
// there would hold the open), and taken only when it is a plain file of this user with one name.
// A folder or a file that fails is never used; the check says why, in words, for the operator.
// Hand-written on POSIX: std::filesystem neither opens without following links nor tells a
// folder's owner.
// Owns nothing but the folder's path; uses POSIX calls only.
#pragma once

#include <string>
#include <string_view>

namespace kalomer {

class StateFolder {
public:
    StateFolder() = default;  // none: nothing can be kept
    explicit StateFolder(std::string path) : path_(std::move(path)) {}

    // From the values of XDG_STATE_HOME and HOME (either may be null): an XDG_STATE_HOME that is
    // not an absolute path is none, as the XDG rules say, and a HOME that is not given is ".".
    static StateFolder FromEnvironment(const char* xdgStateHome, const char* home);

    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

    // The folder made when it is not there (mode 0700, missing folders above it as any new
    // folder), then checked as below. 0, or an errno with `why` in words ("state folder is
    // writable by others (mode 0777)").
    int Ensure(std::string& why) const;
    // Checked only: 0; ENOENT when it is not there; otherwise an errno with `why` in words: a
    // symbolic link (ELOOP), not a folder (ENOTDIR), another user's or writable by others (EPERM).
    int Check(std::string& why) const;
    // The checked folder open, for calls relative to it (openat, renameat, unlinkat); -1 with
    // errno and `why` set. `make` makes it first when it is not there.
    int Open(bool make, std::string& why) const;

private:
    std::string path_;
};

// The system's text for an errno, as a line goes on after a colon: "no space left on device".
std::string ErrorText(int err);

// The file `name` in the folder open as `folder` (from StateFolder::Open), opened to read: never
// through a symbolic link, never waiting, and kept open only when it is a plain file of this user
// with one name. -1 with errno and `why` set otherwise (ENOENT: nothing under the name), `why`
// said of the file: "is a FIFO".
int OpenStateFile(int folder, const std::string& name, std::string& why);

}  // namespace kalomer
