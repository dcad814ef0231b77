#include "event/SaveHistory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "event/EventChanges.h"
#include "event/EventTable.h"
#include "files/FileServices.h"
#include "files/JournalFormat.h"

namespace kalomer {

namespace {

constexpr std::string_view Magic = "KALOMER history entry";
// Each entry of a history file ends with this line and its save's number, so that the end of a
// file tells at one look whether its last save was written whole, and which it was.
constexpr std::string_view CloseStem = "End of save ";
constexpr std::size_t CloseSize = CloseStem.size() + 10 + 1;
constexpr std::string_view FileEnd = ".saves";
// A file of one save alone, without the closing line, as the first histories kept each save.
constexpr std::string_view OneSaveEnd = ".save";
// What the temporary name of a file being begun holds (".000041.saves.saving-XXXXXX").
constexpr std::string_view TempStem = ".saving-";
// The most a history file read holds: ten entries of two node files of 200 events and a piece.
constexpr std::size_t FileLimit = 16u << 20;
// The most saves one history file takes.
constexpr int SavesPerFile = 10;
// The highest number a save or a history file may have: one that the closing line's ten digits
// hold, with room for the saves after it.
constexpr int MaxNumber = 999999999;

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

std::string Words(int err) { return std::strerror(err); }

// The check of an entry's images: zlib's CRC-32 of both, in hexadecimal. Its only use is to tell
// an entry whose bytes did not all reach the disk before a power cut from a whole one.
std::string Crc(std::string_view a, std::string_view b) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const std::string_view bytes : {a, b})
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    return text;
}

// The number a history file's name gives ("000041.saves": the first save it holds), or 0 for any
// other name; `oneSave` tells a file of one save alone ("000041.save").
int FileNumber(std::string_view name, bool& oneSave) {
    oneSave = name.ends_with(OneSaveEnd);
    const std::string_view end = oneSave ? OneSaveEnd : FileEnd;
    if (name.size() <= end.size() || !name.ends_with(end)) return 0;
    const std::string_view digits = name.substr(0, name.size() - end.size());
    int n = 0;
    const auto [last, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || last != digits.data() + digits.size() || n <= 0 || n > MaxNumber) return 0;
    return n;
}

std::string FileName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.saves", number);
    return name;
}

std::string CloseLine(int number) {
    char line[40];
    std::snprintf(line, sizeof line, "%s%010d\n", CloseStem.data(), number);
    return line;
}

// The operator: the name of the real user, else its number.
std::string UserName() {
    const uid_t uid = getuid();
    if (const passwd* pw = getpwuid(uid); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return std::to_string(uid);
}

std::string Stamp(const std::tm& tm, const char* format) {
    char text[64];
    return std::strftime(text, sizeof text, format, &tm) ? text : "";
}

// One file of the history.
struct HistoryFile {
    int first = 0;  // the first save it holds, by its name
    std::string name;
    bool oneSave = false;
    bool operator<(const HistoryFile& o) const { return first < o.first; }
};

// The files of the history open as `dir`, oldest first, and leftovers beside them.
struct Listing {
    std::vector<HistoryFile> files;
    std::vector<std::string> leftovers;  // temporary files of a save that was cut off
};
bool List(int dir, Listing& listing) {
    const int copy = dup(dir);
    if (copy < 0) return false;
    DIR* d = fdopendir(copy);
    if (!d) {
        close(copy);
        return false;
    }
    rewinddir(d);
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        bool oneSave = false;
        if (const int n = FileNumber(name, oneSave)) listing.files.push_back({n, std::string(name), oneSave});
        else if (name.starts_with('.') && name.find(TempStem) != std::string_view::npos)
            listing.leftovers.emplace_back(name);
    }
    closedir(d);
    std::sort(listing.files.begin(), listing.files.end());
    return true;
}

