#include "event/EventJson.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "screen/Cp437.h"
#include "event/DateCodec.h"
#include "event/EventText.h"
#include "event/EventTable.h"

namespace kalomer {

namespace {

// Keys keep the order in which they are written, so the text follows the record layout.
using Json = nlohmann::ordered_json;

// ---- the texts of a record ----

std::string WeekdayShort(int i) { return std::string(WeekdayNames[static_cast<std::size_t>(i)].substr(0, 3)); }

Json DaysTextOf(int days) {
    Json list = Json::array();
    for (int i = 0; i < 7; ++i)
        if (days & DayBits[i]) list.push_back(WeekdayShort(i));
    return list;
}

Json StampIsoOf(unsigned day, std::int32_t time) {
    const auto iso = StampIsoText(day, time);
    return iso ? Json(*iso) : Json(nullptr);
}

std::string StampWeekdayOf(unsigned day) {
    const std::string_view w = WeekdayNameOfDay(day);
    return w == NoWeekday ? std::string() : std::string(w.substr(0, 3));
}

std::string HexOf(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string s;
    for (const char b : bytes) {
        s += Digits[static_cast<unsigned char>(b) >> 4];
        s += Digits[static_cast<unsigned char>(b) & 15];
    }
    return s;
}

Json StampJson(const EventRecord& r, int offset) {
    const unsigned day = r.DayNumberAt(offset);
    const std::int32_t time = r.LongAt(offset + RunStampTimeOffset);
    Json j;
    j["Day"] = day;
    j["Time"] = time;
    j["Text"] = StampText(day, time);
    j["ISO"] = StampIsoOf(day, time);
    j["Weekday"] = StampWeekdayOf(day);
    return j;
}

Json EventJson(const EventRecord& r) {
    Json j;
    j["Method"] = r.CodeByte(MethodOffset);
    j["MethodText"] = std::string(MethodText(r));
    j["Action"] = r.CodeByte(ActionOffset);
    j["ActionText"] = std::string(ActionText(r));
    j["MinBaud"] = r.LongAt(MinBaudOffset);
    j["Enabled"] = r.CodeByte(EnabledOffset);
    j["EnabledText"] = std::string(EnabledText(r));
    j["NextRun"] = StampJson(r, NextRunOffset);
    j["LastRun"] = StampJson(r, LastRunOffset);
    j["Days"] = r.CodeByte(DaysOffset);
    j["DaysText"] = DaysTextOf(r.CodeByte(DaysOffset));
    j["Terminate"] = r.CodeByte(TerminateOffset);
    j["TerminateText"] = std::string(TerminateText(r));
    const std::string_view area = r.View().substr(ParameterTextOffset, ParameterAreaSize);
    j["Parameter"] = {{"Length", r.CodeByte(ParameterLengthOffset)},
                      {"Area", HexOf(area)},
                      {"Text", Cp437ToUtf8(r.Parameter())}};
    j["ScheduleKind"] = r.CodeByte(ScheduleKindOffset);
    j["IntervalHours"] = r.CodeByte(IntervalHoursOffset);
    j["DayOfMonth"] = r.CodeByte(DayOfMonthOffset);
    j["Month"] = r.CodeByte(MonthOffset);
    j["ScheduleText"] = ScheduleText(r);
    return j;
}

// ---- reading a JSON text, with the place of a fault ----

// Builds the document and keeps the path to the value being read, so that a broken text can be
// named by event and field; a field given twice in one object is a problem of its own.
class LocatingBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit LocatingBuilder(std::vector<JsonProblem>& problems) : problems_(problems) {}
    Json root;

    bool null() { return Add(nullptr); }
    bool boolean(bool v) { return Add(v); }
    bool number_integer(number_integer_t v) { return Add(v); }
    bool number_unsigned(number_unsigned_t v) { return Add(v); }
    bool number_float(number_float_t v, const string_t&) { return Add(v); }
    bool string(string_t& v) { return Add(v); }
    bool binary(binary_t& v) { return Add(Json::binary(v)); }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(string_t& k) {
        Frame& f = frames_.back();
        if (f.value->contains(k)) {
            JsonProblem p = Place(false);
            p.field = JoinField(p.field, k);
            p.message = "given twice";
            problems_.push_back(p);
        }
        f.key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        JsonProblem p = Place(true);
        std::string what = e.what();
        // nlohmann's text names the line and column after "parse error ".
        if (const auto at = what.find("parse error "); at != std::string::npos) what.erase(0, at + 12);
        p.message = "broken JSON " + what;
        problems_.push_back(p);
        return false;
    }

private:
    struct Frame {
        Json* value;
        std::string key;        // of an object: the field being read
        std::size_t count = 0;  // of an array: elements begun
    };

