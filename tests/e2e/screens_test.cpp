// The built program in a real terminal: what a person sees and what reaches the disk.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Version.h"
#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

// The title frame of a 25-row terminal, checked glyph by glyph at its columns.
void ExpectTitleFrame(const PaneScreen& s) {
    EXPECT_EQ(s.Text(1, 1, 79), "╔" + Repeat("═", 77) + "╗");
    EXPECT_EQ(s.Text(5, 1, 79), "╠" + Repeat("═", 77) + "╣");
    EXPECT_EQ(s.Text(25, 1, 79), "╚" + Repeat("═", 77) + "╝");
    for (int row = 2; row <= 24; ++row) {
        if (row == 5) continue;
        SCOPED_TRACE(row);
        EXPECT_EQ(s.Text(row, 1, 1), "║");
        EXPECT_EQ(s.Text(row, 79, 1), "║");
    }
    EXPECT_EQ(s.Text(2, 13, 55),
              " KALOMER, version " + std::string(Version) + ", edits Wildcat! 4.x EVENT files ");
}

}  // namespace

TEST(Terminal, DrawsTheTitleFrameAndTheNodePrompt) {
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    const PaneScreen s = t.Capture();
    ExpectTitleFrame(s);
    EXPECT_EQ(s.Text(1, 80, 1), " ");
    // Nothing but the frame and the prompt inside it.
    EXPECT_EQ(s.Text(6, 2, 77), std::string(77, ' '));
    EXPECT_EQ(s.Text(20, 2, 77), std::string(77, ' '));

    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

TEST(Terminal, PagingAndEndWithoutAChangeLeaveTheFileAlone) {
    NodeFolder node;
    const FileState before = node.State();
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    EXPECT_EQ(t.Capture().Text(22, 5, 71), KeyHelp);

    // PgUp moves to the higher number and stops at the last event; PgDn comes back.
    const struct {
        const char* key;
        const char* shows;
    } steps[] = {{"PageUp", "2/3    "},
                 {"PageUp", "3/3    "},
                 {"PageDown", "2/3    "},
                 {"PageDown", "1/3    "},
                 {"PageUp", "2/3    "}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.key) + " to " + step.shows);
        t.Key(step.key);
        ASSERT_TRUE(t.WaitForText(6, 19, step.shows));
    }
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EXPECT_TRUE(node.State() == before) << "End without a change wrote the file";

    // The same run can open the node again after End.
    t.Keys({"7", "Enter"});
    ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_TRUE(node.State() == before);
}

TEST(Terminal, AnActionEditReachesTheDiskAsExactlyOneByte) {
    NodeFolder node;
    const std::string before = node.State().bytes;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(StepAction(t, node.records[0].CodeByte(ActionOffset)));
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    EXPECT_EQ(node.State().bytes, before) << "the menu wrote before End";
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));

    std::string expected = before;
    expected[RecordSize + ActionOffset] = static_cast<char>(node.records[0].CodeByte(ActionOffset) + 1);
    const std::string after = node.State().bytes;
    ASSERT_EQ(after.size(), expected.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(after[i])),
                  static_cast<int>(static_cast<unsigned char>(expected[i])))
            << "byte " << i;

    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
}

// Colour terminals get the blue screen; NO_COLOR gets the monochrome roles (bright for the
// values, plain for the labels, and no background colour anywhere) while running and after.
TEST(Terminal, NoColorGivesTheMonochromeColours) {
    const struct { bool noColor; } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noColor ? "NO_COLOR=1" : "colour");
        NodeFolder node;
        Tmux::Options options;
        if (c.noColor) options.environment = {"NO_COLOR=1"};
        Tmux t(node.Path(), options);
        ASSERT_TRUE(OpenNode(t, "7", 3));
        const PaneScreen running = t.Capture(true);
        const CellLook value = running.Look(6, 19), label = running.Look(6, 10);
        if (c.noColor) {
            for (int row = 1; row <= 25; ++row)
                for (int col = 1; col <= 80; ++col) {
                    const CellLook look = running.Look(row, col);
                    ASSERT_TRUE(look.back == -1 || look.back == 0) << "row " << row << ", column " << col;
                    ASSERT_FALSE(look.reverse) << "row " << row << ", column " << col;
                    ASSERT_TRUE(look.fore == -1 || look.fore == 7 || look.fore == 15 || look.fore == 0)
                        << "row " << row << ", column " << col;
                }
            EXPECT_TRUE(value.bold || value.fore == 15);
            EXPECT_FALSE(label.bold || label.fore == 15);
        } else {
            EXPECT_EQ(value.back, 4);   // blue
            EXPECT_EQ(value.fore, 11);  // bright yellow
            EXPECT_EQ(label.back, 4);
            EXPECT_EQ(label.fore, 14);  // bright cyan
        }

        t.Key("End");
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 0);
        const PaneScreen& last = t.LastScreen();
        ASSERT_EQ(last.Text(10, 17, 44), NodePrompt);
        const CellLook prompt = last.Look(10, 17);
        if (c.noColor) {
            EXPECT_TRUE(prompt.back == -1 || prompt.back == 0);
            EXPECT_TRUE(prompt.bold || prompt.fore == 15);
        } else {
            EXPECT_EQ(prompt.back, 4);
        }
    }
}

