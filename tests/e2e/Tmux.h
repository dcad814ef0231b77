// A real terminal for the built program: a detached tmux session of its own, a shell in the
// pane that runs kalomer and reports afterwards, keys sent by name, and the pane read back as
// rows of cells (with their colours when asked).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalomer::e2e {

// How one cell looks, as the pane reports it. Colours are terminal colour numbers
// (0-7, 8-15 for the bright ones, above that the 256-colour palette); -1 is the default.
struct CellLook {
    int fore = -1;
    int back = -1;
    bool bold = false;
    bool reverse = false;
};

// One reading of the pane: rows numbered from 1, columns from 1, every row as wide as the pane.
class PaneScreen {
public:
    PaneScreen() = default;
    PaneScreen(const std::string& captured, int columns, bool withLooks);

    int Rows() const { return static_cast<int>(cells_.size()); }
    std::string Text(int row, int col, int length) const;  // UTF-8; blanks beyond the screen
    std::string Row(int row) const;
    CellLook Look(int row, int col) const;
    int RowHolding(std::string_view text) const;  // the last row that holds the text, 0 when none
    bool Holds(std::string_view text) const { return RowHolding(text) != 0; }
    // A copy holding only `count` rows, the last of them `lastRow`.
    PaneScreen Slice(int lastRow, int count) const;
    std::string Dump() const;

private:
    std::vector<std::u32string> cells_;
    std::vector<std::vector<CellLook>> looks_;
};

// Whether this machine has a terminal description of that name.
bool HasTerminfo(const std::string& term);

class Tmux {
public:
    struct Options {
        int columns = 80;
        int rows = 25;
        std::vector<std::string> environment;  // NAME=value for the program's shell
        bool stdinFromNull = false;            // the program's standard input is not the terminal
        bool stdoutToFile = false;             // nor its standard output (its errors still are)
        bool stderrToFile = false;             // its standard error goes to a file, read by ErrorOutput
        std::string term;                      // TERM in the pane; empty: tmux-256color or screen-256color
        std::vector<std::string> arguments;    // the program's command-line arguments
        // The program runs as a job of an interactive shell (sh -i), so that Ctrl-Z stops it and
        // `fg` continues it; the shell stays for typed commands, and ReportExit asks it for the
        // exit report once the program has ended.
        bool jobControl = false;
        // A program the built one runs under, given its path and arguments (the VT52 relay).
        std::string wrapper;
        // Every byte the pane receives is kept from the program's start on (see Output).
        bool recordOutput = false;
    };

    // Starts a fresh tmux server with one pane in `folder`, running the program from a shell.
    Tmux(const std::string& folder, const Options& options);
    Tmux(const std::string& folder) : Tmux(folder, Options{}) {}
    ~Tmux();  // always kills its server
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Key names as tmux knows them: PageUp, PageDown, Home, End, IC, DC, Escape, Tab, Enter,
    // or plain text sent character by character.
    void Keys(const std::vector<std::string>& names);
    void Key(const std::string& name) { Keys({name}); }
    // Bytes exactly as given, as another terminal would send them.
    void Bytes(const std::string& bytes);
    // Text pasted into the pane in one piece, as a terminal's paste sends it (line ends as Enter).
    void Paste(const std::string& text);
    // The bytes the pane has received so far, under recordOutput.
    std::string Output() const;
    // A command line typed at the shell (with jobControl) and Enter.
    void Type(const std::string& line) { Keys({line, "Enter"}); }
    // Under jobControl: the shell notes the modes and reports the program's exit status, which
    // WaitForExit then reads.
    void ReportExit() { Type("s=$?; stty -g > e2e-stty.after; printf 'exit-%s=%s\\n' status $s"); }
    // Bytes written to the pane's terminal by another program (a message, a stray echo), behind
    // the program's back.
    void WriteToTerminal(const std::string& bytes) const;
    void Resize(int columns, int rows);

    PaneScreen Capture(bool looks = false) const;
    // The whole pane history and the visible rows, oldest first.
    PaneScreen CaptureHistory(bool looks = false) const;

    // Polls the pane until the condition holds; false (and a test failure showing the pane)
    // when it never does within a generous time.
    bool WaitFor(const std::function<bool(const PaneScreen&)>& condition, const std::string& what,
                 bool looks = false) const;
    bool WaitForText(int row, int col, std::string_view text) const;
    bool WaitForAnywhere(std::string_view text) const;
    // For descriptions whose output the pane cannot follow (its cursor moves land as text):
    // clears the pane and asks the program for a whole repaint (Ctrl-L) until the text shows
    // anywhere in what the repaint wrote, wrapped lines joined.
    bool WaitForRepainted(std::string_view text);

    // Waits for the shell's report after the program ended; false when it never came.
    bool WaitForExit();
    int ExitStatus() const { return exitStatus_; }
    // What the program wrote on standard error, when it went to a file (see Options).
    std::string ErrorOutput() const;
    // The screen the program left, ending at the row above the shell's report.
    const PaneScreen& LastScreen() const { return lastScreen_; }
    bool TerminalModeRestored() const;  // `stty -g` after the program equals before it
    std::string TerminalModes() const;  // both readings, for messages
    // The pane's own modes as a shell expects them after a program: cursor shown, normal
    // screen, cursor and keypad keys in normal mode, line wrap on, no insert mode.
    bool PaneModesNormal() const;
    std::string PaneModes() const;

    int ProgramPid() const;  // the program's process id (it is started before this returns)
    void Signal(int sig) const;
    // The line drops: the pane and its terminal go away under the program.
    void HangUp();
    // Waits until the program's process has ended; false when it never does.
    bool WaitForProgramGone() const;

    int Rows() const { return rows_; }

private:
    std::vector<std::string> Command(std::vector<std::string> args) const;

    std::string folder_;
    std::string socket_;
    std::string socketPath_;  // the server's socket file, removed with it
    int columns_ = 80;
    int rows_ = 25;
    int exitStatus_ = -1;
    PaneScreen lastScreen_;
};

}  // namespace kalomer::e2e
