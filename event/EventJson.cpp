#include "event/EventJson.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <limits>
#include <optional>

#include "event/EventTable.h"
#include "event/JsonFields.h"
#include "event/JsonReader.h"

namespace kalomer {

namespace {

// ---- writing: the text nlohmann-json's dump(2) gives, written straight from the record ----

void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    out += '"';
    for (const char b : bytes) {
        out += Digits[static_cast<unsigned char>(b) >> 4];
        out += Digits[static_cast<unsigned char>(b) & 15];
    }
    out += '"';
}

void Indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(2 * depth), ' '); }

// A shown text: a string, null, or a list of strings one a line.
void AppendShown(std::string& out, const TextValue& v, int depth) {
    if (v.type == TextValue::Type::Null) {
        out += "null";
    } else if (v.type != TextValue::Type::List) {
        AppendQuoted(out, v.text);
    } else if (v.items.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i > 0) out += ",\n";
            Indent(out, depth + 1);
            AppendQuoted(out, v.items[i].text);
        }
        out += '\n';
        Indent(out, depth);
        out += ']';
    }
}

void AppendValue(std::string& out, const JsonField& f, const EventRecord& r, int depth) {
    switch (f.kind) {
        case FieldKind::Byte: out += std::to_string(r.CodeByte(f.offset)); break;
        case FieldKind::Long: out += std::to_string(r.LongAt(f.offset)); break;
        case FieldKind::DayNumber: out += std::to_string(r.DayNumberAt(f.offset)); break;
        case FieldKind::Area:
            AppendHex(out, r.View().substr(static_cast<std::size_t>(f.offset), ParameterAreaSize));
            break;
        default: AppendShown(out, f.show(r, f.offset), depth);
    }
}

// One event object at depth 2 (inside the document and its Events list); the parts of a group
// make one object of their own.
void AppendEvent(std::string& out, const EventRecord& r, JsonShape shape) {
    constexpr int Depth = 3;
    Indent(out, Depth - 1);
    out += "{\n";
    std::string_view open;  // the group whose object is being written
    bool first = true, firstPart = true;
    const auto close = [&] {
        if (open.empty()) return;
        out += '\n';
        Indent(out, Depth);
        out += '}';
        open = {};
    };
    for (const JsonField& f : EventJsonFields()) {
        if (shape != JsonShape::Both && IsText(f.kind) != (shape == JsonShape::Texts)) continue;
        const std::string_view group = f.Group();
        if (group != open) close();
        if (!group.empty() && group != open) {
            if (!first) out += ",\n";
            Indent(out, Depth);
            AppendQuoted(out, group);
            out += ": {\n";
            open = group;
            first = false;
            firstPart = true;
        }
        int depth = Depth;
        if (!open.empty()) {
            if (!firstPart) out += ",\n";
            firstPart = false;
            depth = Depth + 1;
        } else {
            if (!first) out += ",\n";
            first = false;
        }
        Indent(out, depth);
        AppendQuoted(out, f.Part());
        out += ": ";
        AppendValue(out, f, r, depth);
    }
    close();
    out += '\n';
    Indent(out, Depth - 1);
    out += '}';
}

// ---- reading one event ----

// The row of a field of the event object, or of a part of one of its groups.
const JsonField* FieldNamed(std::string_view group, std::string_view part) {
    // The rows of each group (the event's own fields first), so that a key is compared only with
    // the parts of its own group: every key of every event comes here.
    static const std::vector<std::vector<const JsonField*>> groups = [] {
        std::vector<std::vector<const JsonField*>> rows(1);
        for (const JsonField& f : EventJsonFields()) {
            if (!f.group.empty() && (rows.size() == 1 || rows.back().front()->group != f.group))
                rows.emplace_back();
            (f.group.empty() ? rows.front() : rows.back()).push_back(&f);
        }
        return rows;
    }();
    for (const auto& rows : groups) {
        if (rows.front()->group != group) continue;
        for (const JsonField* f : rows)
            if (f->part == part) return f;
        return nullptr;
    }
    return nullptr;
}

using Type = JsonValue::Type;

// A value given to a text field, as the table reads it, put where the one before was so that its
// room is used again; one of another type is only quoted.
void TextOf(JsonValue v, TextValue& into) {
    into.text.clear();
    switch (v.type()) {
        case Type::String:
            into.type = TextValue::Type::Text;
            into.text.assign(v.Text());
            break;
        case Type::Null: into.type = TextValue::Type::Null; break;
        case Type::Array: {
            into.type = TextValue::Type::List;
            into.items.resize(v.Size());
            std::size_t i = 0;
            for (const JsonValue item : v.Elements()) TextOf(item, into.items[i++]);
            return;
        }
        default: into.type = TextValue::Type::Other; into.text = JsonText(v);
    }
    into.items.clear();
}

