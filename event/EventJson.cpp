#include "event/EventJson.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_set>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/serializer.hpp>

#include "event/EventTable.h"
#include "event/JsonFields.h"
#include "event/NodeList.h"

namespace kalomer {

namespace {

// ---- writing ----

std::string Hex(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const char b : bytes) {
        hex += Digits[static_cast<unsigned char>(b) >> 4];
        hex += Digits[static_cast<unsigned char>(b) & 15];
    }
    return hex;
}

Json ValueOf(const JsonField& f, const EventRecord& r) {
    switch (f.kind) {
        case FieldKind::Byte: return r.CodeByte(f.offset);
        case FieldKind::Long: return r.LongAt(f.offset);
        case FieldKind::DayNumber: return r.DayNumberAt(f.offset);
        case FieldKind::Area:
            return Json(boost::json::string_view(
                Hex(r.View().substr(static_cast<std::size_t>(f.offset), ParameterAreaSize))));
        default: return f.show(r, f.offset);
    }
}

// More than the table has rows.
constexpr std::size_t MaxRows = 40;

// The stored values that the texts of `r` alone would not give back, as an import reads them:
// a value no text stands for (MinBaud), and bytes no text shows (an Enabled of 1, a method past
// the table, bit 7 of the days, the Parameter's area past its text, a time out of range ...).
std::bitset<MaxRows> NotToldByTexts(const EventRecord& r) {
    const auto fields = EventJsonFields();
    EventRecord fromTexts;
    const GivenValues none;
    ValuesFromText values(fromTexts, none);
    for (const JsonField& f : fields) {
        std::string fault;
        if (IsText(f.kind)) f.read(f.show(r, f.offset), f.offset, values, fault);
    }
    std::bitset<MaxRows> rows;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const JsonField& f = fields[i];
        if (IsText(f.kind)) continue;
        const auto at = static_cast<std::size_t>(f.offset), width = static_cast<std::size_t>(f.width);
        const bool told =
            std::any_of(fields.begin(), fields.end(), [&](const JsonField& t) { return Says(t, f); });
        rows[i] = !told || r.View().substr(at, width) != fromTexts.View().substr(at, width);
    }
    return rows;
}

// One event's object, its fields in the table's order, the parts of a group in an object of
// their own. The texts alone carry beside them every stored value they would not give back, so
// that each shape imports to the same bytes.
Json EventObject(const EventRecord& r, JsonShape shape, const boost::json::storage_ptr& storage) {
    boost::json::object e(storage);
    const auto fields = EventJsonFields();
    const std::bitset<MaxRows> beside =
        shape == JsonShape::Texts ? NotToldByTexts(r) : std::bitset<MaxRows>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const JsonField& f = fields[i];
        if (shape != JsonShape::Both && IsText(f.kind) != (shape == JsonShape::Texts) && !beside[i]) continue;
        Json value = ValueOf(f, r);
        if (f.group.empty()) {
            e[f.part] = std::move(value);
        } else {
            Json& group = e[f.group];
            if (!group.is_object()) group = boost::json::object(storage);
            group.get_object()[f.part] = std::move(value);
        }
    }
    return e;
}

// The layout of the text: one field or element a line, indented by two blanks a level, as
// people write JSON by hand and as diff shows a change best. Boost.JSON writes a value on one
// line only; every key and every plain value here is its writing. A list may also be given one
// element at a time (Open, Element, Close), so that no more than one event is ever built.
class Layout {
public:
    explicit Layout(std::string& out) : out_(out) {}

    void Write(const Json& v, int depth) {
        if (v.is_object() && !v.get_object().empty()) {
            out_ += '{';
            bool first = true;
            for (const auto& field : v.get_object()) {
                Next(first, depth);
                Key(field.key());
                Write(field.value(), depth + 1);
            }
            Newline(depth);
            out_ += '}';
        } else if (v.is_array() && !v.get_array().empty()) {
            bool first = true;
            Open('[', first);
            for (const Json& element : v.get_array()) Element(first, element, depth);
            Close(']', depth);
        } else {
            writer_.reset(&v);
            Flush();
        }
    }
    // A field of an object that is written by hand: its key, then Write its value.
    void Field(bool& first, int depth, std::string_view key) {
        Next(first, depth);
        Key(key);
    }
    void Open(char bracket, bool& first) {
        out_ += bracket;
        first = true;
    }
    // An element of a list that is written by hand: Open its object, then its Fields.
    void Item(bool& first, int depth) { Next(first, depth); }
    void Element(bool& first, const Json& v, int depth) {
        Next(first, depth);
        Write(v, depth + 1);
    }
    void Close(char bracket, int depth) {
        Newline(depth);
        out_ += bracket;
    }

private:
    void Newline(int level) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(2 * level), ' ');
    }
    void Next(bool& first, int depth) {
        if (!first) out_ += ',';
        first = false;
        Newline(depth + 1);
    }
    void Key(std::string_view key) {
        writer_.reset(boost::json::string_view(key));
        Flush();
        out_ += ": ";
    }
    void Flush() {
        while (!writer_.done()) {
            char buffer[256];
            const auto written = writer_.read(buffer, sizeof buffer);
            out_.append(written.data(), written.size());
        }
    }

    std::string& out_;
    boost::json::serializer writer_;  // one for every value, so that none allocates
};

