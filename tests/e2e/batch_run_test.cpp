// The built program's list, export and import as scripts and cron jobs run them: no terminal,
// output into pipes and files, JSON through standard input, and for every refusal and failure
// its status, its one line on standard error and a file left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/Cp437.h"
#include "event/EventJson.h"
#include "event/EventText.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

// Node 1 of a board: a few events of distinct bytes in the current folder.
struct Board {
    // Declared ahead of the records, so the folder is there before the constructor body writes
    // into it and goes away after them. The scripts name EVENT.1 without a path, so they depend on
    // this being the current folder while the board lives.
    test::TempFolder folder;
    std::vector<EventRecord> records;
    Board() {
        // The seed i and the number in the parameter both differ per event, so an event lost,
        // doubled or put in the wrong place shows when records or bytes are compared.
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
    // Standard input comes from /dev/null and TERM is taken out of the environment, while both
    // outputs are captured, so the listing has no terminal to lean on.
    const ProcessRun list = RunShell(R"(env -u TERM "$KALOMER" --list 1 < /dev/null)");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
    // Cuts the output at its first line end, so the heading alone is compared here and the rows
    // are left to the next check.
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
              " #  Act  Description  Schedule Type Start    Last Executed      Parameters");
    // The row of event 5, the last one on the board, with its number right-aligned in three
    // columns. Finding it shows that the listing ran to the end.
    EXPECT_NE(list.out.find("\n  5 "), std::string::npos) << list.out;
    // The shell takes a pipeline's status from its last command, here cat, so what the program
    // itself did in the pipes is judged by the comparison of the output below. The export names
    // the file here and the node number in the next run; both have to give the same text.
    const ProcessRun piped = RunShell(R"("$KALOMER" --list 1 | cat && "$KALOMER" --export EVENT.1 | cat)");
    EXPECT_EQ(piped.status, 0);
    const ProcessRun exported = RunKalomer({"--export", "1"});
    EXPECT_EQ(piped.out, list.out + exported.out);
    // Reading the text back into records and comparing them whole shows that the export drops
    // nothing, which a look at the text alone would not.
    const JsonEvents back = EventsFromJson(exported.out);
    EXPECT_TRUE(back.problems.empty());
    EXPECT_EQ(back.events, board.records);
}

// The same file gives the same bytes whatever the clock, time zone and locale say.
TEST(BatchRun, TheExportIsTheSameEveryTime) {
    Board board;
    // A time long past, so that a write during either export would move it visibly.
    test::SetModifiedTime(board.folder / "EVENT.1", 1000000000, 0);
    const ProcessRun first = RunKalomer({"--export", "1"});
    // The assignments stand before the command and so hold for this one run. The first run keeps
    // the environment of the test itself.
    const ProcessRun other = RunShell(R"(TZ=Asia/Tokyo LANG=C LC_ALL=de_DE.UTF-8 "$KALOMER" --export 1)");
    // Stops the test here on a failure, since two failed runs with the same empty output would
    // otherwise compare as equal.
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(other.out, first.out);
    EXPECT_EQ(test::ModifiedTime(board.folder / "EVENT.1").tv_sec, 1000000000);  // read, not written
}

