// The JSON libraries that Debian offers, each reading the export of a full node through its
// event (SAX) interface with the checks the import makes of every text: no value nested deeper
// than MaxJsonDepth, no key given twice in one object. The program uses one of them; the others
// are here only so that the choice can be measured again. Run interleaved, with repetitions:
//   json-libraries --benchmark_repetitions=21 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <rapidjson/reader.h>
#include <rapidjson/stream.h>
#include <boost/json/basic_parser_impl.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/BenchNode.h"
#include "event/EventJson.h"

namespace kalomer::bench {
namespace {

// The checks, shared by every library's handler: the depth, and the keys of each open object
// (compared one by one while there are few, then hashed).
class Checks {
public:
    bool Open(bool object) {
        if (frames_.size() >= static_cast<std::size_t>(MaxJsonDepth)) return false;
        // A frame is added only when no closed one is left to use again. The reference below is
        // taken after this, since growing the vector may move the frames.
        if (frames_.size() == used_) frames_.emplace_back();
        Frame& f = frames_[used_++];
        f.object = object;
        // A frame used again still holds the keys of the object that had it before; clear() drops
        // them but keeps the vector's storage for the next ones.
        f.keys.clear();
        f.many.clear();
        return true;
    }
    // Leaves the frame in place for the next Open. Each call must match an Open that succeeded, or
    // used_ would wrap below zero.
    void Close() { --used_; }
    // Returns false for a key the innermost open object already has. Needs an open object; values
    // nested in it have been closed by the time its next key comes, so the last used frame is the
    // right one.
    bool Key(std::string_view key) {
        Frame& f = frames_[used_ - 1];
        // A filled set means that this object has passed 32 keys; from here on the list is neither
        // searched nor extended.
        if (!f.many.empty()) return f.many.emplace(key).second;
        for (const auto& k : f.keys)
            if (k == key) return false;
        f.keys.emplace_back(key);
        // The 33rd key is still compared with the 32 before it, then all 33 go into the set, and
        // the 34th is looked up there.
        if (f.keys.size() > 32) f.many.insert(f.keys.begin(), f.keys.end());
        return true;
    }
    int values = 0;

private:
    struct Frame {
        bool object = false;
        std::vector<std::string> keys;
        std::unordered_set<std::string> many;
    };
    std::vector<Frame> frames_;
    // Frames below used_ are the open values, outermost first; those from used_ on are closed and
    // kept for use again.
    std::size_t used_ = 0;
};

// ---- nlohmann-json: json::sax_parse ----

struct NlohmannHandler {
    using Json = nlohmann::json;
    Checks checks;
    // The count is at least 1 after the increment, so as a bool it is true, which tells the parser
    // to go on. The other value callbacks here and in the handlers below rely on the same.
    bool null() { return ++checks.values; }
    bool boolean(bool) { return ++checks.values; }
    bool number_integer(Json::number_integer_t) { return ++checks.values; }
    bool number_unsigned(Json::number_unsigned_t) { return ++checks.values; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return ++checks.values; }
    bool string(Json::string_t&) { return ++checks.values; }
    // JSON text has no binary values; the SAX interface asks for this callback because the
    // library's binary formats share it.
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return checks.Open(true); }
    // Close returns nothing, so the comma supplies the true that lets the parse go on.
    bool end_object() { return checks.Close(), true; }
    bool start_array(std::size_t) { return checks.Open(false); }
    bool end_array() { return checks.Close(), true; }
    bool key(Json::string_t& k) { return checks.Key(k); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// False both for malformed text and for a callback that returned false, so a key given twice
// refuses the text like a syntax error.
bool ReadNlohmann(const std::string& text) {
    NlohmannHandler handler;
    return nlohmann::json::sax_parse(text, &handler);
}

// ---- Boost.JSON: basic_parser ----

struct BoostHandler {
    // basic_parser requires these four limits of its handler; the largest size_t leaves the sizes
    // unlimited.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    using ec = boost::json::error_code;
    Checks checks;
    std::string key;  // a key given in parts
    // Boost.JSON wants the error code set whenever a callback stops the parse, and ReadBoost looks
    // at nothing else. The return value is false so that a callback can end in "|| Fail(e)".
    bool Fail(ec& e) {
        e = boost::json::error::syntax;
        return false;
    }
    bool on_document_begin(ec&) { return true; }
    bool on_document_end(ec&) { return true; }
    bool on_object_begin(ec& e) { return checks.Open(true) || Fail(e); }
    bool on_object_end(std::size_t, ec&) { return checks.Close(), true; }
    bool on_array_begin(ec& e) { return checks.Open(false) || Fail(e); }
    bool on_array_end(std::size_t, ec&) { return checks.Close(), true; }
    bool on_key_part(boost::json::string_view s, std::size_t, ec&) {
        return key.append(s.data(), s.size()), true;
    }
    bool on_key(boost::json::string_view s, std::size_t, ec& e) {
        // A key that comes whole is checked without a copy. One that comes in parts, say "ab" and
        // then a last "cd", is joined first, so that "abcd" is what gets compared.
        const bool fresh =
            key.empty() ? checks.Key({s.data(), s.size()}) : checks.Key(key.append(s.data(), s.size()));
        // Without this the next key would be joined to the end of this one.
        key.clear();
        return fresh || Fail(e);
    }
    // Parts are not counted, so a string counts once, at on_string, however many pieces it comes
    // in. Numbers are treated alike.
    bool on_string_part(boost::json::string_view, std::size_t, ec&) { return true; }
    bool on_string(boost::json::string_view, std::size_t, ec&) { return ++checks.values; }
    bool on_number_part(boost::json::string_view, ec&) { return true; }
    bool on_int64(std::int64_t, boost::json::string_view, ec&) { return ++checks.values; }
    bool on_uint64(std::uint64_t, boost::json::string_view, ec&) { return ++checks.values; }
    bool on_double(double, boost::json::string_view, ec&) { return ++checks.values; }
    bool on_bool(bool, ec&) { return ++checks.values; }
    bool on_null(ec&) { return ++checks.values; }
    bool on_comment_part(boost::json::string_view, ec&) { return false; }
    bool on_comment(boost::json::string_view, ec&) { return false; }
};

bool ReadBoost(const std::string& text) {
    boost::json::parse_options options;
    // The parser has a depth limit of its own, with a lower default than some texts may need; it
    // is set to the import's limit.
    options.max_depth = MaxJsonDepth;
    boost::json::basic_parser<BoostHandler> parser(options);
    boost::json::error_code e;
    // The first argument says that no more text follows, so a value left unfinished at the end is
    // an error rather than a wait for more.
    parser.write_some(false, text.data(), text.size(), e);
    return !e;
}

// ---- RapidJSON: Reader, iterative, with UTF-8 validated ----

struct RapidHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidHandler> {
    Checks checks;
    // The base class sends each event without a callback here to Default, so nulls, booleans,
    // numbers and strings are all counted by this one line.
    bool Default() { return ++checks.values; }
    bool StartObject() { return checks.Open(true); }
    bool EndObject(rapidjson::SizeType) { return checks.Close(), true; }
    bool StartArray() { return checks.Open(false); }
    bool EndArray(rapidjson::SizeType) { return checks.Close(), true; }
    // The length is passed on because an escaped zero character may stand inside a key, where a
    // plain C string would end.
    bool Key(const char* s, rapidjson::SizeType n, bool) { return checks.Key({s, n}); }
};

bool ReadRapid(const std::string& text) {
    RapidHandler handler;
    rapidjson::Reader reader;
    rapidjson::MemoryStream bytes(text.data(), text.size());
    // The iterative parse keeps its nesting on a stack of the reader's own instead of recursing,
    // so deep text does not use up the call stack.
    constexpr unsigned Flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    return !reader.Parse<Flags>(bytes, handler).IsError();
}

// The reader is a template argument, so each library gets its own instance of the same loop, with
// no function pointer to choose at run time.
template <bool (*Read)(const std::string&)>
void ExportRead(benchmark::State& state) {
    // Made before the loop, so that building and exporting the events is not timed.
    const std::string text = EventsToJson(BenchEvents());
    for (auto _ : state)
        if (!Read(text)) state.SkipWithError("the export is refused");
    // The total over all iterations, from which the benchmark library works out the bytes per
    // second.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ExportRead<ReadNlohmann>)->Name("nlohmann-json sax_parse")->Unit(benchmark::kMicrosecond);
BENCHMARK(ExportRead<ReadBoost>)->Name("Boost.JSON basic_parser")->Unit(benchmark::kMicrosecond);
BENCHMARK(ExportRead<ReadRapid>)->Name("RapidJSON Reader")->Unit(benchmark::kMicrosecond);

// The whole read and check of the events by the import, on the same text.
void ImportRead(benchmark::State& state) {
    const std::string text = EventsToJson(BenchEvents());
    for (auto _ : state) {
        // The result lives for one iteration only, so freeing the events is part of the measured
        // time.
        const JsonEvents read = EventsFromJson(text);
        if (!read.problems.empty()) state.SkipWithError("the export does not read back");
        // Keeps the compiler from dropping work whose result nothing else uses.
        benchmark::DoNotOptimize(read.events.data());
    }
}
BENCHMARK(ImportRead)->Name("EventsFromJson")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalomer::bench

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