// The history folder, made with the node's owner, group and mode (and search wherever the node
// may be read) when it is not there; -1 and `err` when it cannot be used.
int OpenFolder(const std::string& folder, const struct stat& node, bool create, int& err) {
    // Never through a link planted under the name.
    const auto open = [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
    int fd = open();
    if (fd < 0 && errno == ENOENT && create) {
        const mode_t mode = (node.st_mode & 0777) | ((node.st_mode & 0444) >> 2);
        if (mkdir(folder.c_str(), mode) == 0) {
            // The owner first: a change of owner clears the set-id bits, which the mode sets again.
            if (chown(folder.c_str(), node.st_uid, node.st_gid) != 0)
                (void)!chown(folder.c_str(), static_cast<uid_t>(-1), node.st_gid);
            (void)!chmod(folder.c_str(), mode);
        }
        fd = open();
    }
    if (fd < 0) err = errno == ELOOP ? ENOTDIR : errno;
    return fd;
}

// The parts of an entry, one after the other, in as few writes as the system takes.
using EntryParts = std::array<std::string_view, 4>;
bool WriteAll(int fd, EntryParts parts) {
    std::size_t first = 0;
    while (first < parts.size()) {
        iovec io[4];
        int count = 0;
        for (std::size_t i = first; i < parts.size(); ++i)
            io[count++] = {const_cast<char*>(parts[i].data()), parts[i].size()};
        const ssize_t n = writev(fd, io, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        auto left = static_cast<std::size_t>(n);
        while (first < parts.size() && left >= parts[first].size()) left -= parts[first++].size();
        if (first < parts.size()) parts[first].remove_prefix(left);
    }
    return true;
}

bool ReadAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > FileLimit) return false;
    }
}

// What an entry says of its save beside the save itself.
struct EntryHead {
    std::string utc, local, user;
    int events = 0, fields = 0;
    std::vector<std::string> lines;
};

// The text of an entry, up to and with the blank line before its images.
std::string EntryText(int number, const EntryHead& head, const SaveRecord& save) {
    std::string text(Magic);
    text.reserve(512 + 8 * save.slots.size());
    text += "\nSave: " + std::to_string(number);
    text += "\nUTC: " + head.utc;
    text += "\nLocal: " + head.local;
    text += "\nUser: " + head.user;
    text += "\nHow: " + save.how;
    text += "\nEvents changed: " + std::to_string(head.events);
    text += "\nFields changed: " + std::to_string(head.fields);
    text += "\nSlots:";
    for (const int s : save.slots) {
        char digits[16] = {' '};
        const auto end = std::to_chars(digits + 1, digits + sizeof digits, s).ptr;
        text.append(digits, end);
    }
    text += "\nReplaced bytes: " + std::to_string(save.before.size());
    text += "\nWritten bytes: " + std::to_string(save.after.size());
    text += "\nCRC-32: " + Crc(save.before, save.after);
    text += "\n";
    for (const auto& l : head.lines) text += l + "\n";
    text += "\n";
    return text;
}

void Counts(const std::vector<std::string>& lines, int& events, int& fields) {
    std::set<std::string> changed;
    events = fields = 0;
    for (const auto& l : lines) {
        const auto colon = l.find(": ");
        const std::string event = l.substr(0, colon);
        const std::string_view rest = colon == std::string::npos ? "" : std::string_view(l).substr(colon + 2);
        if (rest.starts_with("removed: ")) {
            ++events;  // by its old number: a line of its own
            continue;
        }
        if (rest.starts_with("added: ")) {
            ++events;
            continue;
        }
        ++fields;
        // "event 4 (was 5)" and "event 4" are one event.
        if (changed.insert(event.substr(0, event.find(" ("))).second) ++events;
    }
}

