// The document builder of the JSON import: a broken text is named by the event and field where
// it breaks, with nlohmann-json's line and column; a field given twice is named; a value nested
// deeper than the limit is refused by the builder, never by the stack, however deep it goes.
#include <gtest/gtest.h>

#include <string>

#include "event/JsonBuilder.h"

namespace kalomer {
namespace {

struct Built {
    std::optional<Json> doc;
    std::vector<JsonProblem> problems;
};

Built Build(const std::string& text) {
    Built b;
    b.doc = BuildJson(text, b.problems);
    return b;
}

// No document, and one problem that starts with `says`.
void ExpectOneProblem(const Built& b, int event, const std::string& field, const std::string& says) {
    EXPECT_FALSE(b.doc);
    ASSERT_EQ(b.problems.size(), 1u);
    EXPECT_EQ(b.problems[0].event, event);
    EXPECT_EQ(b.problems[0].field, field);
    EXPECT_EQ(b.problems[0].message.substr(0, says.size()), says) << b.problems[0].message;
}

std::string Nested(int levels, const std::string& inner = "") {
    return std::string(static_cast<std::size_t>(levels), '[') + inner +
           std::string(static_cast<std::size_t>(levels), ']');
}

std::string Objects(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"a": )";
    return text + "1" + std::string(static_cast<std::size_t>(levels), '}');
}

TEST(JsonBuilder, KeepsTheFieldsInTheOrderOfTheText) {
    const Built b =
        Build(R"({"Events": [{"Month": 1, "Action": 2, "NextRun": {"Time": 3, "Day": 4}}], "Format": "x"})");
    ASSERT_TRUE(b.doc);
    EXPECT_TRUE(b.problems.empty());
    EXPECT_EQ(b.doc->dump(),
              R"({"Events":[{"Month":1,"Action":2,"NextRun":{"Time":3,"Day":4}}],"Format":"x"})");
}

// Where the text breaks: the event counts from 1 in the Events list, the field is the path inside
// it; outside the list the path starts at the document.
TEST(JsonBuilder, ABrokenTextIsNamedWhereItBreaks) {
    struct Case {
        const char* name;
        std::string text;
        int event;
        std::string field;
        std::string says;  // the start of the message
    };
    const Case cases[] = {
        {"an empty text", "", 0, "", "broken JSON at line 1, column 1"},
        {"not JSON", "EVENT.1", 0, "", "broken JSON at line 1, column 1"},
        {"cut off in the list", R"({"Events": [)", 1, "", "broken JSON at line 1, column 13"},
        {"a value missing", "{\"Events\": [{},\n {\"Method\": 1, \"Action\": }]}", 2, "Action",
         "broken JSON at line 2, column 26"},
        {"inside a stamp", R"({"Events": [{"NextRun": {"Day": 1, "Time": x}}]})", 1, "NextRun.Time",
         "broken JSON"},
        {"in a list of weekdays", R"({"Events": [{"DaysText": ["Sun", ]}]})", 1, "DaysText.1", "broken JSON"},
        {"between events", R"({"Events": [{} {}]})", 2, "", "broken JSON"},
        {"after the document", R"({"Events": []} x)", 0, "", "broken JSON"},
        {"outside the events", R"({"Format": tru})", 0, "Format", "broken JSON"},
        {"a broken escape", R"({"Events": [{"MethodText": "\q"}]})", 1, "MethodText", "broken JSON"},
        {"bytes that are no UTF-8", "{\"Events\": [{\"MethodText\": \"\xff\"}]}", 1, "MethodText",
         "broken JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOneProblem(Build(c.text), c.event, c.field, c.says);
    }
}

TEST(JsonBuilder, EveryFieldGivenTwiceIsNamedAndTheTextReadOn) {
    const Built b =
        Build(R"({"Events": [{"Method": 1, "Method": 2}, {"NextRun": {"Day": 1, "Day": 1}}], "Events": []})");
    EXPECT_FALSE(b.doc);
    const std::vector<JsonProblem> want = {
        {1, "Method", "given twice"}, {2, "NextRun.Day", "given twice"}, {0, "Events", "given twice"}};
    EXPECT_EQ(b.problems, want);
}

// Events need four levels; the limit is far above that and far below what the stack would bear.
TEST(JsonBuilder, ValuesNestedPastTheLimitAreRefusedAsAFaultOfTheText) {
    const Built deepest = Build(R"({"Zzz": )" + Nested(MaxJsonDepth - 1) + "}");
    EXPECT_TRUE(deepest.doc);
    EXPECT_TRUE(deepest.problems.empty());
    struct Case {
        const char* name;
        std::string text;
        int event;
        std::string field;
    };
    const Case cases[] = {
        {"one level more", R"({"Zzz": )" + Nested(MaxJsonDepth) + "}", 0, "Zzz"},
        {"a hundred thousand levels", R"({"Zzz": )" + Nested(100000) + R"(, "Events": []})", 0, "Zzz"},
        {"inside an event", R"({"Events": [{}, {"DaysText": )" + Nested(50000) + "}]}", 2, "DaysText"},
        {"cut off deep down", std::string(200000, '['), 0, "0"},
        {"objects", Objects(100000), 0, "a"},
    };
    const std::string says = "nested deeper than " + std::to_string(MaxJsonDepth) + " levels; events need 4";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOneProblem(Build(c.text), c.event, c.field, says);
    }
}

}  // namespace
}  // namespace kalomer
