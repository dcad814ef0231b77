#include "event/SaveHistory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>

#include "event/EventChanges.h"
#include "event/EventTable.h"
#include "files/FileServices.h"

namespace kalomer {

namespace {

constexpr std::string_view Magic = "KALOMER history entry";
constexpr std::string_view EntryEnd = ".save";
constexpr std::string_view TempStem = ".saving-";
// The most an entry's file holds: its text and two node files of 200 events and a piece.
constexpr std::size_t EntryLimit = 1u << 20;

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

// The check of an entry's images: 64-bit FNV-1a, in hexadecimal. Its only use is to tell an entry
// whose bytes did not all reach the disk before a power cut from a whole one.
std::string Check(std::string_view a, std::string_view b) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::string_view bytes : {a, b})
        for (const char c : bytes) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The number of an entry's name ("000042.save"), or 0 for any other name.
int EntryNumber(std::string_view name) {
    if (name.size() <= EntryEnd.size() || !name.ends_with(EntryEnd)) return 0;
    const std::string_view digits = name.substr(0, name.size() - EntryEnd.size());
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n <= 0) return 0;
    return n;
}

std::string EntryName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.save", number);
    return name;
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

// Names of the entries and of leftovers in the history open as `dir`.
struct Listing {
    std::vector<std::pair<int, std::string>> entries;  // number, name
    std::vector<std::string> leftovers;                // temporary files of a save that was cut off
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
        if (const int n = EntryNumber(name)) listing.entries.emplace_back(n, std::string(name));
        else if (name.starts_with(TempStem)) listing.leftovers.emplace_back(name);
    }
    closedir(d);
    std::sort(listing.entries.begin(), listing.entries.end());
    return true;
}

// The history folder, made with the node's owner, group and mode (and search wherever the node
// may be read) when it is not there; -1 and `err` when it cannot be used.
int OpenFolder(const std::string& folder, const struct stat& node, bool create, int& err) {
    const mode_t mode = (node.st_mode & 0777) | ((node.st_mode & 0444) >> 2);
    if (create && mkdir(folder.c_str(), mode) == 0) {
        // The owner first: a change of owner clears the set-id bits, which the mode sets again.
        if (chown(folder.c_str(), node.st_uid, node.st_gid) != 0)
            (void)!chown(folder.c_str(), static_cast<uid_t>(-1), node.st_gid);
        (void)!chmod(folder.c_str(), mode);
    }
    // Never through a link planted under the name.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) err = errno == ELOOP ? ENOTDIR : errno;
    return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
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
        if (bytes.size() > EntryLimit) return false;
    }
}

// The text of an entry, up to and with the blank line before its images.
std::string EntryText(int number, const std::string& utc, const std::string& local, const std::string& user,
                      const SaveRecord& save, const std::vector<std::string>& lines, int events, int fields) {
    std::string text(Magic);
    text += "\nSave: " + std::to_string(number);
    text += "\nUTC: " + utc;
    text += "\nLocal: " + local;
    text += "\nUser: " + user;
    text += "\nHow: " + save.how;
    text += "\nEvents changed: " + std::to_string(events);
    text += "\nFields changed: " + std::to_string(fields);
    text += "\nSlots:";
    for (const int s : save.slots) text += " " + std::to_string(s);
    text += "\nReplaced bytes: " + std::to_string(save.before.size());
    text += "\nWritten bytes: " + std::to_string(save.after.size());
    text += "\nCheck: " + Check(save.before, save.after);
    text += "\n";
    for (const auto& l : lines) text += l + "\n";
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

// An entry's file read back; false for one that is not whole.
bool ParseEntry(const std::string& bytes, HistoryEntry& entry) {
    std::size_t at = 0;
    std::vector<std::string_view> lines;
    for (;;) {
        const auto end = bytes.find('\n', at);
        if (end == std::string::npos) return false;
        const std::string_view line(bytes.data() + at, end - at);
        at = end + 1;
        if (line.empty()) break;
        lines.push_back(line);
    }
    if (lines.empty() || lines.front() != Magic) return false;
    std::uintmax_t before = 0, after = 0;
    bool sizes = false;
    std::string check;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        const auto value = [&](std::string_view key) -> std::optional<std::string_view> {
            if (l.size() >= key.size() + 2 && l.starts_with(key) && l.substr(key.size(), 2) == ": ")
                return l.substr(key.size() + 2);
            return std::nullopt;
        };
        std::uintmax_t n = 0;
        if (l.starts_with("event ")) entry.lines.emplace_back(l);
        else if (auto v = value("Save"); v && ParseNumber(*v, n)) entry.number = static_cast<int>(n);
        else if (auto v = value("UTC")) entry.utc = *v;
        else if (auto v = value("Local")) entry.local = *v;
        else if (auto v = value("User")) entry.user = *v;
        else if (auto v = value("How")) entry.how = entry.save.how = *v;
        else if (auto v = value("Events changed"); v && ParseNumber(*v, n))
            entry.events = static_cast<int>(n);
        else if (auto v = value("Fields changed"); v && ParseNumber(*v, n))
            entry.fields = static_cast<int>(n);
        else if (auto v = value("Replaced bytes"); v && ParseNumber(*v, n)) before = n;
        else if (auto v = value("Check")) check = *v;
        else if (auto v = value("Written bytes"); v && ParseNumber(*v, n)) {
            after = n;
            sizes = true;
        } else if (l.starts_with("Slots:")) {
            std::string_view rest = l.substr(6);
            while (!rest.empty()) {
                rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
                const std::string_view word = rest.substr(0, rest.find(' '));
                if (word.empty()) break;
                if (!ParseNumber(word, n)) return false;
                entry.save.slots.push_back(static_cast<int>(n));
                rest.remove_prefix(word.size());
            }
        }
    }
    if (!sizes || bytes.size() - at != before + after) return false;
    entry.save.before = bytes.substr(at, before);
    entry.save.after = bytes.substr(at + before, after);
    if (check != Check(entry.save.before, entry.save.after)) return false;
    return entry.save.slots.size() == EventsOfImage(entry.save.after).size();
}