    static std::string JoinField(const std::string& field, const std::string& part) {
        return field.empty() ? part : field + "." + part;
    }

    // Where the reader is: at the innermost level the next element of an array, or the field
    // last named of an object; further out the element or field that holds the inner level.
    JsonProblem Place(bool atError) const {
        std::vector<std::string> path;
        std::optional<std::size_t> eventIndex;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            const bool innermost = i + 1 == frames_.size();
            if (f.value->is_array()) {
                const std::size_t index = innermost && atError ? f.count : f.count - 1;
                if (i == 1 && path.size() == 1 && path[0] == "Events") {
                    eventIndex = index;
                    path.clear();
                } else {
                    path.push_back(std::to_string(index));
                }
            } else if (!f.key.empty() && (!innermost || atError)) {
                path.push_back(f.key);
            }
        }
        JsonProblem p;
        if (eventIndex) p.event = static_cast<int>(*eventIndex) + 1;
        for (const auto& part : path) p.field = JoinField(p.field, part);
        return p;
    }

    Json* Insert(Json v) {
        if (frames_.empty()) {
            root = std::move(v);
            return &root;
        }
        Frame& f = frames_.back();
        if (f.value->is_array()) {
            ++f.count;
            f.value->push_back(std::move(v));
            return &f.value->back();
        }
        Json& slot = (*f.value)[f.key];
        slot = std::move(v);
        return &slot;
    }
    bool Add(Json v) {
        Insert(std::move(v));
        return true;
    }
    bool Open(Json container) {
        frames_.push_back({Insert(std::move(container)), {}, 0});
        return true;
    }
    bool Close() {
        frames_.pop_back();
        return true;
    }

    std::vector<JsonProblem>& problems_;
    std::vector<Frame> frames_;
};

// ---- checking one event ----

// The ISO form of a stamp, or null for none.
std::optional<StampParts> StampOfIso(const Json& iso) {
    if (iso.is_null()) return StampParts{std::nullopt, 0};
    return ParseStampIso(iso.get<std::string>());
}

// The texts of a stamp written out again as the export writes them, so that "12:34" and
// "12:34:00" agree; a two-digit-year text keeps its own digits.
std::string CanonicalStampText(const std::string& given, const StampParts& parts) {
    const std::string time = TimeOfDayToText(parts.time).text;
    return (parts.day ? given.substr(0, 8) : std::string("00/00/00")) + " " + time;
}

std::string Quoted(const std::string& s) { return Json(s).dump(); }

class EventReader {
public:
    EventReader(int number, std::vector<JsonProblem>& problems) : number_(number), problems_(problems) {}

    std::optional<EventRecord> Read(const Json& e) {
        if (!e.is_object()) {
            Problem("", "must be an object of fields");
            return std::nullopt;
        }
        for (const auto& [key, value] : e.items())
            if (!Known(key)) Problem(key, "unknown field");
        ReadStored(e);
        CheckTextTypes(e);
        DeriveFromTexts(e);
        CheckTexts(e);
        if (failed_) return std::nullopt;
        return r_;
    }

private:
    struct ByteField {
        const char* name;
        int offset;
    };
    static constexpr ByteField ByteFields[] = {
        {"Method", MethodOffset},         {"Action", ActionOffset},
        {"Enabled", EnabledOffset},       {"Days", DaysOffset},
        {"Terminate", TerminateOffset},   {"ScheduleKind", ScheduleKindOffset},
        {"IntervalHours", IntervalHoursOffset}, {"DayOfMonth", DayOfMonthOffset},
        {"Month", MonthOffset},
    };
    static constexpr const char* TextFields[] = {"MethodText", "ActionText", "EnabledText", "DaysText",
                                                 "TerminateText", "ScheduleText"};

