// The built program on a node file far larger than any node can be: a sparse file of 4 GiB,
// refused at once by the screen and by every batch mode, within an address space of 256 MiB (set
// with setrlimit by the shell that starts it), with status 1 and the file untouched. Every read
// of the node file stops after 200 slots and a trailing piece.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/e2e/Process.h"
#include "tests/e2e/Steps.h"

namespace kalomer::e2e {
namespace {

constexpr off_t FourGiB = off_t{4} << 30;

// The address space the program runs in, in KiB for the shell's ulimit -v. A build under the
// address sanitizer reserves terabytes of shadow memory up front, so it runs without the limit.
#ifdef __SANITIZE_ADDRESS__
const std::string Limit = "";
#else
const std::string Limit = "ulimit -v 262144; ";
#endif

// Node 1 of 4 GiB, its first slots events, the rest a hole.
struct HugeNode {
    test::TempFolder folder;
    std::string path = folder / "EVENT.1";
    HugeNode() {
        test::WriteEventFile(path, test::PatternRecords(3));
        EXPECT_EQ(truncate(path.c_str(), FourGiB), 0);
        test::SetModifiedTime(path, 1000000000, 5);
    }
    FileState State() const {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        std::string head(4096, '\0');
        const int fd = open(path.c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, head.data(), head.size(), 0), 4096);
        close(fd);
        return {head + "/" + std::to_string(st.st_size), st.st_mtim};
    }
};

TEST(LargeFile, EveryBatchModeRefusesA4GiBFileAtOnceWithinASmallAddressSpace) {
    HugeNode node;
    std::ofstream(node.folder / "events.json")
        << R"({"Events": [{"ActionText": "Bell on", "MethodText": "Flex", "MinBaud": 0, "EnabledText": "YES",)"
           R"( "NextRun": {"ISO": null}, "LastRun": {"ISO": null}, "DaysText": [], "TerminateText": "Not used",)"
           R"( "Parameter": {"Text": ""}, "ScheduleText": "Every 1 hour"}]})";
    const FileState before = node.State();
    const struct {
        const char* name;
        std::string script;
    } runs[] = {
        {"list", Limit + R"("$KALOMER" --list 1)"},
        {"export", Limit + R"("$KALOMER" --export 1)"},
        {"import", Limit + R"("$KALOMER" --import events.json 1)"},
        {"import from standard input", Limit + R"("$KALOMER" --import - 1 < events.json)"},
        {"set", Limit + R"("$KALOMER" --set=1:Enabled=0 1)"},
        {"delete", Limit + R"("$KALOMER" --delete=2 1)"},
        {"append", Limit + R"("$KALOMER" --append=events.json 1)"},
        {"check against the node", Limit + R"("$KALOMER" --check=events.json 1)"},
        {"dry run", Limit + R"("$KALOMER" --dry-run --import events.json 1)"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const ProcessRun run = RunShell(r.script);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "kalomer: EVENT.1: holds more than 200 events; not opened\n");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(node.State() == before) << "the file untouched";
    }
}

TEST(LargeFile, TheScreenRefusesA4GiBFileAtOnceWithinASmallAddressSpace) {
    HugeNode node;
    const FileState before = node.State();
    test::TempFolder scripts;
    const std::string wrapper = scripts / "limited.sh";
    std::ofstream(wrapper) << "#!/bin/sh\n" << Limit << "exec \"$@\"\n";
    chmod(wrapper.c_str(), 0755);
    Tmux::Options options;
    options.stderrToFile = true;
    options.wrapper = wrapper;
    Tmux t(node.folder.Path().string(), options);
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Keys({"1", "Enter"});
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 1);
    EXPECT_EQ(t.ErrorOutput(), "kalomer: EVENT.1: holds more than 200 events; not opened\n");
    const std::string refused = "EVENT.1 holds more than 200 events. Not opened.";
    EXPECT_EQ(t.LastScreen().Text(22, 10, static_cast<int>(refused.size())), refused)
        << t.LastScreen().Dump();
    EXPECT_TRUE(node.State() == before) << "the file untouched";
}

}  // namespace
}  // namespace kalomer::e2e
