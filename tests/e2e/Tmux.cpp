/*
 * Drives the program inside a private tmux server and reads back what its terminal shows. The
 * constructor writes a shell script into the test's folder, starts it in a detached session and
 * leaves the files through which the script reports: process id, terminal modes, outputs. Keys,
 * pastes and signals go in through tmux commands or the process id. Captured panes are parsed into
 * rows of characters and looks, and the waiting methods poll those captures until a condition
 * holds or the patience runs out. WaitForExit must succeed before the exit status, last screen and
 * restored modes mean anything.
 */
#include "tests/e2e/Tmux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/Cp437.h"

extern char** environ;

namespace kalomer::e2e {

namespace {

// Long enough for a sanitizer build on a loaded machine; only a hang ever waits this long.
constexpr auto Patience = std::chrono::seconds(30);
// Each poll starts a tmux process, so the pause keeps a long wait from loading the machine while
// still answering quickly.
constexpr auto PollEvery = std::chrono::milliseconds(20);

// A status of -1 means that the command could not be started; output then holds the reason.
struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a command without a shell, its standard output and error collected.
Outcome RunCommand(const std::vector<std::string>& args) {
    int fds[2];
    // Both ends close on exec, so the child keeps only the copies that dup2 makes as its
    // descriptors 1 and 2.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // This form searches PATH, which lets the callers write plain names such as "tmux".
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The write end has to be closed here before reading: while the parent holds it open, the read
    // below would never see the end of the data.
    close(fds[1]);
    Outcome outcome;
    if (spawned != 0) {
        close(fds[0]);
        outcome.output = "cannot start " + args[0];
        return outcome;
    }
    char buf[4096];
    // The pipe is emptied before the wait, since a child with much to say would block on a full
    // pipe and never end.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        outcome.output.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// The file's bytes, or what could be read of them: the /proc file of a process that ends
// meanwhile fails its read (ESRCH), which a stream buffer would throw for.
std::string ReadWhole(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Inside single quotes the shell takes every character as it is, except the quote itself. That one
// closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::u32string DecodeUtf8(std::string_view s, std::size_t& i) {
    // One code point from s at i (i moves past it); a stray byte stands for itself.
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow. For ═, the bytes E2 95 90, two follow: E2 & 0F is
    // 2, then 2 << 6 | 15 is 95, then 95 << 6 | 10 is 2550, all in hex. A sequence cut off at the
    // end of the text yields what was read so far. The caller must make sure that i is inside s.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
    ++i;
    while (extra-- > 0 && i < s.size()) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return std::u32string(1, c);
}

// Changes the look by one colour sequence, taking the numbers from left to right: "1;33" sets bold
// and foreground 3. Whatever isn't mentioned keeps its earlier value, and numbers not listed here
// are ignored.
void ApplySgr(CellLook& look, const std::string& params) {
    std::vector<int> p;
    std::stringstream in(params);
    for (std::string item; std::getline(in, item, ';');) p.push_back(item.empty() ? 0 : std::stoi(item));
    // A sequence with no numbers at all means the same as 0, a full reset.
    if (p.empty()) p.push_back(0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int n = p[i];
        if (n == 0) look = CellLook{};
        else if (n == 1) look.bold = true;
        else if (n == 22) look.bold = false;
        else if (n == 7) look.reverse = true;
        else if (n == 27) look.reverse = false;
        else if (n >= 30 && n <= 37) look.fore = n - 30;
        else if (n >= 90 && n <= 97) look.fore = n - 90 + 8;
        else if (n == 39) look.fore = -1;
        else if (n >= 40 && n <= 47) look.back = n - 40;
        else if (n >= 100 && n <= 107) look.back = n - 100 + 8;
        else if (n == 49) look.back = -1;
        else if ((n == 38 || n == 48) && i + 1 < p.size()) {
            // Extended colours take their arguments from the numbers that follow, and i moves past
            // them so they aren't read as codes of their own: "38;5;208" sets foreground 208. If
            // arguments are missing, the colour falls back to -1, the default.
            int value = -1;
            if (p[i + 1] == 5 && i + 2 < p.size()) {
                value = p[i + 2];
                i += 2;
            } else if (p[i + 1] == 2 && i + 4 < p.size()) {
                // Adding 1000 keeps direct colours apart from the palette's 0 to 255: 1, 2, 3
                // gives 1000 + 66051 = 67051.
                value = 1000 + (p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);  // direct colour
                i += 4;
            }
            (n == 38 ? look.fore : look.back) = value;
        }
    }
}

// Together with the process id this number makes each socket name unique, even for several
// sessions in one test.
std::atomic<int> serversStarted{0};

}  // namespace

// Turns a capture into rows, with one character and one look for each column. Escape sequences
// take up no column; those for colour change the look that the following characters get.
PaneScreen::PaneScreen(const std::string& captured, int columns, bool withLooks) {
    CellLook look;  // the pane carries attributes from one line to the next
    std::stringstream in(captured);
    for (std::string line; std::getline(in, line);) {
        std::u32string row;
        std::vector<CellLook> looks;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\x0e' || line[i] == '\x0f') {  // the line-drawing set on and off
                ++i;
                continue;
            }
            if (line[i] == '\033') {
                if (i + 1 < line.size() && line[i + 1] == '[') {
                    // A control sequence runs up to its final byte, between 0x40 and 0x7E. Only
                    // 'm' carries colours; the others are dropped. If the line ends first, i lands
                    // beyond it and the loop stops.
                    std::size_t end = i + 2;
                    while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
                    if (end < line.size() && line[end] == 'm')
                        ApplySgr(look, line.substr(i + 2, end - i - 2));
                    i = end + 1;
                } else {
                    i += 2;
                }
                continue;
            }
            row += DecodeUtf8(line, i);
            // Pushed once for every decoded character, which keeps looks and characters at the
            // same index.
            looks.push_back(look);
        }
        // tmux leaves out the blanks at the end of a line, so short rows are filled up to the
        // pane's width with blanks in the default look.
        if (static_cast<int>(row.size()) < columns) {
            looks.resize(static_cast<std::size_t>(columns), CellLook{});
            row.resize(static_cast<std::size_t>(columns), U' ');
        }
        cells_.push_back(std::move(row));
        // Without looks the list stays empty, and Look then answers with the default for every
        // cell.
        if (withLooks) looks_.push_back(std::move(looks));
    }
}