    static bool Known(const std::string& key) {
        for (const auto& f : ByteFields)
            if (key == f.name) return true;
        for (const char* f : TextFields)
            if (key == f) return true;
        return key == "MinBaud" || key == "NextRun" || key == "LastRun" || key == "Parameter";
    }

    void Problem(const std::string& field, const std::string& message) {
        problems_.push_back({number_, field, message});
        failed_ = true;
    }

    std::optional<long long> Whole(const Json& v, const std::string& field, long long lo, long long hi) {
        if (!v.is_number_integer()) {
            Problem(field, "must be a whole number");
            return std::nullopt;
        }
        const bool fits = v.is_number_unsigned() ? v.get<unsigned long long>() <= static_cast<unsigned long long>(hi)
                                                 : v.get<long long>() >= lo && v.get<long long>() <= hi;
        if (!fits) {
            Problem(field, v.dump() + " is outside " + std::to_string(lo) + "-" + std::to_string(hi));
            return std::nullopt;
        }
        return v.get<long long>();
    }

    // A text field's value; its type was checked once, before anything else.
    static std::optional<std::string> Text(const Json& v) {
        if (!v.is_string()) return std::nullopt;
        return v.get<std::string>();
    }

    void CheckTextType(const Json& object, const char* key, const std::string& field) {
        if (const auto it = object.find(key); it != object.end() && !it->is_string()) Problem(field, "must be a text");
    }

    void CheckTextTypes(const Json& e) {
        for (const char* f : {"MethodText", "ActionText", "EnabledText", "TerminateText", "ScheduleText"})
            CheckTextType(e, f, f);
        for (const char* stamp : {"NextRun", "LastRun"})
            if (const auto it = e.find(stamp); it != e.end() && it->is_object()) {
                CheckTextType(*it, "Text", std::string(stamp) + ".Text");
                CheckTextType(*it, "Weekday", std::string(stamp) + ".Weekday");
                if (const auto iso = it->find("ISO"); iso != it->end() && !iso->is_string() && !iso->is_null())
                    Problem(std::string(stamp) + ".ISO", "must be a text or null");
            }
        if (const auto it = e.find("Parameter"); it != e.end() && it->is_object()) {
            CheckTextType(*it, "Text", "Parameter.Text");
            CheckTextType(*it, "Area", "Parameter.Area");
        }
    }

    // Stored values, taken as they are.
    void ReadStored(const Json& e) {
        for (const auto& f : ByteFields)
            if (const auto it = e.find(f.name); it != e.end()) {
                if (const auto v = Whole(*it, f.name, 0, 255)) r_.PutCodeByte(f.offset, static_cast<int>(*v));
                stored_.push_back(f.name);
            }
        if (const auto it = e.find("MinBaud"); it != e.end())
            if (const auto v = Whole(*it, "MinBaud", std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()))
                r_.PutLong(MinBaudOffset, static_cast<std::int32_t>(*v));
        ReadStoredStamp(e, "NextRun", NextRunOffset);
        ReadStoredStamp(e, "LastRun", LastRunOffset);
        ReadStoredParameter(e);
    }

    const Json* Part(const Json& e, const char* name, const std::initializer_list<const char*>& parts) {
        const auto it = e.find(name);
        if (it == e.end()) return nullptr;
        if (!it->is_object()) {
            Problem(name, "must be an object of fields");
            return nullptr;
        }
        for (const auto& item : it->items()) {
            const std::string& key = item.key();
            if (std::find_if(parts.begin(), parts.end(), [&](const char* p) { return key == p; }) == parts.end())
                Problem(std::string(name) + "." + key, "unknown field");
        }
        return &*it;
    }

    void ReadStoredStamp(const Json& e, const char* name, int offset) {
        const Json* s = Part(e, name, {"Day", "Time", "Text", "ISO", "Weekday"});
        if (!s) return;
        const std::string field = name;
        if (const auto it = s->find("Day"); it != s->end())
            if (const auto v = Whole(*it, field + ".Day", 0, 65535)) r_.PutDayNumber(offset, static_cast<long>(*v));
        if (const auto it = s->find("Time"); it != s->end())
            if (const auto v = Whole(*it, field + ".Time", std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()))
                r_.PutLong(offset + RunStampTimeOffset, static_cast<std::int32_t>(*v));
    }

