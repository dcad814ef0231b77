// The event editor: the field menu, the new-event sequence and the editor of every field. Each
// editor stores its field into the shown event (working record and table entry alike) and shows
// it through the detail screen. Escape at the menu or in the schedule editor abandons: the
// Abandoned exception unwinds to the program, which ends without writing anything.
// Uses the toolkit, the event table, the shown event and the detail screen.
#pragma once

#include <string>

#include "detail/DetailScreen.h"
#include "detail/EventEditing.h"
#include "screen/ProgramEnd.h"
#include "screen/Toolkit.h"
#include "event/EventTable.h"
#include "event/ShownEvent.h"

namespace kalomer {

class Editor : public EventEditing {
public:
    Editor(Toolkit& tk, EventTable& table, ShownEvent& shown, DetailScreen& detail)
        : tk_(tk), table_(table), shown_(shown), detail_(detail) {}

    void FieldMenu() override;
    void AddEvent() override;

    // Choice editors.
    void EditAction();
    void EditEnabled();
    void EditTerminate();
    void EditMethod();
    void EditMinBaud();
    // Parameter editors.
    void EditFileName();
    void EditHub();
    // Schedule.
    void EditSchedule();
    // Run stamps.
    void EditLastRun();
    void EditNextRun();

    std::string EnteredDate;
    std::string EnteredTime;

private:
    [[noreturn]] static void Abandon() { throw Abandoned{}; }
    void WriteParameter(const std::string& text);
    void WarnIfMissing(const std::string& name);
    void RangeMessage();
    void FinishSchedule();
    void EditDays();
    void EditDayOfMonth();
    void EditDayOfYear();
    void EditInterval();
    int ScheduleNumber(int row, int col);
    void SchedulePrompt(int row, int col, const char* prompt);
    void DateField(int row, int col);
    void TimeField(int row, int col);
    void EditRunStamp(bool next);
    template <typename OnTab>
    void ChooseWithTab(const char* prompt, int promptCol, const char* help, OnTab onTab);

    Toolkit& tk_;
    EventTable& table_;
    ShownEvent& shown_;
    DetailScreen& detail_;
};

}  // namespace kalomer
