#include "terminal/TerminalPlatform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "base/ProgramEnd.h"
#include "terminal/KeySequences.h"
#include "terminal/KeyboardProtocol.h"
#include "terminal/Terminfo.h"

namespace kalomer {

namespace {

constexpr int MinColumns = 80, MinRows = 24;
constexpr int DefaultEscapeDelayMs = 100;

// What the signal handlers saw; they are taken where the program waits, and only there.
volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t suspendAsked = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

// A stop signal ends the program without saving, as Escape at the field menu does; SIGQUIT is
// taken as SIGTERM is.
extern "C" void OnStopSignal(int sig) { stopSignal = sig; }
// A SIGTSTP from outside is taken as Ctrl-Z is: the terminal is given back first.
extern "C" void OnSuspendSignal(int) { suspendAsked = 1; }
// A continue after a stop the program could not see coming (SIGSTOP from outside): whatever
// happened to the terminal meanwhile, the screen is drawn again.
extern "C" void OnContinueSignal(int) { continued = 1; }
extern "C" void OnResizeSignal(int) { resized = 1; }

struct Handler {
    int sig;
    void (*handler)(int);
};
const Handler Handlers[] = {
    {SIGINT, OnStopSignal},     {SIGTERM, OnStopSignal},    {SIGHUP, OnStopSignal},
    {SIGQUIT, OnStopSignal},    {SIGTSTP, OnSuspendSignal}, {SIGCONT, OnContinueSignal},
    {SIGWINCH, OnResizeSignal},
};

}  // namespace

std::string LocaleNameOf(std::initializer_list<const char*> values) {
    for (const char* v : values)
        if (v && *v) return v;
    return {};
}

CharacterSet CharacterSetOf(const char* localeName, const char* codeset) {
    if (!localeName || !*localeName) return CharacterSet::Unicode;
    if (codeset) return std::strcmp(codeset, "UTF-8") == 0 ? CharacterSet::Unicode : CharacterSet::Narrow;
    std::string name(localeName);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool namesUtf8 = name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
    return namesUtf8 ? CharacterSet::Unicode : CharacterSet::Narrow;
}

int EscapeDelayOf(const char* escdelay) {
    if (!escdelay || !*escdelay) return DefaultEscapeDelayMs;
    char* end = nullptr;
    errno = 0;
    const long ms = std::strtol(escdelay, &end, 10);
    if (*end || errno || ms < 0 || ms > 3600000) return DefaultEscapeDelayMs;
    return static_cast<int>(ms);
}

CharacterSet TerminalPlatform::TakeCharacterSet(const std::string& localeName) {
    const char* name = localeName.empty() ? nullptr : localeName.c_str();
    // Only the character set is taken from the environment: loading the other categories costs
    // time at every start, and numbers typed at the node prompt are read with the C locale's
    // decimal point whatever the operator's locale.
    // The name is the one the C library would take from the environment itself, in the same order.
    const char* codeset = name && std::setlocale(LC_CTYPE, name) ? nl_langinfo(CODESET) : nullptr;
    return CharacterSetOf(name, codeset);
}

std::optional<std::string> TerminalPlatform::Unsuitable() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return "kalomer: needs a terminal: standard input and output must both be a terminal";
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col < MinColumns || ws.ws_row < MinRows)
        return "kalomer: needs a terminal of at least 80 columns and 24 rows";
    return std::nullopt;
}

TerminalPlatform::TerminalPlatform(const TerminalSettings& given) {
    const bool unicode = TakeCharacterSet(given.localeName) == CharacterSet::Unicode;
    const std::string quoted = "\"" + given.type + "\"";
    auto description = ReadTerminalDescription(given.type.c_str());
    if (!description) {
        failure_ = "kalomer: unknown terminal type " + quoted + "; check TERM";
        finished_ = true;
        return;
    }
    // A type that cannot place the cursor cannot show a screen either.
    if (description->cup.empty()) {
        failure_ = "kalomer: terminal type " + quoted + " has no cursor addressing; check TERM";
        finished_ = true;
        return;
    }
    modesFound_ = tcgetattr(STDIN_FILENO, &found_) == 0;
    KeyDecoder::Settings settings;
    settings.escapeDelayMs = given.escapeDelayMs;
    // The terminal's suspend character (Ctrl-Z unless the operator changed it), as it was
    // before raw mode makes it a plain byte.
    settings.suspendChar = !modesFound_                            ? 'Z' - '@'
                           : found_.c_cc[VSUSP] == _POSIX_VDISABLE ? -1
                                                                   : found_.c_cc[VSUSP];
    settings.utf8 = unicode;
    if (!unicode) {
        // Each byte above 127 as the locale's character set reads it.
        for (int b = 0x80; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            std::mbstate_t state{};
            wchar_t wc = 0;
            if (std::mbrtowc(&wc, &byte, 1, &state) == 1)
                settings.narrow[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(wc);
        }
    }
    describedKeys_ = description->keys;
    askKeyboardProtocol_ = description->cup.rfind("\033[", 0) == 0;
    decoder_.emplace(settings);
    renderer_.emplace(std::move(*description), given.colour, unicode);
    ReadSize();
    rows_ = terminalRows_;
    InstallSignalHandlers();
    TakeModes();
}

TerminalPlatform::~TerminalPlatform() {
    if (!finished_) GiveBack();
    RestoreSignalHandlers();
}

void TerminalPlatform::InstallSignalHandlers() {
    // The signals are held back but while the program waits, so that they are taken there and
    // a wait always ends when one comes.
    sigemptyset(&blocked_);
    for (const auto& h : Handlers) sigaddset(&blocked_, h.sig);
    sigprocmask(SIG_BLOCK, &blocked_, &waitMask_);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) sigdelset(&waitMask_, sig);
    for (const auto& h : Handlers) {
        struct sigaction sa {
        }, previous{};
        sa.sa_handler = h.handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(h.sig, &sa, &previous);
        previousActions_.emplace_back(h.sig, previous);
    }
    handlersInstalled_ = true;
}