// The value of a hexadecimal digit, or -1.
int HexDigit(char c) {
    static constexpr auto Digits = [] {
        std::array<signed char, 256> d{};
        d.fill(-1);
        for (int i = 0; i < 10; ++i) d[static_cast<std::size_t>('0' + i)] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            d[static_cast<std::size_t>('a' + i)] = static_cast<signed char>(10 + i);
            d[static_cast<std::size_t>('A' + i)] = static_cast<signed char>(10 + i);
        }
        return d;
    }();
    return Digits[static_cast<unsigned char>(c)];
}

// More than the table has rows.
constexpr std::size_t MaxRows = 40;

// Reads one event after another, each from nothing, keeping only the room its texts took.
class EventReader {
public:
    explicit EventReader(std::vector<JsonProblem>& problems) : problems_(problems) {}

    // Faults are looked for in four rounds, each through the fields in the export's order: the
    // shape of the object; each value's type and range; what each text says; and, when nothing
    // was found so far, whether every text given is the one the event now shows.
    std::optional<EventRecord> Read(JsonValue e, int number) {
        number_ = number;
        r_ = EventRecord{};
        stored_.reset();
        source_.fill(nullptr);
        given_.fill(std::nullopt);
        failed_ = false;
        if (e.type() != Type::Object) {
            Problem("", "must be an object of fields");
            return std::nullopt;
        }
        const auto fields = EventJsonFields();
        Gather(e);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (given_[i] && !ReadValue(fields[i], *given_[i])) given_[i].reset();
        ValuesFromText values(r_, stored_);
        // What each text given says; a name whose value is given too says only itself.
        std::array<std::optional<TextValue>, MaxRows> said{};
        std::bitset<MaxRows> compared;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const JsonField& f = fields[i];
            if (!given_[i] || !IsText(f.kind)) continue;
            compared.set(i);
            if (f.kind == FieldKind::Choice && values.Given(f.offset)) continue;
            std::string fault;
            values.Forget();
            said[i] = f.read(texts_[i], f.offset, values, fault);
            if (!said[i]) Problem(f.name, fault);
            for (int b = f.offset; b < f.offset + f.width; ++b)  // a text puts only the bytes it shows
                if (values.Written()[static_cast<std::size_t>(b)]) source_[static_cast<std::size_t>(b)] = &f;
        }
        if (failed_) return std::nullopt;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (compared[i]) Agree(fields[i], texts_[i], said[i] ? *said[i] : texts_[i]);
        if (failed_) return std::nullopt;
        return r_;
    }

