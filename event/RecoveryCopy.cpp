#include "event/RecoveryCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kalomer {

namespace {

namespace fs = std::filesystem;

// The first format kept no start time of the writer; it is still read.
constexpr std::string_view Magic = "KALOMER RECOVERY 2\n";
constexpr std::string_view FirstMagic = "KALOMER RECOVERY 1\n";
constexpr std::size_t MaxShortText = 64;  // madeAt and the boot id

// Serves both as the copy's checksum and in its file name, so a change here makes existing copies
// unreadable and unfindable. The unsigned char keeps bytes from 0x80 up from being sign-extended.
std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Lowest byte first, whatever the machine's own order: 258 in two bytes is 2, then 1.
void PutNumber(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutText(std::string& out, std::string_view text) {
    PutNumber(out, text.size(), 4);
    out.append(text);
}

// Reads the copy front to back; every read fails once the bytes run out or a limit is passed.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Number(std::uint64_t& v, int bytes) {
        if (bytes_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return true;
    }
    bool Text(std::string& text, std::size_t limit) {
        std::uint64_t n = 0;
        if (!Number(n, 4) || n > limit || bytes_.size() - at_ < n) return false;
        text.assign(bytes_.substr(at_, n));
        at_ += n;
        return true;
    }
    bool Bytes(std::uint8_t* out, std::size_t n) {
        if (bytes_.size() - at_ < n) return false;
        std::copy_n(bytes_.begin() + static_cast<long>(at_), n, out);
        at_ += n;
        return true;
    }
    std::size_t At() const { return at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::string Hex(std::uint64_t v) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = Digits[v & 15];
    return s;
}

// The whole of the small file open as `fd`, refused past `limit` bytes without reading it.
std::optional<std::string> ReadSmallFile(int fd, std::size_t limit) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > limit) return std::nullopt;
    std::string buf(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = pread(fd, buf.data() + got, buf.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != buf.size()) return std::nullopt;
    return buf;
}

// The fields of /proc/<pid>/stat after the command's name, from field 3 (the state) on; empty
// where there is no such process or no /proc.
std::vector<std::string> ProcStatFields(std::int32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    std::vector<std::string> fields;
    const auto close = text.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// Whether the process that wrote `c` still runs: one of the pid that started when the copy's
// writer did, in the same boot. A copy of the first format gives no start time: there a live
// process of the pid is taken for its writer. A process that has ended but is not reaped yet (a
// zombie) holds nothing, and this very process never holds a copy it has not written since the
// node's open (it removes its own when the operator ends the node).
bool WriterRuns(const RecoveryContent& c) {
    if (c.pid <= 0 || c.pid == getpid()) return false;
    const std::string boot = BootId();
    if (!boot.empty() && c.bootId != boot) return false;
    const std::vector<std::string> fields = ProcStatFields(c.pid);
    if (fields.empty()) return kill(c.pid, 0) == 0 || errno == EPERM;  // no /proc: the pid alone
    if (fields[0] == "Z" || fields[0] == "X") return false;
    if (c.startTime == 0) return true;
    return fields.size() > 19 && fields[19] == std::to_string(c.startTime);
}

// A copy's name for the offer's line: the name as it is where it fits in `width`, else its
// middle left out.
std::string Shortened(const std::string& name, std::size_t width) {
    if (name.size() <= width || width < 8) return name;
    const std::size_t keep = width - 3;
    return name.substr(0, keep / 2) + "..." + name.substr(name.size() - (keep - keep / 2));
}

// The descriptor of an open file or folder, closed when it goes out of scope.
struct Descriptor {
    int fd;
    explicit Descriptor(int handle) : fd(handle) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string EncodeRecovery(const RecoveryContent& c) {
    std::string out(Magic);
    PutText(out, c.target);
    PutNumber(out, c.device, 8);
    PutNumber(out, c.inode, 8);
    PutText(out, c.madeAt);
    PutNumber(out, static_cast<std::uint32_t>(c.pid), 4);
    PutNumber(out, c.startTime, 8);
    PutText(out, c.bootId);
    PutText(out, c.base);
    PutNumber(out, c.edited.size(), 4);
    for (const EditedEvent& e : c.edited) {
        PutNumber(out, static_cast<std::uint64_t>(e.loadedSlot), 2);
        out.append(reinterpret_cast<const char*>(e.record.bytes.data()), RecordSize);
    }
    PutNumber(out, Fnv1a(out), 8);
    return out;
}

std::optional<RecoveryContent> DecodeRecovery(std::string_view bytes) {
    static_assert(Magic.size() == FirstMagic.size());
    if (bytes.size() > MaxRecoveryBytes) return std::nullopt;
    const std::string_view magic = bytes.substr(0, Magic.size());
    if (magic != Magic && magic != FirstMagic) return std::nullopt;
    const bool first = magic == FirstMagic;
    Reader r(bytes.substr(Magic.size()));
    RecoveryContent c;
    std::uint64_t pid = 0, count = 0;
    if (!r.Text(c.target, MaxRecoveryPath) || c.target.empty() || !r.Number(c.device, 8) ||
        !r.Number(c.inode, 8) || !r.Text(c.madeAt, MaxShortText) || !r.Number(pid, 4) ||
        (!first && !r.Number(c.startTime, 8)) || !r.Text(c.bootId, MaxShortText) ||
        !r.Text(c.base, MaxRecoveryBase) || !r.Number(count, 4) ||
        count > static_cast<std::uint64_t>(MaxEvents))
        return std::nullopt;
    c.pid = static_cast<std::int32_t>(static_cast<std::uint32_t>(pid));
    const std::size_t loadedSlots = c.base.size() / RecordSize;  // the header slot among them
    for (std::uint64_t i = 0; i < count; ++i) {
        EditedEvent e;
        std::uint64_t slot = 0;
        if (!r.Number(slot, 2) || slot >= std::max<std::size_t>(loadedSlots, 1) ||
            !r.Bytes(e.record.bytes.data(), RecordSize))
            return std::nullopt;
        e.loadedSlot = static_cast<int>(slot);
        c.edited.push_back(e);
    }
    const std::size_t summed = Magic.size() + r.At();
    std::uint64_t sum = 0;
    if (!r.Number(sum, 8) || sum != Fnv1a(bytes.substr(0, summed)) || summed + 8 != bytes.size())
        return std::nullopt;
    return c;
}

// Example: a base with events 1 to 3 and edited entries from slot 1 unchanged, slot 2 altered and
// slot 0 gives 3: one altered, one added, and slot 3 deleted.
int ChangedEvents(const RecoveryContent& c) {
    const std::size_t slots = c.base.size() / RecordSize;  // slot 0 is the header
    std::vector<bool> kept(slots, false);
    int changed = 0;
    for (const EditedEvent& e : c.edited) {
        const auto slot = static_cast<std::size_t>(e.loadedSlot);
        if (slot == 0 || slot >= slots) {
            ++changed;  // added since the load
            continue;
        }
        kept[slot] = true;
        if (std::memcmp(e.record.bytes.data(), c.base.data() + slot * RecordSize, RecordSize) != 0) ++changed;
    }
    for (std::size_t slot = 1; slot < slots; ++slot)
        if (!kept[slot]) ++changed;  // deleted
    return changed;
}

std::string MadeAtText(const RecoveryContent& c) {
    // "YYYY-MM-DD HH:MM:SS" -> "MM/DD/YY HH:MM"
    const std::string& t = c.madeAt;
    if (t.size() < 16) return t;
    return t.substr(5, 2) + "/" + t.substr(8, 2) + "/" + t.substr(2, 2) + " " + t.substr(11, 5);
}

std::string RecoveryCopies::NameFor(std::int32_t pid, std::uint64_t startTime) const {
    return fs::path(target_).filename().string() + "-" + Hex(Fnv1a(target_)) + "-" + std::to_string(pid) +
           "-" + std::to_string(startTime) + ".recovery";
}

std::string RecoveryCopies::OwnName() const {
    const auto pid = static_cast<std::int32_t>(getpid());
    return NameFor(pid, StartTimeOf(pid));
}

int RecoveryCopies::Write(const RecoveryContent& content, const FileFaults& faults, std::string& why) const {
    const Descriptor folder(state_.Open(true, why));
    if (folder.fd < 0) return errno;
    const std::string name = NameFor(content.pid, content.startTime);
    const std::string temporary = name + ".new";
    const std::string bytes = EncodeRecovery(content);
    // Whatever lies under the temporary name goes first; the new file is made anew, never opened
    // through a link or into something that is there (a FIFO would hold the open).
    const auto fail = [&](int err) {
        why = ErrorText(err);
        return err;
    };
    if (unlinkat(folder.fd, temporary.c_str(), 0) != 0 && errno != ENOENT) return fail(errno);
    const int fd = openat(folder.fd, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno);
    std::size_t done = 0;
    int err = faults.Inject(FileStep::CopyWrite);
    while (err == 0 && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else if (n == 0) err = ENOSPC;
        else done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) err = errno;
    if (err != 0) {
        unlinkat(folder.fd, temporary.c_str(), 0);
        return fail(err);
    }
    return 0;
}

void RecoveryCopies::RemoveOwn() const {
    std::string why;
    const Descriptor folder(state_.Open(false, why));
    if (folder.fd >= 0) unlinkat(folder.fd, OwnName().c_str(), 0);
}

void RecoveryCopies::Remove(const Found& found) const {
    std::string why;
    const Descriptor folder(state_.Open(false, why));
    if (folder.fd >= 0) unlinkat(folder.fd, found.name.c_str(), 0);
}

RecoveryCopies::Survey RecoveryCopies::Look() const {
    Survey survey;
    std::string why;
    const Descriptor folder(state_.Open(false, why));
    if (folder.fd < 0) {
        if (errno != ENOENT) survey.folderProblem = why;
        return survey;
    }
    const std::string prefix = fs::path(target_).filename().string() + "-" + Hex(Fnv1a(target_)) + "-";
    std::vector<std::string> names, temporaries;
    if (DIR* dir = fdopendir(dup(folder.fd))) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (!name.starts_with(prefix)) continue;
            if (name.ends_with(".recovery")) names.push_back(name);
            else if (name.ends_with(".recovery.new")) temporaries.push_back(name);
        }
        closedir(dir);
    }
    // A temporary name that a writer killed in the middle of a write left: its writer (named
    // "PID-START" after the prefix) is gone, so it is nobody's. Removing a name follows no link.
    for (const std::string& name : temporaries) {
        RecoveryContent writer;
        writer.bootId = BootId();
        const std::string process = name.substr(prefix.size(), name.size() - prefix.size() - 13);
        const auto dash = process.find('-');
        if (dash == std::string::npos) continue;
        writer.pid = static_cast<std::int32_t>(std::strtol(process.substr(0, dash).c_str(), nullptr, 10));
        writer.startTime = std::strtoull(process.substr(dash + 1).c_str(), nullptr, 10);
        if (writer.pid > 0 && writer.startTime > 0 && !WriterRuns(writer))
            unlinkat(folder.fd, name.c_str(), 0);
    }
    for (const std::string& name : names) {
        const Descriptor file(OpenStateFile(folder.fd, name, why));
        if (file.fd < 0) {
            if (errno != ENOENT) survey.refused.push_back({name, why});
            continue;
        }
        const std::optional<std::string> bytes = ReadSmallFile(file.fd, MaxRecoveryBytes);
        std::optional<RecoveryContent> content = bytes ? DecodeRecovery(*bytes) : std::nullopt;
        if (!content) {
            survey.refused.push_back({name, "is no whole copy"});
            continue;
        }
        if (content->target != target_) continue;  // another file's, whose name sums the same
        if (!WriterRuns(*content)) survey.orphaned.push_back({name, std::move(*content)});
    }
    std::sort(survey.orphaned.begin(), survey.orphaned.end(), [](const Found& a, const Found& b) {
        return a.content.madeAt != b.content.madeAt ? a.content.madeAt > b.content.madeAt : a.name < b.name;
    });
    return survey;
}

std::string RefusedCopyLine(const RecoveryCopies::Refused& refused, std::size_t width) {
    const std::string head = "Not offered: ";
    const std::string tail = " " + refused.why;
    const std::size_t room = width > head.size() + tail.size() ? width - head.size() - tail.size() : 0;
    return head + Shortened(refused.name, room) + tail;
}

std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    // Cut to the limit DecodeRecovery sets, so a written id can be read back.
    return id.substr(0, MaxShortText);
}

std::uint64_t StartTimeOf(std::int32_t pid) {
    const std::vector<std::string> fields = ProcStatFields(pid);
    if (fields.size() <= 19) return 0;
    return std::strtoull(fields[19].c_str(), nullptr, 10);
}

}  // namespace kalomer