    void ReadStoredParameter(const Json& e) {
        const Json* p = Part(e, "Parameter", {"Length", "Area", "Text"});
        if (!p) return;
        if (const auto it = p->find("Length"); it != p->end())
            if (const auto v = Whole(*it, "Parameter.Length", 0, 255))
                r_.PutCodeByte(ParameterLengthOffset, static_cast<int>(*v));
        if (const auto it = p->find("Area"); it != p->end()) {
            const auto hex = Text(*it);
            if (!hex) return;
            const bool digits = std::all_of(hex->begin(), hex->end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
            if (hex->size() != 2 * ParameterAreaSize || !digits) {
                Problem("Parameter.Area", "must be the 79 bytes of the area as 158 hexadecimal digits");
                return;
            }
            for (int i = 0; i < ParameterAreaSize; ++i)
                r_.PutCodeByte(ParameterTextOffset + i, std::stoi(hex->substr(2 * static_cast<std::size_t>(i), 2), nullptr, 16));
        }
    }

    bool Stored(const char* name) const {
        return std::find_if(stored_.begin(), stored_.end(), [&](const char* s) { return std::string_view(s) == name; }) !=
               stored_.end();
    }

    // A stored value that is missing comes from its text, where the text names one; what the
    // editors write is taken for a text that stands for several values.
    void DeriveFromTexts(const Json& e) {
        DeriveChoice(e, "MethodText", "Method", MethodOffset, MethodNames, "a method");
        DeriveChoice(e, "ActionText", "Action", ActionOffset, ActionNames, "an action");
        if (const auto it = e.find("EnabledText"); it != e.end() && !Stored("Enabled"))
            if (const auto t = Text(*it)) {
                if (*t == "YES" || *t == "NO")
                    r_.PutCodeByte(EnabledOffset, *t == "YES" ? Yes : No);
                else
                    Problem("EnabledText", Quoted(*t) + " is neither YES nor NO");
            }
        if (const auto it = e.find("TerminateText"); it != e.end() && !Stored("Terminate"))
            if (const auto t = Text(*it)) {
                if (*t == "Terminate" || *t == "Shell" || *t == "Not used")
                    r_.PutCodeByte(TerminateOffset, *t == "Terminate" ? Yes : No);
                else
                    Problem("TerminateText", Quoted(*t) + " is none of Terminate, Shell, Not used");
            }
        if (const auto it = e.find("DaysText"); it != e.end())
            if (const auto days = DaysOfText(*it); days && !Stored("Days")) r_.PutCodeByte(DaysOffset, *days);
        if (const auto it = e.find("ScheduleText"); it != e.end()) DeriveSchedule(*it);
        DeriveStamp(e, "NextRun", NextRunOffset);
        DeriveStamp(e, "LastRun", LastRunOffset);
        DeriveParameter(e);
    }

    template <std::size_t N>
    void DeriveChoice(const Json& e, const char* textField, const char* valueField, int offset,
                      const std::array<std::string_view, N>& names, const char* what) {
        const auto it = e.find(textField);
        if (it == e.end()) return;
        const auto t = Text(*it);
        if (!t || Stored(valueField)) return;
        const auto at = std::find(names.begin(), names.end(), *t);
        if (at == names.end())
            Problem(textField, Quoted(*t) + " is not " + what + " name");
        else
            r_.PutCodeByte(offset, static_cast<int>(at - names.begin()));
    }

    std::optional<int> DaysOfText(const Json& v) {
        if (!v.is_array()) {
            Problem("DaysText", "must be a list of weekday names");
            return std::nullopt;
        }
        int days = 0;
        for (const auto& name : v) {
            int bit = -1;
            for (int i = 0; i < 7; ++i)
                if (name.is_string() && name.get<std::string>() == WeekdayShort(i)) bit = i;
            if (bit < 0) {
                Problem("DaysText", name.dump() + " is not one of Sun, Mon, Tue, Wed, Thu, Fri, Sat");
                return std::nullopt;
            }
            days |= DayBits[bit];
        }
        return days;
    }

    void DeriveSchedule(const Json& v) {
        const auto t = Text(v);
        if (!t) return;
        const auto values = ParseScheduleText(*t);
        if (!values) {
            Problem("ScheduleText", Quoted(*t) + " is not a schedule");
            return;
        }
        const struct {
            const char* name;
            int offset, value;
        } parts[] = {{"ScheduleKind", ScheduleKindOffset, values->kind},
                     {"IntervalHours", IntervalHoursOffset, values->hours},
                     {"DayOfMonth", DayOfMonthOffset, values->day},
                     {"Month", MonthOffset, values->month}};
        for (const auto& p : parts)
            if (!Stored(p.name)) r_.PutCodeByte(p.offset, p.value);
    }

    void DeriveStamp(const Json& e, const char* name, int offset) {
        const auto it = e.find(name);
        if (it == e.end() || !it->is_object()) return;
        const Json& s = *it;
        const std::string field = name;
        std::optional<StampParts> fromIso, fromText;
        if (const auto iso = s.find("ISO"); iso != s.end() && (iso->is_null() || iso->is_string())) {
            if (!(fromIso = StampOfIso(*iso)))
                Problem(field + ".ISO", Quoted(iso->get<std::string>()) + " is not a date and time yyyy-mm-ddThh:mm:ss");
        }
        if (const auto text = s.find("Text"); text != s.end())
            if (const auto t = Text(*text); t && !(fromText = ParseStampText(*t)))
                Problem(field + ".Text", Quoted(*t) + " is not a date and time mm/dd/yy hh:mm:ss");
        const std::optional<StampParts>& from = fromIso ? fromIso : fromText;
        if (!from) return;
        if (!s.contains("Day")) r_.PutDayNumber(offset, from->day ? static_cast<long>(*from->day) : NoDate);
        // A stamp without a date has no time in its ISO form; the Text still carries one.
        const std::optional<StampParts>& timeFrom = fromIso && fromIso->day ? fromIso : fromText ? fromText : fromIso;
        if (!s.contains("Time")) r_.PutLong(offset + RunStampTimeOffset, timeFrom->time);
    }

    void DeriveParameter(const Json& e) {
        const auto it = e.find("Parameter");
        if (it == e.end() || !it->is_object()) return;
        const auto text = it->find("Text");
        if (text == it->end()) return;
        const auto t = Text(*text);
        if (!t) return;
        std::string unknown;
        const auto bytes = Utf8ToCp437(*t, unknown);
        if (!bytes) {
            Problem("Parameter.Text", "the character " + unknown + " has no byte in code page 437");
            return;
        }
        if (bytes->size() > static_cast<std::size_t>(ParameterAreaSize)) {
            Problem("Parameter.Text", "is " + std::to_string(bytes->size()) + " characters; the record holds 79");
            return;
        }
        if (!it->contains("Area"))
            for (std::size_t i = 0; i < bytes->size(); ++i)
                r_.PutCodeByte(ParameterTextOffset + static_cast<int>(i), static_cast<unsigned char>((*bytes)[i]));
        if (!it->contains("Length")) r_.PutCodeByte(ParameterLengthOffset, static_cast<int>(bytes->size()));
    }

    // Every text given must be the one the event now shows.
    void Agree(const std::string& field, const std::string& given, const std::string& shown) {
        if (given != shown)
            Problem(field, Quoted(given) + " does not agree with the event, which shows " + Quoted(shown));
    }

    void CheckTexts(const Json& e) {
        if (failed_) return;  // a value already refused would only be reported again here
        const auto text = [&](const char* field) -> std::optional<std::string> {
            const auto it = e.find(field);
            return it == e.end() ? std::nullopt : std::optional(it->get<std::string>());
        };
        if (const auto t = text("MethodText")) Agree("MethodText", *t, std::string(MethodText(r_)));
        if (const auto t = text("ActionText")) Agree("ActionText", *t, std::string(ActionText(r_)));
        if (const auto t = text("EnabledText")) Agree("EnabledText", *t, std::string(EnabledText(r_)));
        if (const auto t = text("TerminateText")) Agree("TerminateText", *t, std::string(TerminateText(r_)));
        if (const auto t = text("ScheduleText")) Agree("ScheduleText", *t, ScheduleText(r_));
        if (const auto it = e.find("DaysText"); it != e.end()) {
            // Bit 7 belongs to no weekday, so only bits 0-6 are compared.
            const int shown = r_.CodeByte(DaysOffset) & 0x7F;
            if (DaysOfText(*it) != shown)
                Problem("DaysText", it->dump() + " does not agree with the event, which shows " + DaysTextOf(shown).dump());
        }
        CheckStampTexts(e, "NextRun", NextRunOffset);
        CheckStampTexts(e, "LastRun", LastRunOffset);
        if (const auto p = e.find("Parameter"); p != e.end())
            if (const auto t = p->find("Text"); t != p->end())
                Agree("Parameter.Text", t->get<std::string>(), Cp437ToUtf8(r_.Parameter()));
    }

    void CheckStampTexts(const Json& e, const char* name, int offset) {
        const auto it = e.find(name);
        if (it == e.end()) return;
        const std::string field = name;
        const unsigned day = r_.DayNumberAt(offset);
        const std::int32_t time = r_.LongAt(offset + RunStampTimeOffset);
        if (const auto t = it->find("Text"); t != it->end()) {
            const std::string given = t->get<std::string>();
            Agree(field + ".Text", CanonicalStampText(given, *ParseStampText(given)), StampText(day, time));
        }
        if (const auto t = it->find("ISO"); t != it->end()) {
            const StampParts parts = *StampOfIso(*t);
            const Json canonical = parts.day ? StampIsoOf(*parts.day, parts.time) : Json(nullptr);
            const Json shown = StampIsoOf(day, time);
            if (canonical != shown)
                Problem(field + ".ISO", t->dump() + " does not agree with the event, which shows " + shown.dump());
        }
        if (const auto t = it->find("Weekday"); t != it->end())
            if (const auto w = Text(*t)) Agree(field + ".Weekday", *w, StampWeekdayOf(day));
    }

    int number_;
    std::vector<JsonProblem>& problems_;
    EventRecord r_;
    std::vector<const char*> stored_;
    bool failed_ = false;
};

}  // namespace

