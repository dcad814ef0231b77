// The yardstick for KALOMER's first screen: the least a program can do for the same result.
// It reads EVENT.1 of the current directory, puts the terminal in raw mode, writes one full
// screen of the detail layout with colours and box characters, waits for a key and restores
// the terminal. No curses, no terminfo, nothing else.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int Rows = 25, Columns = 80, SlotSize = 105;

void Put(std::string& row, int col, const std::string& text) {
    row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
}

// Box characters of the frame as the terminal shows them.
const char* Glyph(char c) {
    switch (c) {
        case '\x01': return "\u2550";
        case '\x02': return "\u2551";
        case '\x03': return "\u2554";
        case '\x04': return "\u2557";
        case '\x05': return "\u255A";
        case '\x06': return "\u255D";
        case '\x07': return "\u2560";
        case '\x08': return "\u2563";
        default: return nullptr;
    }
}

}  // namespace

int main() {
    std::string bytes;
    if (std::FILE* f = std::fopen("EVENT.1", "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    } else {
        std::perror("EVENT.1");
        return 1;
    }
    const int events = static_cast<int>(bytes.size() / SlotSize) - 1;
    const unsigned char* first = reinterpret_cast<const unsigned char*>(bytes.data()) + SlotSize;

    termios saved{};
    const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }

    std::string rows[Rows];
    // Placeholders for the box characters, which Glyph() turns into their UTF-8 forms.
    const auto line = [](char left, char fill, char right) {
        return std::string(1, left) + std::string(Columns - 3, fill) + right + ' ';
    };
    for (auto& r : rows) r = line('\x02', ' ', '\x02');
    rows[0] = line('\x03', '\x01', '\x04');
    rows[Rows - 1] = line('\x05', '\x01', '\x06');
    rows[4] = rows[19] = line('\x07', '\x01', '\x08');
    Put(rows[1], 12, " KALOMER, version 1.22, edits Wildcat! 4.x EVENT files ");
    Put(rows[5], 7,
        "   Event #: " + std::to_string(events > 0 ? 1 : 0) + "/" + std::to_string(events) + "    ");
    Put(rows[5], 34, "Enabled: " + std::string(events > 0 && first[6] ? "YES" : "NO "));
    Put(rows[5], 58, " Node #: 1");
    Put(rows[7], 7, "   Action: code " + std::to_string(events > 0 ? first[1] : 0));
    if (events > 0 && first[21] > 0 && first[21] <= 55)
        Put(rows[18], 7, "Parameter: " + std::string(reinterpret_cast<const char*>(first + 22), first[21]));
    Put(rows[21], 5, "[PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit");
    Put(rows[22], 5, "  [INS] = add      [DEL] = delete       [R] = Review       [S] = Sort  ");

    std::string out = "\033[?1049h\033[H\033[2J";
    for (int r = 0; r < Rows; ++r) {
        out += "\033[" + std::to_string(r + 1) + ";1H\033[0;" + (r < 5 ? "96;44m" : "93;44m");
        for (char c : rows[r].substr(0, Columns)) {
            if (const char* g = Glyph(c)) out += g;
            else out += c;
        }
    }
    out += "\033[0m";
    (void)!write(STDOUT_FILENO, out.data(), out.size());

    char key = 0;
    (void)!read(STDIN_FILENO, &key, 1);
    const std::string leave = "\033[?1049l";
    (void)!write(STDOUT_FILENO, leave.data(), leave.size());
    if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
