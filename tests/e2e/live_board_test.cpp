// The built program beside other writers of its node file, in a real terminal: the board's write
// while the node is open is merged at End, and two KALOMERs on one node each keep their edits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {
namespace {

EventRecord WithAction(EventRecord r, int action) {
    r.PutCodeByte(ActionOffset, action);
    return r;
}

// Event n (1-based) of the file written over in place, as the board stamps a run.
void WriteEventInPlace(const std::string& path, int n, const EventRecord& r) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, r.bytes.data(), RecordSize, static_cast<off_t>(RecordSize) * n), RecordSize);
    close(fd);
}

// The field menu's action steps once on the shown event, and the menu is left.
bool StepShownAction(Tmux& t, int fromAction) {
    if (!OpenMenu(t) || !StepAction(t, fromAction)) return false;
    t.Key("Q");
    return t.WaitForText(22, 5, KeyHelp);
}

TEST(TerminalLiveBoard, TheBoardsWriteWhileTheNodeIsOpenIsMergedAtEnd) {
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(StepShownAction(t, 4));
    EventRecord stamped = node.records[1];
    test::SetStamp(stamped, NextRunOffset, "12/23/26", "04:05");
    WriteEventInPlace(node.path, 2, stamped);
    t.Key("End");
    ASSERT_TRUE(t.WaitForAnywhere("Changed meanwhile by another program: both merged and saved"));
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EXPECT_EQ(node.State().bytes,
              test::FileImage({WithAction(node.records[0], 5), stamped, node.records[2]}));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

TEST(TerminalLiveBoard, TwoKalomersOnOneNodeAreToldAndKeepEachOthersEdits) {
    NodeFolder node;
    Tmux first(node.Path());
    ASSERT_TRUE(OpenNode(first, "7", 3));
    Tmux second(node.Path());
    ASSERT_TRUE(second.WaitForText(10, 17, NodePrompt));
    second.Keys({"7", "Enter"});
    ASSERT_TRUE(second.WaitForAnywhere("EVENT.7 is open in another KALOMER too: saves merge"));
    ASSERT_TRUE(second.WaitForText(6, 19, "1/3    "));

    ASSERT_TRUE(StepShownAction(first, 4));  // event 1: action 4 to 5
    second.Key("PageUp");
    ASSERT_TRUE(second.WaitForText(6, 19, "2/3    "));
    ASSERT_TRUE(StepShownAction(second, 5));  // event 2: action 5 to 6
    second.Key("End");
    ASSERT_TRUE(second.WaitForText(10, 17, NodePrompt));
    first.Key("End");
    ASSERT_TRUE(first.WaitForAnywhere("Changed meanwhile by another program: both merged and saved"));
    ASSERT_TRUE(first.WaitForText(10, 17, NodePrompt));
    EXPECT_EQ(node.State().bytes, test::FileImage({WithAction(node.records[0], 5),
                                                   WithAction(node.records[1], 6), node.records[2]}));
    for (Tmux* t : {&first, &second}) {
        t->Key("Enter");
        ASSERT_TRUE(t->WaitForExit());
        EXPECT_EQ(t->ExitStatus(), 0);
    }
}

}  // namespace
}  // namespace kalomer::e2e