// Rows and columns count from 1. A cell outside the screen reads as a blank, so the result always
// has `length` characters, though more bytes where glyphs take several in UTF-8.
std::string PaneScreen::Text(int row, int col, int length) const {
    std::string out;
    for (int c = col; c < col + length; ++c) {
        char32_t ch = U' ';
        if (row >= 1 && row <= Rows() && c >= 1 && c <= static_cast<int>(cells_[row - 1].size()))
            ch = cells_[row - 1][c - 1];
        AppendUtf8(out, ch);
    }
    return out;
}

std::string PaneScreen::Row(int row) const {
    if (row < 1 || row > Rows()) return {};
    return Text(row, 1, static_cast<int>(cells_[row - 1].size()));
}

CellLook PaneScreen::Look(int row, int col) const {
    if (row < 1 || row > static_cast<int>(looks_.size())) return {};
    const auto& r = looks_[row - 1];
    if (col < 1 || col > static_cast<int>(r.size())) return {};
    return r[col - 1];
}

// Searches from the bottom up, so the latest of several matches wins. Rows start at 1, which
// leaves 0 free to mean "not found".
int PaneScreen::RowHolding(std::string_view text) const {
    for (int r = Rows(); r >= 1; --r)
        if (Row(r).find(text) != std::string::npos) return r;
    return 0;
}

// The rows that end at lastRow, at most count of them: 30 and 25 give rows 6 to 30, while 10 and
// 25 give only rows 1 to 10. In the result they are numbered from 1 again.
PaneScreen PaneScreen::Slice(int lastRow, int count) const {
    PaneScreen out;
    const int first = std::max(1, lastRow - count + 1);
    for (int r = first; r <= lastRow && r <= Rows(); ++r) {
        out.cells_.push_back(cells_[r - 1]);
        if (r <= static_cast<int>(looks_.size())) out.looks_.push_back(looks_[r - 1]);
    }
    return out;
}

std::string PaneScreen::Dump() const {
    // The bars at both ends of a row make blanks at its edges visible in a failure message.
    std::string out;
    for (int r = 1; r <= Rows(); ++r) {
        char label[16];
        std::snprintf(label, sizeof label, "%3d|", r);
        out += label + Row(r) + "|\n";
    }
    return out;
}

// ---- the session ----

bool HasTerminfo(const std::string& term) { return RunCommand({"infocmp", term}).status == 0; }

