// Runs a program on a terminal of its own under TERM=vt52 and shows its output on this terminal
// (tmux) translated to the ANSI sequences tmux follows: tmux cannot show a VT52's screen itself.
// Keys go to the program untouched. Exits with the program's status.
//   vt52-relay PROGRAM [ARGUMENTS...]
// Written here because no packaged tool translates a VT52's output; it is the few sequences
// curses uses with the vt52 description.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The VT52 output state: after ESC, after ESC Y and its row.
struct Translator {
    int state = 0;  // 0 text, 1 after ESC, 2 after ESC Y, 3 after its row
    int row = 0;

    std::string Feed(unsigned char b) {
        switch (state) {
            case 1: state = 0; return AfterEscape(b);
            case 2:
                row = b - 31;
                state = 3;
                return {};
            case 3: state = 0; return "\033[" + std::to_string(row) + ";" + std::to_string(b - 31) + "H";
            default:
                if (b == 033) {
                    state = 1;
                    return {};
                }
                return std::string(1, static_cast<char>(b));
        }
    }

    std::string AfterEscape(unsigned char b) {
        switch (b) {
            case 'A':
            case 'B':
            case 'C':
            case 'D': return std::string("\033[") + static_cast<char>(b);
            case 'H': return "\033[H";
            case 'J': return "\033[J";
            case 'K': return "\033[K";
            case 'I': return "\033M";
            case 'F': return "\016";  // line drawing on (G1 holds the DEC set)
            case 'G': return "\017";
            case '=':
            case '>': return std::string("\033") + static_cast<char>(b);
            case 'Y': state = 2; return {};
            default: return {};
        }
    }
};

bool WriteAll(int fd, const std::string& s) {
    for (std::size_t done = 0; done < s.size();) {
        const ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    winsize size{};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, &saved, &size);
    if (child < 0) return 2;
    if (child == 0) {
        setenv("TERM", "vt52", 1);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    WriteAll(STDOUT_FILENO, "\033)0");
    Translator vt52;
    char buf[4096];
    for (bool open = true; open;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0) WriteAll(master, std::string(buf, static_cast<std::size_t>(n)));
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) open = false;
            std::string out;
            for (ssize_t i = 0; i < n; ++i) out += vt52.Feed(static_cast<unsigned char>(buf[i]));
            WriteAll(STDOUT_FILENO, out);
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
