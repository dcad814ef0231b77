// D in a real terminal: the day of the folder's nodes, the cursor moved with the arrow keys as a
// terminal sends them, and any other key back to the main screen as it was.
#include <gtest/gtest.h>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

TEST(TerminalDayScreen, ShowsTheNodesOfTheFolderAndGoesBackToTheMainScreen) {
    NodeFolder node;
    // Node 2: a Hard event every hour on the hour, whatever the day the test runs on.
    EventRecord hourly;
    hourly.PutCodeByte(MethodOffset, 2);
    hourly.PutCodeByte(EnabledOffset, Yes);
    hourly.PutCodeByte(IntervalHoursOffset, 1);
    test::SetStamp(hourly, NextRunOffset, "01/01/26", "00:00");
    test::WriteEventFile(node.folder / "EVENT.2", {hourly});

    Tmux::Options options;
    options.arguments = {"--dir", node.Path(), "7"};
    options.environment = {"TZ=UTC"};
    Tmux t(node.Path(), options);
    ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
    const std::string mainScreen = t.Capture(true).Dump();
    t.Key("d");
    ASSERT_TRUE(t.WaitForAnywhere("on every node"));
    ASSERT_TRUE(t.WaitForText(8, 3, "  2 H  H  H  H"));  // every hour from 00:00
    ASSERT_TRUE(t.WaitForText(9, 2, "\u25ba  7"));
    // The cursor starts at the time of day; Left twice and Right once leave it 20 minutes earlier.
    const std::string band = t.Capture().Text(21, 3, 12);
    t.Keys({"Left", "Left", "Right"});
    ASSERT_TRUE(t.WaitFor(
        [&](const PaneScreen& s) { return s.Text(21, 3, 12) != band || band.rfind("00:00", 0) == 0; },
        "the cursor 20 minutes earlier"));
    t.Key("x");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    EXPECT_EQ(t.Capture(true).Dump(), mainScreen);
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

}  // namespace kalomer::e2e