std::string EventsToJson(const std::vector<EventRecord>& events) {
    Json doc;
    doc["Format"] = std::string(EventsFormat);
    doc["Events"] = Json::array();
    for (const auto& r : events) doc["Events"].push_back(EventJson(r));
    return doc.dump(2) + "\n";
}

std::string ProblemText(const JsonProblem& p) {
    std::string s;
    if (p.event > 0) s = "event " + std::to_string(p.event);
    if (!p.field.empty()) s += (s.empty() ? "" : ", ") + p.field;
    return s + (s.empty() ? "" : ": ") + p.message;
}

JsonEvents EventsFromJson(std::string_view text) {
    JsonEvents out;
    LocatingBuilder builder(out.problems);
    if (!Json::sax_parse(text, &builder) || !out.problems.empty()) return out;
    const Json& doc = builder.root;
    if (!doc.is_object()) {
        out.problems.push_back({0, "", "the text must be one JSON object with the field Events"});
        return out;
    }
    for (const auto& [key, value] : doc.items())
        if (key != "Format" && key != "Events") out.problems.push_back({0, key, "unknown field"});
    if (const auto f = doc.find("Format"); f != doc.end() && *f != EventsFormat)
        out.problems.push_back({0, "Format", f->dump() + " is not " + Quoted(std::string(EventsFormat))});
    const auto events = doc.find("Events");
    if (events == doc.end() || !events->is_array()) {
        out.problems.push_back({0, "Events", "must be a list of events"});
        return out;
    }
    if (events->size() > static_cast<std::size_t>(MaxEvents))
        out.problems.push_back({MaxEvents + 1, "Events", "more than " + std::to_string(MaxEvents) +
                                                             " events; a node holds at most " + std::to_string(MaxEvents)});
    int number = 0;
    for (const auto& e : *events) {
        EventReader reader(++number, out.problems);
        if (auto r = reader.Read(e)) out.events.push_back(*r);
    }
    if (!out.problems.empty()) out.events.clear();
    return out;
}

}  // namespace kalomer
