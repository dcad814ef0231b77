// --edit: a node's events as JSON, in a private temporary file, edited in the operator's own
// editor ($VISUAL, else $EDITOR, else vi, run with no shell between); the text it leaves is read
// back and checked, and after the faults of a text are said, "edit again? (y/n)" on the terminal
// offers it to the editor once more. The events are saved through End's save only when they
// change the file's bytes. The temporary file goes whatever ends the run, a signal too. The
// editor is run with posix_spawnp and waited for as system() waits, so that the terminal's
// interrupt reaches the editor and not this program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "event/EventChanges.h"
#include "event/EventJson.h"
#include "event/EventTarget.h"
#include "files/FileServices.h"

#include "batch/BatchCommon.h"
#include "batch/BatchModes.h"

namespace kalomer::batch {

namespace {

// The temporary file of --edit, for the signal handlers that remove it when a signal ends the run
// while the editor is open: a handler may only use what is set up before it runs.
char editTempPath[4096];
volatile std::sig_atomic_t editTempHeld = 0;

extern "C" void RemoveEditTempAndEnd(int sig) {
    if (editTempHeld) unlink(editTempPath);
    std::signal(sig, SIG_DFL);
    raise(sig);
}

constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// A private file (mode 0600, from mkstemp) in the temporary folder, removed whatever ends the run:
// its destructor, or a signal.
class EditTemp {
public:
    EditTemp(const std::string& folder, const std::string& node) {
        const std::string pattern = (folder.empty() ? "/tmp" : folder) + "/kalomer-" + node + "-XXXXXX.json";
        if (pattern.size() >= sizeof editTempPath) {
            error_ = ENAMETOOLONG;
            return;
        }
        std::copy(pattern.begin(), pattern.end(), editTempPath);
        editTempPath[pattern.size()] = '\0';
        struct sigaction on {};
        on.sa_handler = RemoveEditTempAndEnd;
        sigemptyset(&on.sa_mask);
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            sigaction(EndingSignals[i], &on, &before_[i]);
        const int fd = mkostemps(editTempPath, 5, O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        editTempHeld = 1;
        close(fd);
        path_ = editTempPath;
    }
    ~EditTemp() {
        if (editTempHeld) unlink(editTempPath);
        editTempHeld = 0;
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            sigaction(EndingSignals[i], &before_[i], nullptr);
    }
    EditTemp(const EditTemp&) = delete;
    EditTemp& operator=(const EditTemp&) = delete;
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }

private:
    std::string path_;
    int error_ = 0;
    struct sigaction before_[std::size(EndingSignals)]{};
};

// The editor command split into words at blanks and tabs, with no shell between: no quoting, no
// expansion, nothing in it runs but the program it names.
std::vector<std::string> EditorWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : command + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (words.empty()) words.emplace_back("vi");
    return words;
}

// Runs the editor on `file` and waits for it, as system() waits: SIGINT and SIGQUIT, which the
// terminal sends the editor too, are ignored meanwhile. Empty when it ended with status 0,
// otherwise what happened, in words. The editor gets `environment`, the program's own as main
// handed it down (none when it was not).
std::string RunEditorOn(const std::string& command, const std::string& file, char* const* environment) {
    char* const noEnvironment[] = {nullptr};
    std::vector<std::string> words = EditorWords(command);
    words.push_back(file);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int s : EndingSignals) sigaddset(&defaults, s);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    pid_t pid = -1;
    const int e =
        posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environment ? environment : noEnvironment);
    posix_spawnattr_destroy(&attr);
    int status = 0;
    if (e == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (e != 0) return "the editor " + words.front() + " could not be run: " + std::strerror(e);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFSIGNALED(status)) return "the editor was ended by signal " + std::to_string(WTERMSIG(status));
    return "the editor ended with status " + std::to_string(WEXITSTATUS(status));
}

