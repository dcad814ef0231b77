#include "program/Program.h"

#include <cmath>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/ProgramEnd.h"
#include "base/Version.h"
#include "event/NodeList.h"
#include "program/ProgramHelp.h"

namespace kalomer {

namespace {

// The first line names the version of this build; the three lines keep their widths, so that the
// frame looks the same at every version of one to four characters.
const std::string BannerFirstLine =
    " KALOMER, version " + std::string(Version) + ", edits Wildcat! 4.x EVENT files ";
constexpr std::string_view BannerLines[] = {
    " Pages, edits, adds, deletes, sorts and reviews events  ",
    "  for every node  ",
};
static_assert(BannerLines[0].size() == 56 && BannerLines[1].size() == 18);

constexpr std::string_view ReadOnlyMark = " READ-ONLY ";

std::string TopEdge() {
    return std::string(1, glyph::TopLeft) + std::string(77, glyph::Horizontal) + glyph::TopRight;
}

constexpr std::string_view NodeQuestion = "Which NODE event file to edit [ENTER=Quit]: ";
constexpr int PromptLastColumn = 78;

}  // namespace

std::string CannotBeWrittenNotice(const std::string& path, int ecode) {
    return std::filesystem::path(path).filename().string() + " cannot be written (" +
           std::string(ECodeReason(ecode)) + "): open for reading only";
}

int NodeNumberOf(std::string_view answer) {
    std::string_view text = answer.substr(0, 3);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::string number;
    bool digits = false, point = false, signSeen = false;
    for (char c : text) {
        if (c == ' ') continue;
        if ((c == '+' || c == '-') && !signSeen && !digits && !point) {
            signSeen = true;
            number.push_back(c);
        } else if (c >= '0' && c <= '9') {
            digits = true;
            number.push_back(c);
        } else if (c == '.' && !point) {
            point = true;
            number.push_back(c);
        } else {
            break;
        }
    }
    if (!digits) return 0;
    const double value = std::strtod(number.c_str(), nullptr);
    return static_cast<int>(std::nearbyint(value));  // the default rounding: half to even
}

Program::Program(Platform& platform, const FileFaults& faults, StateFolder state, const LocalZone& zone)
    : keeper(platform, table, store),
      tk(keeper, end),
      store(table, tk, faults, std::move(state)),
      shown(table),
      detail(tk, table, shown, NodeText),
      editor(tk, table, shown, detail),
      browser(tk, table, shown, detail, store, editor, NodeText, zone) {
    end.CloseAllFiles = [this] { store.CloseAllFiles(); };
    keeper.SayInBand = [this](const std::string& line) {
        // The toolkit is showing its screen, between two of its own calls: its colours and its
        // cursor are put back as they were, so that what it draws next is as it would have been.
        const int fore = tk.CurrentFore(), back = tk.CurrentBack();
        const int row = tk.screen.cursorRow, col = tk.screen.cursorCol;
        tk.ApplyColours(Normal);
        tk.ClearBand(NoticeRow, NoticeRow);
        tk.ApplyColours(Highlight);
        tk.Locate(NoticeRow, 1);
        tk.ShowCentred(line);
        tk.SetConsoleColours(fore, back);
        tk.Locate(row, col);
    };
}

int Program::Run(std::optional<EventTarget> first, NodeAccess access) {
    firstTarget_ = std::move(first);
    access_ = access;
    RunToEnd();
    // A failure of the last copy stands until a copy is written again, whatever the table did.
    const bool kept = keeper.Holding(), current = keeper.Failure().empty();
    const int errorNumber = end.ErrorNumber != 0 ? end.ErrorNumber : unhandledError_;
    if (end.ECode != 0 || errorNumber != 0)
        outcome_ =
            FailureOutcome(store.EventPath, end.ECode, errorNumber, store.KeptAside(), store.StateRefusal());
    if (!outcome_.line.empty()) {
        const std::string offered = " will be offered at the next open of node " + NodeText;
        if (!current) outcome_.line += "; edits are not being kept: " + keeper.Failure();
        if (kept)
            outcome_.line += current ? "; the edits are kept and" + offered : "; an earlier copy" + offered;
    }
    return outcome_.status;
}

void Program::RunToEnd() {
    try {
        try {
            Start();
        } catch (const SignalStop& stop) {
            // Not the operator's choice: the edits stay in the recovery copy.
            keeper.Keep();
            outcome_ = SignalOutcome(store.FileIsOpen() ? store.EventPath : "", stop.signal);
            Abandon();
        } catch (const Abandoned&) {
            keeper.Discard();  // the operator dropped the edits
            Abandon();
        } catch (const ProgramEnd&) {
            throw;
        } catch (...) {
            try {
                keeper.Keep();
            } catch (...) {}
            if (!end.HandlerInstalled) {
                unhandledError_ = ErrorNumberOfCurrentException();
                tk.EndProgram();
            }
            tk.ErrorHandler(ErrorNumberOfCurrentException());
        }
    } catch (const ProgramEnd&) {
        return;
    } catch (...) {
        // A failure or a signal while an ending screen was up: end at once.
        try {
            tk.EndProgram();
        } catch (const ProgramEnd&) {}
    }
}

int Program::ErrorNumberOfCurrentException() const {
    // Numbers of the failures as a BASIC run-time would give them; 70-72 are device failures.
    try {
        throw;
    } catch (const std::out_of_range&) {
        return 9;  // subscript out of range
    } catch (const std::bad_alloc&) {
        return 7;  // out of memory
    } catch (const std::overflow_error&) {
        return 6;  // overflow
    } catch (const std::length_error&) {
        return 5;  // illegal function call
    } catch (const std::system_error& e) {
        switch (e.code().value()) {
            case EACCES:
            case EPERM: return 70;
            case ENXIO:
            case ENODEV:
            case ENOMEDIUM: return 71;
            case EIO: return 72;
            default: return 75;  // path/file access error
        }
    } catch (...) {
        return 51;  // internal error
    }
}

void Program::Start() {
    end.HandlerInstalled = true;
    // The name tables are constant data, ready before anything is shown.
    TitleScreen();
    for (;;) NodeCycle();
}

void Program::TitleScreen() {
    tk.ApplyColours(Normal);
    tk.SetTextWindow(tk.ScreenRows());
    tk.ClearWindow();
    const int rows = tk.ScreenRows();
    tk.PrintAt(1, 1, TopEdge());
    tk.PrintAt(rows, 1,
               std::string(1, glyph::BottomLeft) + std::string(77, glyph::Horizontal) + glyph::BottomRight);
    for (int row = 2; row < rows; ++row) {
        tk.PrintAt(row, 1, std::string(1, glyph::Vertical));
        tk.PrintAt(row, 79, std::string(1, glyph::Vertical));
    }
    int row = 2;
    tk.Locate(row, 1);
    tk.ShowCentred(BannerFirstLine);
    ++row;
    for (std::string_view line : BannerLines) {
        tk.Locate(row, 1);
        tk.ShowCentred(line);
        ++row;
    }
    tk.DrawDivider(row);  // the row below the banner
    if (access_ == NodeAccess::LookOnly) {
        // In the frame's top edge, which no screen of the run draws over.
        tk.ApplyColours(Highlight);
        tk.Locate(1, 1);
        tk.ShowCentred(ReadOnlyMark);
    }
}

void Program::NodeCycle() {
    const std::optional<EventTarget> named = std::exchange(firstTarget_, std::nullopt);
    const std::string answer = AskNode(named);
    if (answer.empty()) NormalEnd();
    const int node = NodeNumberOf(answer);
    if (node < 0 || node > HighestNode)
        Refuse("Not a VALID node number. See program documentation.", std::to_string(node), reason::BadNode);
    NodeText = std::to_string(node);
    FindEventFile(named);
    const NodeAccess access = OpenNode();
    endLine_ = browser.BrowseLoop(access);
    keeper.Discard();  // End saved the node, or put the table beside it
}

// The node prompt on a clean work area; a node named on the command line answers it at once.
std::string Program::AskNode(const std::optional<EventTarget>& named) {
    ShowAccessEdge(access_);  // no node is open now
    tk.ClearBand(WorkTop, BandBottom - 1);
    tk.ApplyColours(Normal);
    tk.PrintAt(WorkBottom + 1, 1, std::string(1, glyph::Vertical) + std::string(77, ' ') + glyph::Vertical);
    tk.ApplyColours(Highlight);
    // What End did to the node left, in the band until the next key.
    const std::string ended = std::exchange(endLine_, std::string());
    if (!ended.empty()) {
        tk.Locate(NoticeRow, 1);
        tk.ShowCentred(ended);
    }
    tk.PrintAt(10, 17, NodeQuestion);
    const auto clearEnded = [&] {
        if (ended.empty()) return;
        const int row = tk.screen.cursorRow, col = tk.screen.cursorCol;
        tk.ClearBand(NoticeRow, NoticeRow);
        tk.Locate(row, col);
    };
    if (!named)
        return tk.ReadLine(
            PromptLastColumn,
            access_ == NodeAccess::LookOnly
                ? ScreenHelp{help::NodePrompt.title, help::NodePrompt.lines, help::ReadOnlyRunLines}
                : help::NodePrompt,
            clearEnded);
    std::string answer = std::to_string(named->node);
    tk.Print(answer);
    return answer;
}

void Program::FindEventFile(const std::optional<EventTarget>& named) {
    if (named) {
        store.EventPath = named->path;
    } else if (!store.LocateEventFile(NodeText)) {
        Refuse(store.EventPath + " not found. Check program documentation.", store.EventPath,
               reason::NotFound);
    }
    // A folder, FIFO or device under the node's name: said plainly, and never opened (a FIFO
    // would wait for a writer).
    if (IsNotAPlainFile(store.EventPath))
        Refuse(store.EventPath + " is not a plain file. Not opened.", store.EventPath, reason::NotAPlainFile);
    // A link that someone else may have planted, to make this program read or write a file it
    // was never meant to: said with its target and why, and never followed.
    if (const std::string why = UnsafeLink(store.EventPath); !why.empty())
        Refuse(store.EventPath + " is a link not safe to follow. Not opened.", store.EventPath, why);
}

NodeAccess Program::OpenNode() {
    // For looking only the file is only read: no lock, no journal rolled back, no stamp put
    // back; a journal still pending refuses the open, as it refuses a listing. A file the
    // system will not let this user write is opened so too, for this node only.
    int writeRefused = 0;
    if (access_ == NodeAccess::LookOnly) store.OpenEventFileToRead();
    else writeRefused = store.OpenEventFileOrRead();
    const NodeAccess access = writeRefused != 0 ? NodeAccess::LookOnly : access_;
    ShowAccessEdge(access);
    ShowOpenNotes();
    if (store.LoadEventTable() == FileStore::LoadResult::TooManyEvents)
        Refuse(store.EventPath + " holds more than 200 events. Not opened.", store.EventPath,
               reason::TooManyEvents);
    if (!store.OpenToRead()) {
        keeper.Begin();
        OfferRecovery();
    }
    shown.CurrentEvent = 1;
    detail.DrawDetailFrame();
    // The event before the key help: showing an empty table redraws the bare frame, which
    // would blank the help lines of an empty node.
    detail.ShowEvent();
    detail.DrawKeyHelp();
    if (writeRefused != 0) {
        // Over the node's first event, so that the operator sees what opened and why it is so.
        tk.ShowNotice(NoticeRow, CannotBeWrittenNotice(store.EventPath, writeRefused), 3);
        detail.DrawKeyHelp();
    }
    return access;
}

void Program::ShowAccessEdge(NodeAccess access) {
    // A run of -R says so once, with the title; otherwise the edge follows the node.
    const bool lookOnly = access == NodeAccess::LookOnly;
    if (access_ == NodeAccess::LookOnly || lookOnly == edgeSaysReadOnly_) return;
    edgeSaysReadOnly_ = lookOnly;
    tk.ApplyColours(Normal);
    tk.PrintAt(1, 1, TopEdge());
    if (!lookOnly) return;
    tk.ApplyColours(Highlight);
    tk.Locate(1, 1);
    tk.ShowCentred(ReadOnlyMark);
}

// The refusal on the screen's notice row, then the end that says why on standard error.
void Program::Refuse(const std::string& notice, const std::string& subject, std::string_view why) {
    tk.ApplyColours(ErrorLine);
    tk.PrintAt(NoticeRow, 10, notice);
    RefusedEnd(subject, why);
}

void Program::ShowOpenNotes() {
    // Before anything of the file is shown: a rolled-back save means the operator's last End
    // did not reach the file.
    if (store.Notes().rolledBack)
        tk.ShowNotice(NoticeRow, "An interrupted save of " + store.EventPath + " was undone", 3);
    if (store.Notes().otherEditor)
        tk.ShowNotice(NoticeRow, store.EventPath + " is open in another KALOMER too: saves merge", 2);
}

void Program::OfferRecovery() {
    // Another KALOMER on the node may be the one whose copy this is; it is not offered then.
    if (store.Notes().otherEditor) return;
    const RecoveryCopies copies(store.Identity().target, store.State());
    const RecoveryCopies::Survey survey = copies.Look();
    // What fails its check is never read; it is named, so that the operator can look at it.
    constexpr std::size_t Width = 76;  // what a centred line of the band holds
    if (!survey.folderProblem.empty())
        tk.ShowNotice(NoticeRow, "Kept edits not read: " + survey.folderProblem, 3);
    for (const RecoveryCopies::Refused& refused : survey.refused)
        tk.ShowNotice(NoticeRow, RefusedCopyLine(refused, Width), 3);
    // Every copy in turn, the newest first, each removed once it is answered. A copy restored
    // becomes the table, and End saves it; the older ones wait for the next open, where each is
    // merged with what that save wrote.
    const std::string name = std::filesystem::path(store.EventPath).filename().string();
    const std::size_t count = survey.orphaned.size();
    for (std::size_t i = 0; i < count; ++i) {
        const RecoveryCopies::Found& found = survey.orphaned[i];
        const int changed = ChangedEvents(found.content);
        tk.ClearMessageBand();
        tk.ApplyColours(Highlight);
        tk.Locate(BandTop, 1);
        tk.ShowCentred("Unsaved edits of " + name + " were kept on " + MadeAtText(found.content));
        tk.Locate(NoticeRow, 1);
        std::string changes = std::to_string(changed) + (changed == 1 ? " event changed" : " events changed");
        if (count > 1) changes += ", copy " + std::to_string(i + 1) + " of " + std::to_string(count);
        tk.ShowCentred(changes);
        tk.Locate(HelpRow, 1);
        tk.ShowCentred("R = restore them, any other key = drop them");
        // It stands where the node's first event was expected, and any key answers it: keys typed
        // ahead for the browse screen must not drop the edits unseen.
        const char answer =
            tk.ReadKey({.NoEcho = true, .Help = help::RecoveryQuestion, .DropTypedAhead = true}).Char();
        tk.ClearMessageBand();
        if (answer != 'R' && answer != 'r') {
            copies.Remove(found);
            continue;
        }
        table.Restore(found.content.edited);
        store.AdoptBase(found.content.base);
        // The restored table is this run's copy before the one it came from goes.
        keeper.Keep();
        if (keeper.Current()) copies.Remove(found);
        if (const std::size_t left = count - i - 1; left > 0)
            tk.ShowNotice(NoticeRow,
                          std::to_string(left) + (left == 1 ? " older copy waits" : " older copies wait") +
                              " for the next open of " + name,
                          3);
        return;
    }
}

void Program::Abandon() {
    table.ForgetChanges();
    NormalEnd();
}

void Program::RefusedEnd(const std::string& subject, std::string_view why) {
    outcome_ = {exitstatus::NotOpened, StatusLine(subject, why)};
    NormalEnd();
}

void Program::NormalEnd() {
    store.CloseEventFile();
    tk.EndProgram();
}

}  // namespace kalomer
