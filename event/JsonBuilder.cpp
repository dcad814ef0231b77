#include "event/JsonBuilder.h"

#include <algorithm>
#include <string>

namespace kalomer {

namespace {

constexpr std::size_t EventObjectFields = 24;  // an event object: 19 fields
constexpr std::size_t PartFields = 6;          // anything else: a stamp has 5

// Builds the document and keeps the path to the value being read; nlohmann-json's SAX parser
// calls it for every value, key and fault.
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
    bool string(string_t& v) { return Add(std::move(v)); }
    bool binary(binary_t& v) { return Add(Json::binary(v)); }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(string_t& k) {
        Frame& f = frames_.back();
        auto& fields = f.value->get_ref<Json::object_t&>();
        const auto it =
            std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == k; });
        if (it != fields.end()) {
            JsonProblem p = Place(false);
            p.field = JoinField(p.field, k);
            p.message = "given twice";
            problems_.push_back(p);
            f.slot = &it->second;
        } else {
            f.key = k;
            fields.emplace_back(std::move(k), nullptr);
            f.slot = &fields.back().second;
            return true;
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
        Json* slot = nullptr;   // of an object: where the value of that field goes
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
        *f.slot = std::move(v);
        return f.slot;
    }
    bool Add(Json v) {
        Insert(std::move(v));
        return true;
    }
    bool Open(Json container) {
        if (frames_.size() >= static_cast<std::size_t>(MaxJsonDepth)) {
            // Named by the field of the event (or of the document) that holds the deep value.
            JsonProblem p = Place(true);
            if (const auto dot = p.field.find('.'); dot != std::string::npos) p.field.resize(dot);
            p.message = "nested deeper than " + std::to_string(MaxJsonDepth) + " levels; events need 4";
            problems_.push_back(p);
            return false;
        }
        Json* opened = Insert(std::move(container));
        // Room for every field of an event (or of a stamp) at once: a growing object would copy its fields (the
        // key is const, so a move of a field may throw), and with them all they hold.
        if (opened->is_object())
            opened->get_ref<Json::object_t&>().reserve(frames_.size() == 2 ? EventObjectFields : PartFields);
        frames_.push_back({opened, {}, nullptr, 0});
        return true;
    }
    bool Close() {
        frames_.pop_back();
        return true;
    }

    std::vector<JsonProblem>& problems_;
    std::vector<Frame> frames_;
};

}  // namespace

std::optional<Json> BuildJson(std::string_view text, std::vector<JsonProblem>& problems) {
    const std::size_t before = problems.size();
    LocatingBuilder builder(problems);
    if (!Json::sax_parse(text, &builder) || problems.size() != before) return std::nullopt;
    return std::move(builder.root);
}

}  // namespace kalomer