void TerminalPlatform::RestoreSignalHandlers() {
    if (!handlersInstalled_) return;
    handlersInstalled_ = false;
    // What came while the program was ending (the second SIGHUP of a hangup, a resize, a stop)
    // is taken here, still held back: its default action would kill the program on its way
    // out, after the recovery copy, instead of letting it return the status of its end.
    const timespec now{};
    while (sigtimedwait(&blocked_, nullptr, &now) > 0) {}
    // After a stop signal the program only returns its status now; one more, of a line that
    // keeps dropping, is nothing to act on.
    for (const auto& [sig, action] : previousActions_) {
        const bool stop = sig == SIGHUP || sig == SIGINT || sig == SIGTERM || sig == SIGQUIT;
        if (stopSignal && stop) std::signal(sig, SIG_IGN);
        else sigaction(sig, &action, nullptr);
    }
    sigprocmask(SIG_UNBLOCK, &blocked_, nullptr);
}

void TerminalPlatform::TakeModes() {
    if (modesFound_) {
        termios raw = found_;
        // Every key reaches the program as bytes (Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z included); Enter
        // stays a carriage return, and a line feed sent moves down only.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
        raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONLRET);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    }
    modesTaken_ = true;
    startStrings_ = renderer_->Enter();  // sent with the first screen, in one write
    // The kitty keyboard protocol reports the keypad's keys apart from the main row: asked for
    // once, on terminals that take ANSI control sequences; pushed again after a suspend.
    if (hasKeyboardProtocol_) {
        startStrings_ += ProtocolPush;
        protocolPushed_ = true;
    } else if (askKeyboardProtocol_) {
        startStrings_ += ProtocolQuery;
        askKeyboardProtocol_ = false;
    }
}

void TerminalPlatform::TakeKeyboardProtocol() {
    // Only once the terminal has said it has the protocol: a terminal without it may take the
    // push for something else.
    hasKeyboardProtocol_ = true;
    if (!modesTaken_ || protocolPushed_) return;
    Write(std::string(ProtocolPush));
    protocolPushed_ = true;
}

void TerminalPlatform::GiveBack() {
    if (!modesTaken_) return;
    modesTaken_ = false;
    startStrings_.clear();
    // The protocol's flags are kept per screen: popped on the program's own, before it leaves it.
    std::string leave = protocolPushed_ ? std::string(ProtocolPop) : std::string();
    protocolPushed_ = false;
    Write(leave + renderer_->Leave());
    // Whatever was typed and not read (the tail of a key, keys typed ahead) goes with the modes,
    // so nothing of it reaches the shell.
    if (modesFound_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &found_);
}

void TerminalPlatform::ReadSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        terminalRows_ = ws.ws_row;
        terminalColumns_ = ws.ws_col;
    }
}

void TerminalPlatform::Write(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal has gone; its input says so
        done += static_cast<std::size_t>(n);
    }
}

void TerminalPlatform::CheckSignals() {
    if (stopSignal) throw SignalStop{stopSignal};
    if (suspendAsked) Suspend();
    if (continued) {
        continued = 0;
        TakeModes();  // the shell may have changed them while the program was stopped
        Repaint();
    }
    if (resized) {
        resized = 0;
        ReadSize();
        Repaint();
    }
}

void TerminalPlatform::LineDropped() {
    // Taken as the hangup it is, whether or not its SIGHUP has come yet.
    stopSignal = SIGHUP;
    throw SignalStop{SIGHUP};
}