// The newcomer's first run: the demo generator's node 1 opens and pages through every action.
TEST(Terminal, TheDemoNodeOpensAndPagesThroughEveryAction) {
    test::TempFolder folder;
    const std::string make =
        std::string("'") + KALOMER_DEMO_GENERATOR + "' '" + folder.Path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const FileState before = FileState::Of(folder / "EVENT.1");
    ASSERT_EQ(before.bytes.size(), static_cast<std::size_t>(RecordSize * 16));
    Tmux t(folder.Path().string());
    ASSERT_TRUE(OpenNode(t, "1", 15));
    for (int event = 1; event <= 15; ++event) {
        SCOPED_TRACE(event);
        if (event > 1) t.Key("PageUp");
        ASSERT_TRUE(t.WaitForText(6, 19, std::to_string(event) + "/15    "));
        EXPECT_EQ(t.Capture().Text(8, 19, 30),
                  std::string(ActionNames[event - 1]) + std::string(30 - ActionNames[event - 1].size(), ' '));
    }
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_TRUE(FileState::Of(folder / "EVENT.1") == before);
}

TEST(Terminal, AResizeWhileBrowsingRepaintsTheScreen) {
    NodeFolder node;
    const FileState before = node.State();
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    t.Key("PageUp");
    ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
    const PaneScreen shown = t.Capture();

    // Smaller than the screen cuts rows and columns off; back to full size they must come back.
    const struct { int columns, rows; } sizes[] = {{60, 15}, {80, 25}, {100, 30}, {80, 25}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        t.Resize(size.columns, size.rows);
        const int rows = std::min(size.rows, 25), columns = std::min(size.columns, 80);
        ASSERT_TRUE(t.WaitFor(
            [&](const PaneScreen& s) {
                for (int r = 1; r <= rows; ++r)
                    if (s.Text(r, 1, columns) != shown.Text(r, 1, columns)) return false;
                return true;
            },
            "the browse screen repainted"));
    }
    // Still browsing, and the keys still work.
    t.Key("PageUp");
    ASSERT_TRUE(t.WaitForText(6, 19, "3/3    "));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_TRUE(node.State() == before);
}

// A terminal of 24 rows has the frame's bottom edge on row 24, the last row of the prompt and
// message band: clearing the band leaves it, and where a help line stood on it, draws it again.
TEST(Terminal, ATerminalOf24RowsKeepsTheFramesBottomEdge) {
    const std::string edge = "╚" + Repeat("═", 77) + "╝";
    NodeFolder node;
    Tmux::Options options;
    options.rows = 24;
    Tmux t(node.Path(), options);
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EXPECT_EQ(t.Capture().Text(24, 1, 79), edge);
    t.Keys({"7", "Enter"});
    ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
    ASSERT_TRUE(t.WaitForText(24, 1, edge));
    // The field menu's second help line stands on the edge at this height ...
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(t.WaitForText(24, 7, "[H]ub name"));
    // ... and the band cleared after it gives the edge back.
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    ASSERT_TRUE(t.WaitForText(24, 1, edge));
    t.Key("DC");
    ASSERT_TRUE(t.WaitForAnywhere("Press [ENTER] to delete event # 1 or [ESC] to cancel"));
    t.Key("Escape");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    EXPECT_EQ(t.Capture().Text(24, 1, 79), edge);
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EXPECT_EQ(t.Capture().Text(24, 1, 79), edge);
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(t.LastScreen().Text(24, 1, 79), edge) << t.LastScreen().Dump();
}

}  // namespace kalomer::e2e
