/*
 * Turns the EVENTS and EVENTS:FIELD=VALUE texts of a command line into event numbers and edited
 * records. Parsing gives a pick (all, ranges or a match) and, for a setting, a row of the JSON
 * field table; the pick is then resolved against the events, and the setting is applied to one
 * record at a time. Setting and matching share one path, SetField, which sends stored values to
 * StoredValue and texts to ApplyText. Edits are made in a copy, so the caller's record stays as it
 * was; failure is an empty optional with the fault in words, or the missing event number, beside
 * it.
 */
#include "event/EventEdits.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "event/DateCodec.h"
#include "event/EventText.h"
#include "event/JsonFields.h"

namespace kalomer {

namespace {

// Takes decimal digits with an optional leading minus and nothing else: "-5" and "007" are read,
// while "", "-", "+5" and " 5" give nothing. SetField relies on this to tell a stored number from
// a text.
std::optional<long long> WholeNumber(std::string_view text) {
    std::size_t at = text.size() > 1 && text.front() == '-' ? 1 : 0;
    // Eighteen digits stay below the largest long long (about 9.2e18), so the sum below cannot
    // overflow. Longer input is no number here, even when it is only padded with zeros.
    if (at == text.size() || text.size() - at > 18) return std::nullopt;
    long long v = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        v = v * 10 + (text[at] - '0');
    }
    return text.front() == '-' ? -v : v;
}

// "'text' says": a piece of the command line in quotes, and what is wrong with it.
std::string Named(std::string_view text, std::string_view says) {
    std::string why = "'";
    why.append(text).append("' ").append(says);
    return why;
}

// Strips blanks only, not tabs, and returns a copy that does not depend on the view passed in.
std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    // A text of blanks alone must leave here: substr with npos as its start would throw.
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// The row named: a field of the event, a part ("NextRun.Day"), or a group, which stands for the
// text of its stamp or parameter.
const JsonField* RowNamed(std::string_view name) {
    for (const JsonField& f : EventJsonFields())
        if (f.name == name) return &f;
    // Looked for only after no full name matched, so an exact field name wins over a group of the
    // same name. "NextRun" thus ends at the row whose group is NextRun and whose part is Text.
    for (const JsonField& f : EventJsonFields())
        if (f.group == name && f.part == "Text") return &f;
    return nullptr;
}

// The text that shows a stored value: the one at its offset in its own group.
const JsonField* TextOf(const JsonField& value) {
    for (const JsonField& f : EventJsonFields())
        if (IsText(f.kind) && f.group == value.group && f.offset == value.offset) return &f;
    // A stored value that no text stands for ends here; SetField then accepts nothing but a number
    // for it.
    return nullptr;
}

// Writes a stored value into r and returns an empty string, or returns the fault and leaves r
// untouched. Except for the Area kind, value must already have passed WholeNumber, since its
// result is used without a test.
std::string StoredValue(const JsonField& f, const std::string& value, EventRecord& r) {
    if (f.kind == FieldKind::Area) {
        bool hex = value.size() == 2 * ParameterAreaSize;
        // The length is tested first and the loop stops at the first bad digit, so std::stoi below
        // gets exactly two hexadecimal digits each time and cannot throw. Digits 2i and 2i+1 make
        // byte i: "0a41..." stores 10, then 65.
        for (std::size_t i = 0; hex && i < value.size(); ++i)
            hex = std::isxdigit(static_cast<unsigned char>(value[i])) != 0;
        if (!hex) return "must be the 79 bytes of the area as 158 hexadecimal digits";
        for (int i = 0; i < ParameterAreaSize; ++i)
            r.PutCodeByte(f.offset + i,
                          std::stoi(value.substr(2 * static_cast<std::size_t>(i), 2), nullptr, 16));
        return {};
    }
    const long long n = *WholeNumber(value);
    long long lo = 0, hi = 255;
    if (f.kind == FieldKind::Long) {
        lo = std::numeric_limits<std::int32_t>::min();
        hi = std::numeric_limits<std::int32_t>::max();
    } else if (f.kind == FieldKind::DayNumber) {
        hi = 65535;
    }
    // The test comes before the casts, which would otherwise cut the number down: 256 for a Byte
    // is refused as "256 is outside 0-255", not stored as 0.
    if (n < lo || n > hi) return value + " is outside " + std::to_string(lo) + "-" + std::to_string(hi);
    if (f.kind == FieldKind::Byte) r.PutCodeByte(f.offset, static_cast<int>(n));
    if (f.kind == FieldKind::Long) r.PutLong(f.offset, static_cast<std::int32_t>(n));
    if (f.kind == FieldKind::DayNumber) r.PutDayNumber(f.offset, static_cast<long>(n));
    return {};
}

// The value as the JSON form gives the text: a list of weekdays is written "Sun,Sat".
Json GivenText(const JsonField& f, const std::string& value) {
    if (f.kind != FieldKind::TextList) return Json(boost::json::string_view(value));
    boost::json::array list;
    // One pass for each piece between commas. "Sun,Sat" takes "Sun" at 0 and "Sat" at 4, then ends
    // with at = 8 past the size of 7. A trailing comma leaves at equal to the size and adds an
    // empty name for the table's reader to judge; a blank value gives an empty list.
    for (std::size_t at = 0; at <= value.size() && !Trimmed(value).empty();) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        list.emplace_back(boost::json::string_view(Trimmed(std::string_view(value).substr(at, comma - at))));
        at = comma + 1;
    }
    return list;
}

