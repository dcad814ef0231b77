// The reader of the JSON import against nlohmann-json, the parser whose answers it must give:
// every text is taken or refused as nlohmann-json takes or refuses it, every value read is the
// value nlohmann-json reads (compared through nlohmann-json's writing of both), and a refused
// text is named by the locating builder. The events of the document's list are handed on one by
// one, and given again from the first when a text is read a second time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/JsonBuilder.h"
#include "event/JsonReader.h"

namespace kalomer {
namespace {

using namespace std::string_literals;

struct Reading {
    std::optional<std::string> value;  // as nlohmann-json writes it
    std::vector<JsonProblem> problems;
    std::vector<std::string> events;  // each as nlohmann-json writes it, with its number
};

Reading Read(const std::string& text) {
    Reading r;
    JsonReader reader;
    const auto root = reader.Read(text, r.problems, [&](JsonValue e, int number) {
        r.events.push_back(std::to_string(number) + " " + JsonText(e));
    });
    if (root) r.value = JsonText(*root);
    return r;
}

TEST(JsonReader, TakesAndReadsEveryTextAsNlohmannJsonDoes) {
    const std::string cases[] = {
        // the frame and the blanks between
        "{}",
        "[]",
        " \t\r\n[ 1 , 2 ]\n",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{1:2}",
        "[1 2]",
        "[1]]",
        "[1] x",
        "[1]\f",
        "",
        "   ",
        "[",
        "{\"a\":[{\"b\":[]}],\"c\":{}}",
        "{} {}",
        // words
        "[true,false,null]",
        "[tru]",
        "[truex]",
        "[nul]",
        "[True]",
        "[false0]",
        // numbers
        "[0,-0,7,-7,1.5,-0.25,1e5,1E+2,2e-3,1.25e2]",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[-]",
        "[1e]",
        "[1e+]",
        "[0x1]",
        "[9223372036854775807,-9223372036854775808,9223372036854775808,18446744073709551615]",
        "[18446744073709551616]",
        "[-9223372036854775809]",
        "[123456789012345678901234567890]",
        "[1e400]",
        "[-1e400]",
        "[1e-400]",
        "[1.7976931348623157e308]",
        "[4.9e-324]",
        "[100000000000000000000.5]",
        // texts and their escapes
        R"(["", "a", "\"\\\/\b\f\n\r\t", "\u0041\u00e9\u20ac", "\ud83d\ude00", "a\u0000b"])",
        R"(["\q"])",
        R"(["\u12"])",
        R"(["\u00g1"])",
        R"(["\ud800"])",
        R"(["\udc00"])",
        R"(["\ud800\u0041"])",
        R"(["\ud800x"])",
        R"(["\ud800\udbff"])",
        "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]",
        "[\"\x7f\"]",
        "[\"\x01\"]",
        "[\"\t\"]",
        "[\"\xff\"]",
        "[\"\xc0\x80\"]",
        "[\"\xc2\"]",
        "[\"\xe0\x9f\x80\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "[\"\xf5\x80\x80\x80\"]",
        "[\"\xf0\x90\x80\"]",
        "[\"abc",
        "[\"\\",
        "[\xc3\xa9]",
        // what the reader leaves to nlohmann-json: a byte order mark, text after a NUL byte
        "\xef\xbb\xbf[1]",
        "\xef\xbb[1]",
        "[1]\0garbage"s,
        "[\0]"s,
        "[\"a\0\"]"s,
        // keys as written and with escapes
        R"({"a":1,"b":{"a":2}})",
        R"({"\u0061":1,"b":2})",
        R"({"":1})",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        const Reading r = Read(text);
        ASSERT_EQ(r.value.has_value(), Json::accept(text));
        if (r.value) {
            EXPECT_EQ(*r.value, Json::parse(text).dump());
            EXPECT_TRUE(r.problems.empty());
        } else {
            ASSERT_EQ(r.problems.size(), 1u);
            EXPECT_EQ(r.problems[0].message.rfind("broken JSON ", 0), 0u) << r.problems[0].message;
        }
    }
}

// What JSON allows and the import does not is a fault of the text, named as the builder names it.
TEST(JsonReader, AFieldGivenTwiceOrAValueTooDeepIsNamedByTheBuilder) {
    std::string many = "{";
    for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\": 1, ";
    const std::string nested(static_cast<std::size_t>(MaxJsonDepth) - 1, '[');
    const std::string closed(static_cast<std::size_t>(MaxJsonDepth) - 1, ']');
    struct Case {
        const char* name;
        std::string text;
        std::vector<JsonProblem> want;
    };
    const Case cases[] = {
        {"given twice", R"({"a": 1, "b": 2, "a": 3})", {{0, "a", "given twice"}}},
        {"the same key once escaped",
         R"([{"Method": 1, "M\u0065thod": 2}])",
         {{0, "0.Method", "given twice"}}},
        {"past the first fields", many + "\"k3\": 2}", {{0, "k3", "given twice"}}},
        {"one level too deep",
         "{\"Zzz\": [" + nested + closed + "]}",
         {{0, "Zzz", "nested deeper than 16 levels; events need 4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading r = Read(c.text);
        EXPECT_FALSE(r.value);
        EXPECT_EQ(r.problems, c.want);
    }
    const Reading deepest = Read("{\"Zzz\": " + nested + closed + "}");
    EXPECT_TRUE(deepest.value);
    const Reading distinct = Read(many + "\"k40\": 2}");
    EXPECT_TRUE(distinct.value);
}

TEST(JsonReader, HandsOnEachEventOfTheDocumentsListAndKeepsItEmpty) {
    const Reading r =
        Read(R"({"Format": "x", "Events": [{"Method": 1}, [2], "three"], "Other": {"Events": [4]}})");
    ASSERT_TRUE(r.value);
    EXPECT_EQ(*r.value, R"({"Format":"x","Events":[],"Other":{"Events":[4]}})");
    EXPECT_EQ(r.events, (std::vector<std::string>{"1 {\"Method\":1}", "2 [2]", "3 \"three\""}));
    // A list elsewhere, or a document that is no object, hands nothing on; without a taker the
    // list is kept.
    EXPECT_TRUE(Read(R"([{"Events": [1]}])").events.empty());
    std::vector<JsonProblem> problems;
    JsonReader reader;
    const auto kept = reader.Read(R"({"Events": [{"Method": 1}]})", problems, {});
    ASSERT_TRUE(kept);
    EXPECT_EQ(JsonText(*kept), R"({"Events":[{"Method":1}]})");
}

// An integer past 64 bits in the second event: the first reading stops there, and nlohmann-json's
// writing of the text is read from the first event again.
TEST(JsonReader, ATextReadASecondTimeGivesItsEventsAgainFromTheFirst) {
    const Reading r = Read(R"({"Events": [{"Method": 1}, {"Method": 18446744073709551616}, {"Method": 3}]})");
    ASSERT_TRUE(r.value);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"1 {\"Method\":1}", "1 {\"Method\":1}",
                                        "2 {\"Method\":1.8446744073709552e+19}", "3 {\"Method\":3}"}));
}

}  // namespace
}  // namespace kalomer
