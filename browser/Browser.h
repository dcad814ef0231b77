// The main screen's command loop and its commands: paging, delete, sort, review, and the copy of
// the shown event to other nodes. Home and Ins hand over to the event editor, which the program
// passes in as EventEditing.
// Uses the toolkit, the event table, the shown event, the detail screen and the file store (and
// file stores of its own for the nodes a copy goes to or the day screen shows), and the runs a
// schedule gives in the operator's zone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "detail/DetailScreen.h"
#include "detail/EventEditing.h"
#include "event/EventChanges.h"
#include "event/EventTable.h"
#include "event/FileStore.h"
#include "event/LocalZone.h"
#include "event/SaveHistory.h"
#include "event/ShownEvent.h"
#include "screen/Toolkit.h"

namespace kalomer {

// How the node on screen was opened: to edit, or for looking only (nothing that changes the
// table is taken, and End writes nothing).
enum class NodeAccess { Edit, LookOnly };

// What End did, in one line for the node prompt's band: "EVENT.1 saved: 3 fields in 2 events",
// with ", 1 added" and ", 2 removed" for the events added and removed (said as "1 event added"
// when no field changed), "the same events in a new order" for a sort alone, and "EVENT.1
// unchanged" when nothing was written. The fields are counted as the batch modes' change lines
// count them.
std::string SaveLine(const std::string& fileName, SaveOutcome::Kind kind, const ChangeCount& count);

class Browser {
public:
    // `nodeText` is the number of the node on screen, as the program keeps it.
    // `zone` is the operator's, in which the day of the nodes is drawn.
    Browser(Toolkit& tk, EventTable& table, ShownEvent& shown, DetailScreen& detail, FileStore& store,
            EventEditing& editing, const std::string& nodeText, const LocalZone& zone)
        : tk_(tk),
          table_(table),
          shown_(shown),
          detail_(detail),
          store_(store),
          editing_(editing),
          nodeText_(nodeText),
          zone_(zone) {}

    // Returns after End has saved the table, with what End did (SaveLine).
    std::string BrowseLoop(NodeAccess access = NodeAccess::Edit);
    // End: the save, and what the operator must know of it; gives the SaveLine.
    std::string EndNode();
    void DeleteEvent();
    void SortByTime();
    void ReviewTable();
    // C: the shown event appended to each node the operator names, through that node's own save.
    void CopyEvent();
    // H: the node's last saves from its history; U there undoes the last one, after a question,
    // through End's save. True when the node was written (and left, as End leaves it).
    bool ShowHistory(NodeAccess access);
    // D: one day of every node of the folder on one screen; any other key puts the main screen
    // back as it was.
    void ShowDay();

private:
    // What the browse loop does after a command key.
    enum class After { ShowEvent, KeepScreen, Leave };
    After Command(const KeyAnswer& key, NodeAccess access);
    // The commands of the keys told by their scan code: PgUp, PgDn, Home, Ins, Del, S and R.
    After ScanCommand(int scan);
    // A key that would change a node opened for looking only: a tone and a notice instead.
    void RefuseReadOnly();
    // "No events in this file" for Del and Home on an empty table.
    void ShowNoEvents();
    void DrawReviewPage(int top);  // ten rows from event `top` on
    // The conflicts of a save with another program's changes; true to write over them.
    bool AskWriteOver(const SaveOutcome& outcome);
    void ShowKeptAside(const std::string& what, const std::string& sidePath);
    bool UndoLastSave(const HistoryEntry& last);

    // What came of the copy to one node; `why` says what refused it.
    enum class CopyResult { Took, NotFound, Full, Refused };
    struct NodeCopy {
        int node;
        CopyResult result;
        std::string why;
    };
    // The nodes the operator names for the copy, or nothing when the copy is cancelled.
    std::optional<std::vector<int>> AskCopyNodes(int eventNumber);
    NodeCopy CopyTo(int node, const EventRecord& event);
    void ShowCopyReport(int eventNumber, const std::vector<NodeCopy>& copies);

    // The nodes of the folder, found as the node prompt finds them (the node on screen always).
    struct DayNodeFile {
        int node;
        std::string path;
    };
    std::vector<DayNodeFile> FolderNodes();
    // A node's events, read by a file store of its own opened for reading; why not, or empty.
    std::string ReadNode(const std::string& path, std::vector<EventRecord>& events);

    Toolkit& tk_;
    EventTable& table_;
    ShownEvent& shown_;
    DetailScreen& detail_;
    FileStore& store_;
    EventEditing& editing_;
    const std::string& nodeText_;
    const LocalZone& zone_;
};

}  // namespace kalomer
