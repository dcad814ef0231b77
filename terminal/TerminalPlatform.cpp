#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "terminal/TerminalPlatform.h"

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "screen/Cp437.h"
#include "screen/KeyTable.h"
#include "screen/ProgramEnd.h"
#include "terminal/TerminalKeys.h"

namespace kalomer {

namespace {

constexpr int MinColumns = 80, MinRows = 24;
constexpr int EscapeDelayMs = 25;

// PC colour numbers in the order of the terminal's colours.
constexpr short CursesColourOfPc[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t suspendAsked = 0;
int wakePipe[2] = {-1, -1};

void Wake() {
    if (wakePipe[1] >= 0) {
        const char c = 1;
        (void)!write(wakePipe[1], &c, 1);
    }
}

extern "C" void OnStopSignal(int sig) {
    stopSignal = sig;
    Wake();
}

// A SIGTSTP from outside is taken where the program waits, as Ctrl-Z is: the terminal is given
// back first. Installed before curses starts, so curses keeps its own handler out.
extern "C" void OnSuspendSignal(int) {
    suspendAsked = 1;
    Wake();
}

// A continue after a stop the program could not see coming (SIGSTOP from outside): whatever
// happened to the terminal meanwhile, the screen is drawn again.
volatile std::sig_atomic_t continued = 0;
extern "C" void OnContinueSignal(int) {
    continued = 1;
    Wake();
}

void DrainWakePipe() {
    char buf[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], buf, sizeof buf) > 0) {
    }
}

// The terminal's suspend character (Ctrl-Z unless the operator changed it), or -1 for none.
int SuspendCharacter() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return 'Z' - '@';
    const cc_t c = modes.c_cc[VSUSP];
    return c == _POSIX_VDISABLE ? -1 : c;
}

bool NoColorRequested() {
    const char* v = std::getenv("NO_COLOR");
    return v && *v;
}

}  // namespace

CharacterSet CharacterSetOf(const char* localeName, const char* codeset) {
    if (!localeName || !*localeName) return CharacterSet::Unicode;
    if (codeset) return std::strcmp(codeset, "UTF-8") == 0 ? CharacterSet::Unicode : CharacterSet::Narrow;
    std::string name(localeName);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool namesUtf8 = name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
    return namesUtf8 ? CharacterSet::Unicode : CharacterSet::Narrow;
}

CharacterSet TerminalPlatform::TakeCharacterSet() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(variable);
        if (v && *v) {
            name = v;
            break;
        }
    }
    const char* codeset = name && std::setlocale(LC_CTYPE, "") ? nl_langinfo(CODESET) : nullptr;
    const CharacterSet set = CharacterSetOf(name, codeset);
    // UTF-8 where the environment asks for it but this machine lacks that very locale, or where
    // it names none: curses then needs a UTF-8 locale of its own.
    if (set == CharacterSet::Unicode && !(codeset && std::strcmp(codeset, "UTF-8") == 0))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    return set;
}

// The cell of one byte: its Unicode glyph, or on a narrow terminal its line drawing or stand-in.
static void SetGlyph(cchar_t& cc, std::uint8_t byte, attr_t attrs, short pair, bool unicode) {
    wchar_t text[CCHARW_MAX + 1] = {};
    if (unicode) {
        text[0] = byte == 0xFF ? L' ' : static_cast<wchar_t>(Cp437Glyphs[byte]);
    } else if (const char line = LineDrawingOf(byte)) {
        // The terminal's own line drawing, or the ASCII curses puts where the terminal has none.
        attr_t lineAttrs = 0;
        short unusedPair = 0;
        getcchar(NCURSES_WACS(line), text, &lineAttrs, &unusedPair, nullptr);
        attrs |= lineAttrs;
    } else {
        text[0] = static_cast<wchar_t>(StandInOf(byte));
    }
    setcchar(&cc, text, attrs, pair, nullptr);
}

std::optional<std::string> TerminalPlatform::Unsuitable() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return "kalomer: needs a terminal: standard input and output must both be a terminal";
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col < MinColumns || ws.ws_row < MinRows)
        return "kalomer: needs a terminal of at least 80 columns and 24 rows";
    return std::nullopt;
}

