// The whole program, built on one platform: the toolkit, the file store, the browser and the
// editor, and the state they share. Tests build one on a scripted console and run it.
#pragma once

#include <string>
#include <string_view>

#include "browser/Browser.h"
#include "browser/DetailScreen.h"
#include "console/Platform.h"
#include "console/Toolkit.h"
#include "editor/Editor.h"
#include "event/EventRecord.h"
#include "event/FileStore.h"

namespace kalomer {

// The decoded values of the shown event, from which the editors start.
struct EventFields {
    int Action = 0;  // capped at 15
    int Method = 0;  // capped at 3
    int Days = 0;
    int ScheduleKind = 0;
    int IntervalHours = 0;
    int DayOfMonth = 0;
    int Month = 0;
};

// The node number of an answer at the node prompt: its first three characters, leading blanks
// removed, read as a number (blanks skipped, optional sign, digits, optional decimals) and
// rounded half to even.
int NodeNumberOf(std::string_view answer);

class Program {
public:
    explicit Program(Platform& platform);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Runs from start-up to the program end and gives the exit status.
    int Run();

    Toolkit tk;
    FileStore store;

    int NodeNumber = 0;
    std::string NodeText;
    int CurrentEvent = 0;
    EventRecord WorkingRecord;
    EventFields CurrentFields;

    DetailScreen detail;
    Browser browser;
    Editor editor;

    // Ends the program without writing anything; the EventFile keeps its stamp.
    [[noreturn]] void Abandon();
    // The normal end: the file is closed (stamp restored when unchanged), then EndProgram.
    [[noreturn]] void NormalEnd();

    // The table entry of the shown event, and a store into it and the working copy alike.
    EventRecord& CurrentEntry();
    void StoreCodeByte(int offset, int value);
    void StoreRecord(const EventRecord& record);  // the whole working record into the entry

    // Today's weekday, date and time as the System line shows them, the date separated by `sep`.
    std::string SystemLineText(char sep);

private:
    void Start();
    void TitleScreen();
    void NodeCycle();
    int ErrorNumberOfCurrentException() const;
};

}  // namespace kalomer
