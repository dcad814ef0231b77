/*
 * Converts between the bytes of an event record and the JSON values of its fields, driven by one
 * table of rows. A row for a stored value gives its place and width; a row for a text adds a
 * function that shows the record and one that reads a given text. Each reading function checks the
 * whole text before it puts a value, so a refused text leaves the record untouched. The puts go
 * through ValuesFromText, which looks up the stored values the event gives itself; these must
 * therefore be noted before a text is read. The bytes put are noted too, so that the caller can
 * tell what came from a text.
 */
#include "event/JsonFields.h"

#include <algorithm>
#include <array>
#include <utility>

#include <boost/json/serialize.hpp>

#include "base/Cp437.h"
#include "event/DateCodec.h"
#include "event/EventText.h"

namespace kalomer {

// One bit is set for each byte, whereas the given values are noted by their first offset alone. A
// Long put at offset 10 marks 10, 11, 12 and 13.
void ValuesFromText::Mark(int offset, int width) {
    for (int i = 0; i < width; ++i) written_.set(static_cast<std::size_t>(offset + i));
}
// A value the event gives itself wins without a fault here: the put is dropped and the byte is not
// marked as written. The other puts follow the same rule, each for its own value, so a text that
// covers several values may have some put and others dropped.
void ValuesFromText::Byte(int offset, int value) {
    if (Given(offset)) return;
    record_.PutCodeByte(offset, value);
    Mark(offset, 1);
}
void ValuesFromText::Long(int offset, std::int32_t value) {
    // Looking up the first offset is enough, because a given value is noted there and not at its
    // later bytes.
    if (Given(offset)) return;
    record_.PutLong(offset, value);
    Mark(offset, 4);
}
void ValuesFromText::DayNumber(int offset, long value) {
    if (Given(offset)) return;
    record_.PutDayNumber(offset, value);
    Mark(offset, 2);
}
// Writes and marks as many bytes as the text has and leaves the rest of the area as it was. The
// caller must have checked that the bytes fit; ReadParameter does so before it calls this.
void ValuesFromText::Area(std::string_view bytes) {
    if (Given(ParameterTextOffset)) return;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        record_.PutCodeByte(ParameterTextOffset + static_cast<int>(i), static_cast<unsigned char>(bytes[i]));
    Mark(ParameterTextOffset, static_cast<int>(bytes.size()));
}

std::string JsonText(const Json& value) { return boost::json::serialize(value); }

// The serializer adds the quotes and escapes what JSON requires, so a fault message can hold any
// given text on one line.
std::string Quoted(std::string_view text) { return boost::json::serialize(boost::json::string_view(text)); }

namespace {

using Reading = std::optional<Json>;

// The explicit Boost string view makes the value a JSON string that owns a copy of the characters,
// so temporary text may be passed in.
Json Shown(std::string_view text) { return Json(boost::json::string_view(text)); }

// The text of a string value; every text read here was given as a string.
std::string_view TextOf(const Json& v) {
    // The view returned points into the value and holds only as long as that value does. Another
    // type gives an empty text.
    if (!v.is_string()) return {};
    const boost::json::string& s = v.get_string();
    return {s.data(), s.size()};
}

// ---- the choices: a name of a list ----

template <std::size_t N>
Reading ReadName(const Json& given, int offset, ValuesFromText& values, std::string& fault,
                 const std::array<std::string_view, N>& names, const char* what) {
    const std::string_view t = TextOf(given);
    // The match is exact, including case.
    const auto at = std::find(names.begin(), names.end(), t);
    if (at == names.end()) {
        fault = Quoted(t) + " is not " + what + " name";
        return std::nullopt;
    }
    // The position in the list is the stored byte: the first name puts 0, the third puts 2.
    // Reordering the names would change what existing texts mean.
    values.Byte(offset, static_cast<int>(at - names.begin()));
    return Json();  // as given
}

Json ShowMethod(const EventRecord& r, int) { return Shown(MethodText(r)); }
Reading ReadMethod(const Json& given, int offset, ValuesFromText& values, std::string& fault) {
    return ReadName(given, offset, values, fault, MethodNames, "a method");
}

Json ShowAction(const EventRecord& r, int) { return Shown(ActionText(r)); }
Reading ReadAction(const Json& given, int offset, ValuesFromText& values, std::string& fault) {
    return ReadName(given, offset, values, fault, ActionNames, "an action");
}

Json ShowEnabled(const EventRecord& r, int) { return Shown(EnabledText(r)); }
Reading ReadEnabled(const Json& given, int offset, ValuesFromText& values, std::string& fault) {
    const std::string_view t = TextOf(given);
    if (t != "YES" && t != "NO") {
        fault = Quoted(t) + " is neither YES nor NO";
        return std::nullopt;
    }
    values.Byte(offset, t == "YES" ? Yes : No);
    return Json();  // as given
}

Json ShowTerminate(const EventRecord& r, int) { return Shown(TerminateText(r)); }
Reading ReadTerminate(const Json& given, int offset, ValuesFromText& values, std::string& fault) {
    const std::string_view t = TextOf(given);
    // Two of the three texts put the same byte: both "Shell" and "Not used" read as No. Which of
    // them the event shows afterwards depends on the action too, which is why the row in the table
    // names the action's offset.
    if (t != "Terminate" && t != "Shell" && t != "Not used") {
        fault = Quoted(t) + " is none of Terminate, Shell, Not used";
        return std::nullopt;
    }
    values.Byte(offset, t == "Terminate" ? Yes : No);
    return Json();  // as given
}

// ---- the weekdays of a daily schedule ----

constexpr std::string_view WeekdayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Builds the list in week order, Sunday first, whatever order the names were given in. No day set
// gives an empty list.
Json DaysList(int days) {
    boost::json::array list;
    for (int i = 0; i < 7; ++i)
        if (days & DayBits[static_cast<std::size_t>(i)]) list.emplace_back(Shown(WeekdayShort[i]));
    return list;
}

// Bit 7 belongs to no weekday, so the list shows bits 0-6 only.
Json ShowDays(const EventRecord& r, int offset) { return DaysList(r.CodeByte(offset)); }
Reading ReadDays(const Json& given, int offset, ValuesFromText& values, std::string& fault) {
    int days = 0;
    // The value must already be known to be an array, since get_array does not check the type. The
    // elements are not checked beforehand, so each is tested for being a string here.
    for (const Json& name : given.get_array()) {
        int bit = -1;
        for (int i = 0; i < 7; ++i)
            if (name.is_string() && TextOf(name) == WeekdayShort[i]) bit = i;
        if (bit < 0) {
            fault = JsonText(name) + " is not one of Sun, Mon, Tue, Wed, Thu, Fri, Sat";
            return std::nullopt;
        }
        // Joining the bits makes order and repetition irrelevant: ["Sat","Sun","Sat"] puts the
        // bits of Sunday and Saturday and is returned as ["Sun","Sat"]. An empty list puts 0.
        days |= DayBits[static_cast<std::size_t>(bit)];
    }
    values.Byte(offset, days);
    return DaysList(days);
}

// ---- the run stamps ----

unsigned DayOf(const EventRecord& r, int offset) { return r.DayNumberAt(offset); }
// A run stamp is a day number at its own offset followed by a time at a fixed distance, so every
// stamp function needs just the stamp's offset.
std::int32_t TimeOf(const EventRecord& r, int offset) { return r.LongAt(offset + RunStampTimeOffset); }

Json ShowStamp(const EventRecord& r, int offset) {
    return Shown(StampText(DayOf(r, offset), TimeOf(r, offset)));
}
Reading ReadStamp(const Json& given, int offset, ValuesFromText& values, std::string& fault) {
    const std::string_view t = TextOf(given);
    const auto parts = ParseStampText(t);
    if (!parts) {
        fault = Quoted(t) + " is not a date and time mm/dd/yy hh:mm:ss";
        return std::nullopt;
    }
    // A text without a date still puts both parts: NoDate for the day, and the time it carries.
    values.DayNumber(offset, parts->day ? static_cast<long>(*parts->day) : NoDate);
    values.Long(offset + RunStampTimeOffset, parts->time);
    // Written out as the export writes it, so that "12:34" and "12:34:00" agree; a date keeps
    // its own two-digit year.
    return Shown(std::string(parts->day ? t.substr(0, 8) : std::string_view("00/00/00")) + " " +
                 TimeOfDayToText(parts->time).text);
}

// Null stands for a stamp without a date, which differs from an empty string.
Json IsoValue(const std::optional<std::string>& iso) { return iso ? Shown(*iso) : Json(nullptr); }

Json ShowIso(const EventRecord& r, int offset) {
    return IsoValue(StampIsoText(DayOf(r, offset), TimeOf(r, offset)));
}
// A stamp without a date has no time in its ISO form; its Text still carries one.
Reading ReadIso(const Json& given, int offset, ValuesFromText& values, std::string& fault) {
    // Null says there is no date and nothing about the time, so the time is neither put nor
    // marked.
    if (given.is_null()) {
        values.DayNumber(offset, NoDate);
        return Json();  // as given
    }
    const std::string_view t = TextOf(given);
    const auto parts = ParseStampIso(t);
    if (!parts) {
        fault = Quoted(t) + " is not a date and time yyyy-mm-ddThh:mm:ss";
        return std::nullopt;
    }
    values.DayNumber(offset, static_cast<long>(*parts->day));
    values.Long(offset + RunStampTimeOffset, parts->time);
    // The text is rebuilt from the parsed parts, so that different spellings of one moment compare
    // equal with what the event shows.
    return IsoValue(StampIsoText(*parts->day, parts->time));
}

// Shows the first three letters of the day's name, or an empty text where the day has no weekday.
Json ShowWeekday(const EventRecord& r, int offset) {
    const std::string_view w = WeekdayNameOfDay(DayOf(r, offset));
    return Shown(w == NoWeekday ? std::string_view() : w.substr(0, 3));
}
// The weekday follows from the day; it is only compared.
Reading ReadWeekday(const Json&, int, ValuesFromText&, std::string&) { return Json(); }

// ---- the Parameter and the schedule ----

Json ShowParameter(const EventRecord& r, int) { return Shown(Cp437ToUtf8(r.Parameter())); }
Reading ReadParameter(const Json& given, int offset, ValuesFromText& values, std::string& fault) {
    std::string unknown;
    // The length is checked after conversion because the record counts code page bytes: an
    // accented letter takes two bytes in UTF-8 but one here.
    const auto bytes = Utf8ToCp437(TextOf(given), unknown);
    if (!bytes) {
        fault = "the character " + unknown + " has no byte in code page 437";
        return std::nullopt;
    }
    if (bytes->size() > static_cast<std::size_t>(ParameterAreaSize)) {
        fault = "is " + std::to_string(bytes->size()) + " characters; the record holds 79";
        return std::nullopt;
    }
    // Area and length are separate stored values. If the event gives one of them itself, the text
    // still supplies the other.
    values.Area(*bytes);
    values.Byte(offset, static_cast<int>(bytes->size()));
    return Json();  // as given
}

Json ShowSchedule(const EventRecord& r, int) { return Shown(ScheduleText(r)); }
// One text supplies four stored bytes, so the offsets are named here and the row's own offset goes
// unused. They must stay in step with ScheduleWidth, which tells Says what the text covers.
Reading ReadSchedule(const Json& given, int, ValuesFromText& values, std::string& fault) {
    const std::string_view t = TextOf(given);
    const auto v = ParseScheduleText(t);
    if (!v) {
        fault = Quoted(t) + " is not a schedule";
        return std::nullopt;
    }
    values.Byte(ScheduleKindOffset, v->kind);
    values.Byte(IntervalHoursOffset, v->hours);
    values.Byte(DayOfMonthOffset, v->day);
    values.Byte(MonthOffset, v->month);
    return Json();  // as given
}

using K = FieldKind;

constexpr int StampWidth = RunStampSize;
// The length byte counts as well, so the text covers both Parameter.Length and Parameter.Area.
constexpr int ParameterWidth = 1 + ParameterAreaSize;
constexpr int ScheduleWidth = 4;  // kind, interval, day of the month, month

// Several rows may cover the same bytes: one for the stored value and others for its texts. The
// stored rows should between them cover the whole record, as StoredFieldAt relies on it.
constexpr JsonField Fields[] = {
    Field("Method", K::Byte, MethodOffset, 1),
    Field("MethodText", K::Choice, MethodOffset, 1, ShowMethod, ReadMethod),
    Field("Action", K::Byte, ActionOffset, 1),
    Field("ActionText", K::Choice, ActionOffset, 1, ShowAction, ReadAction),
    Field("MinBaud", K::Long, MinBaudOffset, 4),
    Field("Enabled", K::Byte, EnabledOffset, 1),
    Field("EnabledText", K::Choice, EnabledOffset, 1, ShowEnabled, ReadEnabled),
    Field("NextRun.Day", K::DayNumber, NextRunOffset, 2),
    Field("NextRun.Time", K::Long, NextRunOffset + RunStampTimeOffset, 4),
    Field("NextRun.Text", K::Text, NextRunOffset, StampWidth, ShowStamp, ReadStamp),
    Field("NextRun.ISO", K::TextOrNull, NextRunOffset, StampWidth, ShowIso, ReadIso),
    Field("NextRun.Weekday", K::Text, NextRunOffset, 2, ShowWeekday, ReadWeekday, NextRunOffset),
    Field("LastRun.Day", K::DayNumber, LastRunOffset, 2),
    Field("LastRun.Time", K::Long, LastRunOffset + RunStampTimeOffset, 4),
    Field("LastRun.Text", K::Text, LastRunOffset, StampWidth, ShowStamp, ReadStamp),
    Field("LastRun.ISO", K::TextOrNull, LastRunOffset, StampWidth, ShowIso, ReadIso),
    Field("LastRun.Weekday", K::Text, LastRunOffset, 2, ShowWeekday, ReadWeekday, LastRunOffset),
    Field("Days", K::Byte, DaysOffset, 1),
    Field("DaysText", K::TextList, DaysOffset, 1, ShowDays, ReadDays),
    Field("Terminate", K::Byte, TerminateOffset, 1),
    // Shown as "Not used" where the action runs no program.
    Field("TerminateText", K::Choice, TerminateOffset, 1, ShowTerminate, ReadTerminate, ActionOffset),
    Field("Parameter.Length", K::Byte, ParameterLengthOffset, 1),
    Field("Parameter.Area", K::Area, ParameterTextOffset, ParameterAreaSize),
    Field("Parameter.Text", K::Text, ParameterLengthOffset, ParameterWidth, ShowParameter, ReadParameter),
    Field("ScheduleKind", K::Byte, ScheduleKindOffset, 1),
    Field("IntervalHours", K::Byte, IntervalHoursOffset, 1),
    Field("DayOfMonth", K::Byte, DayOfMonthOffset, 1),
    Field("Month", K::Byte, MonthOffset, 1),
    Field("ScheduleText", K::Text, ScheduleKindOffset, ScheduleWidth, ShowSchedule, ReadSchedule),
};

}  // namespace

std::span<const JsonField> EventJsonFields() { return Fields; }

bool Says(const JsonField& text, const JsonField& stored) {
    return IsText(text.kind) && !IsText(stored.kind) && stored.offset >= text.offset &&
           stored.offset < text.offset + text.width && stored.offset != text.also;
}

// Text rows are passed over because they overlap the stored ones. Any byte of a wide value finds
// its row: NextRunOffset + 1 gives NextRun.Day.
const JsonField& StoredFieldAt(int offset) {
    for (const JsonField& f : Fields)
        if (!IsText(f.kind) && offset >= f.offset && offset < f.offset + f.width) return f;
    return Fields[0];  // every byte is some stored value's
}

}  // namespace kalomer