TerminalPlatform::TerminalPlatform() {
    // Only the character set is taken from the environment: it is all curses needs, loading the
    // other categories costs time at every start, and numbers typed at the node prompt are read
    // with the C locale's decimal point whatever the operator's locale.
    unicode_ = TakeCharacterSet() == CharacterSet::Unicode;
    InstallSignalHandlers();
    const int suspendChar = SuspendCharacter();  // before curses makes the terminal raw
    if (!StartCurses()) {
        finished_ = true;
        return;
    }
    SetUpScreen(suspendChar);
}

void TerminalPlatform::InstallSignalHandlers() {
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = OnSuspendSignal;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = OnContinueSignal;
    sa.sa_flags = SA_RESTART;  // a continue interrupts nothing; the wake pipe tells the wait
    sigaction(SIGCONT, &sa, nullptr);
}

bool TerminalPlatform::StartCurses() {
    // The size is the terminal's own: curses asks the terminal and sets LINES and COLUMNS in the
    // environment from it, instead of believing what they say.
    use_tioctl(TRUE);
    // newterm, unlike initscr, comes back when the terminal type is unknown, and the program
    // says so itself; a type that cannot place the cursor cannot show a screen either.
    const char* type = std::getenv("TERM");
    const std::string quoted = std::string("\"") + (type ? type : "") + "\"";
    // The type is looked up on its own first: a failed newterm leaves memory of its own behind.
    int lookup = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &lookup) != OK) {
        failure_ = "kalomer: unknown terminal type " + quoted + "; check TERM";
        return false;
    }
    del_curterm(cur_term);
    if (!newterm(nullptr, stdout, stdin)) {
        failure_ = "kalomer: unknown terminal type " + quoted + "; check TERM";
        return false;
    }
    def_prog_mode();  // as initscr does after newterm
    if (!std::getenv("ESCDELAY")) set_escdelay(EscapeDelayMs);  // curses has read ESCDELAY itself
    const char* cup = tigetstr("cup");
    if (!cup || cup == reinterpret_cast<const char*>(-1)) {
        endwin();
        failure_ = "kalomer: terminal type " + quoted + " has no cursor addressing; check TERM";
        return false;
    }
    return true;
}

void TerminalPlatform::SetUpScreen(int suspendChar) {
    raw();      // Ctrl-S, Ctrl-Q and Ctrl-C reach the program as keys
    noecho();
    nonl();
    keys_ = std::make_unique<TerminalKeyReader>(STDIN_FILENO, get_escdelay(), suspendChar);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    rows_ = LINES;
    colour_ = has_colors() && !NoColorRequested();
    if (colour_) {
        start_color();
        brightColours_ = COLORS >= 16 && COLOR_PAIRS > 128;
        if (COLOR_PAIRS <= 64) assume_default_colors(COLOR_BLACK, COLOR_BLACK);
        pairBase_ = COLOR_PAIRS > 64 ? 1 : 0;
    }
    curs_set(0);
    // Until curses has once come back from endwin it flushes its output after every cursor
    // move, so a screen leaves in dozens of small writes (and, over a remote line, as many
    // packets). Going through that once, before anything is drawn, lets a screen go in one.
    endwin();
    doupdate();
}

TerminalPlatform::~TerminalPlatform() {
    if (!finished_) endwin();
}

void TerminalPlatform::CheckStop() {
    if (stopSignal) throw SignalStop{stopSignal};
    if (suspendAsked) Suspend();
    if (continued) {
        continued = 0;
        DrainWakePipe();
        Repaint();
    }
}

void TerminalPlatform::Suspend() {
    suspendAsked = 0;
    DrainWakePipe();
    endwin();  // the terminal as the shell left it
    std::fflush(stdout);
    struct sigaction stop {}, ours {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP);  // stopped here until the shell continues the job
    sigaction(SIGTSTP, &ours, nullptr);
    continued = 0;  // this continue is answered here
    DrainWakePipe();
    if (stopSignal) throw SignalStop{stopSignal};
    Repaint();  // curses takes the terminal back at its first update
}

std::int64_t TerminalPlatform::MonotonicMs() { return SteadyMs(); }