// The events of a node as the value of the field Events of the object being written at `depth`,
// each event in turn, in room that is used again for the next.
void WriteEvents(Layout& layout, const std::vector<EventRecord>& events, JsonShape shape, int depth) {
    if (events.empty()) {
        layout.Write(boost::json::array(), depth + 1);
        return;
    }
    std::array<unsigned char, 16 * 1024> buffer;
    bool first = true;
    layout.Open('[', first);
    for (const EventRecord& r : events) {
        boost::json::monotonic_resource room(buffer.data(), buffer.size());
        layout.Element(first, EventObject(r, shape, boost::json::storage_ptr(&room)), depth + 1);
    }
    layout.Close(']', depth + 1);
}

// ---- reading the document ----

// Takes Boost.JSON's parse of the text, value by value, and checks it as it goes: no field
// given twice in one object, no value nested deeper than MaxJsonDepth; and where the text
// breaks, says so by event and field, with the parser's line and column. Keeps only what the
// import reads: the document's Format, and each element of its Events list, which is handed on
// as soon as it is complete and then dropped, so that no more than one event is ever held. The
// keys of an object are compared one by one while it has few, and by a hash once it has many,
// so that an object of any size is checked in one pass.
class DocumentReader {
public:
    // An event of the document's Events list (node -1), or of the Events of the node-th element
    // of its Nodes list; with its number in its list, from 1.
    using EachEvent = std::function<void(const Json&, int node, int number)>;
    using ErrorCode = boost::json::error_code;
    using View = boost::json::string_view;
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    DocumentReader(std::vector<JsonProblem>& problems, EachEvent eachEvent)
        : problems_(problems), eachEvent_(std::move(eachEvent)) {}

    bool on_document_begin(ErrorCode&) { return true; }
    bool on_document_end(ErrorCode&) { return true; }
    bool on_object_begin(ErrorCode& ec) { return Open(true, ec); }
    bool on_object_end(std::size_t, ErrorCode&) { return Close(); }
    bool on_array_begin(ErrorCode& ec) { return Open(false, ec); }
    bool on_array_end(std::size_t, ErrorCode&) { return Close(); }
    bool on_key_part(View s, std::size_t, ErrorCode&) {
        part_.append(s.data(), s.size());
        return true;
    }
    bool on_key(View s, std::size_t, ErrorCode&) {
        part_.append(s.data(), s.size());
        Key(part_);
        part_.clear();
        return true;
    }
    bool on_string_part(View s, std::size_t, ErrorCode&) {
        part_.append(s.data(), s.size());
        return true;
    }
    bool on_string(View s, std::size_t, ErrorCode&) {
        if (part_.empty()) return Add(s);
        part_.append(s.data(), s.size());
        Add(View(part_));
        part_.clear();
        return true;
    }
    bool on_number_part(View, ErrorCode&) { return true; }
    bool on_int64(std::int64_t v, View, ErrorCode&) { return Add(v); }
    bool on_uint64(std::uint64_t v, View, ErrorCode&) { return Add(v); }
    bool on_double(double v, View, ErrorCode&) { return Add(v); }
    bool on_bool(bool v, ErrorCode&) { return Add(v); }
    bool on_null(ErrorCode&) { return Add(nullptr); }
    bool on_comment_part(View, ErrorCode&) { return true; }  // the parse takes no comments
    bool on_comment(View, ErrorCode&) { return true; }

    // Where the text breaks, said by event and field: `where` gives the line and column, `what`
    // the parser's word for the fault.
    void Broken(const std::string& where, const std::string& what) {
        JsonProblem p = Place(true);
        p.message = "broken JSON " + where + ": " + what;
        problems_.push_back(p);
    }