// ---- the rules of the editors, by the stored value a text stands for ----

// The file name editor upper-cases what is typed and takes no blanks; the hub editor takes a
// single hub's name as typed. Other actions take no parameter.
std::string ParameterAsTyped(const EventRecord& r, const std::string& value, std::string& text) {
    // The action is the one the record holds now, so of two settings that change the action and
    // the parameter, the action has to be applied first.
    const int action = r.CodeByte(ActionOffset);
    text = Trimmed(value);
    if (action != RunBatchAction && action != RunWcCodeAction && action != NodeMailAction)
        return "the action " + std::string(ActionText(r)) + " takes no file and no hub";
    if (text.empty()) return "is empty";
    if (text.size() > 60) return "is " + std::to_string(text.size()) + " characters; the editor takes 60";
    // A hub name leaves before the two steps for file names, so it keeps its inner blanks and its
    // case.
    if (action == NodeMailAction) return {};
    if (text.find(' ') != std::string::npos) return "a file name holds no blanks";
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {};
}

// Judges the record after the text has been written into it, not the text itself. It works by
// offset, which a text's row shares with the value it shows; offsets without a case here have no
// further rule.
std::string EditorRule(const JsonField& f, const EventRecord& r) {
    switch (f.offset) {
        case MethodOffset:
            return r.CodeByte(MethodOffset) <= LastMethod
                       ? ""
                       : "is not a method the editor offers (Flex, Soft, Hard)";
        case ActionOffset:
            return r.CodeByte(ActionOffset) <= LastAction ? "" : "is not an action the editor offers";
        case NextRunOffset:
        case LastRunOffset: {
            const unsigned day = r.DayNumberAt(f.offset);
            return day >= FirstDayWithWeekday && day <= LastStorableDay
                       ? ""
                       : "is not a date the date editor takes (01/01/80 to 06/05/79 of 2079)";
        }
        case ScheduleKindOffset: {
            // The kind decides which of these parts count: the hours are ignored for a monthly
            // schedule, and the month for all but a yearly one.
            const int hours = r.CodeByte(IntervalHoursOffset), day = r.CodeByte(DayOfMonthOffset);
            const int month = r.CodeByte(MonthOffset);
            switch (r.CodeByte(ScheduleKindOffset)) {
                case HourlySchedule:
                    return hours >= 1 && hours <= 23
                               ? ""
                               : "is not a schedule the editor takes (every 1-23 hours)";
                case DailySchedule: return "";
                case MonthlySchedule:
                    return day >= 1 && day <= 31
                               ? ""
                               : "is not a schedule the editor takes (on the 1st to the 31st)";
                case YearlySchedule:
                    // A yearly schedule has no year: 29 February is a day of it.
                    return month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(month, 0)
                               ? ""
                               : "is not a schedule the editor takes (a day of one of the twelve months)";
                default: return "is not a schedule the editor takes";
            }
        }
        default: return "";
    }
}

