// C in a real terminal: the shown event copied to three nodes, one of them missing, through the
// keys a person types; every file's bytes checked after, and the shown node's time kept.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

TEST(TerminalCopy, TheShownEventGoesToTheEndOfEachNodeFoundAndTheMissingOneIsNamed) {
    NodeFolder node;
    const std::vector<EventRecord> two = {test::PatternRecord(20), test::PatternRecord(21)};
    const std::vector<EventRecord> three = {test::PatternRecord(30)};
    test::WriteEventFile(node.folder / "EVENT.2", two);
    test::WriteEventFile(node.folder / "EVENT.3", three);
    const FileState shownBefore = node.State();

    Tmux::Options options;
    options.arguments = {"--dir", node.Path(), "7"};
    Tmux t(node.Path(), options);
    ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
    t.Key("PageUp");
    ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
    t.Key("c");
    ASSERT_TRUE(t.WaitForText(21, 5, "Copy event # 2 to the end of these nodes:"));
    t.Keys({"2-4", "Enter"});
    ASSERT_TRUE(t.WaitForAnywhere("Event # 2 copied to 2 of 3 nodes: 2-3"));
    ASSERT_TRUE(t.WaitForAnywhere("Not copied: 4 not found"));
    t.Key("x");  // ends the report's pause
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);

    EXPECT_EQ(test::ReadBytes(node.folder / "EVENT.2"), test::FileImage({two[0], two[1], node.records[1]}));
    EXPECT_EQ(test::ReadBytes(node.folder / "EVENT.3"), test::FileImage({three[0], node.records[1]}));
    EXPECT_FALSE(std::filesystem::exists(node.folder / "EVENT.4"));
    EXPECT_TRUE(node.State() == shownBefore);  // bytes and time of the node on screen
}

}  // namespace kalomer::e2e
