/*
 * Turns the bytes of an event record into the words of the detail screen and the fixed-width
 * columns of the review table, and reads schedule wording back into values. ScheduleText settles
 * the daily case itself and leaves the other kinds to ScheduleLine. ParseScheduleText takes that
 * same wording apart from the left, so a change to the wording on one side must be made on the
 * other. ReviewRow joins the review pieces, which bring their own padding so that the columns line
 * up.
 */
#include "event/EventText.h"

#include <algorithm>

#include "event/DateCodec.h"

namespace kalomer {

// Only the listed days leave the default: 11 gives "11st", but 12 and 13 give "12th" and "13th". A
// number that is no day of a month, such as 0 or 32, gets "th".
const char* OrdinalSuffix(int day) {
    switch (day) {
        case 1:
        case 11:
        case 21:
        case 31: return "st";
        case 2:
        case 22: return "nd";
        case 3:
        case 23: return "rd";
        default: return "th";
    }
}

std::string_view MethodText(const EventRecord& r) {
    return MethodNames[MethodIndex(r.CodeByte(MethodOffset))];
}
std::string_view ActionText(const EventRecord& r) {
    return ActionNames[ActionIndex(r.CodeByte(ActionOffset))];
}
std::string_view EnabledText(const EventRecord& r) { return r.CodeByte(EnabledOffset) != 0 ? "YES" : "NO"; }

std::string_view TerminateText(const EventRecord& r) {
    const int action = ActionIndex(r.CodeByte(ActionOffset));
    if (action != RunBatchAction && action != RunWcCodeAction) return "Not used";
    return r.CodeByte(TerminateOffset) != 0 ? "Terminate" : "Shell";
}

std::string ScheduleLine(int kind, int intervalHours, int dayOfMonth, int month) {
    const std::string day = std::to_string(dayOfMonth) + OrdinalSuffix(dayOfMonth);
    switch (kind) {
        case HourlySchedule:
            // Only a count above 1 takes the plural, so a stored 0 reads "Every 0 hour".
            return "Every " + std::to_string(intervalHours) + " hour" + (intervalHours > 1 ? "s" : "");
        case MonthlySchedule: return "Monthly, on the " + day;
        case YearlySchedule:
            // A month beyond the table shows as ERR, as the review table shows it.
            return "Yearly, on the " + day + " of " + (month <= 12 ? std::string(MonthNames[month]) : "ERR");
        default: return "";
    }
}

std::string ScheduleLine(const EventRecord& r) {
    return ScheduleLine(r.CodeByte(ScheduleKindOffset), r.CodeByte(IntervalHoursOffset),
                        r.CodeByte(DayOfMonthOffset), r.CodeByte(MonthOffset));
}

std::string ScheduleText(const EventRecord& r) {
    // The daily kind is caught first because ScheduleLine answers it with the same empty text as
    // an unknown kind.
    return r.CodeByte(ScheduleKindOffset) == DailySchedule ? std::string(DailyText) : ScheduleLine(r);
}

namespace {

// A number of one to three decimal digits at the start of `text`, taken off it.
std::optional<int> TakeNumber(std::string_view& text) {
    // The loop takes up to four digits so that a longer number is noticed: "1234" stops at n = 4
    // and is refused, not read as 123 with "4" left over. The cap also keeps v from overflowing.
    // On refusal `text` is untouched.
    std::size_t n = 0;
    int v = 0;
    while (n < text.size() && n < 4 && text[n] >= '0' && text[n] <= '9') v = v * 10 + (text[n++] - '0');
    if (n == 0 || n > 3) return std::nullopt;
    text.remove_prefix(n);
    return v;
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
    // A failed match leaves `text` as it was, which lets ParseScheduleText try one opening after
    // another on the same text.
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A day of the month with any of the suffixes ("1st" .. "31st", and "11st" as well).
std::optional<int> TakeDay(std::string_view& text) {
    const auto day = TakeNumber(text);
    if (!day) return std::nullopt;
    for (const std::string_view suffix : {"st", "nd", "rd", "th"})
        if (TakePrefix(text, suffix)) return day;
    return std::nullopt;
}

// The month of a yearly schedule line: a name, nothing for 0, or ERR for any month past December.
std::optional<int> MonthOfName(std::string_view name) {
    // 13 stands for every month past December, so a stored 200 comes back as 13, which shows as
    // ERR again.
    if (name == "ERR") return 13;
    for (int i = 0; i <= 12; ++i)
        if (name == MonthNames[static_cast<std::size_t>(i)]) return i;
    return std::nullopt;
}

}  // namespace

std::optional<ScheduleValues> ParseScheduleText(std::string_view t) {
    std::optional<ScheduleValues> v;
    if (t == DailyText) {
        v = ScheduleValues{DailySchedule};
    } else if (t.empty()) {
        v = ScheduleValues{YearlySchedule + 1};  // a kind the screen shows nothing for
    } else if (TakePrefix(t, "Every ")) {
        const auto hours = TakeNumber(t);
        if (hours && (t == " hour" || t == " hours")) v = ScheduleValues{HourlySchedule, *hours};
    } else if (TakePrefix(t, "Monthly, on the ")) {
        const auto day = TakeDay(t);
        if (day && t.empty()) v = ScheduleValues{MonthlySchedule, 0, *day};
    } else if (TakePrefix(t, "Yearly, on the ")) {
        const auto day = TakeDay(t);
        if (day && TakePrefix(t, " of "))
            if (const auto month = MonthOfName(t)) v = ScheduleValues{YearlySchedule, 0, *day, *month};
    }
    // TakeNumber lets through up to 999, but each value must fit one byte of the record, so "Every
    // 256 hours" is refused.
    if (v && (v->hours > 255 || v->day > 255)) return std::nullopt;
    return v;
}

namespace {

// The weekday of a stored stamp comes from its day number.
std::string WeekdayOfStamp(const EventRecord& r, int offset) {
    return std::string(WeekdayNameOfDay(r.DayNumberAt(offset)).substr(0, 3));
}

std::string ReviewHours(int h) {
    if (h > 23) h = 0;
    // The blank after "1 hour" stands in for the missing "s", so that 1, 2 and 12 hours all come
    // out nine characters wide.
    std::string s = h == 1 ? "1 hour " : std::to_string(h) + " hours";
    if (h < 10) s += ' ';
    return s + ' ';
}

std::string ReviewDays(int days) {
    static constexpr char Letters[] = "SMTWTFS";
    std::string s;
    // A day that is not set leaves a blank in its place, so each letter keeps its column and the
    // two S and two T stay distinguishable.
    for (int i = 0; i < 7; ++i) s += (days & DayBits[i]) ? Letters[i] : ' ';
    return s + "  ";
}

std::string ReviewDay(int d) { return std::string(d < 10 ? " " : "") + std::to_string(d) + OrdinalSuffix(d); }

}  // namespace

std::string StampLine(const EventRecord& r, int offset) {
    return WeekdayOfStamp(r, offset) + "  " + FormatRunStamp(r, offset);
}

std::string ReviewScheduleText(const EventRecord& r) {
    switch (r.CodeByte(ScheduleKindOffset)) {
        case HourlySchedule: return ReviewHours(r.CodeByte(IntervalHoursOffset));
        case DailySchedule: return ReviewDays(r.CodeByte(DaysOffset));
        case MonthlySchedule: return ReviewDay(r.CodeByte(DayOfMonthOffset)) + "     ";
        case YearlySchedule: {
            const int month = r.CodeByte(MonthOffset);
            const int d = r.CodeByte(DayOfMonthOffset);
            const std::string name = month >= 1 && month <= 12 ? std::string(MonthShortNames[month]) : "ERR";
            // Three characters of month, a blank, four of day and a blank make the nine of the
            // column; a day past 31 is shown as the 1st.
            return name + " " + ReviewDay(d > 31 ? 1 : d) + " ";
        }
        default: return "";
    }
}

std::string ReviewFileName(const EventRecord& r) {
    const int action = r.CodeByte(ActionOffset);
    if (action != RunBatchAction && action != RunWcCodeAction) return std::string(12, ' ');
    std::string text = r.Parameter();
    if (const auto slash = text.rfind('\\'); slash != std::string::npos) text.erase(0, slash + 1);
    // Twelve blanks are added before the cut, so a short or empty name is padded and a long one
    // loses its end.
    return (text + std::string(12, ' ')).substr(0, 12);
}

std::string ReviewRow(int number, const EventRecord& r) {
    std::string number3 = std::to_string(number);
    // The min keeps the unsigned subtraction from wrapping when the number has more than three
    // digits; 7 becomes "  7".
    number3.insert(0, 3 - std::min<std::size_t>(3, number3.size()), ' ');
    const std::string next = FormatRunStamp(r, NextRunOffset);
    // The start column is the last five characters of the next run's stamp, its "hh:mm", so the
    // stamp must never be shorter than that.
    return number3 + (r.CodeByte(EnabledOffset) != 0 ? " YES " : " NO  ") +
           std::string(ActionShortNames[ActionIndex(r.CodeByte(ActionOffset))]) + " " +
           ReviewScheduleText(r) + std::string(MethodText(r)) + " " + next.substr(next.size() - 5) + " " +
           WeekdayOfStamp(r, LastRunOffset) + " " + FormatRunStamp(r, LastRunOffset) + "  " +
           ReviewFileName(r);
}

}  // namespace kalomer