bool ParseNumber(std::string_view text, std::uintmax_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// What the head of an entry tells of its images: their sizes, and their check.
struct EntryImages {
    std::uintmax_t before = 0, after = 0;
    bool sizes = false;
    std::string crc, sum;  // the check, or the sum of an entry kept before there was a check
};

// The head lines of the entry that starts at `at`, up to the blank line after them, which `at`
// is moved past. False where the bytes end before it.
bool HeadLines(std::string_view bytes, std::size_t& at, std::vector<std::string_view>& lines) {
    for (;;) {
        const auto stop = bytes.find('\n', at);
        if (stop == std::string::npos) return false;
        const std::string_view line = bytes.substr(at, stop - at);
        at = stop + 1;
        if (line.empty()) return true;
        lines.push_back(line);
    }
}

// The slot numbers of a "Slots:" line, after its key. False for a word that is no number.
bool ParseSlots(std::string_view rest, std::vector<int>& slots) {
    std::uintmax_t n = 0;
    while (!rest.empty()) {
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        const std::string_view word = rest.substr(0, rest.find(' '));
        if (word.empty()) break;
        if (!ParseNumber(word, n)) return false;
        slots.push_back(static_cast<int>(n));
        rest.remove_prefix(word.size());
    }
    return true;
}

// One line of an entry's head after its first, into the entry or what it tells of the images; a
// line of no known key is passed over. False for a line that makes the entry no whole one.
bool ParseHeadLine(std::string_view l, HistoryEntry& entry, EntryImages& images) {
    const auto value = [&](std::string_view key) -> std::optional<std::string_view> {
        if (l.size() >= key.size() + 2 && l.starts_with(key) && l.substr(key.size(), 2) == ": ")
            return l.substr(key.size() + 2);
        return std::nullopt;
    };
    std::uintmax_t n = 0;
    if (l.starts_with("event ")) entry.lines.emplace_back(l);
    else if (auto v = value("Save"); v && ParseNumber(*v, n) && n <= MaxNumber)
        entry.number = static_cast<int>(n);
    else if (auto v = value("UTC")) entry.utc = *v;
    else if (auto v = value("Local")) entry.local = *v;
    else if (auto v = value("User")) entry.user = *v;
    else if (auto v = value("How")) entry.how = entry.save.how = *v;
    else if (auto v = value("Events changed"); v && ParseNumber(*v, n)) entry.events = static_cast<int>(n);
    else if (auto v = value("Fields changed"); v && ParseNumber(*v, n)) entry.fields = static_cast<int>(n);
    else if (auto v = value("Replaced bytes"); v && ParseNumber(*v, n)) images.before = n;
    else if (auto v = value("CRC-32")) images.crc = *v;
    else if (auto v = value("Check")) images.sum = *v;
    else if (auto v = value("Written bytes"); v && ParseNumber(*v, n)) {
        images.after = n;
        images.sizes = true;
    } else if (l.starts_with("Slots:")) {
        return ParseSlots(l.substr(6), entry.save.slots);
    }
    return true;
}

// The images of an entry, from `at` after its head, and `end`, where the entry ends: after its
// closing line (`closed`), or at the end of the bytes. False where they are not all there, or
// do not match their check or their slots.
bool TakeImages(std::string_view bytes, std::size_t at, bool closed, const EntryImages& images,
                HistoryEntry& entry, std::size_t& end) {
    const std::uintmax_t before = images.before, after = images.after;
    const std::size_t left = bytes.size() - at;
    if (!images.sizes || entry.number <= 0 || before > left || after > left - before) return false;
    end = at + before + after;
    if (closed) {
        if (bytes.substr(end, CloseSize) != CloseLine(entry.number)) return false;
        end += CloseSize;
    } else if (end != bytes.size()) {
        return false;
    }
    entry.save.before = bytes.substr(at, before);
    entry.save.after = bytes.substr(at + before, after);
    if (images.crc.empty() ? images.sum != SumText(entry.save.before + entry.save.after)
                           : images.crc != Crc(entry.save.before, entry.save.after))
        return false;
    return entry.save.slots.size() == EventsOfImage(entry.save.after).size();
}

// The entry that starts at `at` of a history file's bytes; `end` is where it ends, after its
// closing line (`closed`), or at the end of the bytes (a file of one save). False for bytes that
// are no whole entry there.
bool ParseEntry(std::string_view bytes, std::size_t at, bool closed, HistoryEntry& entry, std::size_t& end) {
    std::vector<std::string_view> lines;
    if (!HeadLines(bytes, at, lines) || lines.empty() || lines.front() != Magic) return false;
    EntryImages images;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!ParseHeadLine(lines[i], entry, images)) return false;
    return TakeImages(bytes, at, closed, images, entry, end);
}