// The worked example of the README: node 1's schedule copied to nodes 2-30 by one import, over
// the older schedule of one of them.
TEST(BatchRun, OneImportCopiesANodeToTwentyNineOthers) {
    Board board;
    std::filesystem::create_directories(board.folder / "bbs");
    // With the file moved away from the current folder, both commands can reach it only through
    // --dir.
    std::filesystem::rename(board.folder / "EVENT.1", board.folder / "bbs/EVENT.1");
    // One event against the five of node 1: a merge with the old schedule, or old bytes left
    // standing, would make this file differ from the others.
    test::WriteEventFile(board.folder / "bbs/EVENT.7", {test::PatternRecord(99)});  // an older schedule
    // The && lets the import start only after a good export, so the status checked below covers
    // both commands.
    const ProcessRun r = RunShell(
        R"("$KALOMER" --export --dir bbs 1 > node1.json && "$KALOMER" --import node1.json --dir bbs 2-30)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const std::string one = test::ReadBytes(board.folder / "bbs/EVENT.1");
    for (int n = 2; n <= 30; ++n)
        EXPECT_EQ(test::ReadBytes(board.folder / ("bbs/EVENT." + std::to_string(n))), one) << n;
    // One past the end of 2-30, to catch a range that runs too far.
    EXPECT_FALSE(std::filesystem::exists(board.folder / "bbs/EVENT.31"));
}

// Each option that writes, and each of its faults, as a script runs it: its status, what it says
// on standard output and standard error, and the bytes and time of every file afterwards.
TEST(BatchRun, EveryWritingModeAndItsFaultsAsAScriptRunsThem) {
    struct Case {
        const char* name;
        std::string script;
        int status;
        // The run's standard output must equal out as a whole, whereas err is compared over its
        // own length, so a case may give just the beginning of a long message.
        std::string out, err;
        std::vector<int> written;  // the nodes whose files change; the others keep bytes and time
    };
    // Gives known starting values: Method 0, shown as Flex, in all events, and Enabled differing
    // between node 1 and the other two. That difference is what makes an import of node 2 into
    // node 1 a real change, with one line per event in the dry run, five in all.
    const auto nodeEvents = [](const Board& board, int n) {
        std::vector<EventRecord> events = board.records;
        for (auto& e : events) {
            e.PutCodeByte(MethodOffset, 0);
            e.PutCodeByte(EnabledOffset, n == 1 ? Yes : No);
        }
        return events;
    };
    const Board shown;  // what every board below holds, for the lines expected
    // The expected text of event 5 of node 1, as the delete dry run prints it. The first three
    // characters are cut while the row is still CP437, where a character is one byte; the blanks
    // at both ends are trimmed after the conversion.
    std::string removed = Cp437ToUtf8(ReviewRow(0, nodeEvents(shown, 1)[4]).substr(3));
    removed.erase(0, removed.find_first_not_of(' '));
    while (removed.back() == ' ') removed.pop_back();
    // Some cases rest on the starting events. Appending past 200: node 1 has 5 events, standard
    // input adds 5, and 10 + 196 = 206 is refused, so the first append is not written either.
    // Import then set: node 3 already equals node 2, so its new bytes come from the set. A missing
    // node gives status 1, yet node 2 after it is still written; PATH is fixed there because the
    // message lists the folders searched.
    const Case cases[] = {
        {"set", R"("$KALOMER" --set=1:Enabled=NO --set=2-3:Method=Hard 1)", 0, "", "", {1}},
        {"set on a list", R"("$KALOMER" --set=all:MinBaud=9600 1-3)", 0, "", "", {1, 2, 3}},
        {"set dry run",
         R"("$KALOMER" -n --set=1:Method=Soft 2)",
         0,
         "EVENT.2: event 1: Method: Flex -> Soft\n",
         "",
         {}},
        {"set verbose",
         R"("$KALOMER" -v --set=1:Method=Soft 2)",
         0,
         "EVENT.2: event 1: Method: Flex -> Soft\n",
         "",
         {2}},
        {"set nothing new", R"("$KALOMER" -v --set=1:Method=Flex 1,2)", 0, "", "", {}},
        {"set past a missing node",
         R"(PATH=/usr/bin:/bin "$KALOMER" --set=1:Method=Soft 4,2)",
         1,
         "",
         "kalomer: EVENT.4: not found in the current folder, /usr/bin, /bin and /\n",
         {2}},
        {"set a value no editor takes",
         R"("$KALOMER" --set=1:ScheduleText='Every 24 hours' 1)",
         1,
         "",
         "kalomer: EVENT.1: event 1, ScheduleText: \"Every 24 hours\" is not a schedule the editor takes "
         "(every 1-23 hours)\n",
         {}},
        {"set an event not there",
         R"("$KALOMER" --set=6:Method=2 1-2)",
         1,
         "",
         "kalomer: EVENT.1: event 6, Method: no such event; the node holds 5 events\n"
         "kalomer: EVENT.2: event 6, Method: no such event; the node holds 5 events\n",
         {}},
        {"set an unknown field",
         R"("$KALOMER" --set=1:Colour=2 1)",
         2,
         "",
         "kalomer: option '--set': 'Colour' is no field of the JSON form",
         {}},
        {"delete", R"("$KALOMER" --delete=2-3 3)", 0, "", "", {3}},
        {"delete dry run",
         R"("$KALOMER" -n --delete=5 1)",
         0,
         "EVENT.1: event 5: removed: " + removed + "\n",
         "",
         {}},
        {"append", R"("$KALOMER" --export 2 > two.json && "$KALOMER" --append=two.json 1)", 0, "", "", {1}},
        {"append from standard input", R"("$KALOMER" --export 2 | "$KALOMER" --append=- 3)", 0, "", "", {3}},
        {"append past 200",
         R"("$KALOMER" --export 2 | "$KALOMER" --append=- --append=full.json 1)",
         1,
         "",
         "kalomer: EVENT.1: holds 10 events; with the 196 events of full.json that is more than 200\n",
         {}},
        {"import of no events",
         R"(echo '{"Events": []}' | "$KALOMER" --import - 1)",
         1,
         "",
         "kalomer: standard input: holds no events; an import would leave the node empty (--allow-empty does "
         "that)\n",
         {}},
        {"import of no events allowed",
         R"(echo '{"Events": []}' | "$KALOMER" --allow-empty --import - 1)",
         0,
         "",
         "",
         {1}},
        {"import dry run", R"("$KALOMER" --export 2 | "$KALOMER" -n --import - 1 | wc -l)", 0, "5\n", "", {}},
        {"check against nodes",
         R"("$KALOMER" --export 2 | "$KALOMER" --check - 1-2 | wc -l)",
         0,
         "5\n",
         "",
         {}},
        {"import then set",
         R"("$KALOMER" --export 2 | "$KALOMER" --import - --set=1:Method=Hard 1,3)",
         0,
         "",
         "",
         {1, 3}},
        {"dry run of a mode that reads",
         R"("$KALOMER" -n --list 1)",
         2,
         "",
         "kalomer: option '--dry-run' goes only",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that what one script writes cannot reach the next.
        Board board;  // nodes 1-3 of five events each (1 enabled, 2 and 3 not), and a JSON of 196 events
        for (int n = 1; n <= 3; ++n)
            test::WriteEventFile(board.folder / ("EVENT." + std::to_string(n)), nodeEvents(board, n));
        test::WriteBytes(board.folder / "full.json",
                         EventsToJson(std::vector<EventRecord>(196, board.records[0])));
        std::vector<FileState> before;
        for (int n = 1; n <= 3; ++n) {
            const std::string path = board.folder / ("EVENT." + std::to_string(n));
            // Must come after the file is written and before its state is taken. With an old time
            // in place, a rewrite with the same bytes still counts as a change.
            test::SetModifiedTime(path, 1000000000, n);
            before.push_back(FileState::Of(path));
        }
        const ProcessRun r = RunShell(c.script);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        for (int n = 1; n <= 3; ++n) {
            const bool written = std::find(c.written.begin(), c.written.end(), n) != c.written.end();
            // Checks both directions: a node listed in written must differ from its earlier state,
            // and a node not listed must match it.
            EXPECT_EQ(FileState::Of(board.folder / ("EVENT." + std::to_string(n))) ==
                          before[static_cast<std::size_t>(n - 1)],
                      !written)
                << "EVENT." << n;
        }
    }
}

// jq edits of one number of a values-only export and of one text of a texts-only one import; the
// same edit of a full export is refused, and says which two fields disagree.
TEST(BatchRun, AJqEditOfOneNumberOrOneTextImports) {
    Board board;
    // The texts-only import further down is compared byte for byte with these records, so they
    // have to be ones that survive being told by their texts alone. The file is then written
    // again, because the constructor stored the records as they were before.
    for (auto& e : board.records) e = test::ToldByItsTexts(e);
    test::WriteEventFile(board.folder / "EVENT.1", board.records);
    // Exports node 1 in the given shape, replaces one field of its first event and feeds the
    // result back through standard input. Each call starts from the file as the previous one left
    // it, so the edits add up.
    const auto edited = [&](const std::string& shape, const std::string& field, const nlohmann::json& value) {
        auto doc = nlohmann::ordered_json::parse(RunKalomer({"--export", shape, "1"}).out);
        doc["Events"][0][field] = value;
        test::WriteBytes(board.folder / "edited.json", doc.dump(2));
        return RunKalomer({"--import", "-", "1"}, "edited.json");
    };
    const ProcessRun values = edited("--values", "Method", 2);
    EXPECT_EQ(values.status, 0) << values.err;
    // The same edit made to the expected records. Comparing the whole file image then shows that
    // the import changed this value and nothing else.
    board.records[0].PutCodeByte(MethodOffset, 2);
    EXPECT_EQ(test::ReadBytes(board.folder / "EVENT.1"), test::FileImage(board.records));
    const ProcessRun texts = edited("--texts", "EnabledText", "NO");
    EXPECT_EQ(texts.status, 0) << texts.err;
    board.records[0].PutCodeByte(EnabledOffset, No);
    EXPECT_EQ(test::ReadBytes(board.folder / "EVENT.1"), test::FileImage(board.records));
    // Taken after the two good imports, as the refused one must leave their result in place.
    const FileState before = FileState::Of(board.folder / "EVENT.1");
    // The sed range from 0 to the first match changes one occurrence only, which is event 1, set
    // to Method 2 above. Its MethodText still says "Hard" while the number now says 1, which is
    // "Soft".
    const ProcessRun both = RunShell(
        R"("$KALOMER" --export 1 > full.json && sed '0,/"Method": 2/s//"Method": 1/' full.json | "$KALOMER" --import - 1)");
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err,
              "kalomer: standard input: event 1, MethodText: \"Hard\" does not agree with Method 1, shown as "
              "\"Soft\"; change or drop one of them\n");
    EXPECT_TRUE(FileState::Of(board.folder / "EVENT.1") == before);
}

// The JSON text of one whole event, its stored values zero but for `changes` (a part of a stamp
// or the Parameter in an object of its own).
std::string WholeEvent(const nlohmann::ordered_json& changes = nlohmann::ordered_json::object()) {
    // Exported with values only, so a changed number has no text beside it to contradict; a case
    // that wants a contradiction adds the text itself.
    auto e = nlohmann::ordered_json::parse(EventsToJson({EventRecord{}}, JsonShape::Values))["Events"][0];
    for (const auto& [key, value] : changes.items()) {
        // An object is merged part by part: {"NextRun": {"Day": 65536}} replaces Day and keeps the
        // other parts of NextRun. Assigning it whole would drop them, and the event would no
        // longer be complete.
        if (value.is_object()) {
            for (const auto& [part, v] : value.items()) e[key][part] = v;
        } else {
            // Also adds a key the event does not have, which is how the unknown field and the
            // added text get in.
            e[key] = value;
        }
    }
    return e.dump();
}

TEST(BatchRun, EveryRefusalAndFailureHasItsStatusAndLineAndLeavesTheFile) {
    // One board serves all the cases, since none of them may change the file.
    Board board;
    const std::string node = board.folder / "EVENT.1";
    const auto events = [](int count) {
        std::string text = R"({"Events": [)";
        for (int i = 0; i < count; ++i) text += (i ? ", " : "") + WholeEvent();
        return text + "]}";
    };
    // One event over the limit, so the message names event 201. The twenty are for the failed
    // write, where their file has to outgrow the limit of one block; the JSON is written before
    // ulimit takes effect, so the limit strikes the program's own write.
    const std::string tooMany = events(MaxEvents + 1), twenty = events(20);
    const struct {
        const char* name;
        std::string script;
        // 1 for input that is refused, 2 for a wrong command line, 3 for a failed write. The
        // program is the last command of each script here, so the shell's status is the program's
        // own.
        int status;
        std::string err;  // the start of standard error
    } cases[] = {
        {"broken JSON", R"(echo '{"Events": [{"Method": 1,' | "$KALOMER" --import - 1)", 1,
         "kalomer: standard input: event 1, Method: broken JSON at line 2"},
        {"unknown field",
         R"(echo '{"Events": [)" + WholeEvent() + ", " + WholeEvent({{"Colour", 2}}) +
             R"(]}' > in.json; "$KALOMER" -i in.json 1)",
         1, "kalomer: in.json: event 2, Colour: unknown field\n"},
        {"value out of range",
         R"(echo '{"Events": [)" + WholeEvent({{"NextRun", {{"Day", 65536}}}}) +
             R"(]}' | "$KALOMER" --import - 1)",
         1, "kalomer: standard input: event 1, NextRun.Day: 65536 is outside 0-65535\n"},
        {"too many events", "echo '" + tooMany + R"(' | "$KALOMER" --import - 1)", 1,
         "kalomer: standard input: event 201, Events: more than 200 events"},
        {"text against value",
         R"(echo '{"Events": [)" + WholeEvent({{"Enabled", 0}, {"EnabledText", "YES"}}) +
             R"(]}' | "$KALOMER" --import - 1)",
         1, "kalomer: standard input: event 1, EnabledText: \"YES\" does not agree"},
        {"no such node", R"(echo '{"Events": [)" + WholeEvent() + R"(]}' | "$KALOMER" --import - 251)", 1,
         "kalomer: 251: not a valid node number"},
        {"no JSON file", R"("$KALOMER" --import nosuch.json 1)", 1,
         "kalomer: nosuch.json: cannot be read: No such file or directory\n"},
        {"check finds the fault",
         R"(echo '{"Events": [)" + WholeEvent({{"Month", -1}}) + R"(]}' | "$KALOMER" --check -)", 1,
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
        {"failed write",
         "echo '" + twenty + R"(' > twenty.json; ulimit -f 1; "$KALOMER" --import twenty.json 1)", 3,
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
            // A wrong command line gives three lines on standard error, the other failures exactly
            // one. This also catches extra output that the comparison of the beginning would let
            // through.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 2 ? 3 : 1) << r.err;
        }
    }
}

}  // namespace kalomer::e2e
