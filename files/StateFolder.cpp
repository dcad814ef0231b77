/*
 * Works out where the state folder lies, makes it on request, checks it, and opens files inside
 * it, reporting each refusal as an errno together with words for the operator. Check and Ensure
 * both run Open and drop the descriptor, differing only in whether a folder that is not there is
 * made. The checks read the open descriptor, not the path, so what was checked is what the caller
 * goes on to use. OpenStateFile takes the descriptor Open returned and applies the same pattern to
 * one file.
 */
#include "files/StateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kalomer {

namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits: 040777 gives
// "0777". That is four octal digits at most, so the buffer suffices.
std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the folder open as `fd` is not to be trusted, or empty when it is.
std::string FolderProblem(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return "state folder: " + ErrorText(errno);
    if (!S_ISDIR(st.st_mode)) return "state folder is not a folder";
    if (st.st_uid != geteuid())
        return "state folder is another user's (uid " + std::to_string(st.st_uid) + ")";
    // Only write bits count: 0755 passes, while 0775 is refused for its group bit.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "state folder is writable by others (mode " + ModeText(st.st_mode) + ")";
    return {};
}

}  // namespace

std::string ErrorText(int err) {
    std::string text = std::system_category().message(err);
    // The cast matters because tolower is undefined for a negative char.
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

StateFolder StateFolder::FromEnvironment(const char* xdgStateHome, const char* home) {
    if (xdgStateHome && xdgStateHome[0] == '/') return StateFolder(std::string(xdgStateHome) + "/kalomer");
    return StateFolder(std::string(home && home[0] ? home : ".") + "/.local/state/kalomer");
}

int StateFolder::Open(bool make, std::string& why) const {
    why.clear();
    if (path_.empty()) {
        why = "no state folder is known";
        errno = ENOENT;
        return -1;
    }
    bool made = false;
    if (make) {
        struct stat st {};
        // lstat sees a link itself, so a dangling link counts as present: nothing is made through
        // it, and the open below refuses it.
        if (lstat(path_.c_str(), &st) != 0 && errno == ENOENT) {
            std::error_code ec;
            const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
            if (!parent.empty()) std::filesystem::create_directories(parent, ec);
            // A failure to make the parents shows up here as mkdir's own errno. On EEXIST another
            // process was quicker; its folder keeps its mode and faces the same checks.
            if (mkdir(path_.c_str(), 0700) == 0) made = true;
            else if (errno != EEXIST) {
                const int e = errno;
                why = "state folder: " + ErrorText(e);
                errno = e;
                return -1;
            }
        }
    }
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        // A link refused by O_NOFOLLOW comes back as ELOOP, or as ENOTDIR beside O_DIRECTORY.
        const bool link =
            (e == ELOOP || e == ENOTDIR) && lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (link || e == ELOOP) why = "state folder is a symbolic link";
        else if (e == ENOTDIR) why = "state folder is not a folder";
        else why = "state folder: " + ErrorText(e);
        errno = e;
        return -1;
    }
    // A folder made just now gets its mode whatever the umask left of it.
    if (made) fchmod(fd, 0700);
    why = FolderProblem(fd);
    if (!why.empty()) {
        close(fd);
        // Set after close, which may change errno; Check and Ensure return this value.
        errno = EPERM;
        return -1;
    }
    return fd;
}

int StateFolder::Check(std::string& why) const {
    const int fd = Open(false, why);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

int StateFolder::Ensure(std::string& why) const {
    const int fd = Open(true, why);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

int OpenStateFile(int folder, const std::string& name, std::string& why) {
    why.clear();
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        why = e == ELOOP ? "is a symbolic link" : "cannot be opened (" + ErrorText(e) + ")";
        errno = e;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) why = "cannot be looked at (" + ErrorText(errno) + ")";
    else if (S_ISFIFO(st.st_mode)) why = "is a FIFO";
    else if (!S_ISREG(st.st_mode)) why = "is not a plain file";
    else if (st.st_uid != geteuid()) why = "is another user's (uid " + std::to_string(st.st_uid) + ")";
    else if (st.st_nlink != 1) why = "has " + std::to_string(st.st_nlink) + " names";
    if (!why.empty()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

}  // namespace kalomer
