// The manual page's account of the stored codes against the built program: its whole event in
// JSON is what --export prints for the node that --import of it writes, and the byte it names for
// each one-byte field holds that field's value in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string_view>

#include <nlohmann/json.hpp>

#include "event/EventRecord.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

std::vector<std::string> PageLines() {
    std::ifstream page(KALOMER_MANUAL_PAGE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(page, line);) lines.push_back(line);
    return lines;
}

// The example after the comment that marks it, between .EX and .EE, with roff's \- as a minus.
std::string ExampleText(const std::vector<std::string>& lines) {
    std::size_t i = 0;
    while (i < lines.size() && lines[i].find("The tests import this example") == std::string::npos) ++i;
    while (i < lines.size() && lines[i] != ".EX") ++i;
    std::string text;
    for (++i; i < lines.size() && lines[i] != ".EE"; ++i) {
        std::string line = lines[i];
        for (std::size_t at = 0; (at = line.find("\\-", at)) != std::string::npos; ++at) line.erase(at, 1);
        text += line + "\n";
    }
    return text;
}

// "Days" -> 19 for every entry of STORED CODES written ".BR Days " (byte 19)"".
std::map<std::string, int> OneByteFields(const std::vector<std::string>& lines) {
    std::map<std::string, int> fields;
    constexpr std::string_view head = ".BR ", middle = " \" (byte ", tail = ")\"";
    const auto all = [](std::string_view text, auto is) {
        return !text.empty() && std::all_of(text.begin(), text.end(), is);
    };
    for (const std::string_view line : lines) {
        const std::size_t at = line.find(middle);
        if (!line.starts_with(head) || !line.ends_with(tail) || at == std::string_view::npos) continue;
        const std::string_view name = line.substr(head.size(), at - head.size());
        const std::size_t from = at + middle.size();
        if (from + tail.size() > line.size()) continue;
        const std::string_view digits = line.substr(from, line.size() - tail.size() - from);
        if (all(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }) &&
            all(digits, [](char c) { return c >= '0' && c <= '9'; }))
            fields[std::string(name)] = std::stoi(std::string(digits));
    }
    return fields;
}

}  // namespace

TEST(Manual, TheWholeEventInJsonIsWhatTheProgramWritesAndExports) {
    const auto lines = PageLines();
    ASSERT_FALSE(lines.empty()) << "no manual page at " << KALOMER_MANUAL_PAGE;
    const std::string example = ExampleText(lines);
    ASSERT_FALSE(example.empty()) << "the page has no marked example";
    const auto json = nlohmann::json::parse(example, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "the page's example is no JSON text:\n" << example;

    test::TempFolder folder;
    test::WriteBytes(folder / "example.json", example);
    const ProcessRun import = RunKalomer({"--import", "example.json", "--dir", folder.Path().string(), "1"});
    ASSERT_EQ(import.status, 0) << import.err;
    const ProcessRun exported = RunKalomer({"--export", "--dir", folder.Path().string(), "1"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, example);

    const std::string file = test::ReadBytes(folder / "EVENT.1");
    ASSERT_EQ(file.size(), 2u * RecordSize);
    const std::string record = file.substr(RecordSize);
    const auto& event = json["Events"][0];
    const auto fields = OneByteFields(lines);
    for (const char* name : {"Method", "Action", "Enabled", "Days", "Terminate", "ScheduleKind"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(fields.count(name), 1u) << "STORED CODES names no byte of " << name;
        const int offset = fields.at(name);
        ASSERT_LT(offset, RecordSize);
        EXPECT_EQ(static_cast<unsigned char>(record[static_cast<std::size_t>(offset)]),
                  event[name].get<int>());
    }
}

}  // namespace kalomer::e2e
