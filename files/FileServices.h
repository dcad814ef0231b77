// File, directory and version services on POSIX. Every call that can fail answers an ECode:
// 0 for success, 256 plus the DOS error number of the same meaning, or a critical-error code
// (1-12) for a device fault. Nothing here retries, prompts or shows anything.
// Owns the open handles it gives out; uses POSIX and the standard library only.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kalomer {

// ECode values that callers name.
inline constexpr int ECodeOk = 0;
inline constexpr int ECodeFileNotFound = 258;
inline constexpr int ECodePathNotFound = 259;
inline constexpr int ECodeTooManyOpenFiles = 260;
inline constexpr int ECodeAccessDenied = 261;
inline constexpr int ECodeInvalidHandle = 262;
inline constexpr int ECodeWriteProtected = 275;
inline constexpr int ECodeDiskFull = 295;
inline constexpr int ECodeDriveNotReady = 2;
inline constexpr int ECodeGeneralFailure = 12;

// The one errno-to-ECode table.
int ECodeOfErrno(int err);

// Number of directory entries that match `pattern`, whose last component may hold the
// wildcards "*" and "?". Every kind of entry counts: files, directories, dot-files.
int CountFiles(std::string_view pattern);

// The entry of `dir` (empty = current directory) named exactly `name`, else the one whose name
// equals it ignoring case; directories are skipped when `filesOnly`.
std::optional<std::string> FindEntry(const std::string& dir, std::string_view name, bool filesOnly);

struct PathHit {
    std::string directory;  // the PATH entry as written; empty for the current directory
    std::string name;       // the name as it is on disk
};
// The current directory, then the PATH entries in order (":"-separated, the search ending at
// the end or at an empty entry), for a non-directory entry named `name`. ECode 258 when none.
int FindOnPath(std::string_view name, const char* pathValue, PathHit& hit);

// The current directory; ECode as usual.
int GetCurrentDir(std::string& directory);

// Modification time at full precision.
struct FileTime {
    std::timespec modified{};
};

enum class OpenMode { Open, Create, Read };
// Opens `name` for reading and writing (Open), for reading only (Read), or creates it empty
// (Create); only regular files are accepted. `handle` receives the descriptor.
int FileOpenClose(OpenMode mode, const std::string& name, int& handle);
int FileClose(int handle);

enum class StampMode { Get = 1, Set = 2 };
int FileStamp(int handle, StampMode mode, FileTime& stamp);

int FileSizeRewind(int handle, long& size);

enum class TransferMode { Read = 0, Write = 1 };
// Moves up to `count` bytes at `position`; `count` receives the number actually moved. A write
// that moves fewer bytes than asked is a failure.
int FileTransfer(int handle, TransferMode mode, long position, unsigned char* buffer, int& count);

// A new file beside `target` for a replace: "." + its name + ".saving-" + six characters, so
// that a killed save's leftover is known by its name.
int CreateTempBeside(const std::string& target, int& handle, std::string& tempPath);
// True when something other than a regular file (a folder, FIFO, device) is under the name, after
// following links; false for a regular file and for a name with nothing under it.
bool IsNotAPlainFile(const std::string& path);

// The file a path names after following symbolic links; for a name with nothing under it, the
// name in its folder's real path.
int ResolveLinks(const std::string& path, std::string& resolved);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);
// The name part of a path: what follows its last "/" (empty for a path that ends in one).
std::string NameOf(const std::string& path);
// The name of a file of ours beside `path`, hidden and known by its end: "." + the name part of
// `path` + `suffix` (".EVENT.7.kalomer-journal").
std::string HiddenName(const std::string& path, std::string_view suffix);

}  // namespace kalomer
