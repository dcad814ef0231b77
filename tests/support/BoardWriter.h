// The board's write by the file's name, made as the board makes it: by another process, which
// opens the file, writes and closes it. Where KALOMER holds a write lease on the file at that
// moment, the open waits until the lease is given back, as the board's would (and the lease is
// broken, which KALOMER sees): Write() then returns at once, and Finish() waits for the write.
// A process of its own, not this one, because an open of this process would wait for its own
// lease. Uses POSIX only.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kalomer::test {

class BoardWriter {
public:
    BoardWriter() = default;
    BoardWriter(const BoardWriter&) = delete;
    BoardWriter& operator=(const BoardWriter&) = delete;
    ~BoardWriter() { Finish(); }

    // Writes `bytes` at `at` of `path`; true when the write is made, false when it waits for a
    // lease (and breaks it).
    bool Write(const std::string& path, off_t at, const std::string& bytes) {
        Finish();
        int report[2];
        if (pipe(report) != 0) return false;
        const pid_t child = fork();
        if (child < 0) return false;
        if (child == 0) {
            close(report[0]);
            int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            const bool waits = fd < 0 && errno == EWOULDBLOCK;
            if (waits) {
                // The lease is being broken now; tell the parent, then wait for it as the board
                // would.
                (void)!write(report[1], "L", 1);
                fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            }
            const bool done =
                fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
            if (!waits) (void)!write(report[1], done ? "D" : "F", 1);
            _exit(done ? 0 : 1);
        }
        close(report[1]);
        char what = 'F';
        while (read(report[0], &what, 1) < 0 && errno == EINTR) {}
        close(report[0]);
        child_ = child;
        if (what == 'L') return false;
        Finish();
        return true;
    }
    // Waits for a write that waited for a lease; whether every write was made.
    bool Finish() {
        if (child_ < 0) return ok_;
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
        child_ = -1;
        ok_ = ok_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return ok_;
    }
    bool AllMade() const { return ok_; }

private:
    pid_t child_ = -1;
    bool ok_ = true;
};

}  // namespace kalomer::test
