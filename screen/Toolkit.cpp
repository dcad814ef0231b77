/*
 * Draws into the screen model, reads keys through the platform, and ends the program after a fatal
 * error. Drawing changes only the model; the operator sees it when a wait, pause, tone or the
 * program end calls Show. Cursor and current colours are shared state that Print uses, so both are
 * set before it. The readers loop on KbdWaitKey and answer F1 with ShowHelp before acting on a
 * key. The error routines finish in EndProgram, which throws instead of returning.
 */
#include "screen/Toolkit.h"

#include <algorithm>
#include <cctype>

#include "base/ProgramEnd.h"
#include "screen/KeyTable.h"

namespace kalomer {

// A space stands where the minus sign would: 70 gives " 70", -5 gives "-5".
std::string NumberText(long n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n); }

// Wraps text at spaces to BandWidth. Empty text still gives one empty line. When the text needs
// more than `rows` lines, the last is cut to leave room for " ...".
std::vector<std::string> BandLines(const std::string& text, std::size_t rows) {
    std::vector<std::string> lines(1);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > BandWidth) {
            if (lines.size() == rows) {
                std::string& last = lines.back();
                last = last.substr(0, std::min(last.size(), BandWidth - 4)) + " ...";
                return lines;
            }
            lines.emplace_back();
        }
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
}

// Copies the whole model, cursor included, and the colours. The destructor puts them back, also
// when an exception leaves the scope, but shows nothing: the next Show does that.
Toolkit::KeptScreen::KeptScreen(Toolkit& tk)
    : tk_(tk), before_(tk.screen), fore_(tk.fore_), back_(tk.back_) {}

Toolkit::KeptScreen::~KeptScreen() {
    for (int row = 1; row <= before_.Rows(); ++row)
        for (int col = 1; col <= ScreenColumns; ++col) tk_.screen.Put(row, col, before_.At(row, col));
    tk_.screen.cursorRow = before_.cursorRow;
    tk_.screen.cursorCol = before_.cursorCol;
    tk_.screen.cursorVisible = before_.cursorVisible;
    tk_.SetConsoleColours(fore_, back_);
}

Toolkit::Toolkit(Platform& p, EndState& end) : platform(p), screen(p.Rows()), end_(end) {}

// ---- screen primitives ----

void Toolkit::Locate(int row, int col) {
    screen.cursorRow = row;
    screen.cursorCol = col;
}

void Toolkit::Print(std::string_view text) {
    const Cell blank{' ', Attribute::Make(fore_, back_)};
    for (char c : text) {
        // The model is never written outside its 80 columns: text past the edge is dropped.
        if (screen.cursorCol <= ScreenColumns)
            screen.Put(screen.cursorRow, screen.cursorCol, {static_cast<std::uint8_t>(c), blank.attr});
        // The cursor moves on even for a dropped character and does not wrap: five characters from
        // column 79 leave it at 84.
        ++screen.cursorCol;
    }
}

void Toolkit::SetConsoleColours(int fore, int back) {
    fore_ = fore;
    back_ = back;
}

void Toolkit::ClearWindow() {
    const int last = windowLastRow_ > 0 ? windowLastRow_ : screen.Rows();
    const std::string blanks(ScreenColumns, ' ');
    for (int row = 1; row <= last; ++row) PrintAt(row, 1, blanks);
    Locate(1, 1);
}

// ---- colours, bands, messages ----

void Toolkit::ApplyColours(int fore, int back) {
    // The colours asked for are mapped to the display first. With colour, 7 on 0 becomes 11 on 1,
    // and 15 becomes 14. Without it, the foreground becomes 7, 15 or 31 on background 0, except
    // that background 7 gives 0 on 7.
    const VideoInfo video = DetectVideo();
    screenRows_ = video.rows < 2 ? 24 : video.rows;
    if (video.colour) {
        if (fore == 31) fore = 30;
        else if (fore == 15) fore = 14;
        else if (fore == 7) fore = 11;
        if (back == 0) back = 1;
    } else {
        if (fore <= 7) fore = 7;
        else if (fore <= 15) fore = 15;
        else fore = 31;
        if (back <= 6) {
            back = 0;
        } else {
            back = 7;
            fore = 0;
        }
    }
    SetConsoleColours(fore, back);
}