// The whole entries of a history file, oldest first. Bytes that are no whole entry (a save cut
// off by a power cut, or a damaged one) are passed over up to the next entry's start.
std::vector<HistoryEntry> EntriesOf(std::string_view bytes, bool oneSave) {
    static const std::string Start = "\n" + std::string(Magic) + "\n";
    std::vector<HistoryEntry> entries;
    std::size_t at = 0;
    while (at < bytes.size()) {
        HistoryEntry e;
        std::size_t end = 0;
        if (ParseEntry(bytes, at, !oneSave, e, end)) {
            e.offset = at;
            e.size = end - at;
            entries.push_back(std::move(e));
            at = end;
            continue;
        }
        if (oneSave) break;
        const auto next = bytes.find(Start, at);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return entries;
}

// The newest save of a file of ten whose first is `first`, as the closing line at its end
// (`end`, the last bytes) names it; 0 where they are no closing line of a save it may hold.
int NewestOf(std::string_view end, int first) {
    std::uintmax_t n = 0;
    if (end.size() != CloseSize || !end.starts_with(CloseStem) || end.back() != '\n' ||
        !ParseNumber(end.substr(CloseStem.size(), 10), n) || n > MaxNumber || static_cast<int>(n) < first)
        return 0;
    return static_cast<int>(n);
}

// Which whole entries of a file of ten whose first is `first` are taken. Its saves are appended
// in the order they are kept, and the closing line at its end names the newest, which the next
// save is numbered past: an entry numbered past that, or past an entry after it, is damaged, and
// would share its number with a save kept later.
std::vector<bool> InOrder(std::string_view bytes, int first, const std::vector<HistoryEntry>& entries) {
    const int newest =
        bytes.size() >= CloseSize ? NewestOf(bytes.substr(bytes.size() - CloseSize), first) : 0;
    int after = newest > 0 ? newest + 1 : INT_MAX;  // the lowest number after the entry looked at
    std::vector<bool> taken(entries.size());
    for (std::size_t i = entries.size(); i-- > 0;) {
        taken[i] = entries[i].number < after;
        after = std::min(after, entries[i].number);
    }
    return taken;
}

// A history file that may be taken: a plain file of one name that not anyone may write, since
// what it holds may be written back into the node by an undo.
bool Trusted(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & S_IWOTH) == 0;
}