Tmux::Tmux(const std::string& folder, const Options& options)
    : folder_(folder), columns_(options.columns), rows_(options.rows) {
    if (RunCommand({"tmux", "-V"}).status != 0)
        throw std::runtime_error("tmux is needed for the terminal tests and was not found");
    // A socket of its own gives each session a separate server, apart from the user's tmux and
    // from tests running at the same time.
    socket_ = "kalomer-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serversStarted++);
    // The caller's choice comes first, then tmux's own entry if this machine has it, else the
    // screen entry.
    const std::string term = !options.term.empty()          ? options.term
                             : HasTerminfo("tmux-256color") ? "tmux-256color"
                                                            : "screen-256color";

    // The shell notes the terminal modes around the program, then its exit status, and stays
    // so that the last screen stays in the pane.
    std::string script = "unset NO_COLOR LC_ALL LC_CTYPE TMUX\n";
    script += "export TERM=" + term + " LANG=C.UTF-8\n";
    // Entries have the form NAME=value and are split at the first '=', so the value may contain
    // more of them. They come after the lines above and can therefore override TERM or LANG.
    for (const auto& e : options.environment) {
        const auto eq = e.find('=');
        script += "export " + e.substr(0, eq) + "=" + Quoted(e.substr(eq + 1)) + "\n";
    }
    script += "stty -g > e2e-stty.before\n";
    // The inner shell writes down its process id and then exec replaces it, so the same id belongs
    // to the program, or to the wrapper if there is one. The first word after the script becomes
    // $0 and the rest "$@", which is why the quoted command can simply follow.
    std::string run = "sh -c 'echo $$ > e2e-program.pid; exec \"$0\" \"$@\"' ";
    if (!options.wrapper.empty()) run += Quoted(options.wrapper) + " ";
    run += Quoted(KALOMER_PROGRAM);
    for (const auto& a : options.arguments) run += " " + Quoted(a);
    if (options.stdinFromNull) run += " < /dev/null";
    if (options.stdoutToFile) run += " > e2e-program.out";
    if (options.stderrToFile) run += " 2> e2e-program.err";
    // Under recordOutput the program waits until the pane's output is being kept.
    if (options.recordOutput) script += "while [ ! -e e2e-go ]; do sleep 0.01; done\n";
    // Under job control an interactive shell takes over. It writes neither the exit report nor the
    // modes afterwards, so WaitForExit has nothing to find in such a session.
    if (options.jobControl) {
        // The program line is typed once the shell prompts; see below.
        script += "export PS1='e2e$ '\nexec sh -i\n";
    } else {
        script += run + "\n";
        // The status is saved at once, because the stty that follows would replace it.
        script += "s=$?\n";
        script += "stty -g > e2e-stty.after\n";
        script += "echo \"exit-status=$s\"\n";
        script += "exec sleep 600\n";
    }
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete before tmux starts it.
    std::ofstream(folder_ + "/e2e-run.sh") << script;

    // The session starts in the test's folder, so the relative names in the script end up there.
    // The size is fixed from the start, before the program asks for it.
    const Outcome started =
        RunCommand(Command({"new-session", "-d", "-s", "e2e", "-x", std::to_string(columns_), "-y",
                            std::to_string(rows_), "-c", folder_, "sh ./e2e-run.sh"}));
    if (started.status != 0) throw std::runtime_error("tmux new-session failed: " + started.output);
    // The destructor needs the full path to remove the socket file, and only a running server can
    // tell it.
    socketPath_ = RunCommand(Command({"display-message", "-p", "#{socket_path}"})).output;
    if (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
    if (options.recordOutput) {
        const Outcome piped = RunCommand(Command({"pipe-pane", "-t", "e2e", "cat > e2e-output.raw"}));
        if (piped.status != 0) ADD_FAILURE() << "pipe-pane failed: " << piped.output;
        // Written only after the pipe is in place, so the recording has the program's first byte.
        // It is written even if the pipe failed, or the script would wait forever.
        std::ofstream(folder_ + "/e2e-go") << "go\n";
    }
    // The command is typed only once the prompt is there, so the shell is ready to read it.
    if (options.jobControl && WaitForAnywhere("e2e$ ")) Type(run);
}

Tmux::~Tmux() {
    try {
        RunCommand(Command({"kill-server"}));
    } catch (...) {
        // Nothing more to do: a destructor ends the test's server or leaves it to its timeout.
    }
    // The server leaves its socket file behind; it names this process, so nobody else uses it.
    if (socketPath_.find(socket_) != std::string::npos) unlink(socketPath_.c_str());
}

// Every tmux call must go through here: -L picks this session's server, and the empty
// configuration keeps the user's own settings from changing keys or looks.
std::vector<std::string> Tmux::Command(std::vector<std::string> args) const {
    std::vector<std::string> all = {"tmux", "-u", "-f", "/dev/null", "-L", socket_};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

void Tmux::Keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"send-keys", "-t", "e2e"};
    args.insert(args.end(), names.begin(), names.end());
    const Outcome sent = RunCommand(Command(args));
    if (sent.status != 0) ADD_FAILURE() << "send-keys failed: " << sent.output;
}

