// The reader of the JSON text of events: a strict JSON (RFC 8259) parser written here, because
// neither library at hand reads 200 events in the time an import may take. nlohmann-json's
// parser copies every character of the text into a token, one at a time: 1.6-2.1 ms for the
// 215 KB of 200 events with no value built at all, where the whole import may take about 9.
// simdjson would be fast, but Debian has it only as a shared library that needs the shared C++
// runtime: linking it costs every start of the program 1.8 ms, more than the parse would save,
// and brings back the runtime the program links in.
//
// It reads the text in one pass and keeps each value as a node of a flat list, each text as the
// very bytes of the text where it holds no escape; each element of the document's Events list is
// handed on as soon as it is read and then dropped, so that no more than one event is ever held.
// It only tells whether the text is sound: a text it refuses, or one that gives a field twice in
// an object or nests a value deeper than MaxJsonDepth, goes to the locating builder
// (JsonBuilder), whose nlohmann-json parse names the event, field, line and column of the fault.
// To stay simple it refuses a few texts that nlohmann-json takes (a byte order mark, an integer
// past 64 bits, which nlohmann-json takes as a floating-point number, a NUL byte, where
// nlohmann-json ends the text): those are read from nlohmann-json's own writing of the document,
// so that every text is taken or refused, and every value read, as nlohmann-json would.
// Uses the JSON form's problem type and limits (EventJson), and nlohmann-json (JsonBuilder) for
// the faults and for the texts of the values a fault quotes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "event/EventJson.h"

namespace kalomer {

struct JsonNode;

// One value of the text being read; valid while the reader keeps it (see JsonReader::Read).
class JsonValue {
public:
    enum class Type : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
    explicit JsonValue(const JsonNode* node) : node_(node) {}
    Type type() const;
    bool Boolean() const;
    std::int64_t Integer() const;    // a whole number that fits 64 bits with a sign
    std::uint64_t Unsigned() const;  // one past those, up to 2^64 - 1
    double Float() const;            // any other number
    std::string_view Text() const;   // a string, its escapes undone
    std::size_t Size() const;        // the elements of an array, the fields of an object

    // The elements of an array, or the fields of an object in the order of the text.
    struct Member;
    class Iterator {
    public:
        explicit Iterator(const JsonNode* at) : at_(at) {}
        JsonValue operator*() const { return JsonValue(at_); }
        Iterator& operator++();
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const JsonNode* at_;
    };
    class MemberIterator {
    public:
        explicit MemberIterator(const JsonNode* at) : at_(at) {}
        Member operator*() const;
        MemberIterator& operator++();
        bool operator!=(const MemberIterator& other) const { return at_ != other.at_; }

    private:
        const JsonNode* at_;  // the key
    };
    template <typename It>
    struct Range {
        It first, last;
        It begin() const { return first; }
        It end() const { return last; }
    };
    Range<Iterator> Elements() const;
    Range<MemberIterator> Fields() const;

private:
    const JsonNode* node_;
};

struct JsonValue::Member {
    std::string_view key;
    JsonValue value;
};

// A node: a value, and for an array or object the nodes of what it holds after it (an object's
// as key, value, key, value ...).
struct JsonNode {
    JsonValue::Type type = JsonValue::Type::Null;
    bool boolean = false;
    std::uint32_t span = 1;  // this node and every node inside it
    std::uint32_t size = 0;  // a string's or a float's bytes; an array's elements, an object's fields
    union {
        const char* bytes = nullptr;  // a string's text, a float's digits as written
        std::int64_t integer;
        std::uint64_t unsignedValue;
    };
};

class JsonReader {
public:
    // Reads `text`, which must outlive the reader. Given `eachEvent`, each element of the Events
    // list of the document's object goes to it with its number (from 1) as soon as it is read,
    // valid only during that call, and the document keeps that list as an empty one. A text read a
    // second time (from nlohmann-json's writing of it) gives its events again from number 1.
    // The root of the document, valid while the reader lives; or nothing, when the faults of
    // the text were added to `problems`.
    std::optional<JsonValue> Read(std::string_view text, std::vector<JsonProblem>& problems,
                                  const std::function<void(JsonValue, int)>& eachEvent);

private:
    bool Sound(std::string_view text, const std::function<void(JsonValue, int)>& eachEvent);
    bool Root(const std::function<void(JsonValue, int)>& eachEvent);
    bool Value(int level);
    bool Object(int level, const std::function<void(JsonValue, int)>* eachEvent);
    bool Array(int level);
    bool Events(const std::function<void(JsonValue, int)>& eachEvent);
    bool String(JsonNode& node);
    bool Escape(std::string& out);
    bool Number();
    bool Literal(std::string_view word, JsonNode node);
    bool Distinct(std::size_t firstKey);
    void SkipSpace() {
        while (at_ < text_.size() && Blank(text_[at_])) ++at_;
    }
    bool Take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    static bool Blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<JsonNode> nodes_;
    std::deque<std::string> unescaped_;   // the texts that held escapes
    std::vector<std::string_view> keys_;  // the keys of each object being read, innermost last
    std::string written_;                 // nlohmann-json's writing of a text read again
};

// A value as nlohmann-json's dump() writes it, for a fault that quotes what was given.
std::string JsonText(JsonValue value);

}  // namespace kalomer
