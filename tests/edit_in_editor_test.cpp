// --edit, run in-process with editors that are shell scripts: one that changes a field, one that
// fails, one that changes nothing, one that empties the text, one that leaves a text of no events.
// Only a change is written (by End's save, kept in the history as an edit); the private
// temporary file is gone afterwards every time. The question after a fault needs a terminal, and
// is answered in tests/e2e.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "batch/Batch.h"
#include "event/EventJson.h"
#include "event/SaveHistory.h"
#include "tests/support/BatchClock.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

struct EditRun {
    int status = -1;
    std::string out, err;
};

// `kalomer --edit ARGS... 7` with `script` as the editor (run by sh) and the temporary file in `temp`.
EditRun Edit(const TempFolder& folder, const std::string& script, const std::string& temp,
             std::vector<std::string> args = {}) {
    WriteBytes(folder / "editor.sh", script);
    args.insert(args.begin(), {"kalomer", "--edit"});
    args.push_back("7");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::istringstream in;
    std::ostringstream out, err;
    EditRun r;
    r.status = RunBatch(line, {in, out, err}, FileFaults{}, EnvironmentState(), EnvironmentPath(), AnyClock(),
                        {"sh " + (folder / "editor.sh"), temp});
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(EditInEditor, OnlyAChangedTextThatChecksIsWrittenAndTheTemporaryFileIsAlwaysGone) {
    TempFolder folder;
    const std::string path = folder / "EVENT.7";
    const std::vector<EventRecord> events = PatternRecords(3, 30);
    WriteEventFile(path, events);
    std::vector<EventRecord> changed = events;
    changed[1].PutCodeByte(MethodOffset, (changed[1].CodeByte(MethodOffset) + 1) % 3);
    WriteBytes(folder / "changed.json", EventsToJson(changed));
    const std::string temp = folder / "temp";
    fs::create_directory(temp);
    // Every editor notes the file it was given and its mode, for the test to look at afterwards.
    const std::string note =
        "echo \"$1\" > " + (folder / "given") + "; stat -c %a \"$1\" > " + (folder / "mode") + "\n";
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        int status;
        bool writes;
        std::string says;  // on standard error
    } cases[] = {
        {"changes nothing", note, {}, 0, false, "kalomer: EVENT.7: no changes made; nothing was written\n"},
        {"fails",
         note + "cp " + (folder / "changed.json") + " \"$1\"; exit 3",
         {},
         1,
         false,
         "kalomer: EVENT.7: the editor ended with status 3; nothing was written\n"},
        {"empties the text",
         note + ": > \"$1\"",
         {"--allow-empty"},
         1,
         false,
         "kalomer: EVENT.7: the text was emptied; nothing was written\n"},
        {"writes the same events otherwise laid out",
         note + "tr -d '\\n' < \"$1\" > x; mv x \"$1\"",
         {},
         0,
         false,
         "kalomer: EVENT.7: no changes made; nothing was written\n"},
        {"changes a field", note + "cp " + (folder / "changed.json") + " \"$1\"", {"-v"}, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = ReadBytes(path);
        SetModifiedTime(path, 1000000000, 0);
        const EditRun r = Edit(folder, c.script, temp, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.says);
        const std::string given = ReadBytes(folder / "given");
        EXPECT_EQ(given.rfind(temp + "/kalomer-EVENT.7-", 0), 0u) << given;
        EXPECT_EQ(ReadBytes(folder / "mode"), "600\n") << "a private file";
        EXPECT_TRUE(fs::is_empty(temp)) << "the temporary file is removed";
        if (!c.writes) {
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_EQ(ModifiedTime(path).tv_sec, 1000000000) << "not written";
            continue;
        }
        EXPECT_EQ(ReadBytes(path), FileImage(changed));
        EXPECT_NE(r.out.find("event 2: Method: "), std::string::npos) << r.out;
        std::string problem;
        const auto history = ReadHistory(fs::canonical(path).string(), HistoryLimit{}, problem);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history.front().how, "edit");
        EXPECT_EQ(history.front().save.before, before);
    }
}

TEST(EditInEditor, TheEditorIsItsWordsAndNoShell) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", PatternRecords(2));
    // A command with what a shell would expand or run: taken as words, the first the program.
    WriteBytes(folder / "editor.sh", "echo \"$@\" > " + (folder / "words") + "\n");
    const std::vector<std::string> args = {"kalomer", "--edit", "7"};
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::istringstream in;
    std::ostringstream out, err;
    const int status =
        RunBatch(line, {in, out, err}, FileFaults{}, EnvironmentState(), EnvironmentPath(), AnyClock(),
                 {"  sh\t" + (folder / "editor.sh") + " $HOME;touch\t" + (folder / "ran"), folder.Path()});
    EXPECT_EQ(status, 0) << err.str();
    const std::string words = ReadBytes(folder / "words");
    EXPECT_EQ(words.rfind("$HOME;touch " + (folder / "ran") + " " + (folder / "kalomer-EVENT.7-"), 0), 0u)
        << words;
    EXPECT_FALSE(fs::exists(folder / "ran")) << "nothing ran through a shell";
    // An editor that is not there: said, nothing written.
    std::ostringstream out2, err2;
    EXPECT_EQ(RunBatch(line, {in, out2, err2}, FileFaults{}, EnvironmentState(), EnvironmentPath(),
                       AnyClock(), {"no-such-editor-here", folder.Path()}),
              1);
    EXPECT_NE(err2.str().find("the editor no-such-editor-here could not be run"), std::string::npos)
        << err2.str();
}

}  // namespace
}  // namespace kalomer::test