// A stored value given as a number is held to what some editor can store in its byte: the
// choices of the choice editors, the weekdays, the days and months of the schedule editor, the
// dates and times of the date editor. The text says what is allowed.
std::string NumberRule(const JsonField& f, const EventRecord& r) {
    const auto outside = [](std::string_view what, std::string_view allowed) {
        return "is not " + std::string(what) + " an editor gives: " + std::string(allowed);
    };
    // Each number is judged by its own offset alone, because a numeric setting changes one stored
    // value. A day of 31 passes whatever the month holds, whereas a schedule given as text is
    // checked as a whole by EditorRule.
    switch (f.offset) {
        case MethodOffset:
            return r.CodeByte(f.offset) <= LastMethod ? "" : outside("a method", "0-2 (Flex, Soft, Hard)");
        case ActionOffset:
            return r.CodeByte(f.offset) <= LastAction
                       ? ""
                       : outside("an action", "0-14 (No sysop page ... Node Mail Run)");
        case EnabledOffset:
        case TerminateOffset:
            return r.CodeByte(f.offset) == Yes || r.CodeByte(f.offset) == No
                       ? ""
                       : outside("a choice", "0 (NO) or 255 (YES)");
        case MinBaudOffset: {
            const std::int32_t rate = r.LongAt(f.offset);
            const bool listed =
                rate == 0 || std::find(BaudRates.begin(), BaudRates.end(), rate) != BaudRates.end();
            return listed ? "" : outside("a baud rate", "0 or one of 300, 1200, 2400 ... 57600, 115200");
        }
        case DaysOffset:
            return r.CodeByte(f.offset) <= 127
                       ? ""
                       : outside("a set of weekdays", "0-127 (Sun 1, Mon 2 ... Sat 64)");
        case NextRunOffset + RunStampTimeOffset:
        case LastRunOffset + RunStampTimeOffset:
            return r.LongAt(f.offset) >= 0 && r.LongAt(f.offset) < SecondsPerDay
                       ? ""
                       : outside("a time of day", "0-86399 seconds");
        case ScheduleKindOffset:
            return r.CodeByte(f.offset) <= YearlySchedule
                       ? ""
                       : outside("a schedule", "0-3 (hourly, daily, monthly, yearly)");
        case IntervalHoursOffset:
            return r.CodeByte(f.offset) >= 1 && r.CodeByte(f.offset) <= 23
                       ? ""
                       : outside("an interval", "1-23 hours");
        case DayOfMonthOffset:
            return r.CodeByte(f.offset) >= 1 && r.CodeByte(f.offset) <= 31
                       ? ""
                       : outside("a day of the month", "1-31");
        case MonthOffset:
            return r.CodeByte(f.offset) >= 1 && r.CodeByte(f.offset) <= 12 ? "" : outside("a month", "1-12");
        case NextRunOffset:
        case LastRunOffset: return EditorRule(f, r);
        default: return "";
    }
}