// With -H tmux sends the bytes as they are and doesn't look for key names in them. The bytes are
// taken as unsigned, since a negative char would print as eight hex digits instead of two.
void Tmux::Bytes(const std::string& bytes) {
    std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
    for (unsigned char b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", b);
        args.push_back(hex);
    }
    const Outcome sent = RunCommand(Command(args));
    if (sent.status != 0) ADD_FAILURE() << "send-keys -H failed: " << sent.output;
}

std::string Tmux::Output() const { return ReadWhole(folder_ + "/e2e-output.raw"); }

void Tmux::Paste(const std::string& text) {
    const Outcome set = RunCommand(Command({"set-buffer", "-b", "e2e-paste", text}));
    // The buffer is named so that the paste takes exactly this text, and -d deletes it afterwards.
    const Outcome pasted = RunCommand(Command({"paste-buffer", "-d", "-b", "e2e-paste", "-t", "e2e"}));
    if (set.status != 0 || pasted.status != 0)
        ADD_FAILURE() << "paste failed: " << set.output << pasted.output;
}

void Tmux::WriteToTerminal(const std::string& bytes) const {
    // Writing to the pane's terminal device makes the bytes reach tmux as if a program in the pane
    // had printed them.
    std::string tty = RunCommand(Command({"display-message", "-p", "-t", "e2e", "#{pane_tty}"})).output;
    if (!tty.empty() && tty.back() == '\n') tty.pop_back();
    std::ofstream out(tty, std::ios::binary);
    out << bytes;
    // The stream holds the bytes back until the flush, so only now can a failed write show.
    if (!out.flush()) ADD_FAILURE() << "cannot write to " << tty;
}

void Tmux::Resize(int columns, int rows) {
    const Outcome r = RunCommand(
        Command({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)}));
    if (r.status != 0) ADD_FAILURE() << "resize-window failed: " << r.output;
    // Later captures are padded to the new width, and WaitForExit cuts the last screen to the new
    // height.
    columns_ = columns;
    rows_ = rows;
}

PaneScreen Tmux::Capture(bool looks) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "e2e"};
    if (looks) args.push_back("-e");
    return PaneScreen(RunCommand(Command(args)).output, columns_, looks);
}

PaneScreen Tmux::CaptureHistory(bool looks) const {
    // "-S -" starts at the oldest line kept, so row 1 is the beginning of the history and not the
    // top of the pane.
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "e2e", "-S", "-"};
    if (looks) args.push_back("-e");
    return PaneScreen(RunCommand(Command(args)).output, columns_, looks);
}

bool Tmux::WaitFor(const std::function<bool(const PaneScreen&)>& condition, const std::string& what,
                   bool looks) const {
    // The condition is tried before the clock is read, so even a slow machine gets at least one
    // capture. A steady clock isn't moved by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + Patience;
    PaneScreen screen;
    for (;;) {
        screen = Capture(looks);
        if (condition(screen)) return true;
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(PollEvery);
    }
    ADD_FAILURE() << "the pane never showed " << what << "; it shows:\n" << screen.Dump();
    return false;
}

bool Tmux::WaitForText(int row, int col, std::string_view text) const {
    // Count columns, not bytes: the text may hold box glyphs.
    int columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        DecodeUtf8(text, i);
        ++columns;
    }
    return WaitFor(
        [&](const PaneScreen& s) { return s.Text(row, col, columns) == text; },
        "\"" + std::string(text) + "\" at row " + std::to_string(row) + ", column " + std::to_string(col));
}

bool Tmux::WaitForAnywhere(std::string_view text) const {
    return WaitFor([&](const PaneScreen& s) { return s.Holds(text); }, "\"" + std::string(text) + "\"");
}

