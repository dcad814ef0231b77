#include "browser/Browser.h"

namespace kalomer {

void Browser::SortByTime() {
    tk_.ClearMessageBand();
    tk_.ApplyColours(Highlight);
    tk_.Locate(NoticeRow, 1);
    if (table_.Count() < 2) {
        tk_.ShowCentred("Not enough events to sort");
        tk_.Pause(2);
    } else {
        tk_.ShowCentred("Sorting events by execution time");
        tk_.Pause(1);
    }
    // Even a table too short to sort counts as changed, as it always has.
    table_.SortByTime();
    shown_.CurrentEvent = 1;
    detail_.ShowEvent();
}

}  // namespace kalomer