LocalTime TerminalPlatform::Now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<Key> TerminalPlatform::Poll(int timeoutMs) {
    CheckStop();
    if (!pending_.empty()) {
        const Key k = pending_.front();
        pending_.pop_front();
        return k;
    }
    const std::int64_t until = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
    for (;;) {
        const int left = until < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, until - MonotonicMs()));
        const TerminalInput in = keys_->Read(left, wakePipe[0]);
        CheckStop();
        switch (in.kind) {
            case TerminalInput::Kind::Key: return in.key;
            case TerminalInput::Kind::HungUp: throw SignalStop{SIGHUP};  // the line dropped
            case TerminalInput::Kind::Repaint:
            case TerminalInput::Kind::Resized: Repaint(); break;
            case TerminalInput::Kind::Suspend: Suspend(); break;
            case TerminalInput::Kind::Nothing:
                if (until >= 0 && MonotonicMs() >= until) return std::nullopt;
                break;
        }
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
    beep();
    // Keys typed meanwhile stay queued: only the stop signal is watched.
    const std::int64_t until = MonotonicMs() + static_cast<std::int64_t>(ms);
    for (std::int64_t now = MonotonicMs(); now < until; now = MonotonicMs()) {
        pollfd fd{wakePipe[0], POLLIN, 0};
        poll(&fd, wakePipe[0] >= 0 ? 1 : 0, static_cast<int>(until - now));
        CheckStop();
    }
}

void TerminalPlatform::Show(const ScreenModel& screen) {
    last_ = &screen;
    const int rows = std::min(screen.Rows(), LINES);
    const int cols = std::min(ScreenColumns, COLS);
    // Only the cells that differ from what the window holds go to curses: it would find the
    // others unchanged as well, but only after converting every one of them again.
    const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (held_.size() != size) {
        held_.assign(size, Cell{});
        heldValid_ = false;
    }
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) {
            const Cell cell = screen.At(r, c);
            Cell& held = held_[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols) +
                               static_cast<std::size_t>(c - 1)];
            if (heldValid_ && held == cell) continue;
            held = cell;
            attr_t attrs = A_NORMAL;
            short pair = 0;
            const int fg = Attribute::Fore(cell.attr), bg = Attribute::Back(cell.attr);
            if (Attribute::Blink(cell.attr)) attrs |= A_BLINK;
            if (colour_) {
                pair = PairOf(fg, bg);
                if (!brightColours_ && fg >= 8) attrs |= A_BOLD;
            } else {
                if (fg >= 8) attrs |= A_BOLD;
                if (bg == 7) attrs |= A_REVERSE;
            }
            cchar_t cc;
            SetGlyph(cc, cell.ch, attrs, pair, unicode_);
            mvwadd_wch(stdscr, r - 1, c - 1, &cc);
        }
    const int cr = std::clamp(screen.cursorRow, 1, std::max(1, rows)) - 1;
    const int cc = std::clamp(screen.cursorCol, 1, std::max(1, cols)) - 1;
    wmove(stdscr, cr, cc);
    curs_set(screen.cursorVisible ? 1 : 0);
    wnoutrefresh(stdscr);
    doupdate();
    heldValid_ = true;
}

short TerminalPlatform::PairOf(int fg, int bg) {
    // Pairs are made when first used: a screen uses a handful of the 128, and making them all
    // costs time at every start.
    const int f = brightColours_ ? fg : fg & 7;
    const int pair = (brightColours_ ? 1 : pairBase_) + f * 8 + bg;
    if (pair > 0 && !pairReady_[static_cast<std::size_t>(pair)]) {
        init_pair(static_cast<short>(pair), static_cast<short>(CursesColourOfPc[f & 7] + (f >= 8 ? 8 : 0)),
                  CursesColourOfPc[bg]);
        pairReady_[static_cast<std::size_t>(pair)] = true;
    }
    return static_cast<short>(pair);
}

void TerminalPlatform::Repaint() {
    clearok(curscr, TRUE);
    heldValid_ = false;  // a resize may have cut the window: hand every cell over again
    if (last_) Show(*last_);
}