// Looks for the text in a fresh repaint, whichever way its lines are broken. Each round resets the
// terminal, clears the history and sends Ctrl-L, so what is captured afterwards was painted after
// the reset. The program receives that key on every round and must take it as a request to
// repaint.
bool Tmux::WaitForRepainted(std::string_view text) {
    const auto until = std::chrono::steady_clock::now() + Patience;
    std::string seen;
    while (std::chrono::steady_clock::now() < until) {
        RunCommand(Command({"send-keys", "-t", "e2e", "-R"}));
        RunCommand(Command({"clear-history", "-t", "e2e"}));
        Key("C-l");
        // A repaint that began before the program had taken the last key shows the screen
        // before it; the next round asks again.
        std::this_thread::sleep_for(5 * PollEvery);
        seen = RunCommand(Command({"capture-pane", "-p", "-J", "-t", "e2e", "-S", "-"})).output;
        // Line ends are dropped so that a text running over the edge of a row is still found
        // whole.
        std::string joined;
        for (char c : seen)
            if (c != '\n') joined += c;
        if (joined.find(text) != std::string::npos) return true;
    }
    ADD_FAILURE() << "no repaint showed \"" << text << "\"; the last one:\n" << seen;
    return false;
}

bool Tmux::WaitForExit() {
    const std::string report = "exit-status=";
    if (!WaitFor([&](const PaneScreen& s) { return s.Holds(report); }, "the shell's exit report"))
        return false;
    // The report may have pushed the top of the last screen out of the pane, so the history is
    // searched instead, with looks so that the last screen keeps its colours.
    const PaneScreen history = CaptureHistory(true);
    const int row = history.RowHolding(report);
    if (row == 0) return false;
    const std::string line = history.Row(row);
    // Row pads the line with blanks; std::stoi stops at the first of them.
    exitStatus_ = std::stoi(line.substr(line.find(report) + report.size()));
    // The program's last screen is what stands directly above the report, as many rows as the pane
    // has.
    lastScreen_ = history.Slice(row - 1, rows_);
    return true;
}

std::string Tmux::ErrorOutput() const { return ReadWhole(folder_ + "/e2e-program.err"); }

bool Tmux::TerminalModeRestored() const {
    const std::string before = ReadWhole(folder_ + "/e2e-stty.before");
    // The first test matters: if neither file existed, both would read as empty and count as
    // equal. The second file is written only after the program has ended.
    return !before.empty() && before == ReadWhole(folder_ + "/e2e-stty.after");
}

std::string Tmux::TerminalModes() const {
    return "before: " + ReadWhole(folder_ + "/e2e-stty.before") +
           "after:  " + ReadWhole(folder_ + "/e2e-stty.after");
}

std::string Tmux::PaneModes() const {
    return RunCommand(
               Command({"display-message", "-p", "-t", "e2e",
                        "cursor #{cursor_flag} alternate #{alternate_on} cursor-keys #{keypad_cursor_flag} "
                        "keypad #{keypad_flag} wrap #{wrap_flag} insert #{insert_flag}"}))
        .output;
}

bool Tmux::PaneModesNormal() const {
    // This must match the format in PaneModes word for word, including the line end that tmux
    // adds. Normal means a visible cursor and line wrap on, with everything else off.
    return PaneModes() == "cursor 1 alternate 0 cursor-keys 0 keypad 0 wrap 1 insert 0\n";
}

int Tmux::ProgramPid() const {
    const std::string file = folder_ + "/e2e-program.pid";
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < until) {
        const std::string text = ReadWhole(file);
        // The line end shows that the whole number has been written; without this check a
        // half-written file could give a shorter, wrong process id.
        if (!text.empty() && text.back() == '\n') return std::stoi(text);
        std::this_thread::sleep_for(PollEvery);
    }
    ADD_FAILURE() << "the program never started";
    return -1;
}

// Closing the pane takes the terminal away from the program. There is nothing to capture
// afterwards, so WaitForProgramGone follows the process through /proc instead.
void Tmux::HangUp() {
    const Outcome r = RunCommand(Command({"kill-pane", "-t", "e2e"}));
    if (r.status != 0) ADD_FAILURE() << "kill-pane failed: " << r.output;
}

bool Tmux::WaitForProgramGone() const {
    const int pid = ProgramPid();
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < until) {
        // Gone, or a zombie nobody has reaped yet: either way it has ended.
        const std::string text = ReadWhole(stat);
        // The state letter stands two characters after the bracket that closes the program's name,
        // as in "123 (name) Z". The last bracket is searched for, because the name may contain one
        // itself.
        const auto close = text.rfind(')');
        if (text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z'))
            return true;
        std::this_thread::sleep_for(PollEvery);
    }
    ADD_FAILURE() << "the program is still running: " << ReadWhole(stat);
    kill(pid, SIGKILL);  // it has no terminal left to be stopped from
    return false;
}

void Tmux::Signal(int sig) const {
    const int pid = ProgramPid();
    // A process id of -1 must not reach kill, which would then signal every process the user may
    // signal.
    if (pid > 0 && kill(pid, sig) != 0) ADD_FAILURE() << "kill failed";
}

}  // namespace kalomer::e2e