    // What the document's object gives, or one object of its Nodes list.
    struct Scope {
        std::vector<std::string> unknown;   // fields it does not know
        std::optional<bool> eventsAreList;  // Events given, and whether as a list
        int events = 0;                     // elements of the Events list
        Json number;                        // of a node: its Node
        bool numberGiven = false;
    };
    // What the document as a whole gives, once it is read.
    bool rootIsObject = false;
    Scope document;
    std::optional<bool> nodesAreList;        // Nodes given, and whether as a list
    std::deque<std::optional<Scope>> nodes;  // its elements; nothing for one that is no object
    const Json* Format() const { return formatGiven_ ? &format_ : nullptr; }

private:
    enum class Role : std::uint8_t {
        Document,  // the document's object
        Nodes,     // its Nodes list
        Node,      // an object of that list
        Events,    // the Events list of the document or of a node
        Kept,      // a value that is being built
        Skipped,   // a value that is only checked
    };
    struct Frame {
        bool object = false;
        Role role = Role::Skipped;
        Scope* scope = nullptr;  // Document, Node, Events: what it gives
        int node = -1;           // Node, Events: the node's place in the Nodes list
        Json* value = nullptr;   // Kept: the object or list being built
        std::string key;         // of an object: the field being read
        Json* slot = nullptr;    // of an object being kept: where the value of that field goes
        std::size_t count = 0;   // of a list: elements begun
        // Of an object that is not built: its keys while they are few, and once they are many.
        std::vector<std::string> keys;
        std::unordered_set<std::string> many;
    };
    static constexpr std::size_t FewKeys = 32;

    static std::string JoinField(const std::string& field, const std::string& part) {
        return field.empty() ? part : field + "." + part;
    }