// The oldest entries removed until the bound holds (the newest stays), and a cut-off save's
// leftovers with them; false when something could not be removed.
bool Trim(int dir, const HistoryLimit& limit) {
    Listing listing;
    if (!List(dir, listing)) return false;
    bool ok = true;
    for (const auto& name : listing.leftovers) ok &= unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
    int kept = 0;
    std::uintmax_t bytes = 0;
    for (auto e = listing.entries.rbegin(); e != listing.entries.rend(); ++e) {
        struct stat st {};
        const std::uintmax_t size = fstatat(dir, e->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                                        ? static_cast<std::uintmax_t>(st.st_size)
                                        : 0;
        if (kept == 0 || (kept < limit.saves && bytes + size <= limit.bytes)) {
            ++kept;
            bytes += size;
            continue;
        }
        ok &= unlinkat(dir, e->second.c_str(), 0) == 0 || errno == ENOENT;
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

std::vector<EventRecord> EventsOfImage(const std::string& image) {
    std::vector<EventRecord> events;
    for (std::size_t at = RecordSize; at + RecordSize <= image.size(); at += RecordSize)
        events.push_back(EventRecord::FromBytes(std::string_view(image).substr(at, RecordSize)));
    return events;
}

std::vector<std::string> SaveLines(const SaveRecord& save) {
    const std::vector<EventRecord> written = EventsOfImage(save.after);
    std::vector<EditedEvent> after;
    for (std::size_t i = 0; i < written.size(); ++i)
        after.push_back({written[i], i < save.slots.size() ? save.slots[i] : 0});
    return ChangeLines(EventsOfImage(save.before), after);
}

std::string CountText(int events, int fields) {
    return std::to_string(events) + (events == 1 ? " event, " : " events, ") + std::to_string(fields) +
           (fields == 1 ? " field" : " fields");
}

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
    int number = listing.entries.empty() ? 1 : listing.entries.back().first + 1;

    const std::vector<std::string> lines = SaveLines(save);
    int events = 0, fields = 0;
    Counts(lines, events, fields);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{}, local{};
    gmtime_r(&now.tv_sec, &utc);
    localtime_r(&now.tv_sec, &local);
    static const std::string user = UserName();
    const std::string text =
        EntryText(number, Stamp(utc, "%Y-%m-%dT%H:%M:%SZ"), Stamp(local, "%Y-%m-%d %H:%M:%S %z"), user, save,
                  lines, events, fields);

    if (const int e = faults.Inject(FileStep::HistoryWrite)) return problem(e);
    std::string temp = std::string(TempStem) + "XXXXXX";
    const std::string pattern = folder + "/" + temp;
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const Fd file{mkostemp(buf.data(), O_CLOEXEC)};
    if (file.fd < 0) return problem(errno);
    temp = NameOf(buf.data());
    const auto fail = [&](int e) {
        unlinkat(dir.fd, temp.c_str(), 0);
        return problem(e);
    };
    if (!WriteAll(file.fd, text) || !WriteAll(file.fd, save.before) || !WriteAll(file.fd, save.after))
        return fail(errno ? errno : EIO);
    // The node's owner and group where this user may give them (an operator of the board's group
    // gives the group alone), and its mode.
    if (fchown(file.fd, st.st_uid, st.st_gid) != 0) (void)!fchown(file.fd, static_cast<uid_t>(-1), st.st_gid);
    if (fchmod(file.fd, st.st_mode & 0666) != 0) return fail(errno);
    if (const int e = faults.Inject(FileStep::HistoryFlush)) return fail(e);
    if (fsync(file.fd) != 0) return fail(errno);
    if (const int e = faults.Inject(FileStep::HistoryRename)) return fail(e);
    // A number taken meanwhile (by an editor that does not share our lock) is passed over.
    for (;; ++number) {
        if (renameat2(dir.fd, temp.c_str(), dir.fd, EntryName(number).c_str(), RENAME_NOREPLACE) == 0) break;
        if (errno != EEXIST) return fail(errno);
    }
    if (const int e = faults.Inject(FileStep::HistoryTrim)) return problem(e);
    if (!Trim(dir.fd, limit)) return NameOf(folder) + ": the oldest saves could not be removed";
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

std::vector<HistoryEntry> ReadHistory(const std::string& target, std::string& problem) {
    const std::string folder = HistoryFolderOf(target);
    struct stat none {};
    int err = 0;
    const Fd dir{OpenFolder(folder, none, false, err)};
    if (dir.fd < 0) {
        if (err != ENOENT) problem = folder + ": " + Words(err);
        return {};
    }
    // What an entry holds may be written back into the node by an undo: a folder anyone may write
    // is not taken, nor an entry anyone may write or that has another name.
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
    std::vector<HistoryEntry> entries;
    for (auto e = listing.entries.rbegin(); e != listing.entries.rend(); ++e) {
        const Fd file{openat(dir.fd, e->second.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        std::string bytes;
        HistoryEntry entry;
        struct stat st {};
        if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            (st.st_mode & S_IWOTH) != 0 || !ReadAll(file.fd, bytes) || !ParseEntry(bytes, entry))
            continue;
        entry.number = e->first;
        entry.path = folder + "/" + e->second;
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace kalomer