// "edit again? (y/n)" on the terminal itself, whatever the standard streams are; no terminal,
// or an end of input, is no.
bool AskEditAgain() {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    constexpr std::string_view Question = "edit again? (y/n) ";
    bool yes = false;
    if (write(tty, Question.data(), Question.size()) == static_cast<ssize_t>(Question.size())) {
        bool first = true;
        char c = 0;
        for (;;) {
            const ssize_t n = read(tty, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            if (first && c != ' ') {
                yes = c == 'y' || c == 'Y';
                first = false;
            }
        }
    }
    close(tty);
    return yes;
}

bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The node's JSON in the temporary file; false when it cannot be written.
bool WriteTemp(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

// The events of the text the editor left; false after each fault is said.
bool EventsOfText(const std::string& text, const CommandLine& line, const std::string& path,
                  std::ostream& err, std::vector<EventRecord>& events) {
    JsonEvents read = EventsFromJson(text);
    for (const auto& p : read.problems) err << StatusLine(path, ProblemText(p)) << '\n';
    bool fine = read.problems.empty();
    if (fine && read.events.empty() && !line.allowEmpty) {
        err << StatusLine(path,
                          "holds no events; the edit would leave the node empty "
                          "(--allow-empty does that)")
            << '\n';
        fine = false;
    }
    if (fine) events = std::move(read.events);
    return fine;
}

// What the edit came to: the events to save, or why nothing is to be saved, and the status.
struct Edit {
    std::vector<EventRecord> events;
    std::string nothing;  // empty: `events` are to be saved
    int status = exitstatus::Done;
};

// The editor run on the temporary file, and run again while its text has a fault and the
// operator asks to edit again.
Edit EditedText(const CommandLine& line, const EditorSetting& editor, const std::string& temp,
                const std::string& original, const std::string& path, std::ostream& err) {
    for (;;) {
        if (const std::string failed = RunEditorOn(editor.command, temp, editor.environment); !failed.empty())
            return {{}, failed + "; nothing was written", exitstatus::NotOpened};
        std::string text;
        {
            std::ifstream in(temp, std::ios::binary);
            text = ReadBounded(in, MaxJsonBytes);
        }
        if (text == original) return {{}, "no changes made; nothing was written", exitstatus::Done};
        if (Blank(text)) return {{}, "the text was emptied; nothing was written", exitstatus::NotOpened};
        Edit edit;
        if (EventsOfText(text, line, path, err, edit.events)) return edit;
        err.flush();
        if (!AskEditAgain()) return {{}, "nothing was written", exitstatus::NotOpened};
    }
}

// The edit of the loaded node, saved unless it changes nothing.
int EditLoaded(const CommandLine& line, const EditorSetting& editor, LoadedNode& node,
               const std::string& path, BatchStreams io) {
    const std::vector<EventRecord> loaded = node.Events();
    const std::string original = EventsToJson(loaded);
    const auto nothing = [&](const std::string& why, int status) {
        node.Store().CloseEventFile();  // unchanged: the file keeps its time
        return Refuse(io.err, path, why, status);
    };
    const EditTemp temp(editor.tempFolder, NameOf(path));
    if (temp.Error() != 0)
        return nothing(std::string("no temporary file for the editor: ") + std::strerror(temp.Error()),
                       exitstatus::NotOpened);
    if (!WriteTemp(temp.Path(), original))
        return nothing("the temporary file for the editor cannot be written", exitstatus::NotOpened);
    const Edit edit = EditedText(line, editor, temp.Path(), original, path, io.err);
    if (!edit.nothing.empty()) return nothing(edit.nothing, edit.status);
    std::vector<EditedEvent> edited;
    for (std::size_t i = 0; i < edit.events.size(); ++i)
        edited.push_back({edit.events[i], i < loaded.size() ? static_cast<int>(i) + 1 : 0});
    if (node.Store().LoadedImage() == FileImageOf(edit.events))
        return nothing("no changes made; nothing was written", exitstatus::Done);
    const std::vector<std::string> lines =
        line.verbose ? ChangeLines(loaded, edited) : std::vector<std::string>();
    if (const int saved = SaveEvents(node, edited, "edit", line.keep, path, io.err);
        saved != exitstatus::Done)
        return saved;
    return SayChanges(io, path, lines, line.verbose);
}

}  // namespace

int EditNode(const CommandLine& line, BatchStreams io, const FileFaults& faults, const StateFolder& state,
             const std::string& pathList, const EditorSetting& editor) {
    EventTarget target;
    if (!FolderUsable(line, io.err) ||
        !TargetOf(line, pathList, line.operands.front(), io.err, target, false))
        return exitstatus::NotOpened;
    return OnFile(target.path, io.err, true, [&] {
        LoadedNode node(target.path, faults, state);
        if (!node.Load(io.err, LoadedNode::Use::Writing)) return exitstatus::NotOpened;
        return EditLoaded(line, editor, node, target.path, io);
    });
}

}  // namespace kalomer::batch
