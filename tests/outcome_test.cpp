// How whole sessions end, as the shell would see them: the exit status and the one line meant for
// standard error, for every way out, with faults and signals injected while the program waits.
// The node file must keep its bytes and time on every end that saves nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "tests/support/WatchedSession.h"

namespace kalomer::test {

namespace {

// A node 7 with three events and an old time, so that any write shows.
struct NodeSeven {
    TempFolder folder;
    std::string path = folder / "EVENT.7";
    std::string before;
    timespec stamp{};
    explicit NodeSeven(int events = 3) {
        WriteEventFile(path, PatternRecords(events));
        SetModifiedTime(path, 1000000000, 42);
        before = ReadBytes(path);
        stamp = ModifiedTime(path);
    }
    bool Untouched() const {
        const timespec now = ModifiedTime(path);
        return ReadBytes(path) == before && now.tv_sec == stamp.tv_sec && now.tv_nsec == stamp.tv_nsec;
    }
};

constexpr char Saved[] = "; nothing was saved";
constexpr char Kept[] = "; the edits are kept and will be offered at the next open of node 7";

}  // namespace

// Keys in, and at key number `at` (0-based) a fault or a signal instead of the key.
TEST(RunOutcome, EveryEndGivesItsStatusAndLine) {
    using Keys = std::function<void(Session&)>;
    const Keys open = [](Session& s) { s.Type("7\r"); };
    const Keys edit = [](Session& s) { s.Type("7\r").Key(keys::Home).Type("A\t\r"); };
    const struct {
        const char* name;
        Keys keys;
        int at;  // -1: nothing injected
        std::function<void()> inject;
        int status;
        std::string line;
        bool saves = false;
    } cases[] = {
        {"empty answer", [](Session& s) { s.Type("\r"); }, -1, {}, 0, ""},
        {"End after an edit, then an empty answer",
         [&](Session& s) {
             edit(s);
             s.Type("Q").Key(keys::End).Type("\r");
         },
         -1,
         {},
         0,
         "",
         true},
        {"Escape at the field menu after an edit",
         [&](Session& s) {
             edit(s);
             s.Key(keys::Esc);
         },
         -1,
         {},
         0,
         ""},
        {"node number out of range",
         [](Session& s) { s.Type("300\r"); },
         -1,
         {},
         1,
         "kalomer: 300: not a valid node number (0-250)"},
        {"a fault while browsing", open, 2, [] { throw std::out_of_range("index"); }, 3,
         std::string("kalomer: EVENT.7: subscript out of range (error 9)") + Saved},
        {"a refused device while browsing", open, 2,
         [] { throw std::system_error(EACCES, std::generic_category()); }, 3,
         std::string("kalomer: EVENT.7: permission denied (error 70)") + Saved},
        {"an unknown failure at the first node prompt", [](Session&) {}, 0, [] { throw 42; }, 3,
         std::string("kalomer: internal error (error 51)") + Saved},
        {"SIGTERM while browsing", open, 2, [] { throw SignalStop{SIGTERM}; }, 128 + SIGTERM,
         std::string("kalomer: EVENT.7: stopped by signal 15 (Terminated)") + Saved},
        {"SIGINT at the node prompt after End",
         [&](Session& s) {
             open(s);
             s.Key(keys::End);
         },
         3, [] { throw SignalStop{SIGINT}; }, 128 + SIGINT, "kalomer: stopped by signal 2 (Interrupt)"},
        {"SIGHUP at the field menu after an edit", edit, 6, [] { throw SignalStop{SIGHUP}; }, 128 + SIGHUP,
         std::string("kalomer: EVENT.7: stopped by signal 1 (Hangup)") + Saved + Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodeSeven node;
        WatchedSession s;
        c.keys(s);
        s.platform.beforeKey = [&](int n) {
            if (n == c.at) c.inject();
        };
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.program->Ending().status, c.status);
        EXPECT_EQ(s.program->Ending().line, c.line);
        EXPECT_EQ(node.Untouched(), !c.saves);
        EXPECT_FALSE(s.program->store.FileIsOpen());
    }
}

// The files that a node number finds but does not open.
TEST(RunOutcome, AFileThatIsNotOpenedEndsWithStatus1) {
    {
        NodeSeven node(MaxEvents + 1);
        WatchedSession s;
        s.Type("7\r");
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.program->Ending().line, "kalomer: EVENT.7: holds more than 200 events; not opened");
        EXPECT_TRUE(node.Untouched());
    }
    {
        TempFolder folder;
        std::filesystem::create_directory(folder / "EVENT.7");
        WatchedSession s;
        s.Type("7\r");
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.program->Ending().line, "kalomer: EVENT.7: not a plain file; not opened");
    }
}

