// The event editor: the field menu, the new-event sequence and the editor of every field. Each
// editor writes its field straight into the working record and the table entry alike.
#pragma once

#include <string>

namespace kalomer {

class Program;

class Editor {
public:
    explicit Editor(Program& program) : p_(program) {}

    void FieldMenu();
    void AddEvent();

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
    void WriteParameter(const std::string& text);
    void RangeMessage();
    void FinishSchedule();
    void DateField(int row, int col);
    void TimeField(int row, int col);
    void EditRunStamp(bool next);
    template <typename OnTab>
    void ChooseWithTab(const char* prompt, int promptCol, const char* help, OnTab onTab);

    Program& p_;
};

}  // namespace kalomer