    // Where the reader is: at the innermost level the next element of a list, or the field
    // last named of an object; further out the element or field that holds the inner level.
    JsonProblem Place(bool atError) const {
        std::vector<std::string> path;
        std::optional<std::size_t> eventIndex, nodeIndex;
        for (std::size_t i = 0; i < depth_; ++i) {
            const Frame& f = frames_[i];
            const bool innermost = i + 1 == depth_;
            if (!f.object) {
                const std::size_t index = innermost && atError ? f.count : f.count - 1;
                if (f.role == Role::Nodes) {
                    nodeIndex = index;
                    path.clear();
                } else if (f.role == Role::Events) {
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
        if (nodeIndex) p.nodeItem = static_cast<int>(*nodeIndex) + 1;
        for (const auto& part : path) p.field = JoinField(p.field, part);
        return p;
    }

    // Where a value that begins now goes, and as what; nullptr for a value only checked.
    Json* Begin(Role& role) {
        role = Role::Skipped;
        if (depth_ == 0) return nullptr;
        Frame& f = frames_[depth_ - 1];
        if (!f.object) ++f.count;
        switch (f.role) {
            case Role::Document:
            case Role::Node:
                if (f.slot == &eventsMark_) {
                    role = Role::Events;
                    f.scope->eventsAreList = false;  // till it opens as a list
                } else if (f.slot == &nodesMark_) {
                    role = Role::Nodes;
                    nodesAreList = false;
                } else if (f.slot) {
                    role = Role::Kept;
                }
                return f.slot == &eventsMark_ || f.slot == &nodesMark_ ? nullptr : f.slot;
            case Role::Nodes:
                role = Role::Node;
                nodes.emplace_back();  // nothing, till it opens as an object
                return nullptr;
            case Role::Events:
                if (f.count > static_cast<std::size_t>(MaxEvents) || !problems_.empty()) return nullptr;
                role = Role::Kept;
                // Made anew in the room: a value assigned to keeps the storage it was made with.
                event_.reset();
                room_.emplace(buffer_.data(), buffer_.size());
                return &event_.emplace(boost::json::storage_ptr(&*room_));
            case Role::Kept:
                // The value of a field given twice is only checked: the text is refused.
                role = f.object && !f.slot ? Role::Skipped : Role::Kept;
                if (f.object) return f.slot;
                f.value->get_array().emplace_back(nullptr);
                return &f.value->get_array().back();
            case Role::Skipped: return nullptr;
        }
        return nullptr;
    }

    void Key(const std::string& k);

    // A value is complete: an event of a list is handed on.
    void Done(Json* value) {
        if (depth_ == 0 || frames_[depth_ - 1].role != Role::Events || !value) return;
        const Frame& list = frames_[depth_ - 1];
        eachEvent_(*value, list.node, static_cast<int>(list.count));
    }

    template <typename V>
    bool Add(V&& v) {
        if (depth_ == 0) return true;  // a document that is no object
        Role role;
        Json* at = Begin(role);
        if (at) *at = std::forward<V>(v);  // in the storage of the value it goes into
        Done(at);
        return true;
    }

    bool Open(bool object, ErrorCode& ec) {
        if (depth_ >= static_cast<std::size_t>(MaxJsonDepth)) {
            ec = boost::json::error::too_deep;
            // Named by the field of the event (or of the document) that holds the deep value.
            JsonProblem p = Place(true);
            if (const auto dot = p.field.find('.'); dot != std::string::npos) p.field.resize(dot);
            p.message = "nested deeper than " + std::to_string(MaxJsonDepth) + " levels; events need 4";
            problems_.push_back(p);
            return false;
        }
        Role role = Role::Skipped;
        Json* at = nullptr;
        if (depth_ == 0) {
            rootIsObject = object;
            if (object) role = Role::Document;
        } else {
            at = Begin(role);
            const Frame& parent = frames_[depth_ - 1];
            if (role == Role::Events) {
                parent.scope->eventsAreList = !object;
                if (object) role = Role::Skipped;
            } else if (role == Role::Nodes) {
                nodesAreList = !object;
                if (object) role = Role::Skipped;
            } else if (role == Role::Node && !object) {
                role = Role::Skipped;
            }
        }
        if (at) {
            if (object) {
                at->emplace_object();
            } else {
                at->emplace_array();
            }
        }
        if (depth_ == frames_.size()) frames_.emplace_back();
        const Frame* parent = depth_ > 0 ? &frames_[depth_ - 1] : nullptr;
        Scope* scope = role == Role::Document ? &document : nullptr;
        int node = -1;
        if (role == Role::Node) {
            node = static_cast<int>(nodes.size()) - 1;
            scope = &nodes.back().emplace();
        } else if (role == Role::Events) {
            scope = parent->scope;
            node = parent->node;
        }
        Frame& f = frames_[depth_++];
        f.object = object;
        f.role = role;
        f.scope = scope;
        f.node = node;
        f.value = at;
        f.key.clear();
        f.slot = nullptr;
        f.count = 0;
        f.keys.clear();
        f.many.clear();
        return true;
    }

    bool Close() {
        const Frame& f = frames_[--depth_];
        if (f.role == Role::Events) f.scope->events = static_cast<int>(f.count);
        Done(f.value);
        return true;
    }

    std::vector<JsonProblem>& problems_;
    EachEvent eachEvent_;
    std::vector<Frame> frames_;  // the open objects and lists, innermost last; reused
    std::size_t depth_ = 0;      // the frames in use
    Json format_;                // the document's Format
    bool formatGiven_ = false;
    // The event being read, in room of its own that is used again for each.
    std::array<unsigned char, 16 * 1024> buffer_;
    std::optional<boost::json::monotonic_resource> room_;
    std::optional<Json> event_;
    Json eventsMark_;   // marks the slot of an Events list; holds nothing
    Json nodesMark_;    // and of the document's Nodes
    std::string part_;  // a key or string given in parts
};

void DocumentReader::Key(const std::string& k) {
    Frame& f = frames_[depth_ - 1];
    f.key = k;
    bool twice = false;
    if (f.role == Role::Kept) {
        // The object being built finds a key given twice itself, by its hash.
        boost::json::object& fields = f.value->get_object();
        // An event's object has room for all its fields at once.
        if (fields.empty()) fields.reserve(frames_[depth_ - 2].role == Role::Events ? 24 : 6);
        const auto [at, fresh] = fields.emplace(k, nullptr);
        twice = !fresh;
        f.slot = fresh ? &at->value() : nullptr;
    } else if (!f.many.empty()) {
        twice = !f.many.insert(k).second;
    } else {
        twice = std::find(f.keys.begin(), f.keys.end(), k) != f.keys.end();
        if (!twice) {
            f.keys.push_back(k);
            if (f.keys.size() > FewKeys) {
                f.many.reserve(2 * FewKeys);
                f.many.insert(f.keys.begin(), f.keys.end());
            }
        }
    }
    if (twice) {
        JsonProblem p = Place(false);
        p.field = JoinField(p.field, k);
        p.message = "given twice";
        problems_.push_back(p);
    }
    if (f.role != Role::Document && f.role != Role::Node) return;
    f.slot = nullptr;
    if (twice) return;
    Scope& scope = *f.scope;
    const bool ofDocument = f.role == Role::Document;
    if (k == "Events") {
        f.slot = &eventsMark_;
    } else if (ofDocument && k == "Format") {
        f.slot = &format_;
        formatGiven_ = true;
    } else if (ofDocument && k == "Nodes") {
        f.slot = &nodesMark_;
    } else if (!ofDocument && k == "Node") {
        f.slot = &scope.number;
        scope.numberGiven = true;
    } else {
        scope.unknown.push_back(k);
    }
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

// Reads one event after another, each from nothing, keeping only the room its texts took.
class EventReader {
public:
    explicit EventReader(std::vector<JsonProblem>& problems) : problems_(problems) {}

    // Faults are looked for in four rounds, each through the fields in the export's order: the
    // shape of the object; each value's type and range; what each text says; and, when nothing
    // was found so far, whether every text given is the one the event now shows.
    std::optional<EventRecord> Read(const Json& e, int number) {
        number_ = number;
        r_ = EventRecord{};
        stored_.reset();
        source_.fill(nullptr);
        given_.fill(nullptr);
        texts_.fill(nullptr);
        malformed_.reset();
        failed_ = false;
        if (!e.is_object()) {
            Problem("", "must be an object of fields");
            return std::nullopt;
        }
        const auto fields = EventJsonFields();
        Gather(e);
        std::bitset<MaxRows> present;
        for (std::size_t i = 0; i < fields.size(); ++i) present[i] = given_[i] != nullptr || malformed_[i];
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (given_[i] && !ReadValue(fields[i], *given_[i])) given_[i] = nullptr;
        Missing(present);
        ValuesFromText values(r_, stored_);
        // What each text given says; a name whose value is given too says only itself.
        std::array<std::optional<Json>, MaxRows> said{};
        std::bitset<MaxRows> compared;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const JsonField& f = fields[i];
            if (!given_[i] || !IsText(f.kind)) continue;
            compared.set(i);
            if (f.kind == FieldKind::Choice && values.Given(f.offset)) continue;
            std::string fault;
            values.Forget();
            said[i] = f.read(*texts_[i], f.offset, values, fault);
            if (!said[i]) Problem(f.name, fault);
            for (int b = f.offset; b < f.offset + f.width; ++b)  // a text puts only the bytes it shows
                if (values.Written()[static_cast<std::size_t>(b)]) source_[static_cast<std::size_t>(b)] = &f;
        }
        if (failed_) return std::nullopt;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (compared[i])
                Agree(fields[i], *texts_[i], said[i] && !said[i]->is_null() ? *said[i] : *texts_[i]);
        if (failed_) return std::nullopt;
        return r_;
    }

private:
    // Every stored value is given, as itself or by a text that stands for it; one given by
    // neither is missing, and the line says what would give it.
    void Missing(const std::bitset<MaxRows>& present) {
        // The rows of the texts that stand for each stored value, found once.
        static const std::vector<std::vector<std::size_t>> sayers = [] {
            const auto fields = EventJsonFields();
            std::vector<std::vector<std::size_t>> rows(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i)
                for (std::size_t t = 0; t < fields.size(); ++t)
                    if (Says(fields[t], fields[i])) rows[i].push_back(t);
            return rows;
        }();
        const auto fields = EventJsonFields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const JsonField& f = fields[i];
            if (IsText(f.kind) || present[i]) continue;
            if (std::any_of(sayers[i].begin(), sayers[i].end(), [&](std::size_t t) { return present[t]; }))
                continue;
            std::string give(f.name);
            for (std::size_t k = 0; k < sayers[i].size(); ++k)
                give += (k + 1 == sayers[i].size() ? " or " : ", ") + std::string(fields[sayers[i][k]].name);
            Problem(f.name, "missing; give " + give);
        }
    }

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
    void Gather(const Json& e) {
        const auto fields = EventJsonFields();
        // A group by the row of its first part, so that groups are looked at in the table's order.
        std::array<const Json*, MaxRows> groups{};
        std::size_t next = 0;
        for (const auto& field : e.get_object()) {
            const std::string_view key = field.key();
            const JsonField* f = next < fields.size() ? &fields[next] : nullptr;
            if (f && f->group.empty() && f->part == key) {
                given_[next++] = &field.value();
            } else if (f && !f->group.empty() && f->group == key) {
                groups[next] = &field.value();
                while (next < fields.size() && fields[next].group == f->group) ++next;
            } else if ((f = FieldNamed({}, key))) {
                given_[RowOf(f)] = &field.value();
                next = RowOf(f) + 1;
            } else if ((f = FirstOf(key))) {
                groups[RowOf(f)] = &field.value();
                next = RowOf(f);
                while (next < fields.size() && fields[next].group == f->group) ++next;
            } else {
                Problem(key, "unknown field");
            }
        }
        for (std::size_t row = 0; row < fields.size(); ++row) {
            if (!groups[row]) continue;
            const std::string_view name = fields[row].group;
            if (!groups[row]->is_object()) {
                Problem(name, "must be an object of fields");
                for (std::size_t part = row; part < fields.size() && fields[part].group == name; ++part)
                    malformed_.set(part);  // given, if not as it should be
                continue;
            }
            std::size_t part = row;
            for (const auto& field : groups[row]->get_object()) {
                const std::string_view key = field.key();
                const JsonField* f =
                    part < fields.size() && fields[part].group == name && fields[part].part == key
                        ? &fields[part]
                        : FieldNamed(name, key);
                if (f) {
                    given_[RowOf(f)] = &field.value();
                    part = RowOf(f) + 1;
                } else {
                    Problem(std::string(name) + "." + std::string(key), "unknown field");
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
    bool ReadValue(const JsonField& f, const Json& v) {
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
                typed = v.is_string();
                if (!typed) Problem(f.name, "must be a text");
                break;
            case FieldKind::TextOrNull:
                typed = v.is_string() || v.is_null();
                if (!typed) Problem(f.name, "must be a text or null");
                break;
            case FieldKind::TextList:
                typed = v.is_array();
                if (!typed) Problem(f.name, "must be a list of weekday names");
                break;
        }
        if (typed) texts_[RowOf(&f)] = &v;
        return typed;
    }

    std::optional<long long> Whole(const Json& v, std::string_view field, long long lo, long long hi) {
        if (!v.is_int64() && !v.is_uint64()) {
            Problem(field, "must be a whole number");
            return std::nullopt;
        }
        const auto outside = [&](const std::string& n) {
            Problem(field, n + " is outside " + std::to_string(lo) + "-" + std::to_string(hi));
            return std::nullopt;
        };
        // A number past the largest signed one is past every limit.
        // A number past the largest signed one is past every limit.
        if (v.is_uint64()) return outside(std::to_string(v.get_uint64()));
        const long long n = v.get_int64();
        if (n < lo || n > hi) return outside(std::to_string(n));
        return n;
    }

    bool ReadArea(const JsonField& f, const Json& v) {
        if (!v.is_string()) {
            Problem(f.name, "must be a text");
            return false;
        }
        const std::string_view hex = v.get_string();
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
    void Agree(const JsonField& f, const Json& given, const Json& said) {
        const Json shown = f.show(r_, f.offset);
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
            else if (IsText(other->kind)) with += " " + JsonText(*texts_[RowOf(other)]);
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
    std::array<const Json*, MaxRows> given_{};
    std::array<const Json*, MaxRows> texts_{};  // the texts given, where their type is right
    std::bitset<MaxRows> malformed_;            // the parts of a group that is given as no object
    bool failed_ = false;
};

// The line and column of byte `at` of `text`, both counted from 1, as an editor shows them.
std::string LineAndColumn(std::string_view text, std::size_t at) {
    const std::string_view before = text.substr(0, at);
    const auto lines = std::count(before.begin(), before.end(), '\n');
    const auto lineStart = before.rfind('\n');
    const std::size_t column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
    return "at line " + std::to_string(lines + 1) + ", column " + std::to_string(column);
}

// Boost.JSON's strict parse of the whole text (RFC 8259: no comments, no trailing commas, UTF-8
// checked); a byte order mark before the text is passed over, as editors may write one. False
// when the text breaks, or the reader refused it; every fault is then among the problems.
bool Parse(std::string_view text, boost::json::basic_parser<DocumentReader>& parser) {
    constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";
    const std::size_t start = text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    boost::json::error_code ec;
    const std::size_t at = start + parser.write_some(false, text.data() + start, text.size() - start, ec);
    if (ec == boost::json::error::too_deep) return false;  // said by the reader
    if (!ec && at < text.size()) ec = boost::json::error::extra_data;
    if (!ec) return true;
    // What stands there: a character as it is written, any other byte by its value.
    std::string what = ec.message();
    if (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        static constexpr char Digits[] = "0123456789abcdef";
        what += c > 0x20 && c < 0x7F ? " at " + Quoted(std::string_view(&text[at], 1))
                                     : std::string(" at the byte 0x") + Digits[c >> 4] + Digits[c & 15];
    }
    parser.handler().Broken(LineAndColumn(text, at), what);
    return false;
}

}  // namespace

std::string EventsToJson(const std::vector<EventRecord>& events, JsonShape shape) {
    std::string out;
    out.reserve(events.size() * 1100 + 64);
    Layout layout(out);
    out += '{';
    bool first = true;
    layout.Field(first, 0, "Format");
    layout.Write(Json(boost::json::string_view(EventsFormat)), 1);
    layout.Field(first, 0, "Events");
    WriteEvents(layout, events, shape, 0);
    out += "\n}\n";
    return out;
}

std::string JsonLines(const Json& value) {
    std::string out;
    Layout(out).Write(value, 0);
    return out + '\n';
}

std::string NodesToJson(const std::vector<JsonNodeEvents>& nodes, JsonShape shape) {
    std::string out;
    std::size_t events = 0;
    for (const auto& n : nodes) events += n.events.size();
    out.reserve(events * 1100 + nodes.size() * 64 + 64);
    Layout layout(out);
    out += '{';
    bool first = true;
    layout.Field(first, 0, "Format");
    layout.Write(Json(boost::json::string_view(NodesFormat)), 1);
    layout.Field(first, 0, "Nodes");
    if (nodes.empty()) {
        layout.Write(boost::json::array(), 1);
    } else {
        bool firstNode = true;
        layout.Open('[', firstNode);
        for (const JsonNodeEvents& n : nodes) {
            bool firstField = true;
            layout.Item(firstNode, 1);
            layout.Open('{', firstField);
            layout.Field(firstField, 2, "Node");
            layout.Write(Json(n.node), 3);
            layout.Field(firstField, 2, "Events");
            WriteEvents(layout, n.events, shape, 2);
            layout.Close('}', 2);
        }
        layout.Close(']', 1);
    }
    out += "\n}\n";
    return out;
}

std::string ProblemText(const JsonProblem& p) {
    std::string s;
    if (p.node >= 0) s = "node " + std::to_string(p.node);
    if (p.node < 0 && p.nodeItem > 0) s = "Nodes item " + std::to_string(p.nodeItem);
    if (p.event > 0) s += (s.empty() ? "" : ", ") + std::string("event ") + std::to_string(p.event);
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

namespace {

std::string TooMany() {
    return "more than " + std::to_string(MaxEvents) + " events; a node holds at most " +
           std::to_string(MaxEvents);
}

// The nodes of a JSON of several, each checked: an object with a Node number of the board,
// given once, and an Events list of at most MaxEvents. Their events were read as they came.
void CheckNodes(const DocumentReader& doc, std::vector<std::vector<EventRecord>>& read, JsonEvents& out) {
    std::vector<int> numbers(doc.nodes.size(), -1);
    std::vector<bool> seen(HighestNode + 1, false);
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const int item = static_cast<int>(i) + 1;
        const auto problem = [&](std::string field, std::string message, int event = 0) {
            JsonProblem p{event, std::move(field), std::move(message)};
            p.nodeItem = item;
            out.problems.push_back(p);
        };
        if (!doc.nodes[i]) {
            problem("", "must be an object of Node and Events");
            out.nodes.push_back({-1, {}});  // so that the places stay those of the list
            continue;
        }
        const DocumentReader::Scope& node = *doc.nodes[i];
        for (const std::string& name : node.unknown) problem(name, "unknown field");
        if (!node.numberGiven) {
            problem("Node", "missing; give Node");
        } else if (const Json& n = node.number;
                   !n.is_int64() || n.get_int64() < 0 || n.get_int64() > HighestNode) {
            problem("Node", JsonText(n) + " is not a node number (0-" + std::to_string(HighestNode) + ")");
        } else if (seen[static_cast<std::size_t>(n.get_int64())]) {
            problem("Node", JsonText(n) + " is given twice");
        } else {
            numbers[i] = static_cast<int>(n.get_int64());
            seen[static_cast<std::size_t>(numbers[i])] = true;
        }
        if (!node.eventsAreList.value_or(false)) problem("Events", "must be a list of events");
        if (node.events > MaxEvents) problem("Events", TooMany(), MaxEvents + 1);
        out.nodes.push_back({numbers[i], std::move(read[i])});
    }
    // Each fault named by its node's number where the node has one.
    for (JsonProblem& p : out.problems)
        if (p.nodeItem > 0 && numbers[static_cast<std::size_t>(p.nodeItem - 1)] >= 0) {
            p.node = numbers[static_cast<std::size_t>(p.nodeItem - 1)];
            p.nodeItem = 0;
        }
}

// The document around the events: one object of its Format, with a list of Events, or with a
// list of Nodes, each checked. False where it is no such document and no more is to be said.
bool CheckDocument(const DocumentReader& doc, std::vector<std::vector<EventRecord>>& ofNodes,
                   JsonEvents& out) {
    if (!doc.rootIsObject) {
        out.problems.push_back({0, "", "the text must be one JSON object with the field Events"});
        return false;
    }
    out.ofNodes = doc.nodesAreList.has_value();
    const std::string_view format = out.ofNodes ? NodesFormat : EventsFormat;
    for (const std::string& name : doc.document.unknown) out.problems.push_back({0, name, "unknown field"});
    if (const Json* given = doc.Format();
        given && !(given->is_string() && given->get_string() == boost::json::string_view(format)))
        out.problems.push_back({0, "Format", JsonText(*given) + " is not " + Quoted(format)});
    if (out.ofNodes) {
        if (doc.document.eventsAreList)
            out.problems.push_back({0, "Events", "give Events or Nodes, not both"});
        if (!*doc.nodesAreList) {
            out.problems.push_back({0, "Nodes", "must be a list of nodes"});
            return false;
        }
        ofNodes.resize(doc.nodes.size());
        CheckNodes(doc, ofNodes, out);
    } else {
        if (!doc.document.eventsAreList.value_or(false)) {
            out.problems.push_back({0, "Events", "must be a list of events"});
            return false;
        }
        if (doc.document.events > MaxEvents) out.problems.push_back({MaxEvents + 1, "Events", TooMany()});
    }
    return true;
}

// Event faults named by their node's number, where it has one.
void NameByNode(std::vector<JsonProblem>& problems, const std::vector<JsonNodeEvents>& nodes) {
    for (JsonProblem& p : problems) {
        if (p.nodeItem == 0) continue;
        const auto item = static_cast<std::size_t>(p.nodeItem - 1);
        if (item < nodes.size() && nodes[item].node >= 0) {
            p.node = nodes[item].node;
            p.nodeItem = 0;
        }
    }
}

}  // namespace

JsonEvents EventsFromJson(std::string_view text) {
    JsonEvents out;
    if (text.size() > MaxJsonBytes) {
        out.problems.push_back({0, "",
                                "longer than " + std::to_string(MaxJsonBytes / (1024 * 1024)) +
                                    " MiB, the most a JSON text of events may be"});
        return out;
    }
    // Each event is read as soon as the parse has it, while it is small and at hand; its faults
    // count only when the text as a whole is sound, and come after those of the document.
    std::vector<JsonProblem> eventProblems;
    EventReader events(eventProblems);
    out.events.reserve(static_cast<std::size_t>(MaxEvents));
    std::vector<std::vector<EventRecord>> ofNodes;  // the events of each element of Nodes
    boost::json::parse_options options;
    options.max_depth = static_cast<std::size_t>(MaxJsonDepth) + 1;  // the reader stops first
    boost::json::basic_parser<DocumentReader> parser(
        options, out.problems, [&](const Json& e, int node, int number) {
            const std::size_t before = eventProblems.size();
            std::optional<EventRecord> r = events.Read(e, number);
            if (node < 0) {
                if (r) out.events.push_back(*r);
                return;
            }
            for (std::size_t i = before; i < eventProblems.size(); ++i) eventProblems[i].nodeItem = node + 1;
            if (ofNodes.size() <= static_cast<std::size_t>(node))
                ofNodes.resize(static_cast<std::size_t>(node) + 1);
            if (r) ofNodes[static_cast<std::size_t>(node)].push_back(*r);
        });
    const DocumentReader& doc = parser.handler();
    const auto refused = [&] {
        out.events.clear();
        out.nodes.clear();
        return out;
    };
    if (!Parse(text, parser) || !out.problems.empty()) return refused();
    if (!CheckDocument(doc, ofNodes, out)) return refused();
    NameByNode(eventProblems, out.nodes);
    out.problems.insert(out.problems.end(), eventProblems.begin(), eventProblems.end());
    if (!out.problems.empty()) return refused();
    return out;
}

}  // namespace kalomer
