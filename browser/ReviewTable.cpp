#include <algorithm>

#include "browser/Browser.h"
#include "console/KeyTable.h"
#include "event/DateCodec.h"

namespace kalomer {

namespace {

constexpr const char* Heading = "#  Act  Description  Schedule Type Start    Last Executed      Parameters ";
constexpr const char* Rule = "-- --- ------------- -------- ---- ----- -------------------  ------------";
constexpr const char* KeyLine = "[PgUp] [PgDn] = view event summary           [HOME] = return to main screen";
constexpr int PageRows = 10, FirstRow = 8;

std::string ScheduleText(const EventRecord& r) {
    const int kind = r.CodeByte(ScheduleKindOffset);
    switch (kind) {
        case HourlySchedule: {
            int h = r.CodeByte(IntervalHoursOffset);
            if (h > 23) h = 0;
            std::string s = h == 1 ? "1 hour " : std::to_string(h) + " hours";
            if (h < 10) s += ' ';
            return s + ' ';
        }
        case DailySchedule: {
            static constexpr char Letters[] = "SMTWTFS";
            std::string s;
            const int days = r.CodeByte(DaysOffset);
            for (int i = 0; i < 7; ++i) s += (days & DayBits[i]) ? Letters[i] : ' ';
            return s + "  ";
        }
        case MonthlySchedule: {
            const int d = r.CodeByte(DayOfMonthOffset);
            return std::string(d < 10 ? " " : "") + std::to_string(d) + OrdinalSuffix(d) + "     ";
        }
        case YearlySchedule: {
            const int month = r.CodeByte(MonthOffset);
            int d = r.CodeByte(DayOfMonthOffset);
            if (d > 31) d = 1;
            const std::string name = month >= 1 && month <= 12 ? std::string(MonthShortNames[month]) : "ERR";
            return name + " " + (d < 10 ? " " : "") + std::to_string(d) + OrdinalSuffix(d) + " ";
        }
        default:
            return "";
    }
}

std::string FileNameText(const EventRecord& r) {
    const int action = r.CodeByte(ActionOffset);
    if (action != RunBatchAction && action != RunWcCodeAction) return std::string(12, ' ');
    std::string text = r.Parameter();
    if (const auto slash = text.rfind('\\'); slash != std::string::npos) text.erase(0, slash + 1);
    return (text + std::string(12, ' ')).substr(0, 12);
}

std::string ReviewRow(int number, const EventRecord& r) {
    std::string number3 = std::to_string(number);
    number3.insert(0, 3 - std::min<std::size_t>(3, number3.size()), ' ');
    const std::string next = FormatRunStamp(r, NextRunOffset);
    return number3 + (r.CodeByte(EnabledOffset) != 0 ? " YES " : " NO  ") +
           std::string(ActionShortNames[ActionIndex(r.CodeByte(ActionOffset))]) + " " + ScheduleText(r) +
           std::string(MethodNames[MethodIndex(r.CodeByte(MethodOffset))]) + " " + next.substr(next.size() - 5) +
           " " + std::string(WeekdayNameOfDay(r.DayNumberAt(LastRunOffset)).substr(0, 3)) + " " +
           FormatRunStamp(r, LastRunOffset) + "  " + FileNameText(r);
}

}  // namespace

void Browser::DrawReviewPage() {
    for (int k = 0; k < PageRows; ++k) {
        const int number = ReviewTop + k;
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
    tk_.PrintAt(WorkTop, 3, Heading);
    tk_.PrintAt(WorkTop + 1, 3, Rule);
    ReviewTop = 1;
    tk_.Locate(NoticeRow, 1);
    tk_.ShowCentred(KeyLine);
    for (;;) {
        DrawReviewPage();
        tk_.NoEcho = true;
        tk_.ReadKey();
        if (tk_.LastScan == keys::PgUp.scan)
            ReviewTop = std::max(1, std::min(ReviewTop + PageRows, table_.Count()));
        else if (tk_.LastScan == keys::PgDn.scan)
            ReviewTop = std::max(1, ReviewTop - PageRows);
        else
            break;
    }
    shown_.CurrentEvent = 1;
}

}  // namespace kalomer