namespace {

const char* Capability(const char* name) {
    const char* s = tigetstr(name);
    return s && s != reinterpret_cast<const char*>(-1) ? s : nullptr;
}

// A terminfo string written to standard output with its padding worked out. tputs hands each
// byte to a function that takes no context of ours, so the last screen goes straight to the
// stream, the text between the strings through the same stream in order.
void PutCapability(const char* s) {
    if (s) tputs(s, 1, [](int c) { return std::putchar(c); });
}

void PutText(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A terminfo string with its parameter, its padding still unworked, appended.
void AppendParameterised(std::string& out, const char* name, int value) {
    if (const char* s = Capability(name)) out += tiparm(s, value);
}

void AppendCapability(std::string& out, const char* s) {
    if (s) out += s;
}

// What the terminal sends for a line-drawing letter of its alternate character set; 0 for none.
char AlternateCharOf(char letter) {
    const char* acsc = Capability("acsc");
    if (!acsc || !Capability("smacs")) return 0;
    for (const char* p = acsc; p[0] && p[1]; p += 2)
        if (p[0] == letter) return p[1];
    return 0;
}

}  // namespace

std::string TerminalPlatform::AttributeText(std::uint8_t attr) const {
    std::string out;
    AppendCapability(out, Capability("sgr0"));
    const int fg = Attribute::Fore(attr), bg = Attribute::Back(attr);
    const bool bright = fg >= 8;
    if (colour_) {
        if (Capability("setaf")) {
            AppendParameterised(out, "setaf", CursesColourOfPc[fg & 7] + (bright && brightColours_ ? 8 : 0));
            AppendParameterised(out, "setab", CursesColourOfPc[bg]);
        } else {  // the older strings number the colours in the PC order
            AppendParameterised(out, "setf", fg & 7);
            AppendParameterised(out, "setb", bg);
        }
        if (bright && !brightColours_) AppendCapability(out, Capability("bold"));
    } else {
        if (bright) AppendCapability(out, Capability("bold"));
        if (bg == 7) AppendCapability(out, Capability("rev"));
    }
    if (Attribute::Blink(attr)) AppendCapability(out, Capability("blink"));
    return out;
}

void TerminalPlatform::PutGlyph(std::uint8_t byte, bool& inAlternate) const {
    if (unicode_) {
        std::string utf8;
        AppendUtf8(utf8, byte == 0xFF ? U' ' : Cp437Glyphs[byte]);
        PutText(utf8);
        return;
    }
    if (const char line = LineDrawingOf(byte))
        if (const char sent = AlternateCharOf(line)) {
            if (!inAlternate) PutCapability(Capability("smacs"));
            inAlternate = true;
            std::putchar(sent);
            return;
        }
    if (inAlternate) PutCapability(Capability("rmacs"));
    inAlternate = false;
    std::putchar(StandInOf(byte));
}

void TerminalPlatform::Finish(const ScreenModel& screen) {
    if (finished_) return;
    finished_ = true;
    // Clipped to the terminal as it is now, which may have shrunk, so no row wraps.
    const int rows = std::min(screen.Rows(), LINES);
    const int cols = std::min(ScreenColumns, COLS);
    endwin();
    // The last screen stays on view on the terminal's own screen, the prompt below it, written
    // with the description's strings and the same character rules as the screen itself.
    PutCapability(Capability("clear"));
    if (!unicode_) PutCapability(Capability("enacs"));
    // Each attribute's strings are worked out once: a screen holds only a few of them.
    std::array<std::optional<std::string>, 256> attributeTexts;
    for (int r = 1; r <= rows; ++r) {
        int lastAttr = -1;
        bool inAlternate = false;
        for (int c = 1; c <= cols; ++c) {
            const Cell cell = screen.At(r, c);
            if (cell.attr != lastAttr) {
                if (inAlternate) PutCapability(Capability("rmacs"));
                inAlternate = false;
                lastAttr = cell.attr;
                auto& text = attributeTexts[cell.attr];
                if (!text) text = AttributeText(cell.attr);
                PutCapability(text->c_str());
            }
            PutGlyph(cell.ch, inAlternate);
        }
        if (inAlternate) PutCapability(Capability("rmacs"));
        PutCapability(Capability("sgr0"));
        PutText("\r\n");
    }
    std::fflush(stdout);
}

}  // namespace kalomer
