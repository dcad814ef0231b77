// The built program's list, export and import as scripts and cron jobs run them: no terminal,
// output into pipes and files, JSON through standard input, and for every refusal and failure
// its status, its one line on standard error and a file left as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "event/EventJson.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

// Node 1 of a board: a few events of distinct bytes in the current folder.
struct Board {
    test::TempFolder folder;
    std::vector<EventRecord> records;
    Board() {
        for (int i = 1; i <= 5; ++i) {
            EventRecord r = test::PatternRecord(i);
            r.PutCodeByte(ActionOffset, RunBatchAction);
            r.PutParameter("C:\\BBS\\NIGHT" + std::to_string(i) + ".BAT");
            records.push_back(r);
        }
        test::WriteEventFile(folder / "EVENT.1", records);
    }
};

}  // namespace

TEST(BatchRun, ListAndExportNeedNoTerminalAndWriteIntoPipes) {
    Board board;
    const ProcessRun list = RunShell(R"(env -u TERM "$KALOMER" --list 1 < /dev/null)");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')), " #  Act  Description  Schedule Type Start    Last Executed      Parameters");
    EXPECT_NE(list.out.find("\n  5 "), std::string::npos) << list.out;
    const ProcessRun piped = RunShell(R"("$KALOMER" --list 1 | cat && "$KALOMER" --export EVENT.1 | cat)");
    EXPECT_EQ(piped.status, 0);
    const ProcessRun exported = RunKalomer({"--export", "1"});
    EXPECT_EQ(piped.out, list.out + exported.out);
    const JsonEvents back = EventsFromJson(exported.out);
    EXPECT_TRUE(back.problems.empty());
    EXPECT_EQ(back.events, board.records);
}

// The same file gives the same bytes whatever the clock, time zone and locale say.
TEST(BatchRun, TheExportIsTheSameEveryTime) {
    Board board;
    test::SetModifiedTime(board.folder / "EVENT.1", 1000000000, 0);
    const ProcessRun first = RunKalomer({"--export", "1"});
    const ProcessRun other = RunShell(R"(TZ=Asia/Tokyo LANG=C LC_ALL=de_DE.UTF-8 "$KALOMER" --export 1)");
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(other.out, first.out);
    EXPECT_EQ(test::ModifiedTime(board.folder / "EVENT.1").tv_sec, 1000000000);  // read, not written
}

// The worked example of the README: node 1's schedule copied to nodes 2-30 in one shell loop.
TEST(BatchRun, OneLoopCopiesANodeToTwentyNineOthers) {
    Board board;
    std::filesystem::create_directories(board.folder / "bbs");
    std::filesystem::rename(board.folder / "EVENT.1", board.folder / "bbs/EVENT.1");
    test::WriteEventFile(board.folder / "bbs/EVENT.7", {test::PatternRecord(99)});  // an older schedule
    const ProcessRun r = RunShell(
        R"(for n in $(seq 2 30); do "$KALOMER" --export --dir bbs 1 | "$KALOMER" --import - --dir bbs "$n" || exit; done)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string one = test::ReadBytes(board.folder / "bbs/EVENT.1");
    for (int n = 2; n <= 30; ++n)
        EXPECT_EQ(test::ReadBytes(board.folder / ("bbs/EVENT." + std::to_string(n))), one) << n;
}

TEST(BatchRun, EveryRefusalAndFailureHasItsStatusAndLineAndLeavesTheFile) {
    Board board;
    const std::string node = board.folder / "EVENT.1";
    std::string tooMany = R"({"Events": [)";
    for (int i = 0; i <= MaxEvents; ++i) tooMany += i ? ", {}" : "{}";
    tooMany += "]}";
    const std::string twenty = tooMany.substr(0, tooMany.find(", {}") + 4 * 19) + "]}";
    const struct {
        const char* name;
        std::string script;
        int status;
        std::string err;  // the start of standard error
    } cases[] = {
        {"broken JSON", R"(echo '{"Events": [{"Method": 1,' | "$KALOMER" --import - 1)", 1,
         "kalomer: standard input: event 1, Method: broken JSON at line 2"},
        {"unknown field", R"(echo '{"Events": [{}, {"Colour": 2}]}' > in.json; "$KALOMER" -i in.json 1)", 1,
         "kalomer: in.json: event 2, Colour: unknown field\n"},
        {"value out of range", R"(echo '{"Events": [{"NextRun": {"Day": 65536}}]}' | "$KALOMER" --import - 1)", 1,
         "kalomer: standard input: event 1, NextRun.Day: 65536 is outside 0-65535\n"},
        {"too many events", "echo '" + tooMany + R"(' | "$KALOMER" --import - 1)", 1,
         "kalomer: standard input: event 201, Events: more than 200 events"},
        {"text against value", R"(echo '{"Events": [{"Enabled": 0, "EnabledText": "YES"}]}' | "$KALOMER" --import - 1)",
         1, "kalomer: standard input: event 1, EnabledText: \"YES\" does not agree"},
        {"no such node", R"("$KALOMER" --import - 251 < /dev/null)", 1, "kalomer: 251: not a valid node number"},
        {"no JSON file", R"("$KALOMER" --import nosuch.json 1)", 1, "kalomer: nosuch.json: cannot be read\n"},
        {"check finds the fault", R"(echo '{"Events": [{"Month": -1}]}' | "$KALOMER" --check -)", 1,
         "kalomer: standard input: event 1, Month: -1 is outside 0-255\n"},
        {"check of a good text", R"("$KALOMER" --export 1 | "$KALOMER" --check -)", 0, ""},
        // Standard input is read only up to the size limit, so an endless stream is refused too.
        {"endless input", R"(yes | "$KALOMER" --import - 1)", 1,
         "kalomer: standard input: longer than 4 MiB, the most a JSON text of events may be\n"},
        {"nested too deep",
         R"({ printf '{"Zzz":'; head -c 100000 /dev/zero | tr '\0' '['; head -c 100000 /dev/zero | tr '\0' ']';)"
         R"( printf ',"Events":[]}'; } | "$KALOMER" --check -)",
         1, "kalomer: standard input: Zzz: nested deeper than 16 levels; events need 4\n"},
        {"no node for import", R"("$KALOMER" --import in.json)", 2, "kalomer: a NODE or FILE is needed\n"},
        {"no argument", R"("$KALOMER" 1 --import)", 2, "kalomer: option '--import' needs an argument\n"},
        {"two modes", R"("$KALOMER" --list --export 1)", 2, "kalomer: option '--export' cannot be combined"},
        // A file size limit refuses the write half-way, as a full disk would.
        {"failed write", "echo '" + twenty + R"(' > twenty.json; ulimit -f 1; "$KALOMER" --import twenty.json 1)", 3,
         "kalomer: EVENT.1: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileState before = FileState::Of(node);
        const ProcessRun r = RunShell(c.script);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        EXPECT_TRUE(FileState::Of(node) == before);
        if (c.status != 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 2 ? 3 : 1) << r.err;
        }
    }
}

}  // namespace kalomer::e2e