// Reads the text into a copy of the record, then accepts the copy only if the editor's rule holds
// and the record shows the same text back. The order matters: the rule and the comparison both
// look at what the read has stored.
std::optional<EventRecord> ApplyText(const JsonField& f, const std::string& value, const EventRecord& record,
                                     std::string& fault) {
    std::string typed = value;
    if (f.offset == ParameterLengthOffset) {
        // Replaces typed with the trimmed and, for a file, upper-cased form. The comparison at the
        // end uses that form, so "run.bat" is compared as "RUN.BAT".
        fault = ParameterAsTyped(record, value, typed);
        if (!fault.empty()) return std::nullopt;
    }
    const Json given = GivenText(f, typed);
    EventRecord r = record;
    const GivenValues none;
    ValuesFromText values(r, none);
    const std::optional<Json> said = f.read(given, f.offset, values, fault);
    if (!said) return std::nullopt;
    // The text was readable but put no byte into the record, so it only shows something derived
    // from another field. The fault names that field through f.also.
    if (values.Written().none()) {
        fault = "follows from " + std::string(StoredFieldAt(f.also).name) + " and is not set";
        return std::nullopt;
    }
    fault = EditorRule(f, r);
    if (!fault.empty()) {
        fault = Quoted(typed) + " " + fault;
        return std::nullopt;
    }
    // Catches a text that reads well but would appear differently on the screen. A null from the
    // read means it has no wording of its own to offer, so the given text is what must be shown.
    if (const Json shown = f.show(r, f.offset); shown != (said->is_null() ? given : *said)) {
        fault = JsonText(given) + " would be shown as " + JsonText(shown);
        return std::nullopt;
    }
    return r;
}

// The record with the field set. Editors: a stored number too must be one some editor gives,
// as --set demands; RecordOnly: any number the record holds, as a match compares them.
enum class FieldRules { Editors, RecordOnly };
std::optional<EventRecord> SetField(const FieldSetting& setting, const EventRecord& record,
                                    std::string& fault, FieldRules rules) {
    const JsonField& f = *setting.field;
    // Text rows are sorted out first, so digits given to a text field are read as a text. For a
    // stored field, "2" goes the number way and a word such as "Hard" falls through to the text
    // row that shows the same value.
    if (IsText(f.kind)) return ApplyText(f, setting.value, record, fault);
    if (f.kind == FieldKind::Area || WholeNumber(setting.value)) {
        EventRecord r = record;
        fault = StoredValue(f, setting.value, r);
        // A match skips the editors' rule, so Method=7 can find an event that holds 7 although
        // setting it is refused. The area has passed its own check in StoredValue.
        if (fault.empty() && f.kind != FieldKind::Area && rules == FieldRules::Editors) {
            fault = NumberRule(f, r);
            if (!fault.empty()) fault = setting.value + " " + fault;
        }
        if (!fault.empty()) return std::nullopt;
        return r;
    }
    if (const JsonField* text = TextOf(f)) return ApplyText(*text, setting.value, record, fault);
    fault = Quoted(setting.value) + " is not a whole number";
    return std::nullopt;
}

}  // namespace

std::optional<EventPick> ParseEventPick(std::string_view text, std::string& why) {
    EventPick pick;
    if (text == "all") {
        pick.all = true;
        return pick;
    }
    // The first '=' separates name and value, so the value may itself hold further ones.
    if (const std::size_t equals = text.find('='); equals != std::string_view::npos) {
        const std::string_view name = text.substr(0, equals);
        const JsonField* field = RowNamed(name);
        if (!field) {
            why = Named(name, "is no field of the JSON form (Method, MethodText, Action, NextRun.Day, ...)");
            return std::nullopt;
        }
        pick.match = EventMatch{field, std::string(name), std::string(text.substr(equals + 1))};
        return pick;
    }
    // An empty item, as in "", "1,," or "1,", is still visited because at may equal the size;
    // WholeNumber then refuses it.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string_view item = text.substr(at, comma - at);
        const std::size_t dash = item.find('-');
        const auto first = WholeNumber(item.substr(0, dash));
        // A single number becomes a range of one: "3" is stored as 3-3, and "4-6" as 4-6.
        const auto last = dash == std::string_view::npos ? first : WholeNumber(item.substr(dash + 1));
        if (!first || !last || *first < 1 || *last < 1 || item.front() == '-') {
            why = Named(text, "names no events: give numbers from 1 (3), a list (1,4-6) or all");
            return std::nullopt;
        }
        if (*last < *first) {
            why = "the range " + std::string(item) + " runs backwards";
            return std::nullopt;
        }
        const long long most = 1000;  // far past any node, small enough to count
        // Limited while still a long long, since up to 18 digits would not fit the int.
        pick.ranges.emplace_back(static_cast<int>(std::min(*first, most)),
                                 static_cast<int>(std::min(*last, most)));
        at = comma + 1;
    }
    return pick;
}

