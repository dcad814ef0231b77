/*
 * Reads a JSON text in one pass into a flat array of nodes, laid out in the order of the text,
 * with each container directly before its contents. A container's span counts its own node and all
 * nodes within it, which lets the iterators step over a nested value without walking through it.
 * The pass itself says just whether the text was taken; when it was not, the text goes to
 * BuildJson, which either names the faults or yields a document whose written form is read
 * instead. Nodes point into the text, into the reader's unescaped strings or at each other by
 * position, so values hold only while the text and the reader's current contents do. Events of the
 * document can be handed to a callback one by one, and their nodes are then dropped.
 */
#include "event/JsonReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/Cp437.h"
#include "event/JsonBuilder.h"

namespace kalomer {

// ---- the values ----

JsonValue::Type JsonValue::type() const { return node_->type; }
// These accessors do not check the type, so ask type() first: the reading fills in just the
// members that belong to the node's type.
bool JsonValue::Boolean() const { return node_->boolean; }
std::int64_t JsonValue::Integer() const { return node_->integer; }
std::uint64_t JsonValue::Unsigned() const { return node_->unsignedValue; }
std::string_view JsonValue::Text() const { return {node_->bytes, node_->size}; }
// Bytes for a string, elements for an array, fields for an object.
std::size_t JsonValue::Size() const { return node_->size; }

// A Float node keeps its digits as written and converts them on each call. Number has already
// converted the same digits once, so the result needs no check here.
double JsonValue::Float() const {
    double v = 0;
    std::from_chars(node_->bytes, node_->bytes + node_->size, v);
    return v;
}

// A scalar has to have a span of 1 for this to reach the next element; the reader sets spans for
// containers and leaves the others at the node's initial value.
JsonValue::Iterator& JsonValue::Iterator::operator++() {
    at_ += at_->span;
    return *this;
}
JsonValue::Member JsonValue::MemberIterator::operator*() const {
    return {std::string_view(at_->bytes, at_->size), JsonValue(at_ + 1)};
}
// A field is a key node followed by its value. In {"a":[1,2],"b":3} the nodes are the object, "a",
// the array, 1, 2, "b" and 3. From "a" at 1, the step is 1 for the key plus the array's span of 3,
// which lands on "b" at 5.
JsonValue::MemberIterator& JsonValue::MemberIterator::operator++() {
    at_ += 1 + (at_ + 1)->span;
    return *this;
}
// The range runs from the node after the container to the end of its span. An empty container has
// span 1, so both ends meet.
JsonValue::Range<JsonValue::Iterator> JsonValue::Elements() const {
    return {Iterator(node_ + 1), Iterator(node_ + node_->span)};
}
JsonValue::Range<JsonValue::MemberIterator> JsonValue::Fields() const {
    return {MemberIterator(node_ + 1), MemberIterator(node_ + node_->span)};
}

namespace {

using Type = JsonValue::Type;

// Fields an object may have before its keys are sorted to find one given twice, rather than
// each compared with those before it.
constexpr std::uint32_t FewFields = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes a text holds as they are: not its end, an escape, a control character or the start
// of a UTF-8 sequence. Looked up, since nearly every byte of the text is one.
struct PlainBytes {
    // Bytes from 0x80 up stay false, which sends them to the UTF-8 check.
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes Bytes;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the UTF-8 sequence that starts `bytes`, as RFC 3629 allows them (no overlong
// form, no surrogate, nothing past U+10FFFF); 0 for none.
std::size_t Utf8Length(std::string_view bytes) {
    const auto at = [&](std::size_t i) -> unsigned {
        // Past the end this yields 0, which lies in none of the ranges for later bytes, so a
        // sequence cut short is refused without a separate length test.
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    const unsigned lead = at(0);
    std::size_t length = 0;
    // Only the second byte ever needs a narrower range. E0 80 80 would be an overlong form: its
    // second byte is below A0, so the result is 0. With ED the upper bound 9F shuts out
    // surrogates, and with F4 the bound 8F stops at U+10FFFF.
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3, low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        length = 3;
    } else if (lead == 0xED) {
        length = 3, high = 0x9F;
    } else if (lead == 0xF0) {
        length = 4, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4, high = 0x8F;
    } else {
        return 0;
    }
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    return length;
}

// Copies a value and all it holds into a nlohmann-json document. The recursion goes no deeper than
// MaxJsonDepth, since the reader refuses deeper containers.
Json JsonOf(JsonValue value) {
    switch (value.type()) {
        case Type::Array: {
            Json list = Json::array();
            for (const JsonValue item : value.Elements()) list.push_back(JsonOf(item));
            return list;
        }
        case Type::Object: {
            Json object = Json::object();
            for (const auto field : value.Fields()) object[std::string(field.key)] = JsonOf(field.value);
            return object;
        }
        case Type::Integer: return value.Integer();
        case Type::Unsigned: return value.Unsigned();
        case Type::Float: return value.Float();
        case Type::String: return std::string(value.Text());
        case Type::Boolean: return value.Boolean();
        case Type::Null: break;
    }
    return nullptr;
}

}  // namespace

std::string JsonText(JsonValue value) { return JsonOf(value).dump(); }

// ---- the reader ----

std::optional<JsonValue> JsonReader::Read(std::string_view text, std::vector<JsonProblem>& problems,
                                          const std::function<void(JsonValue, int)>& eachEvent) {
    // The callback runs while the text is still being read. Events may already have been handed on
    // when a later part fails, and a second reading hands them on again from number 1, so the
    // caller must not treat them as final before Read returns a value.
    if (Sound(text, eachEvent)) return JsonValue(nodes_.data());
    // A refusal here need not be a fault of the text. The integer 99999999999999999999 does not
    // fit 64 bits and is refused by Number, while nlohmann-json takes it as a floating-point
    // number; its written form then passes the second reading.
    const std::optional<Json> built = BuildJson(text, problems);
    if (!built) return std::nullopt;
    // Kept in a member because the nodes of the second reading point into it.
    written_ = built->dump();
    if (Sound(written_, eachEvent)) return JsonValue(nodes_.data());
    // Never so: nlohmann-json writes only what this reader takes.
    problems.push_back({0, "", "broken JSON: not read back as nlohmann-json writes it"});
    return std::nullopt;
}

// Starts afresh, which ends the validity of values from an earlier reading. A failed reading may
// leave nodes and keys behind; this clearing is what removes them.
bool JsonReader::Sound(std::string_view text, const std::function<void(JsonValue, int)>& eachEvent) {
    text_ = text;
    at_ = 0;
    nodes_.clear();
    unescaped_.clear();
    keys_.clear();
    SkipSpace();
    const bool read = at_ < text_.size() && text_[at_] == '{' ? Object(1, &eachEvent) : Value(1);
    if (!read) return false;
    SkipSpace();
    // Anything but white space after the value refuses the text.
    return at_ == text_.size();
}

// Expects white space to be skipped already. `level` is the depth the value would have, and it is
// checked for containers alone, so a scalar may stand one level deeper than the deepest container.
bool JsonReader::Value(int level) {
    if (at_ >= text_.size()) return false;
    JsonNode node;
    switch (text_[at_]) {
        case '{': return Object(level, nullptr);
        case '[': return Array(level);
        case '"':
            node.type = Type::String;
            if (!String(node)) return false;
            nodes_.push_back(node);
            return true;
        case 't':
            node.type = Type::Boolean;
            node.boolean = true;
            return Literal("true", node);
        case 'f': node.type = Type::Boolean; return Literal("false", node);
        case 'n': return Literal("null", node);
        // Any other character ends up here too, and Number refuses it for want of a digit. That is
        // also how the comma in [1,] is caught.
        default: return Number();
    }
}

bool JsonReader::Literal(std::string_view word, JsonNode node) {
    // What follows the word is left to the caller: in [nullx] the null is read, and then x is
    // found where a comma or bracket must stand.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    nodes_.push_back(node);
    return true;
}

// `eachEvent` only for the document's own object, whose Events list is handed on.
bool JsonReader::Object(int level, const std::function<void(JsonValue, int)>* eachEvent) {
    if (level > MaxJsonDepth) return false;
    // The position is kept instead of a reference, because adding nodes may move the array.
    const std::size_t index = nodes_.size();
    nodes_.emplace_back().type = Type::Object;
    ++at_;
    // keys_ is one stack shared by all open objects. Those from firstKey on belong to this object,
    // since each nested object cuts the stack back to where it found it.
    const std::size_t firstKey = keys_.size();
    std::uint32_t count = 0;
    SkipSpace();
    if (!Take('}')) {
        do {
            SkipSpace();
            JsonNode key;
            key.type = Type::String;
            if (at_ >= text_.size() || text_[at_] != '"' || !String(key)) return false;
            nodes_.push_back(key);
            const std::string_view name(key.bytes, key.size);
            // The first 32 keys are each compared with those before them. From the 33rd on this is
            // skipped, and Distinct checks the whole object once it has been read.
            if (count < FewFields && std::find(keys_.begin() + static_cast<std::ptrdiff_t>(firstKey),
                                               keys_.end(), name) != keys_.end())
                return false;
            keys_.push_back(name);
            ++count;
            SkipSpace();
            if (!Take(':')) return false;
            SkipSpace();
            // An empty function leaves the Events list to be read and kept like any other array,
            // and so does an Events value that is not an array.
            const bool events =
                eachEvent && *eachEvent && name == "Events" && at_ < text_.size() && text_[at_] == '[';
            if (!(events ? Events(*eachEvent) : Value(level + 1))) return false;
            SkipSpace();
        } while (Take(','));
        if (!Take('}')) return false;
        if (count > FewFields && !Distinct(firstKey)) return false;
    }
    // Gives the enclosing object its own keys back at the end of the stack.
    keys_.resize(firstKey);
    nodes_[index].span = static_cast<std::uint32_t>(nodes_.size() - index);
    nodes_[index].size = count;
    return true;
}

bool JsonReader::Distinct(std::size_t firstKey) {
    const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(firstKey);
    // Sorting brings equal keys side by side. It disturbs neither the enclosing objects' keys,
    // which lie before firstKey, nor the order of fields, which the nodes hold.
    std::sort(first, keys_.end());
    return std::adjacent_find(first, keys_.end()) == keys_.end();
}

bool JsonReader::Array(int level) {
    if (level > MaxJsonDepth) return false;
    const std::size_t index = nodes_.size();
    nodes_.emplace_back().type = Type::Array;
    ++at_;
    std::uint32_t count = 0;
    SkipSpace();
    if (!Take(']')) {
        do {
            SkipSpace();
            if (!Value(level + 1)) return false;
            ++count;
            SkipSpace();
        } while (Take(','));
        if (!Take(']')) return false;
    }
    // Set after the last element, when the number of nodes inside is known.
    nodes_[index].span = static_cast<std::uint32_t>(nodes_.size() - index);
    nodes_[index].size = count;
    return true;
}

// The document's Events list (level 2): each event is read, handed on and dropped.
bool JsonReader::Events(const std::function<void(JsonValue, int)>& eachEvent) {
    // This node gets neither a span nor a size, because its events are not kept: in the finished
    // document the list has no elements to walk.
    nodes_.emplace_back().type = Type::Array;
    ++at_;
    int number = 0;
    SkipSpace();
    if (Take(']')) return true;
    do {
        SkipSpace();
        // Marks where this event's nodes and unescaped strings begin. Cutting back to them after
        // the call keeps the store from growing with the number of events, and makes the value
        // passed to the callback invalid once the callback returns.
        const std::size_t mark = nodes_.size(), texts = unescaped_.size();
        if (!Value(3)) return false;
        // Events are numbered from 1.
        eachEvent(JsonValue(&nodes_[mark]), ++number);
        nodes_.resize(mark);
        unescaped_.resize(texts);
        SkipSpace();
    } while (Take(','));
    return Take(']');
}

// Starts at the opening quote and on success leaves the position after the closing one. Without an
// escape the node points into the text itself; at the first backslash the part read so far is
// copied and the rest is decoded onto it.
bool JsonReader::String(JsonNode& node) {
    const std::size_t start = ++at_;
    // Most texts hold no escape: they are kept where they stand.
    while (at_ < text_.size()) {
        while (at_ < text_.size() && Bytes.plain[static_cast<unsigned char>(text_[at_])]) ++at_;
        if (at_ >= text_.size()) break;
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"') {
            node.bytes = text_.data() + start;
            node.size = static_cast<std::uint32_t>(at_ - start);
            ++at_;
            return true;
        }
        if (c == '\\') break;
        if (c < 0x20) return false;
        if (c < 0x80) {
            ++at_;
        } else if (const std::size_t length = Utf8Length(text_.substr(at_))) {
            at_ += length;
        } else {
            return false;
        }
    }
    if (at_ >= text_.size()) return false;
    std::string& out = unescaped_.emplace_back(text_.substr(start, at_ - start));
    while (at_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"') {
            ++at_;
            // Taken once the string is complete, since growing it may move its bytes. The node
            // holds only while this string stays in unescaped_.
            node.bytes = out.data();
            node.size = static_cast<std::uint32_t>(out.size());
            return true;
        }
        if (c == '\\') {
            if (!Escape(out)) return false;
        } else if (c < 0x20) {
            return false;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at_;
        } else if (const std::size_t length = Utf8Length(text_.substr(at_))) {
            out.append(text_.substr(at_, length));
            at_ += length;
        } else {
            return false;
        }
    }
    return false;
}

// Starts at the backslash, appends what the escape stands for and moves past it.
bool JsonReader::Escape(std::string& out) {
    if (at_ + 1 >= text_.size()) return false;
    const char e = text_[at_ + 1];
    at_ += 2;
    switch (e) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
    }
    const auto hex4 = [&](std::uint32_t& v) {
        if (at_ + 4 > text_.size()) return false;
        v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int d = HexDigit(text_[at_ + i]);
            if (d < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        at_ += 4;
        return true;
    };
    std::uint32_t c = 0;
    if (!hex4(c)) return false;
    // A surrogate is accepted only as a pair in the right order, so no lone half is turned into
    // UTF-8.
    if (c >= 0xDC00 && c <= 0xDFFF) return false;  // a second half without its first
    if (c >= 0xD800 && c <= 0xDBFF) {
        std::uint32_t second = 0;
        if (text_.substr(at_, 2) != "\\u") return false;
        at_ += 2;
        if (!hex4(second) || second < 0xDC00 || second > 0xDFFF) return false;
        c = 0x10000 + ((c - 0xD800) << 10) + (second - 0xDC00);
    }
    AppendUtf8(out, static_cast<char32_t>(c));
    return true;
}

bool JsonReader::Number() {
    const std::size_t start = at_;
    const bool negative = Take('-');
    if (at_ >= text_.size() || !IsDigit(text_[at_])) return false;
    // A leading zero ends the whole part. Of 012 just the 0 is read here, and the caller then
    // refuses the 1 that follows.
    if (text_[at_] == '0') {
        ++at_;
    } else {
        while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
    }
    bool whole = true;
    if (Take('.')) {
        whole = false;
        if (at_ >= text_.size() || !IsDigit(text_[at_])) return false;
        while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
    }
    if (Take('e') || Take('E')) {
        whole = false;
        if (!Take('+')) Take('-');
        if (at_ >= text_.size() || !IsDigit(text_[at_])) return false;
        while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    JsonNode node;
    if (!whole) {
        // Past the largest double is refused, as nlohmann-json refuses it.
        double v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        // A number too small for a double, such as 1e-400, is out of range for from_chars and is
        // refused here as well.
        if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
        node.type = Type::Float;
        // The digits are kept in place of the double, so that the number can still be quoted as it
        // was written.
        node.bytes = first;
        node.size = static_cast<std::uint32_t>(at_ - start);
    } else if (negative) {
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        if (ec != std::errc() || end != last) return false;
        node.type = Type::Integer;
        node.integer = v;
    } else {
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        if (ec != std::errc() || end != last) return false;
        // Integer is used wherever the number fits it: 9223372036854775807 is an Integer, and one
        // more is Unsigned. A caller therefore meets Unsigned just for numbers beyond the signed
        // range.
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            node.type = Type::Integer;
            node.integer = static_cast<std::int64_t>(v);
        } else {
            node.type = Type::Unsigned;
            node.unsignedValue = v;
        }
    }
    nodes_.push_back(node);
    return true;
}

}  // namespace kalomer