// A second node is named when it is the one that fails, not the node saved before it.
TEST(RunOutcome, TheLineNamesTheNodeThatFailed) {
    NodeSeven node;
    WriteEventFile(node.folder / "EVENT.8", PatternRecords(2));
    WatchedSession s;
    s.Type("7\r").Key(keys::End).Type("8\r").Key(keys::PgUp);
    s.platform.beforeKey = [](int n) {
        if (n == 6) throw std::overflow_error("sum");  // the wait after PgUp on node 8
    };
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.status, 3);
    EXPECT_EQ(s.program->Ending().line, std::string("kalomer: EVENT.8: overflow (error 6)") + Saved);
    EXPECT_TRUE(node.Untouched());
}

namespace {

// A console on which a signal arrives during the first timed wait (a pause), not at a key.
class SignalInPause : public RecordingPlatform {
public:
    SignalInPause() : RecordingPlatform(25, true, false) { clock = {2026, 12, 22, 16, 5, 0}; }
    bool WaitForKey(std::int64_t untilMs) override {
        if (!stopped_) {
            stopped_ = true;
            throw SignalStop{SIGTERM};
        }
        return RecordingPlatform::WaitForKey(untilMs);
    }

private:
    bool stopped_ = false;
};

}  // namespace

// The failure decides the end: a signal that cuts the failure's five-second wait short changes
// neither the status nor the line.
TEST(RunOutcome, ASignalDuringTheFailureScreenKeepsTheFailure) {
    NodeSeven node;
    SignalInPause platform;
    TypeText(platform, "7\r");
    platform.beforeKey = [](int n) {
        if (n == 2) throw std::length_error("call");
    };
    const FileFaults files;
    const LocalZone zone("UTC");
    Program program(platform, files, EnvironmentState(), zone);
    EXPECT_EQ(program.Run(), 3);
    EXPECT_EQ(program.Ending().line, std::string("kalomer: EVENT.7: invalid argument (error 5)") + Saved);
    EXPECT_EQ(program.tk.screen.Text(21, 32, 17), " ++ TRACEBACK: 5 ");
    EXPECT_TRUE(node.Untouched());
}

TEST(RunOutcome, FileServiceCodesInWords) {
    const struct {
        int ecode;
        const char* words;
    } cases[] = {
        {ECodeAccessDenied, "permission denied (ECode 261)"},
        {ECodeDiskFull, "no space left on device (ECode 295)"},
        {ECodeFileNotFound, "no such file (ECode 258)"},
        {ECodeWriteProtected, "read-only file system (ECode 275)"},
        {ECodeDriveNotReady, "drive not ready (ECode 2)"},
        {ECodeGeneralFailure, "device failure (ECode 12)"},
        {999, "file service failed (ECode 999)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ECodeWords(c.ecode), c.words);
    // A device failure the program numbers itself (70-72) is worded by its number, as its screen is.
    EXPECT_EQ(FailureOutcome("EVENT.1", ECodeGeneralFailure, 72).line,
              std::string("kalomer: EVENT.1: disk media error (error 72)") + Saved);
    EXPECT_EQ(FailureOutcome("EVENT.1", ECodeDiskFull, 53).line,
              std::string("kalomer: EVENT.1: no space left on device (ECode 295)") + Saved);
    // A refusal of the state folder too says why, right after the code it explains.
    EXPECT_EQ(
        FailureOutcome("EVENT.1", ECodeAccessDenied, 0, {}, "state folder is writable by others (mode 0777)")
            .line,
        std::string("kalomer: EVENT.1: permission denied (ECode 261); the state folder is writable by "
                    "others (mode 0777)") +
            Saved);
}

}  // namespace kalomer::test
