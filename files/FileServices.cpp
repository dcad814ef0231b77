/*
 * Turns POSIX file calls into ECode answers, with errno passing through one table on its way out.
 * Name lookups go from FindOnPath to FindEntry, which tries the exact spelling before it scans the
 * folder; CountFiles scans in the same way but by wildcard. Open files are plain descriptors that
 * the caller holds between calls: FileOpenClose or CreateTempBeside gives one, FileStamp,
 * FileSizeRewind and FileTransfer work on it, and FileClose ends it. Results go into reference
 * parameters that are written only on success, so after a failure the caller still has its old
 * values. No state is kept here between calls.
 */
#include "files/FileServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kalomer {

namespace {

struct ErrnoCode {
    int err;
    int ecode;
};

// DOS error numbers of the same meaning (256 + n), or critical-error codes for device faults.
constexpr ErrnoCode ErrnoTable[] = {
    {ENOENT, 256 + 2},
    {ENOTDIR, 256 + 3},
    {ENAMETOOLONG, 256 + 3},
    {ELOOP, 256 + 3},
    {EMFILE, 256 + 4},
    {ENFILE, 256 + 4},
    {EACCES, 256 + 5},
    {EPERM, 256 + 5},
    {EISDIR, 256 + 5},
    {EBADF, 256 + 6},
    {ENOMEM, 256 + 8},
    {EINVAL, 256 + 1},
    {EXDEV, 256 + 17},
    {EROFS, 256 + 19},
    {ESPIPE, 256 + 25},
    {ETXTBSY, 256 + 32},
    {EBUSY, 256 + 32},
    {ENOSPC, 256 + 39},
    {EDQUOT, 256 + 39},
    {EFBIG, 256 + 39},
    {EEXIST, 256 + 80},
    {EIO, ECodeGeneralFailure},
    {ENXIO, ECodeDriveNotReady},
    {ENODEV, ECodeDriveNotReady},
    {ENOMEDIUM, ECodeDriveNotReady},
};

// The answer for an errno the table lacks: 287, a DOS-style code, and so distinct from
// ECodeGeneralFailure (12), which stands for a device fault.
constexpr int GeneralFailureDosError = 256 + 31;

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// DOS-style match: "*" any run of bytes, "?" any one byte, every other byte itself; so fnmatch's
// own specials, the bracket and the backslash, are escaped, and it matches in the C locale,
// where a character is a byte as in the PC's code page (the terminal may have set UTF-8).
bool WildMatch(std::string_view pattern, std::string_view name) {
    // "A[1]*" becomes "A\[1\]*": the brackets match themselves while the star stays a wildcard.
    std::string escaped;
    for (const char c : pattern) {
        if (c == '[' || c == ']' || c == '\\') escaped += '\\';
        escaped += c;
    }
    // uselocale changes the calling thread only, so other threads keep their locale. If newlocale
    // fails, the match still runs, in whatever locale is current.
    const locale_t bytes = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    const locale_t before = bytes ? uselocale(bytes) : static_cast<locale_t>(0);
    const bool match = fnmatch(escaped.c_str(), std::string(name).c_str(), 0) == 0;
    if (bytes) {
        // The old locale must be back in use before the new one is freed, or the thread would be
        // left on a freed locale.
        uselocale(before);
        freelocale(bytes);
    }
    return match;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // can be; hence the unsigned casts.
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Splits at the last slash: "a/b" gives "a" and "b", "/x" gives "/" and "x", "x" gives "." and
// "x", and "a/" gives "a" and an empty name.
std::pair<std::string, std::string> SplitLast(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    return {slash == 0 ? "/" : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

// An empty `dir` adds no slash, since "/name" would mean the root instead of the current
// directory.
std::string Join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int ECodeOfErrno(int err) {
    for (const auto& e : ErrnoTable)
        if (e.err == err) return e.ecode;
    return GeneralFailureDosError;
}

int CountFiles(std::string_view pattern) {
    if (pattern.empty()) return 0;
    const auto [dir, last] = SplitLast(pattern);
    if (last.empty()) return 0;
    if (!HasWildcards(last)) {
        struct stat st {};
        // lstat looks at the entry itself, so a link that leads nowhere still counts, as it does
        // in the scan below.
        return lstat(std::string(pattern).c_str(), &st) == 0 ? 1 : 0;
    }
    // Only the last component is matched; a wildcard in the folder part is taken literally. A
    // folder that cannot be opened counts as no matches.
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d) return 0;
    int count = 0;
    while (const dirent* e = readdir(d.get())) {
        // "." and ".." are the directory itself and its parent, no entries a name can mean.
        const std::string_view n = e->d_name;
        if (n != "." && n != ".." && WildMatch(last, n)) ++count;
    }
    return count;
}

std::optional<std::string> FindEntry(const std::string& dir, std::string_view name, bool filesOnly) {
    // The entry must exist by lstat, but the directory test follows links: with `filesOnly` a link
    // to a folder is skipped, while a link that leads nowhere is accepted.
    const auto acceptable = [&](const std::string& n) {
        struct stat st {};
        if (lstat(Join(dir, n).c_str(), &st) != 0) return false;
        return !filesOnly || !IsDirectory(Join(dir, n));
    };
    const std::string exact(name);
    if (acceptable(exact)) return exact;
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return std::nullopt;
    std::vector<std::string> matches;
    while (const dirent* e = readdir(d.get()))
        if (EqualIgnoringCase(e->d_name, name) && acceptable(e->d_name)) matches.emplace_back(e->d_name);
    if (matches.empty()) return std::nullopt;
    // readdir gives no fixed order, so sorting makes the choice repeatable: "README" wins over
    // "Readme", and that over "readme".
    std::sort(matches.begin(), matches.end());  // several spellings: the first in byte order
    return matches.front();
}

int FindOnPath(std::string_view name, const char* pathValue, PathHit& hit) {
    if (name.empty()) return ECodeFileNotFound;
    if (auto found = FindEntry("", name, true)) {
        hit = {"", *found};
        return ECodeOk;
    }
    if (!pathValue) return ECodeFileNotFound;
    std::string_view rest(pathValue);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // With "/bin::/opt" only /bin is searched, and a value that starts with ":" searches
        // nothing beyond the current directory.
        if (entry.empty()) break;  // an empty entry ends the search
        if (auto found = FindEntry(std::string(entry), name, true)) {
            hit = {std::string(entry), *found};
            return ECodeOk;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return ECodeFileNotFound;
}

int GetCurrentDir(std::string& directory) {
    std::vector<char> buffer(PATH_MAX);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return ECodeOfErrno(errno);
        // ERANGE means the path did not fit, so PATH_MAX is only the first guess and the buffer
        // doubles until it does.
        buffer.resize(buffer.size() * 2);
    }
    directory = buffer.data();
    return ECodeOk;
}

int FileOpenClose(OpenMode mode, const std::string& name, int& handle) {
    if (name.empty()) return ECodeFileNotFound;
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the type check
    // below could refuse it. Create also empties a file that already exists.
    const int flags = (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_NOCTTY | O_CLOEXEC | O_NONBLOCK |
                      (mode == OpenMode::Create ? O_CREAT | O_TRUNC : 0);
    const int fd = open(name.c_str(), flags, 0666);
    if (fd < 0) return ECodeOfErrno(errno);
    struct stat st {};
    // Checked on the descriptor, not the name, so the answer holds for the file actually opened
    // even if the name changes meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory, FIFO or device under the file's name is no EventFile.
        close(fd);
        return ECodeAccessDenied;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    handle = fd;
    return ECodeOk;
}

int FileClose(int handle) {
    // An interrupted close counts as done: on Linux the descriptor is already released, and a
    // second close could hit one that another thread has just been given.
    if (close(handle) != 0 && errno != EINTR) return ECodeOfErrno(errno);
    return ECodeOk;
}

int FileStamp(int handle, StampMode mode, FileTime& stamp) {
    if (mode == StampMode::Get) {
        struct stat st {};
        if (fstat(handle, &st) != 0) return ECodeOfErrno(errno);
        stamp.modified = st.st_mtim;
        return ECodeOk;
    }
    if (mode != StampMode::Set) return 1;
    // The first element is the access time, which UTIME_OMIT leaves as it is.
    const std::timespec times[2] = {{0, UTIME_OMIT}, stamp.modified};
    if (futimens(handle, times) != 0) return ECodeOfErrno(errno);
    return ECodeOk;
}

// Finds the size by seeking to the end, then leaves the file offset at 0. FileTransfer passes its
// own positions, so it neither uses nor moves that offset.
int FileSizeRewind(int handle, long& size) {
    const off_t end = lseek(handle, 0, SEEK_END);
    if (end < 0 || lseek(handle, 0, SEEK_SET) < 0) return ECodeOfErrno(errno);
    size = static_cast<long>(end);
    return ECodeOk;
}

int FileTransfer(int handle, TransferMode mode, long position, unsigned char* buffer, int& count) {
    if (mode != TransferMode::Read && mode != TransferMode::Write) return 3;
    int moved = 0;
    // The system may move less than asked: if 60 of 100 bytes go through, the next round asks for
    // 40 at `position` + 60. After an error `count` keeps the requested number, though some bytes
    // may already have moved.
    while (moved < count) {
        const ssize_t n = mode == TransferMode::Read
                              ? pread(handle, buffer + moved, count - moved, position + moved)
                              : pwrite(handle, buffer + moved, count - moved, position + moved);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ECodeOfErrno(errno);
        }
        if (n == 0) {
            // A write that moves nothing would otherwise loop forever.
            if (mode == TransferMode::Write) return ECodeDiskFull;
            break;  // end of file
        }
        moved += static_cast<int>(n);
    }
    count = moved;
    return ECodeOk;
}

int CreateTempBeside(const std::string& target, int& handle, std::string& tempPath) {
    // For "/a/EVENT.7" the pattern is "/a/.EVENT.7.saving-XXXXXX". Staying in the target's folder
    // lets a later rename replace the target without crossing file systems.
    const std::string pattern = Join(FolderOf(target), HiddenName(target, ".saving-XXXXXX"));
    // mkostemp overwrites the X's in place, so it needs a writable, NUL-terminated copy; the final
    // name is read back from it.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return ECodeOfErrno(errno);
    handle = fd;
    tempPath = buf.data();
    return ECodeOk;
}

bool IsNotAPlainFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path) { return SplitLast(path).first; }

std::string NameOf(const std::string& path) { return SplitLast(path).second; }

std::string HiddenName(const std::string& path, std::string_view suffix) {
    std::string name = ".";
    name += NameOf(path);
    name += suffix;
    return name;
}

int ResolveLinks(const std::string& path, std::string& resolved) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (real) {
        resolved = real.get();
        return ECodeOk;
    }
    struct stat st {};
    // Only a name with nothing under it goes on. If lstat finds an entry, it is a link whose
    // target is missing, and that is answered as an error.
    if (errno != ENOENT || lstat(path.c_str(), &st) == 0) return ECodeOfErrno(errno);
    // Nothing at all under the name (not even a link): the name in its real folder.
    const auto [dir, name] = SplitLast(path);
    // The folder itself must exist: for a new "x" in a linked folder the result is the real folder
    // plus "/x", but a missing folder fails.
    std::unique_ptr<char, decltype(&std::free)> folder(realpath(dir.c_str(), nullptr), &std::free);
    if (!folder) return ECodeOfErrno(errno);
    resolved = Join(folder.get(), name);
    return ECodeOk;
}

}  // namespace kalomer
