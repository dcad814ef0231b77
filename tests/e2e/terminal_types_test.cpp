// The built program under the terminal descriptions operators' terminals claim: Home edits and End
// saves and leaves, whichever form of the keys the terminal sends.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

struct TerminalCase {
    const char* term;
    std::string home, end;  // bytes sent for the keys; empty: tmux's own (ESC [ 1 ~ and ESC [ 4 ~)
    // tmux does not follow a VT52's cursor moves: the program runs behind a relay that translates
    // its output, and TERM in the pane stays tmux's own.
    bool relayed = false;
};

void Press(Tmux& t, const std::string& bytes, const char* name) {
    if (bytes.empty()) t.Key(name);
    else t.Bytes(bytes);
}

}  // namespace

// A node opened, its action stepped in the editor reached with Home, and End: the one byte
// reaches the disk. Each step waits for a repaint that shows the next screen.
TEST(TerminalTypes, HomeEditsAndEndSavesUnderEveryDescription) {
    const TerminalCase cases[] = {
        {"xterm-256color", "", ""},               // tmux with a common tmux.conf
        {"xterm", "\033[H", "\033[F"},            // the plain ANSI forms
        {"screen-256color", "\033OH", "\033OF"},  // xterm's forms inside screen
        {"tmux-256color", "", ""},
        {"linux", "", ""},
        {"vt100", "\033OH", "\033OF"},
        {"ansi", "", ""},
        {"vt52", "", "", true},
        {"rxvt-unicode", "\033[7~", "\033[8~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        if (!HasTerminfo(c.term)) continue;
        NodeFolder node;
        const std::string before = node.State().bytes;
        const int action = node.records[0].CodeByte(ActionOffset);
        Tmux::Options options;
        if (c.relayed) options.wrapper = KALOMER_VT52_RELAY;
        else options.term = c.term;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForRepainted("Which NODE event file to edit"));
        t.Keys({"7", "Enter"});
        ASSERT_TRUE(t.WaitForRepainted("1/3 "));
        Press(t, c.home, "Home");
        ASSERT_TRUE(t.WaitForRepainted(MenuPrompt));
        t.Key("A");
        ASSERT_TRUE(t.WaitForRepainted("Select Action:"));
        t.Key("Tab");
        ASSERT_TRUE(t.WaitForRepainted(std::string(ActionNames[(action + 1) % 15])));
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForRepainted(MenuPrompt));
        t.Key("Q");
        ASSERT_TRUE(t.WaitForRepainted("[Home] = edit this event"));
        Press(t, c.end, "End");
        ASSERT_TRUE(t.WaitForRepainted("Which NODE event file to edit"));

        std::string expected = before;
        expected[RecordSize + ActionOffset] = static_cast<char>(action + 1);
        EXPECT_TRUE(node.State().bytes == expected) << "End did not save the edit";
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 0);
        EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
        // The last screen is written with the description's own strings: under a VT52 fixed ANSI
        // codes would land in it as text.
        const PaneScreen& last = t.LastScreen();
        EXPECT_EQ(last.Text(1, 1, 79), "╔" + Repeat("═", 77) + "╗") << last.Dump();
        EXPECT_EQ(last.Text(10, 17, static_cast<int>(std::string(NodePrompt).size())), NodePrompt)
            << last.Dump();
        for (int row = 1; row <= last.Rows(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(last.Row(row).find(';'), std::string::npos) << last.Dump();  // as in 0;96;44m
            EXPECT_EQ(last.Row(row).find("0m"), std::string::npos) << last.Dump();
        }
    }
}

}  // namespace kalomer::e2e

namespace kalomer::e2e {

// The keypad in application mode types digits as a PC keypad with Num Lock on: a node number at
// the prompt and a run date and time in their masked fields, each ended with the keypad's Enter.
TEST(TerminalTypes, TheKeypadTypesANodeNumberAndADate) {
    const auto typeOnKeypad = [](Tmux& t, int row, int col, const std::string& digits) {
        for (std::size_t k = 0; k < digits.size(); ++k) {
            t.Key(std::string("KP") + digits[k]);
            const int at = col + 3 * static_cast<int>(k / 2) + static_cast<int>(k % 2);
            if (!t.WaitForText(row, at, std::string(1, digits[k]))) return false;
        }
        t.Key("KPEnter");
        return true;
    };
    for (const char* term : {"tmux-256color", "xterm-256color"}) {
        SCOPED_TRACE(term);
        NodeFolder node;
        Tmux::Options options;
        options.term = term;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        t.Keys({"KP7", "KPEnter"});
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
        ASSERT_TRUE(OpenMenu(t));
        t.Key("L");
        ASSERT_TRUE(t.WaitForText(22, 5, "Enter new date for event's previous run: "));
        ASSERT_TRUE(typeOnKeypad(t, 22, 46, "122026"));
        ASSERT_TRUE(t.WaitForText(23, 5, "Enter new time for event's previous run: "));
        ASSERT_TRUE(typeOnKeypad(t, 23, 46, "0815"));
        ASSERT_TRUE(t.WaitForText(21, 5, MenuPrompt));
        ASSERT_TRUE(t.WaitForAnywhere("12/20/26  08:15"));
        t.Key("Escape");
        ASSERT_TRUE(t.WaitForExit());
    }
}

}  // namespace kalomer::e2e

namespace kalomer::e2e {

// The keypad's keys act by the key pressed, whatever the description calls them: under a VT100
// description keypad 0, 1, 3 and the point are named the corners of a cursor block, but they
// are the PC keypad's Ins, End, PgDn and Del with Num Lock on.
TEST(TerminalTypes, TheKeypadActsByTheKeyPressedUnderEveryDescription) {
    for (const char* term : {"vt100", "putty", "xterm-256color"}) {
        SCOPED_TRACE(term);
        if (!HasTerminfo(term)) continue;
        NodeFolder node;
        const FileState before = node.State();
        Tmux::Options options;
        options.term = term;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        t.Keys({"KP7", "KPEnter"});
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
        t.Key("KP9");  // PgUp: the next event
        ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
        t.Key("KP3");  // PgDn, not PgUp
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
        t.Key("KP.");  // Del, not PgDn
        ASSERT_TRUE(t.WaitForAnywhere("Press [ENTER] to delete event # 1 or [ESC] to cancel"));
        t.Key("Escape");
        ASSERT_TRUE(t.WaitForAnywhere("Operation CANCELLED - nothing done"));
        ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
        t.Key("KP0");  // Ins, not End: a new event, where End would have saved and left
        ASSERT_TRUE(t.WaitForText(6, 19, "4/4    "));
        ASSERT_TRUE(t.WaitForText(21, 5, "Select Action:  "));
        t.Signal(SIGTERM);
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 128 + SIGTERM);
        EXPECT_TRUE(node.State() == before);
        EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
    }
    // KP1 is End: the node is left for the prompt.
    NodeFolder node;
    Tmux::Options options;
    options.term = "vt100";
    Tmux t(node.Path(), options);
    ASSERT_TRUE(OpenNode(t, "7", 3));
    t.Key("KP1");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

}  // namespace kalomer::e2e