private:
    void Problem(std::string_view field, std::string message) {
        problems_.push_back({number_, std::string(field), std::move(message)});
        failed_ = true;
    }

    static std::size_t RowOf(const JsonField* f) {
        return static_cast<std::size_t>(f - EventJsonFields().data());
    }

    // Each value given, by its row; unknown fields (in the order of the text), and groups that
    // are not objects, are faults. A text that names the fields in the table's order, as the
    // export writes them, finds each in the row after the one before.
    void Gather(JsonValue e) {
        const auto fields = EventJsonFields();
        // A group by the row of its first part, so that groups are looked at in the table's order.
        std::array<std::optional<JsonValue>, MaxRows> groups{};
        std::size_t next = 0;
        for (const auto field : e.Fields()) {
            const JsonField* f = next < fields.size() ? &fields[next] : nullptr;
            if (f && f->group.empty() && f->part == field.key) {
                given_[next++] = field.value;
            } else if (f && !f->group.empty() && f->group == field.key) {
                groups[next] = field.value;
                while (next < fields.size() && fields[next].group == f->group) ++next;
            } else if ((f = FieldNamed({}, field.key))) {
                given_[RowOf(f)] = field.value;
                next = RowOf(f) + 1;
            } else if ((f = FirstOf(field.key))) {
                groups[RowOf(f)] = field.value;
                next = RowOf(f);
                while (next < fields.size() && fields[next].group == f->group) ++next;
            } else {
                Problem(field.key, "unknown field");
            }
        }
        for (std::size_t row = 0; row < fields.size(); ++row) {
            if (!groups[row]) continue;
            const std::string_view name = fields[row].group;
            if (groups[row]->type() != Type::Object) {
                Problem(name, "must be an object of fields");
                continue;
            }
            std::size_t part = row;
            for (const auto field : groups[row]->Fields()) {
                const JsonField* f =
                    part < fields.size() && fields[part].group == name && fields[part].part == field.key
                        ? &fields[part]
                        : FieldNamed(name, field.key);
                if (f) {
                    given_[RowOf(f)] = field.value;
                    part = RowOf(f) + 1;
                } else {
                    Problem(std::string(name) + "." + std::string(field.key), "unknown field");
                }
            }
        }
    }

    // The first row of a group, or nothing when `group` names none.
    static const JsonField* FirstOf(std::string_view group) {
        for (const JsonField& f : EventJsonFields())
            if (!group.empty() && f.group == group) return &f;
        return nullptr;
    }

    // A stored value is taken as it is; a text only has its type checked here, and is taken as
    // the table reads texts. False when the field can be read no further.
    bool ReadValue(const JsonField& f, JsonValue v) {
        switch (f.kind) {
            case FieldKind::Byte:
            case FieldKind::Long:
            case FieldKind::DayNumber:
            case FieldKind::Area:
                for (int i = 0; i < f.width; ++i) source_[static_cast<std::size_t>(f.offset + i)] = &f;
                stored_.set(static_cast<std::size_t>(f.offset));
                break;
            default: break;
        }
        const Type type = v.type();
        bool typed = false;
        switch (f.kind) {
            case FieldKind::Byte:
                if (const auto n = Whole(v, f.name, 0, 255)) r_.PutCodeByte(f.offset, static_cast<int>(*n));
                return true;
            case FieldKind::Long:
                if (const auto n = Whole(v, f.name, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max()))
                    r_.PutLong(f.offset, static_cast<std::int32_t>(*n));
                return true;
            case FieldKind::DayNumber:
                if (const auto n = Whole(v, f.name, 0, 65535))
                    r_.PutDayNumber(f.offset, static_cast<long>(*n));
                return true;
            case FieldKind::Area: return ReadArea(f, v);
            case FieldKind::Choice:
            case FieldKind::Text:
                typed = type == Type::String;
                if (!typed) Problem(f.name, "must be a text");
                break;
            case FieldKind::TextOrNull:
                typed = type == Type::String || type == Type::Null;
                if (!typed) Problem(f.name, "must be a text or null");
                break;
            case FieldKind::TextList:
                typed = type == Type::Array;
                if (!typed) Problem(f.name, "must be a list of weekday names");
                break;
        }
        if (typed) TextOf(v, texts_[RowOf(&f)]);
        return typed;
    }

    std::optional<long long> Whole(JsonValue v, std::string_view field, long long lo, long long hi) {
        const Type type = v.type();
        if (type != Type::Integer && type != Type::Unsigned) {
            Problem(field, "must be a whole number");
            return std::nullopt;
        }
        const auto outside = [&](const std::string& n) {
            Problem(field, n + " is outside " + std::to_string(lo) + "-" + std::to_string(hi));
            return std::nullopt;
        };
        // A number past the largest signed one is past every limit.
        if (type == Type::Unsigned) return outside(std::to_string(v.Unsigned()));
        const long long n = v.Integer();
        if (n < lo || n > hi) return outside(std::to_string(n));
        return n;
    }

    bool ReadArea(const JsonField& f, JsonValue v) {
        if (v.type() != Type::String) {
            Problem(f.name, "must be a text");
            return false;
        }
        const std::string_view hex = v.Text();
        std::array<std::uint8_t, ParameterAreaSize> bytes{};
        bool digits = hex.size() == 2 * ParameterAreaSize;
        for (std::size_t i = 0; digits && i < bytes.size(); ++i) {
            const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
            digits = high >= 0 && low >= 0;
            bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        if (!digits) {
            Problem(f.name, "must be the 79 bytes of the area as 158 hexadecimal digits");
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), r_.bytes.begin() + f.offset);
        return true;
    }

    // Every text given must be the one the event now shows. When it is not, the line names the
    // fields it disagrees with: those whose bytes hold other values than the text says, or else
    // the field by which the event shows the text otherwise; each as given, or as left out.
    void Agree(const JsonField& f, const TextValue& given, const TextValue& said) {
        const TextValue shown = f.show(r_, f.offset);
        if (said == shown) return;
        EventRecord meant = r_;
        const GivenValues none;
        ValuesFromText values(meant, none);
        std::string ignored;
        f.read(given, f.offset, values, ignored);
        std::vector<const JsonField*> others;
        const auto add = [&](std::size_t b) {
            const JsonField* other = source_[b] ? source_[b] : &StoredFieldAt(static_cast<int>(b));
            if (other != &f && std::find(others.begin(), others.end(), other) == others.end())
                others.push_back(other);
        };
        for (std::size_t b = 0; b < source_.size(); ++b)
            if (values.Written()[b] && meant.bytes[b] != r_.bytes[b]) add(b);
        if (others.empty() && f.also >= 0) add(static_cast<std::size_t>(f.also));
        std::string with;
        for (const JsonField* other : others) {
            with += with.empty() ? "" : " and ";
            with += std::string(other->name);
            if (source_[static_cast<std::size_t>(other->offset)] != other)
                with += " (left out, so " + StoredText(*other) + ")";
            else if (IsText(other->kind)) with += " " + JsonText(texts_[RowOf(other)]);
            else if (other->kind != FieldKind::Area) with += " " + StoredText(*other);
        }
        if (with.empty()) with = "the event";
        Problem(f.name, JsonText(given) + " does not agree with " + with + ", shown as " + JsonText(shown) +
                            "; change or drop one of them");
    }

    // A stored value as its number (the area as the bytes it holds).
    std::string StoredText(const JsonField& f) const {
        switch (f.kind) {
            case FieldKind::Byte: return std::to_string(r_.CodeByte(f.offset));
            case FieldKind::Long: return std::to_string(r_.LongAt(f.offset));
            case FieldKind::DayNumber: return std::to_string(r_.DayNumberAt(f.offset));
            default: return "its bytes";
        }
    }

    std::vector<JsonProblem>& problems_;
    int number_ = 0;
    EventRecord r_;
    GivenValues stored_;
    std::array<const JsonField*, RecordSize> source_{};  // the field each byte was taken from
    std::array<std::optional<JsonValue>, MaxRows> given_{};
    std::array<TextValue, MaxRows> texts_{};  // the texts given (where given_ is), as the table reads them
    bool failed_ = false;
};

}  // namespace