void TerminalPlatform::Suspend() {
    suspendAsked = 0;
    GiveBack();
    struct sigaction stop {
    }, ours{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stopped here until the shell continues the job
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // The continue that brought it back is answered here.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now{};
    while (sigtimedwait(&cont, nullptr, &now) == SIGCONT) {}
    continued = 0;
    if (stopSignal) throw SignalStop{stopSignal};
    ReadSize();
    TakeModes();
    Repaint();
}

// The one clock of the key timing and the waits.
std::int64_t TerminalPlatform::MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalTime TerminalPlatform::Now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool TerminalPlatform::ReadInput() {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            // The key sequences are made at the first Escape: typing without one (a node number
            // and Enter) needs none, and the first screen is on view the sooner.
            if (!sequencesMade_ && std::memchr(buf, '\033', static_cast<std::size_t>(n))) {
                decoder_->UseTable(MakeKeySequenceTable(describedKeys_));
                sequencesMade_ = true;
            }
            decoder_->Feed(std::string_view(buf, static_cast<std::size_t>(n)), MonotonicMs());
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

std::optional<Key> TerminalPlatform::Poll(int timeoutMs) {
    CheckSignals();
    if (!pending_.empty()) {
        const Key k = pending_.front();
        pending_.pop_front();
        return k;
    }
    const std::int64_t until = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
    for (bool timeUp = false;;) {
        while (const auto in = decoder_->Next(MonotonicMs())) {
            switch (in->kind) {
                case DecodedInput::Kind::Key: return in->key;
                case DecodedInput::Kind::Repaint: Repaint(); break;
                case DecodedInput::Kind::Suspend: Suspend(); break;
                case DecodedInput::Kind::ProtocolAnswer: TakeKeyboardProtocol(); break;
            }
        }
        if (timeUp) return std::nullopt;
        // Wait for input, for a held sequence to settle, or for the caller's time.
        const std::int64_t now = MonotonicMs();
        std::int64_t wakeAt = until;
        if (const auto settles = decoder_->Deadline())
            wakeAt = wakeAt < 0 ? *settles : std::min(wakeAt, *settles);
        timespec wait{};
        if (wakeAt >= 0) {
            const std::int64_t left = std::max<std::int64_t>(0, wakeAt - now);
            wait.tv_sec = static_cast<time_t>(left / 1000);
            wait.tv_nsec = static_cast<long>(left % 1000) * 1000000;
        }
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = ppoll(&fd, 1, wakeAt >= 0 ? &wait : nullptr, &waitMask_);
        CheckSignals();
        if (ready > 0) {
            if (fd.revents & POLLIN) {
                if (!ReadInput()) LineDropped();
            } else if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                LineDropped();
            }
            continue;
        }
        timeUp = until >= 0 && MonotonicMs() >= until;
    }
}

Key TerminalPlatform::WaitKey() {
    for (;;)
        if (auto k = Poll(-1)) return *k;
}

std::optional<Key> TerminalPlatform::TakeKey() { return Poll(0); }

bool TerminalPlatform::WaitForKey(std::int64_t untilMs) {
    const std::int64_t left = untilMs - MonotonicMs();
    if (auto k = Poll(static_cast<int>(std::max<std::int64_t>(0, left)))) {
        pending_.push_front(*k);
        return true;
    }
    return false;
}

void TerminalPlatform::Sound(const std::vector<ToneStep>& steps) {
    double ms = 0;
    for (const auto& s : steps) ms += s.ticks * MillisecondsPerTick;
    Write(renderer_->Strings().bel);
    // Keys typed meanwhile stay queued: only the signals are watched.
    const std::int64_t until = MonotonicMs() + static_cast<std::int64_t>(ms);
    for (std::int64_t now = MonotonicMs(); now < until; now = MonotonicMs()) {
        const std::int64_t left = until - now;
        const timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        ppoll(nullptr, 0, &wait, &waitMask_);
        CheckSignals();
    }
}

void TerminalPlatform::Show(const ScreenModel& screen) {
    last_ = &screen;
    std::string out = std::move(startStrings_);
    startStrings_.clear();
    renderer_->Render(screen, terminalRows_, terminalColumns_, out);
    Write(out);
}

void TerminalPlatform::Repaint() {
    renderer_->Forget();
    if (last_) Show(*last_);
}

void TerminalPlatform::Finish(const ScreenModel& screen) {
    if (finished_) return;
    finished_ = true;
    GiveBack();
    // The last screen stays on view on the terminal's own screen, the prompt below it, written
    // with the description's strings and the same character rules as the screen itself.
    ReadSize();
    Write(renderer_->Printout(screen, terminalRows_, terminalColumns_));
    RestoreSignalHandlers();
}

}  // namespace kalomer