std::optional<std::vector<int>> PickedEvents(const EventPick& pick, int count, int& missing) {
    std::vector<int> numbers;
    if (pick.all)
        for (int n = 1; n <= count; ++n) numbers.push_back(n);
    for (const auto& [first, last] : pick.ranges) {
        if (last > count) {
            // The first number of this range past the end: with 5 events, "4-8" gives 6 and "9"
            // gives 9.
            missing = std::max(first, count + 1);
            return std::nullopt;
        }
        for (int n = first; n <= last; ++n) numbers.push_back(n);
    }
    // Sorting must come first, as std::unique drops only neighbouring duplicates: "4-6,1,5"
    // becomes 1, 4, 5, 6.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::optional<std::vector<int>> PickedEvents(const EventPick& pick, const std::vector<EventRecord>& events,
                                             int& missing, std::string& fault) {
    if (!pick.match) return PickedEvents(pick, static_cast<int>(events.size()), missing);
    FieldSetting same;
    same.field = pick.match->field;
    same.name = pick.match->name;
    same.value = pick.match->value;
    std::vector<int> numbers;
    // A node without events has nothing to test the value against, so a match there picks nothing
    // and is no fault.
    bool readable = events.empty();
    std::string firstFault;
    for (std::size_t i = 0; i < events.size(); ++i) {
        std::string why;
        const auto set = SetField(same, events[i], why, FieldRules::RecordOnly);
        readable = readable || set.has_value();
        if (!set && firstFault.empty()) firstFault = why;
        // An event matches when setting the field to the value would leave it unchanged, so a
        // match accepts the same spellings as a setting. An event that cannot take the value, such
        // as a file name where the action takes none, is simply not picked; it is a fault only
        // when no event can take it.
        if (set && *set == events[i]) numbers.push_back(static_cast<int>(i) + 1);
    }
    if (!readable) {
        fault = firstFault;
        return std::nullopt;
    }
    return numbers;
}

std::optional<FieldSetting> ParseFieldSetting(std::string_view text, std::string& why) {
    const std::size_t colon = text.find(':');
    // The '=' is sought after the first colon, so "Action=3:Method=2" splits into the match
    // "Action=3" and the setting of Method. Without a colon, npos is passed on and one test covers
    // both missing marks.
    const std::size_t equals = colon == std::string_view::npos ? colon : text.find('=', colon);
    if (equals == std::string_view::npos) {
        why = Named(text, "is not EVENTS:FIELD=VALUE");
        return std::nullopt;
    }
    FieldSetting s;
    const auto events = ParseEventPick(text.substr(0, colon), why);
    if (!events) return std::nullopt;
    s.events = *events;
    const std::string_view name = text.substr(colon + 1, equals - colon - 1);
    s.field = RowNamed(name);
    if (!s.field) {
        why = Named(name, "is no field of the JSON form (Method, MethodText, NextRun, NextRun.Day, ...)");
        return std::nullopt;
    }
    s.name = std::string(name);
    // Everything after that '=' is kept as given, colons, blanks and an empty value included;
    // whether the field can take it is decided when the setting is applied to a record.
    s.value = std::string(text.substr(equals + 1));
    return s;
}

// Does not look at setting.events: the caller picks the records and passes them one by one.
// setting.field must not be null, as ParseFieldSetting ensures for the settings it returns.
std::optional<EventRecord> ApplySetting(const FieldSetting& setting, const EventRecord& record,
                                        std::string& fault) {
    return SetField(setting, record, fault, FieldRules::Editors);
}

}  // namespace kalomer
