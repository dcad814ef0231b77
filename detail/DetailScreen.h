// The event detail screen: a fixed frame of labels, the values of the shown event over it, the
// schedule area and the key-help lines. Every value is placed by the detail layout table; the
// editors show what they change through the same operations.
// Uses the toolkit, the event table (for the count), the shown event and the node's number text.
#pragma once

#include <string>
#include <string_view>

#include "detail/DetailLayout.h"
#include "event/EventTable.h"
#include "event/EventText.h"
#include "event/ShownEvent.h"
#include "screen/Toolkit.h"

namespace kalomer {

// The action name as its place on the detail screen shows it: padded with blanks to 30 columns.
std::string ActionNameField(int action);

// Today's weekday, date and time as the System line shows them, the date separated by `sep`.
std::string SystemLineText(const LocalTime& now, char sep);

class DetailScreen {
public:
    DetailScreen(Toolkit& tk, const EventTable& table, ShownEvent& shown, const std::string& nodeText)
        : tk_(tk), table_(table), shown_(shown), nodeText_(nodeText) {}

    void DrawDetailFrame();
    void ShowEvent();
    void ShowSchedule();
    void ClearScheduleArea();
    void DrawKeyHelp();
    void DrawDaysList();            // the daily drawing of the schedule area
    void ShowSystemLine(char sep);  // today's weekday, date and time

    // The values the editors change, each at its place, in the current colours.
    void ShowAction(int action);
    void ShowMethod(int method);
    void ShowEnabled(bool yes);
    void ShowTerminate(bool terminate);
    void ShowParameter(std::string_view text);
    // A "Lowest baud rate" event's MinBaud, at the Parameter's place: "2400 baud".
    void ShowMinBaud(std::int32_t rate);
    // The Parameter's place as the shown event fills it: its MinBaud for a lowest baud rate
    // event, else the Parameter's text.
    void ShowParameterPlace();
    // A run stamp as typed: its weekday, date and time on the stamp's line.
    void ShowEnteredStamp(DetailField stamp, std::string_view weekday, std::string_view date,
                          std::string_view time);
    // The first line of a new event before its fields are asked for.
    void ShowNewEventHeader();

private:
    void PrintField(DetailField field, std::string_view text, int column = 0);
    void ShowEventNumber();

    Toolkit& tk_;
    const EventTable& table_;
    ShownEvent& shown_;
    const std::string& nodeText_;
};

}  // namespace kalomer
