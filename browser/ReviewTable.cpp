/*
 * Shows the event table in the work area, ten numbered rows to a page. ReviewTable draws the
 * heading and key line once, then repeats three steps: draw the page from `top`, read a key, move
 * `top`. The first key that does not page ends it, with event 1 as the current event whatever page
 * was in view.
 */
#include <algorithm>

#include "browser/Browser.h"
#include "browser/BrowserHelp.h"
#include "event/EventText.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

constexpr const char* KeyLine = "[PgUp] [PgDn] = view event summary           [HOME] = return to main screen";
constexpr int PageRows = 10, FirstRow = 8;

}  // namespace

void Browser::DrawReviewPage(int top) {
    for (int k = 0; k < PageRows; ++k) {
        const int number = top + k;
        const TableEntry entry = number <= table_.Count() ? table_.Entry(number) : TableEntry{};
        // Rows are padded to the frame, so a shorter row leaves nothing of the page before.
        std::string row = entry ? ReviewRow(number, *entry) : std::string();
        if (row.size() < 77) row.append(77 - row.size(), ' ');
        tk_.PrintAt(FirstRow + k, 2, row);
    }
}

void Browser::ReviewTable() {
    tk_.ClearBand(WorkTop, WorkBottom);
    tk_.ClearMessageBand();
    tk_.PrintAt(WorkTop, 2 + ReviewRowIndent, ReviewHeading);
    tk_.PrintAt(WorkTop + 1, 2 + ReviewRowIndent, ReviewRule);
    int top = 1;  // the number of the page's first row
    tk_.Locate(NoticeRow, 1);
    tk_.ShowCentred(KeyLine);
    for (;;) {
        DrawReviewPage(top);
        const int scan = tk_.ReadKey({.NoEcho = true, .Help = help::ReviewTable}).LastScan;
        // PgUp moves on to higher numbers. With 25 events, page 21 goes to min(31, 25) = 25, which
        // shows one row; an empty table gives 0, raised to 1.
        if (scan == keys::PgUp.scan) top = std::max(1, std::min(top + PageRows, table_.Count()));
        else if (scan == keys::PgDn.scan) top = std::max(1, top - PageRows);
        else break;
    }
    shown_.CurrentEvent = 1;
}

}  // namespace kalomer