// Where the next save goes: after the last save of the newest file, into that file while it
// takes more.
struct Tail {
    int last = 0;            // the number of the newest save kept
    bool takesMore = false;  // the newest file is whole and has room for the next save
    std::string name;        // of the newest file
    std::uintmax_t size = 0;
};
Tail TailOf(int dir, const Listing& listing, std::size_t entryBytes, const HistoryLimit& limit) {
    Tail tail;
    if (listing.files.empty()) return tail;
    const HistoryFile& newest = listing.files.back();
    tail.last = newest.first;  // its name is taken, whatever the file holds
    tail.name = newest.name;
    const Fd file{openat(dir, newest.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return tail;
    tail.size = static_cast<std::uintmax_t>(st.st_size);
    // The closing line at its end names its newest save (the reader takes none numbered past it).
    char close[CloseSize];
    if (!newest.oneSave && tail.size >= CloseSize &&
        pread(file.fd, close, CloseSize, st.st_size - static_cast<off_t>(CloseSize)) ==
            static_cast<ssize_t>(CloseSize)) {
        if (const int n = NewestOf(std::string_view(close, CloseSize), newest.first)) {
            tail.last = n;
            const std::uintmax_t fileBytes = std::max<std::uintmax_t>(limit.bytes / SavesPerFile, 1);
            tail.takesMore = Trusted(st) &&
                             tail.last - newest.first + 1 < std::clamp(limit.saves / 10, 1, SavesPerFile) &&
                             tail.size + entryBytes <= fileBytes;
            return tail;
        }
    }
    // A file of one save, or one whose end is not whole: the next save starts a file of its own,
    // numbered past every save this one holds, whole or not (a file of ten holds no save past its
    // tenth).
    std::string bytes;
    if (ReadAll(file.fd, bytes))
        for (const auto& e : EntriesOf(bytes, newest.oneSave)) tail.last = std::max(tail.last, e.number);
    if (!newest.oneSave) tail.last = std::max(tail.last, newest.first + SavesPerFile - 1);
    return tail;
}

// The oldest files of `listing` removed until the bound holds (the newest stays), and a cut-off
// save's leftovers with them; `last` is the newest save. False when something could not be
// removed.
bool Trim(int dir, const Listing& listing, const HistoryLimit& limit, int last) {
    bool ok = true;
    for (const auto& name : listing.leftovers) ok &= unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
    int kept = 0;
    std::uintmax_t bytes = 0;
    int newer = last + 1;  // the first save of the file after the one looked at
    for (auto f = listing.files.rbegin(); f != listing.files.rend(); ++f) {
        struct stat st {};
        const std::uintmax_t size = fstatat(dir, f->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                                        ? static_cast<std::uintmax_t>(st.st_size)
                                        : 0;
        // A file holds ten saves at the most, whatever numbers a damaged one skips.
        const int saves = std::clamp(newer - f->first, 1, f->oneSave ? 1 : SavesPerFile);
        newer = f->first;
        if (kept == 0 || (kept < limit.saves && bytes + size <= limit.bytes)) {
            kept += saves;
            bytes += size;
            continue;
        }
        ok &= unlinkat(dir, f->name.c_str(), 0) == 0 || errno == ENOENT;
    }
    return ok;
}

}  // namespace

bool ParseHistoryLimit(const std::string& text, HistoryLimit& limit) {
    const auto comma = text.find(',');
    std::uintmax_t saves = 0;
    if (!ParseNumber(std::string_view(text).substr(0, comma), saves) || saves > 100000) return false;
    HistoryLimit parsed = limit;
    parsed.saves = static_cast<int>(saves);
    if (comma != std::string::npos) {
        std::string_view size = std::string_view(text).substr(comma + 1);
        std::uintmax_t unit = 1;
        if (!size.empty()) {
            switch (size.back()) {
                case 'K':
                case 'k': unit = 1u << 10; break;
                case 'M':
                case 'm': unit = 1u << 20; break;
                case 'G':
                case 'g': unit = 1u << 30; break;
                default: break;
            }
            if (unit != 1) size.remove_suffix(1);
        }
        std::uintmax_t n = 0;
        if (!ParseNumber(size, n) || n > (std::uintmax_t(1) << 40) / unit) return false;
        parsed.bytes = n * unit;
    }
    limit = parsed;
    return true;
}

std::string HistoryFolderOf(const std::string& target) {
    const std::string folder = FolderOf(target);
    return (folder == "/" ? "" : folder) + "/" + HiddenName(target, ".kalomer-history");
}

std::vector<std::string> SaveLines(const SaveRecord& save) {
    std::vector<EditedEvent> after;
    after.reserve(save.after.size() / RecordSize);
    for (std::size_t at = RecordSize, i = 0; at + RecordSize <= save.after.size(); at += RecordSize, ++i)
        after.push_back({EventRecord::FromBytes(std::string_view(save.after).substr(at, RecordSize)),
                         i < save.slots.size() ? save.slots[i] : 0});
    return ChangeLines(EventsOfImage(save.before), after);
}

std::string CountText(int events, int fields) {
    return std::to_string(events) + (events == 1 ? " event, " : " events, ") + std::to_string(fields) +
           (fields == 1 ? " field" : " fields");
}

namespace {

// The entry appended to the newest file, where it may be: a newest file made by another operator,
// whom this one may not write after, or changed since its look, is left as it is. True when
// appended; false with `why` empty when the save is to begin a file of its own.
bool AppendEntry(int dir, const Tail& tail, const EntryParts& entry, std::string& why) {
    if (!tail.takesMore) return false;
    const Fd file{openat(dir, tail.name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st {};
    if (file.fd < 0 && errno != EACCES && errno != EPERM) why = Words(errno);
    else if (file.fd >= 0 && fstat(file.fd, &st) != 0) why = Words(errno);
    if (!why.empty() || file.fd < 0 || !Trusted(st) || static_cast<std::uintmax_t>(st.st_size) != tail.size)
        return false;
    if (!WriteAll(file.fd, entry)) {
        why = Words(errno ? errno : EIO);
        // The file as it was, so that its end stays a whole save.
        (void)!ftruncate(file.fd, st.st_size);
    }
    return true;
}

// A new file of the history begun with the entry, with the node's owner, group and mode, and
// put in `listing`; empty when made, otherwise why not.
std::string BeginFile(int dir, const std::string& folder, const struct stat& node, const EntryParts& entry,
                      int number, const FileFaults& faults, Listing& listing) {
    int fd = -1;
    std::string temp;
    if (CreateTempBeside(folder + "/" + FileName(number), fd, temp) != ECodeOk) return Words(errno);
    const Fd file{fd};
    temp = NameOf(temp);
    const auto fail = [&](int e) {
        unlinkat(dir, temp.c_str(), 0);
        return Words(e);
    };
    if (!WriteAll(file.fd, entry)) return fail(errno ? errno : EIO);
    // The node's owner and group where this user may give them (an operator of the board's group
    // gives the group alone), and its mode.
    if (fchown(file.fd, node.st_uid, node.st_gid) != 0)
        (void)!fchown(file.fd, static_cast<uid_t>(-1), node.st_gid);
    if (fchmod(file.fd, node.st_mode & 0666) != 0) return fail(errno);
    if (const int e = faults.Inject(FileStep::HistoryRename)) return fail(e);
    // A name taken meanwhile (by an editor that does not share our lock) is passed over.
    for (int name = number;; ++name) {
        if (renameat2(dir, temp.c_str(), dir, FileName(name).c_str(), RENAME_NOREPLACE) == 0) {
            listing.files.push_back({name, FileName(name), false});
            return {};
        }
        if (errno != EEXIST) return fail(errno);
    }
}

// The entry appended to the newest file, or a new file begun with it; empty when written,
// otherwise why not.
std::string WriteEntry(int dir, const std::string& folder, const struct stat& node, const Tail& tail,
                       const EntryParts& entry, int number, const FileFaults& faults, Listing& listing) {
    std::string why;
    if (const int e = faults.Inject(FileStep::HistoryWrite)) why = Words(e);
    else if (!AppendEntry(dir, tail, entry, why) && why.empty())
        why = BeginFile(dir, folder, node, entry, number, faults, listing);
    return why.empty() ? why : NameOf(folder) + ": " + why;
}

}  // namespace

std::string KeepSave(const std::string& target, const SaveRecord& save, const HistoryLimit& limit,
                     const FileFaults& faults) {
    if (limit.saves <= 0) return {};
    const std::string folder = HistoryFolderOf(target);
    const auto problem = [&](int err) { return NameOf(folder) + ": " + Words(err); };
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) return problem(errno);
    int err = 0;
    const Fd dir{OpenFolder(folder, st, true, err)};
    if (dir.fd < 0) return problem(err);
    Listing listing;
    if (!List(dir.fd, listing)) return problem(errno);

    EntryHead head;
    head.lines = SaveLines(save);
    Counts(head.lines, head.events, head.fields);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{}, local{};
    gmtime_r(&now.tv_sec, &utc);
    localtime_r(&now.tv_sec, &local);
    static const std::string user = UserName();
    head.utc = Stamp(utc, "%Y-%m-%dT%H:%M:%SZ");
    head.local = Stamp(local, "%Y-%m-%d %H:%M:%S %z");
    head.user = user;
    // Near enough the entry's size, to tell whether the newest file has room for it.
    std::size_t entryBytes = 512 + save.before.size() + save.after.size() + 8 * save.slots.size();
    for (const auto& l : head.lines) entryBytes += l.size() + 1;
    const Tail tail = TailOf(dir.fd, listing, entryBytes, limit);
    const int number = tail.last + 1;
    const std::string text = EntryText(number, head, save), close = CloseLine(number);
    const EntryParts entry{text, save.before, save.after, close};
    if (std::string why = WriteEntry(dir.fd, folder, st, tail, entry, number, faults, listing); !why.empty())
        return why;
    if (const int e = faults.Inject(FileStep::HistoryTrim)) return problem(e);
    if (!Trim(dir.fd, listing, limit, number))
        return NameOf(folder) + ": the oldest saves could not be removed";
    return {};
}

UndoResult UndoOf(const HistoryEntry& entry, const std::vector<EventRecord>& now) {
    const std::vector<EventRecord> before = EventsOfImage(entry.save.before);
    const std::vector<EventRecord> after = EventsOfImage(entry.save.after);
    const std::vector<int>& slots = entry.save.slots;
    // The file before the save, each event with the slot of the file written that it became.
    std::vector<EditedEvent> wanted;
    std::vector<bool> kept(after.size() + 1, false);
    for (std::size_t b = 1; b <= before.size(); ++b) {
        int a = 0;
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i] == static_cast<int>(b)) a = static_cast<int>(i) + 1;
        if (a > 0) kept[static_cast<std::size_t>(a)] = true;
        wanted.push_back({before[b - 1], a});
    }
    // Against the file written as the base: what the save changed is the operator's change, what
    // came since is the other program's, and where both meet nothing is guessed.
    const MergeResult merged = MergeTables(after, now, wanted, MaxEvents);
    UndoResult r;
    const std::string since = " changed since save " + std::to_string(entry.number);
    for (const auto& c : merged.conflicts) {
        switch (c.kind) {
            case MergeConflict::Kind::FieldDiffers:
                r.conflicts.push_back("event " + std::to_string(c.slot) + ", " + std::string(c.field) + ":" +
                                      since);
                break;
            case MergeConflict::Kind::SlotsVanished:
                r.conflicts.push_back(std::to_string(c.count) + " event(s) deleted since save " +
                                      std::to_string(entry.number));
                break;
            case MergeConflict::Kind::TooManyEvents:
                r.conflicts.push_back("together " + std::to_string(c.count) + " events, more than " +
                                      std::to_string(MaxEvents));
                break;
        }
    }
    // An event the save added goes again, unless someone changed it since.
    const bool vanished = now.size() < after.size();
    for (std::size_t a = 1; a <= after.size() && !vanished; ++a)
        if (!kept[a] && !(now[a - 1] == after[a - 1]))
            r.conflicts.push_back("event " + std::to_string(a) + ", added by that save:" + since);
    // The slots of `now` the merged events come from, in the merge's order: the events it kept,
    // then those appended since.
    std::vector<bool> seen(after.size() + 1, false);
    std::size_t i = 0;
    for (const auto& w : wanted) {
        const int s = w.loadedSlot;
        const bool from =
            s >= 1 && s <= static_cast<int>(after.size()) && !seen[static_cast<std::size_t>(s)] && !vanished;
        if (from) seen[static_cast<std::size_t>(s)] = true;
        r.events.push_back({merged.merged[i++], from ? s : 0});
    }
    for (std::size_t k = after.size(); k < now.size() && i < merged.merged.size(); ++k)
        r.events.push_back({merged.merged[i++], static_cast<int>(k) + 1});
    return r;
}

std::vector<HistoryEntry> ReadHistory(const std::string& target, const HistoryLimit& limit,
                                      std::string& problem) {
    const std::string folder = HistoryFolderOf(target);
    struct stat none {};
    int err = 0;
    const Fd dir{OpenFolder(folder, none, false, err)};
    if (dir.fd < 0) {
        if (err != ENOENT) problem = folder + ": " + Words(err);
        return {};
    }
    // What an entry holds may be written back into the node by an undo: a folder anyone may write
    // is not taken, nor a file anyone may write or that has another name.
    struct stat folderStat {};
    if (fstat(dir.fd, &folderStat) != 0 || (folderStat.st_mode & S_IWOTH) != 0) {
        problem = folder + ": may be written by anyone; its saves are not taken";
        return {};
    }
    Listing listing;
    if (!List(dir.fd, listing)) {
        problem = folder + ": " + Words(errno);
        return {};
    }
    // The newest saves within the bound, and always the newest one. No file holds a save numbered
    // at or past the name of the file after it: an entry numbered so is damaged, and would share
    // its number with a save kept since.
    std::vector<HistoryEntry> entries;
    std::uintmax_t bytes = 0;
    int newer = INT_MAX;  // the first save of the file after the one read
    for (auto f = listing.files.rbegin(); f != listing.files.rend(); ++f) {
        const int below = std::exchange(newer, f->first);
        const Fd file{openat(dir.fd, f->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        std::string content;
        struct stat st {};
        if (file.fd < 0 || fstat(file.fd, &st) != 0 || !Trusted(st) || !ReadAll(file.fd, content)) continue;
        std::vector<HistoryEntry> held = EntriesOf(content, f->oneSave);
        const std::vector<bool> taken =
            f->oneSave ? std::vector<bool>(held.size(), true) : InOrder(content, f->first, held);
        for (std::size_t i = held.size(); i-- > 0;) {
            HistoryEntry* e = &held[i];
            if (!taken[i] || e->number >= below) continue;
            const bool within = static_cast<int>(entries.size()) < limit.saves &&
                                (entries.empty() || bytes + e->size <= limit.bytes);
            if (!within) return entries;
            bytes += e->size;
            e->file = folder + "/" + f->name;
            entries.push_back(std::move(*e));
        }
    }
    return entries;
}

}  // namespace kalomer
