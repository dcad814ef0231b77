// The composition root: the whole program built on one platform. It owns the toolkit, the event
// table, the file store, the shown event, the detail screen, the browser and the editor, hands
// each the references it uses, and runs start-up, the node prompt and every way the program
// ends. Tests build one on a scripted console and run it. Uses every layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Outcome.h"
#include "browser/Browser.h"
#include "detail/DetailScreen.h"
#include "editor/Editor.h"
#include "event/EventTable.h"
#include "event/EventTarget.h"
#include "event/FileStore.h"
#include "event/LocalZone.h"
#include "event/ShownEvent.h"
#include "files/FileFaults.h"
#include "files/StateFolder.h"
#include "program/RecoveryKeeper.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"

namespace kalomer {

// The node number of an answer at the node prompt: its first three characters, leading blanks
// removed, read as a number (blanks skipped, optional sign, digits, optional decimals) and
// rounded half to even.
int NodeNumberOf(std::string_view answer);

// The notice of a node's file that the system lets this user read but not write (`ecode` says
// why), which therefore opened for looking only. The file's name alone, so that it fits the band.
std::string CannotBeWrittenNotice(const std::string& path, int ecode);

class Program {
public:
    // `faults` is the fault seam of the file services: main hands the real one, a test its own.
    // `state` is the operator's state folder: recovery copies, and journals and side files the
    // node's folder refuses. `zone` is the operator's, which the day screen draws in.
    Program(Platform& platform, const FileFaults& faults, StateFolder state, const LocalZone& zone);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Runs from start-up to the program end and gives the exit status. A node named on the
    // command line (`first`) is opened at once, as if typed at the first node prompt.
    // With `access` LookOnly every node of the run is opened for reading only and never written.
    int Run(std::optional<EventTarget> first = std::nullopt, NodeAccess access = NodeAccess::Edit);
    // How the run ended: its exit status and the line for standard error, once Run is over.
    const Outcome& Ending() const { return outcome_; }

    EndState end;  // before the toolkit, which keeps a reference to it
    // Between the toolkit and the platform: the recovery copy is brought up to date before
    // every wait for a key.
    RecoveryKeeper keeper;
    Toolkit tk;
    EventTable table;
    FileStore store;
    ShownEvent shown;

    std::string NodeText;  // the node number as the title shows it

    DetailScreen detail;
    Editor editor;
    Browser browser;

private:
    // Ends the program without writing anything; the EventFile keeps its stamp.
    [[noreturn]] void Abandon();
    // The normal end: the file is closed (stamp restored when unchanged), then EndProgram.
    [[noreturn]] void NormalEnd();
    // The normal end after a node or file that is not opened, `subject` named in the outcome.
    [[noreturn]] void RefusedEnd(const std::string& subject, std::string_view why);

    void RunToEnd();

    void Start();
    void TitleScreen();
    void NodeCycle();
    std::string AskNode(const std::optional<EventTarget>& named);
    void FindEventFile(const std::optional<EventTarget>& named);
    // The node's file opened and shown; how it is open: to edit, or for looking only.
    NodeAccess OpenNode();
    // The frame's top edge says READ-ONLY while the node on screen is open for looking only.
    void ShowAccessEdge(NodeAccess access);
    [[noreturn]] void Refuse(const std::string& notice, const std::string& subject, std::string_view why);
    void ShowOpenNotes();
    // A copy of unsaved edits of the file just loaded, left by a run that did not end them:
    // offered once, restored with R.
    void OfferRecovery();
    int ErrorNumberOfCurrentException() const;

    std::optional<EventTarget> firstTarget_;  // the command line's node, until the first prompt
    NodeAccess access_ = NodeAccess::Edit;    // for the whole run
    bool edgeSaysReadOnly_ = false;
    std::string
        endLine_;  // what End did to the node just left, for the next node prompt           // for a node opened for looking only by itself
    Outcome outcome_;
    int unhandledError_ = 0;  // a failure that came after the error handler was removed
};

}  // namespace kalomer
