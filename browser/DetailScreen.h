// The event detail screen: a fixed frame of labels, the values of the shown event over it, the
// schedule area and the key-help lines.
#pragma once

#include <string>

namespace kalomer {

class Program;

// "st", "nd", "rd" or "th" for a day number (11, 12 and 13 as the screens have always shown them).
const char* OrdinalSuffix(int day);

// The action name as its place on the detail screen shows it: padded with blanks to 30 columns.
std::string ActionNameField(int action);

class DetailScreen {
public:
    explicit DetailScreen(Program& program) : p_(program) {}

    void DrawDetailFrame();
    void ShowEvent();
    void ShowSchedule();
    void ClearScheduleArea();
    void DrawKeyHelp();
    void DrawDaysList();           // the daily drawing of the schedule area
    void ShowSystemLine(char sep); // today's weekday, date and time on row 17

private:
    Program& p_;
};

}  // namespace kalomer
