#include "event/RecoveryCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/SaveJournal.h"

namespace kalomer {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Magic = "KALOMER RECOVERY 1\n";
constexpr std::size_t MaxShortText = 64;  // madeAt and the boot id

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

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

// The whole of a small regular file, refused past `limit` bytes without reading it.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit) {
        std::string buf(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n = pread(fd, buf.data() + got, buf.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got == buf.size()) bytes = std::move(buf);
    }
    close(fd);
    return bytes;
}

// Whether the process that wrote `c` still runs: this very process never holds an earlier copy,
// and a copy from before the last boot has no live writer.
bool WriterRuns(const RecoveryContent& c) {
    if (c.pid <= 0 || c.pid == getpid()) return false;
    const std::string boot = BootId();
    if (!boot.empty() && c.bootId != boot) return false;
    if (kill(c.pid, 0) != 0 && errno != EPERM) return false;
    // A process that has ended but is not reaped yet (a zombie) holds nothing.
    std::ifstream stat("/proc/" + std::to_string(c.pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return !(close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

}  // namespace

std::string EncodeRecovery(const RecoveryContent& c) {
    std::string out(Magic);
    PutText(out, c.target);
    PutNumber(out, c.device, 8);
    PutNumber(out, c.inode, 8);
    PutText(out, c.madeAt);
    PutNumber(out, static_cast<std::uint32_t>(c.pid), 4);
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
    if (bytes.size() > MaxRecoveryBytes || bytes.substr(0, Magic.size()) != Magic) return std::nullopt;
    Reader r(bytes.substr(Magic.size()));
    RecoveryContent c;
    std::uint64_t pid = 0, count = 0;
    if (!r.Text(c.target, MaxRecoveryPath) || c.target.empty() || !r.Number(c.device, 8) ||
        !r.Number(c.inode, 8) || !r.Text(c.madeAt, MaxShortText) || !r.Number(pid, 4) ||
        !r.Text(c.bootId, MaxShortText) || !r.Text(c.base, MaxRecoveryBase) || !r.Number(count, 4) ||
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

std::string RecoveryCopies::OwnPath() const {
    return state_.PathOf(fs::path(target_).filename().string() + "-" + Hex(Fnv1a(target_)) + "-" +
                         std::to_string(getpid()) + ".recovery");
}

int RecoveryCopies::Write(const RecoveryContent& content) const {
    std::string why;
    if (int e = state_.Ensure(why); e != 0) return e;
    const std::string path = OwnPath();
    const std::string temporary = path + ".new";
    const std::string bytes = EncodeRecovery(content);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    std::size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(temporary.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) unlink(temporary.c_str());
    return err;
}

void RecoveryCopies::RemoveOwn() const { unlink(OwnPath().c_str()); }

std::vector<RecoveryCopies::Found> RecoveryCopies::Copies() const {
    std::vector<Found> found;
    const std::string prefix = fs::path(target_).filename().string() + "-" + Hex(Fnv1a(target_)) + "-";
    std::error_code ec;
    for (fs::directory_iterator it(state_.Path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !name.ends_with(".recovery")) continue;
        const std::optional<std::string> bytes = ReadSmallFile(it->path().string(), MaxRecoveryBytes);
        if (!bytes) continue;
        std::optional<RecoveryContent> content = DecodeRecovery(*bytes);
        if (!content || content->target != target_) continue;
        found.push_back({it->path().string(), std::move(*content)});
    }
    return found;
}

std::optional<RecoveryCopies::Found> RecoveryCopies::Orphaned() const {
    std::optional<Found> newest;
    for (Found& f : Copies())
        if (!WriterRuns(f.content) && (!newest || f.content.madeAt > newest->content.madeAt))
            newest = std::move(f);
    return newest;
}

void RecoveryCopies::RemoveOrphans() const {
    for (const Found& f : Copies())
        if (!WriterRuns(f.content)) unlink(f.path.c_str());
}

std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id.substr(0, MaxShortText);
}

}  // namespace kalomer
