// The worst JSON texts of at most 4 MiB that could be built against the import: many keys, one
// key given twice among them, long texts, texts of escapes, deep nesting, many events, many
// faults. Each is run through `--check -` as the command line runs it (the text on standard
// input, every fault a line on the error stream), so a figure is what an operator would wait for
// less the process start. Each must be taken or refused within a second (bench/README.md).
//   json-shapes --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

#include "batch/Batch.h"
#include "batch/CommandLine.h"
#include "event/EventJson.h"
#include "event/EventTable.h"
#include "event/LocalZone.h"
#include "files/FileFaults.h"

namespace kalomer::bench {
namespace {

// The text `open` + as many `piece`s as fit + `close`, at most MaxJsonBytes in all.
std::string Filled(const std::string& open, const std::function<std::string(int)>& piece,
                   const std::string& close) {
    std::string text = open;
    for (int i = 0;; ++i) {
        const std::string next = piece(i);
        if (text.size() + next.size() + close.size() > MaxJsonBytes) break;
        text += next;
    }
    if (text.back() == ',') text.pop_back();
    return text + close;
}

std::string Repeated(const std::string& open, const std::string& piece, const std::string& close) {
    return Filled(
        open, [&](int) { return piece; }, close);
}

std::string Keys(int i) { return "\"" + std::to_string(i) + "\":1,"; }

struct Shape {
    const char* name;
    std::function<std::string()> text;
};

const Shape Shapes[] = {
    {"keys in one event, one given twice", [] { return Filled(R"({"Events":[{)", Keys, R"("17":1}]})"); }},
    {"keys in one event, all unknown", [] { return Filled(R"({"Events":[{)", Keys, "}]}"); }},
    {"keys of the document, one given twice", [] { return Filled("{", Keys, R"("17":1,"Events":[]})"); }},
    {"keys of a value nobody reads, one given twice",
     [] { return Filled(R"({"Zzz":{)", Keys, R"("17":1},"Events":[]})"); }},
    {"one long text", [] { return Repeated(R"({"Events":[{"Parameter":{"Text":")", "x", R"("}}]})"); }},
    {"one long text of escapes",
     [] { return Repeated(R"({"Events":[{"Parameter":{"Text":")", R"(\u00e9)", R"("}}]})"); }},
    {"one long key", [] { return Repeated(R"({"Events":[{")", "k", R"(":1}]})"); }},
    {"one long number", [] { return Repeated(R"({"Events":[{"Method":)", "9", "}]}"); }},
    {"nested far too deep", [] { return std::string(MaxJsonBytes, '['); }},
    {"nested as deep as taken, many times",
     [] {
         return Repeated(R"({"Zzz":[)", std::string(14, '[') + std::string(14, ']') + ",",
                         R"(],"Events":[]})");
     }},
    {"many events", [] { return Repeated(R"({"Events":[)", "{},", "]}"); }},
    {"many weekdays", [] { return Repeated(R"({"Events":[{"DaysText":[)", R"("Sun",)", "]}]}"); }},
    {"many numbers in an event", [] { return Repeated(R"({"Events":[{"DaysText":[)", "1,", "]}]}"); }},
    {"200 events of many faults each",
     [] {
         return Filled(R"({"Events":[{)",
                       [](int i) { return i % 2000 == 1999 ? std::string(R"("x":1},{)") : Keys(i); }, "}]}");
     }},
    {"200 events, with blanks to the limit",
     [] {
         std::string text = R"({"Events":[)";
         for (int i = 0; i < MaxEvents; ++i)
             text += std::string(i ? "," : "") +
                     R"({"ActionText":"Bell on","ScheduleText":"Every 6 hours","MinBaud":0})";
         text += "]}";
         text.resize(MaxJsonBytes, ' ');
         return text;
     }},
};

void CheckShape(benchmark::State& state, const Shape* shape) {
    const std::string text = shape->text();
    char program[] = "kalomer", check[] = "--check", dash[] = "-";
    char* argv[] = {program, check, dash};
    const CommandLine line = ParseCommandLine(3, argv);
    std::size_t lines = 0;
    int status = 0;
    for (auto _ : state) {
        std::istringstream in(text);
        std::ostringstream out, err;
        static const LocalZone zone("UTC");
        status = RunBatch(line, {in, out, err}, FileFaults{}, StateFolder{}, "", {0, zone});
        const std::string said = err.str();
        lines = static_cast<std::size_t>(std::count(said.begin(), said.end(), '\n'));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["fault_lines"] = static_cast<double>(lines);
    state.counters["status"] = status;
}

const int Registered = [] {
    for (const Shape& shape : Shapes)
        benchmark::RegisterBenchmark(shape.name, CheckShape, &shape)->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
}  // namespace kalomer::bench

BENCHMARK_MAIN();