void Toolkit::ClearBand(int top, int bottom) {
    if (screenRows_ == 0) screenRows_ = DetectVideo().rows;
    // The frame's bottom edge is never blanked: on a screen of 24 rows it is the band's last row,
    // where a help line may have stood, so the edge is drawn there again in the frame's colours.
    const int last = std::min(bottom, screenRows_ - 1);
    // Columns 2 to 78 only: the frame's sides stand in 1 and 79.
    const std::string blanks(77, ' ');
    for (int row = top; row <= last; ++row) PrintAt(row, 2, blanks);
    if (screenRows_ > 0 && bottom >= screenRows_ && top <= screenRows_) {
        bottom = screenRows_;
        const int fore = fore_, back = back_;
        ApplyColours(Normal);
        PrintAt(bottom, 2, std::string(77, glyph::Horizontal));
        SetConsoleColours(fore, back);
    }
}

void Toolkit::DrawDivider(int row) {
    Locate(row, 1);
    Print(std::string(1, glyph::LeftTee) + std::string(77, glyph::Horizontal) + glyph::RightTee);
}

void Toolkit::ShowCentred(std::string_view text) {
    // At 76 characters the text starts in column 2, still clear of the frame's side; ten
    // characters start at 35.
    if (text.size() > 76) text = text.substr(0, 76);
    Locate(screen.cursorRow, 40 - static_cast<int>(text.size() / 2));
    Print(text);
}

// Counts tenths of a second, each ending when the clock's tenth changes: begun at 1234 ms, the
// first runs only to 1300. Any key ends the pause. With zero seconds or fewer it returns without
// showing the screen.
void Toolkit::Pause(int seconds) {
    int counter = seconds * 10;
    if (counter < 1) return;
    platform.Show(screen);
    while (counter > 0) {
        const std::int64_t noted = platform.MonotonicMs() / 100;
        while (platform.MonotonicMs() / 100 == noted)
            if (platform.WaitForKey((noted + 1) * 100)) break;
        --counter;
        if (platform.TakeKey()) counter = 0;
    }
    // The operator has not seen what those keys would answer: the notice stood meanwhile.
    KbdFlush();
}

void Toolkit::Tone(int frequency) {
    platform.Show(screen);
    platform.Sound({{frequency, 2}});
}

void Toolkit::Alarm() {
    std::vector<ToneStep> steps;
    for (int i = 0; i < 10; ++i) {
        steps.push_back({660, 1});
        steps.push_back({550, 1});
    }
    platform.Show(screen);
    platform.Sound(steps);
}

void Toolkit::ShowNotice(int row, std::string_view text, int seconds) {
    ClearMessageBand();
    ApplyColours(Highlight);
    Locate(row, 1);
    ShowCentred(text);
    Pause(seconds);
}

// ---- keys ----

Key Toolkit::KbdWaitKey() {
    platform.Show(screen);
    return platform.WaitKey();
}

void Toolkit::KbdFlush() {
    while (platform.TakeKey()) {}
}

// Asks again until a key is acceptable. Esc is tested before ValidKeys, so it cancels without
// being listed there. With ValidKeys empty, keys without a character answer too, told apart by
// LastScan.
KeyAnswer Toolkit::ReadKey(const KeyRequest& request) {
    KeyAnswer answer;
    for (;;) {
        SetCursorVisible(true);
        // Inside the loop, so keys queued behind a refused key are dropped too.
        if (request.DropTypedAhead) KbdFlush();
        const Key key = KbdWaitKey();
        if (IsHelpKey(key, request.Help)) {
            ShowHelp(request.Help);
            continue;
        }
        answer.KeyChar = std::string(1, static_cast<char>(key.ch));
        answer.LastScan = key.scan;
        if (key.ch == keys::Esc.ch) {
            answer.Cancelled = true;
            break;
        }
        if (!request.ValidKeys.empty()) {
            // Made a capital before the test, so letters in ValidKeys must be capitals: 'y' is
            // found in "YN" and returned as "Y".
            answer.KeyChar[0] =
                static_cast<char>(std::toupper(static_cast<unsigned char>(answer.KeyChar[0])));
            if (key.ch == 0 || request.ValidKeys.find(answer.KeyChar[0]) == std::string::npos) continue;
        }
        // Control characters (Tab, Enter, Backspace ...) are actions, not text: they echo as nothing.
        if (!request.NoEcho && (key.ch == 0 || key.ch >= 32)) Print(answer.KeyChar);
        break;
    }
    SetCursorVisible(false);
    return answer;
}