std::string EventsToJson(const std::vector<EventRecord>& events, JsonShape shape) {
    std::string out = "{\n  \"Format\": ";
    AppendQuoted(out, EventsFormat);
    out += ",\n  \"Events\": ";
    if (events.empty()) {
        out += "[]";
    } else {
        out.reserve(out.size() + events.size() * 1100);
        out += "[\n";
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (i > 0) out += ",\n";
            AppendEvent(out, events[i], shape);
        }
        out += "\n  ]";
    }
    out += "\n}\n";
    return out;
}

std::string ProblemText(const JsonProblem& p) {
    std::string s;
    if (p.event > 0) s = "event " + std::to_string(p.event);
    if (!p.field.empty()) s += (s.empty() ? "" : ", ") + p.field;
    s += (s.empty() ? "" : ": ") + p.message;
    // A field name or character taken from the text may hold control characters: written as the
    // JSON text writes them, so that the fault stays one line and sends the terminal nothing.
    std::string line;
    for (const char c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            const std::string quoted = Quoted(std::string_view(&c, 1));
            line += c == 0x7F ? std::string("\\u007f") : quoted.substr(1, quoted.size() - 2);
        } else {
            line += c;
        }
    }
    return line;
}

JsonEvents EventsFromJson(std::string_view text) {
    JsonEvents out;
    if (text.size() > MaxJsonBytes) {
        out.problems.push_back({0, "",
                                "longer than " + std::to_string(MaxJsonBytes / (1024 * 1024)) +
                                    " MiB, the most a JSON text of events may be"});
        return out;
    }
    // Each event is read as soon as the reader has it, while it is small and at hand; its faults
    // count only when the text as a whole is sound, and come after those of the document.
    std::vector<JsonProblem> eventProblems;
    EventReader events(eventProblems);
    int count = 0;
    out.events.reserve(static_cast<std::size_t>(MaxEvents));
    const auto eachEvent = [&](JsonValue e, int number) {
        if (number == 1) {  // the first, or the first of a second reading
            out.events.clear();
            eventProblems.clear();
        }
        count = number;
        if (auto r = events.Read(e, number)) out.events.push_back(*r);
    };
    JsonReader reader;
    const std::optional<JsonValue> root = reader.Read(text, out.problems, eachEvent);
    if (!root) {
        out.events.clear();
        return out;
    }
    if (root->type() != Type::Object) {
        out.problems.push_back({0, "", "the text must be one JSON object with the field Events"});
        return out;
    }
    std::optional<JsonValue> format, list;
    for (const auto field : root->Fields()) {
        if (field.key == "Format") {
            format = field.value;
        } else if (field.key == "Events") {
            list = field.value;
        } else {
            out.problems.push_back({0, std::string(field.key), "unknown field"});
        }
    }
    if (format && !(format->type() == Type::String && format->Text() == EventsFormat))
        out.problems.push_back({0, "Format", JsonText(*format) + " is not " + Quoted(EventsFormat)});
    if (!list || list->type() != Type::Array) {
        out.problems.push_back({0, "Events", "must be a list of events"});
        out.events.clear();
        return out;
    }
    if (count > MaxEvents)
        out.problems.push_back({MaxEvents + 1, "Events",
                                "more than " + std::to_string(MaxEvents) + " events; a node holds at most " +
                                    std::to_string(MaxEvents)});
    out.problems.insert(out.problems.end(), eventProblems.begin(), eventProblems.end());
    if (!out.problems.empty()) out.events.clear();
    return out;
}

}  // namespace kalomer