// Reads one field of at most maxLength characters. Enter returns the text, even an empty one; Esc
// returns nullopt, so the caller can tell them apart.
std::optional<LineAnswer> Toolkit::EnterLine(const LineRequest& request) {
    const int row = request.row, col = request.col, maxLength = request.maxLength;
    std::string text;
    int length = 0;
    const auto start = [&] {
        text.clear();
        length = 0;
        PrintAt(row, col, std::string(static_cast<std::size_t>(std::max(maxLength, 0)), glyph::FieldFill));
        Locate(row, col);
    };
    start();
    Key held{};  // a key that ended a dropped burst, taken next
    bool holding = false;
    for (;;) {
        const Key key = holding ? held : KbdWaitKey();
        holding = false;
        if (IsHelpKey(key, request.Help)) {
            ShowHelp(request.Help);
            continue;
        }
        // Tested before the character, because Left and Del carry character 0 and would be skipped
        // below.
        if (IsEraseKey(key)) {
            --length;
            // Erasing in an empty field takes length to -1; start() repaints the field and sets it
            // back to 0. From three characters, two stay and the cursor goes to col + 2.
            if (length <= 0) {
                start();
                continue;
            }
            text.resize(static_cast<std::size_t>(length));
            PrintAt(row, col + length, std::string(1, glyph::FieldFill));
            Locate(row, col + length);
            continue;
        }
        if (key.ch == 0) continue;
        if (key.ch == keys::Enter.ch) return LineAnswer{text};
        if (key.ch == keys::Esc.ch) return std::nullopt;
        char c = static_cast<char>(key.ch);
        // Spaces pass even with DigitsOnly; EnteredNumber skips them.
        if (c != ' ' && request.DigitsOnly && (c < '0' || c > '9')) continue;
        if (length == maxLength) {
            if (const std::optional<Key> ending = DropOverflow()) {
                held = *ending;
                holding = true;
            }
            continue;
        }
        ++length;
        if (request.UpperCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Print(std::string(1, c));
        text.push_back(c);
    }
}

bool Toolkit::IsEraseKey(Key key) {
    return key.scan == keys::Left.scan || key.scan == keys::Del.scan || key.ch == keys::Backspace.ch;
}

std::optional<Key> Toolkit::DropOverflow() {
    // A paste runs past the field as one burst of keys already waiting: every character of it is
    // dropped under one tone, and a key that acts (Enter, Esc, an erase key) ends the burst and
    // is handed back to act at once. Keys that arrive while the tone sounds belong to the burst.
    const auto dropWaiting = [&]() -> std::optional<Key> {
        while (auto k = platform.TakeKey())
            if (IsEraseKey(*k) || k->ch == keys::Enter.ch || k->ch == keys::Esc.ch) return k;
        return std::nullopt;
    };
    std::optional<Key> acting = dropWaiting();
    Tone(440);
    // Once an acting key is found, the keys behind it stay queued for the next read; only without
    // one does the dropping go on after the tone.
    if (!acting) acting = dropWaiting();
    return acting;
}

// Reads from the cursor on, without painting a field. Unlike EnterLine it cannot be cancelled: Esc
// is ignored with the other control characters. firstKey runs once, before the first key is acted
// on, even if that is F1.
std::string Toolkit::ReadLine(int lastColumn, const ScreenHelp& help, const std::function<void()>& firstKey) {
    std::string line;
    SetCursorVisible(true);
    for (bool first = true;; first = false) {
        const Key key = KbdWaitKey();
        if (first && firstKey) firstKey();
        if (IsHelpKey(key, help)) {
            ShowHelp(help);
            continue;
        }
        if (key.ch == keys::Enter.ch) break;
        if (key.ch == keys::Backspace.ch || key.ch == keys::Rubout.ch) {
            if (line.empty()) continue;
            line.pop_back();
            Locate(screen.cursorRow, screen.cursorCol - 1);
            Print(" ");
            Locate(screen.cursorRow, screen.cursorCol - 1);
            continue;
        }
        if (key.ch < 32 || key.ch == keys::Rubout.ch) continue;
        // lastColumn itself can still be filled; characters beyond it are dropped without a tone.
        if (screen.cursorCol > lastColumn) continue;
        line.push_back(static_cast<char>(key.ch));
        Print(std::string(1, static_cast<char>(key.ch)));
    }
    SetCursorVisible(false);
    return line;
}

// Joins the digits and skips everything else: "1 2" gives 12, a text without digits 0. Nine digits
// always fit a 32-bit int.
int LineAnswer::EnteredNumber() const {
    int n = 0;
    for (char c : LineText)
        if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
    return n;
}

// ---- machine services ----

VideoInfo Toolkit::DetectVideo() const { return {platform.ColourDisplay(), platform.Rows()}; }

// Leaves the cursor and the cells' colours alone. Unlike Print it runs on into the next row: from
// row 2, column 80 (index 159), the next character goes to index 160, row 3, column 1. Positions
// before the first cell are skipped; the model refuses those past its last row.
void Toolkit::WriteVideoText(std::string_view text, int row, int col) {
    long index = static_cast<long>(row - 1) * ScreenColumns + (col - 1);
    for (char c : text) {
        if (index >= 0)
            screen.PutChar(static_cast<int>(index / ScreenColumns) + 1,
                           static_cast<int>(index % ScreenColumns) + 1, static_cast<std::uint8_t>(c));
        ++index;
    }
}

// ---- fatal-error screens and the program end ----

namespace {

struct DeviceMessage {
    int number;
    std::string_view text;
};
constexpr DeviceMessage DeviceMessages[] = {
    {70, "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY"},
    {71, "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER"},
    {72, "FAULTY FLOPPY DISK - PLEASE USE ANOTHER"},
};

// The range must match the numbers in DeviceMessages: TerminationStep grants its pause by it.
bool IsDeviceMessageNumber(int n) { return n >= 70 && n <= 72; }

}  // namespace

// Does not return. Numbers from 70 go through the message table to TerminationStep; lower ones get
// a traceback line unless 0, then ReportECode if ECode is set, or else the five-second notice.
void Toolkit::ErrorHandler(int number) {
    ClearBand(WorkBottom + 1, BandBottom - 1);
    Locate(WorkBottom + 1, screen.cursorCol);
    Tone(660);
    Tone(550);
    end_.ErrorNumber = number;
    if (end_.ErrorNumber >= 70) {
        std::string_view message;
        for (const auto& m : DeviceMessages)
            if (m.number == end_.ErrorNumber) message = m.text;
        ClearBand(NoticeRow, BandBottom - 1);
        Locate(NoticeRow, 1);
        ShowCentred(message);
        TerminationStep();
    }
    // Closed before the operator is made to wait. EndProgram closes again, so CloseAllFiles has to
    // bear repeated calls.
    end_.CloseAllFiles();
    if (end_.ErrorNumber != 0) {
        Locate(BandTop, 1);
        ShowCentred(" ++ TRACEBACK:" + NumberText(end_.ErrorNumber));
    }
    if (end_.ECode != 0) ReportECode(end_.ECode);
    ClearBand(NoticeRow, BandBottom - 1);
    Locate(NoticeRow, 1);
    ShowCentred(">>PLEASE WRITE DOWN THE ERROR INFORMATION<<");
    end_.CloseAllFiles();
    Locate(BandBottom - 1, 1);
    ShowCentred(" Program will terminate in 5 seconds - or strike any key ");
    Pause(5);
    EndProgram();
}

void Toolkit::ReportECode(int ecode) {
    end_.ECode = ecode;
    ClearBand(BandTop, BandBottom - 1);
    Locate(NoticeRow, 1);
    if (ecode != 0) ShowCentred("ECode error:" + NumberText(ecode) + ", Element:" + NumberText(0));
    TerminationStep();
}

void Toolkit::TerminationStep() {
    if (IsDeviceMessageNumber(end_.ErrorNumber)) {
        // Set directly, not through ApplyColours, so the line is 7 on 0 on a colour display too.
        SetConsoleColours(7, 0);
        end_.CloseAllFiles();
        Locate(BandBottom - 1, 1);
        ShowCentred("Program will terminate in 15 seconds - or strike any key");
        Pause(15);
    }
    EndProgram();
}

// Leaves by exception, so destructors on the way up run. A KeptScreen among them changes only the
// model, not what was shown here last. ProgramEnd carries 0 whatever ErrorNumber and ECode hold.
void Toolkit::EndProgram() {
    end_.HandlerInstalled = false;
    end_.CloseAllFiles();
    const int rows = DetectVideo().rows;
    screenRows_ = rows < 2 ? 24 : rows;
    SetTextWindow(0);
    Locate(screenRows_, 79);
    SetConsoleColours(7, 0);
    // The closing line end is the terminal's to print once it is restored, below the last row.
    SetCursorVisible(true);
    platform.Show(screen);
    throw ProgramEnd{0};
}

}  // namespace kalomer
