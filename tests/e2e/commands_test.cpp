// Ins and Del through a real terminal's keys, down to the bytes End writes.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

// Types the digits of a masked date or time field one at a time, as a person does: the field
// reads each key afresh and drops keys typed ahead of it.
bool TypeMasked(Tmux& t, int row, int col, const std::string& digits) {
    // The digits go in without separators, so "122026" fills a date shown as 12/20/26 and "0815" a
    // time shown as 08:15.
    for (std::size_t k = 0; k < digits.size(); ++k) {
        t.Key(std::string(1, digits[k]));
        // Each pair of digits takes three columns, the third being the separator. With col 46,
        // digit 4 (k counts from 0) lands at 46 + 3 * 2 + 0 = 52, just past the second slash.
        const int at = col + 3 * static_cast<int>(k / 2) + static_cast<int>(k % 2);
        // Waiting at the digit's own column keeps an equal digit typed earlier from passing for
        // this one.
        if (!t.WaitForText(row, at, std::string(1, digits[k]))) return false;
    }
    t.Key("Enter");
    return true;
}

// Answers one Tab-stepped choice. With presses at 0 the value on offer is accepted as it stands,
// and row, col and shows are not looked at.
bool Choose(Tmux& t, const char* prompt, int presses, int row, int col, const std::string& shows) {
    if (!t.WaitForText(21, 5, prompt)) return false;
    for (int i = 0; i < presses; ++i) t.Key("Tab");
    if (presses > 0 && !t.WaitForText(row, col, shows)) return false;
    t.Key("Enter");
    return true;
}

}  // namespace

// Every browse key arrives as its command through the terminal descriptions tmux panes use.
TEST(TerminalCommands, BrowseKeysWorkUnderEachTerminalDescription) {
    for (const std::string term : {"tmux-256color", "screen-256color", "screen"}) {
        SCOPED_TRACE(term);
        // A description this machine lacks is passed over, and the loop goes on with the next one.
        if (!HasTerminfo(term)) continue;
        NodeFolder node;
        const FileState before = node.State();
        Tmux::Options options;
        options.term = term;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(OpenNode(t, "7", 3));
        t.Key("PageUp");
        ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
        t.Key("PageDown");
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
        ASSERT_TRUE(OpenMenu(t));
        t.Key("Q");
        ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
        // DC and IC are tmux's names for the Delete and Insert keys.
        t.Key("DC");
        ASSERT_TRUE(t.WaitForAnywhere("Press [ENTER] to delete event # 1 or [ESC] to cancel"));
        t.Key("Escape");
        ASSERT_TRUE(t.WaitForAnywhere("Operation CANCELLED - nothing done"));
        ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
        t.Key("End");
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        // End went back to the node prompt, so the node has to be opened again before Ins can be
        // tried.
        ASSERT_TRUE(OpenNode(t, "7", 3));
        t.Key("IC");
        ASSERT_TRUE(t.WaitForText(6, 19, "4/4    "));
        ASSERT_TRUE(t.WaitForText(21, 5, "Select Action:  "));
        // The signal comes while the new event waits at its first step, so event 4 exists only in
        // memory. The expected status is 128 + 15 = 143.
        t.Signal(SIGTERM);
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 128 + SIGTERM);
        EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
        // This covers both the End with nothing changed and the signal during Ins.
        EXPECT_TRUE(node.State() == before);
    }
}

TEST(TerminalCommands, DelAsksCancelsAndDeletesAndEndWritesTheRest) {
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));

    // Escape at the question cancels; Escape goes alone so that it is not read as Alt.
    t.Key("DC");
    ASSERT_TRUE(t.WaitForAnywhere("Press [ENTER] to delete event # 1 or [ESC] to cancel"));
    t.Key("Escape");
    ASSERT_TRUE(t.WaitForAnywhere("Operation CANCELLED - nothing done"));
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));

    // Moving to event 2 first makes the deletion take a middle event, so the bytes show that the
    // later one closes up behind it.
    t.Key("PageUp");
    ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
    t.Key("DC");
    ASSERT_TRUE(t.WaitForAnywhere("Press [ENTER] to delete event # 2 or [ESC] to cancel"));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForAnywhere("Event # 2 deleted"));
    // The event that was third now stands at place 2 of 2.
    ASSERT_TRUE(t.WaitForText(6, 19, "2/2    "));
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    // Records count from 0, so the deleted event # 2 is records[1].
    EXPECT_EQ(node.State().bytes, test::FileImage({node.records[0], node.records[2]}));

    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

TEST(TerminalCommands, InsWalksTheNewEventThroughEveryStepAndEndAppendsIt) {
    NodeFolder node;
    // The method step starts from the shown event's value, so the expected choice is worked out
    // from it.
    const int method = node.records[0].CodeByte(MethodOffset);
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));

    t.Key("IC");
    ASSERT_TRUE(t.WaitForText(6, 19, "4/4    "));
    // The action starts from the event shown before Ins; ENTER keeps it.
    ASSERT_TRUE(Choose(t, "Select Action:  ", 0, 0, 0, ""));
    ASSERT_TRUE(Choose(t, "Enable/Disable: ", 1, 6, 43, "YES"));
    // One Tab moves to the next of three methods and wraps, so method 2 would give (2 + 1) % 3 =
    // 0.
    ASSERT_TRUE(Choose(t, "Event Method:     ", 1, 10, 67, std::string(MethodNames[(method + 1) % 3])));
    ASSERT_TRUE(t.WaitForText(21, 5, "Select Schedule option: "));
    // The schedule kind is picked by its letter alone, without Tab or Enter, so Choose does not
    // fit here.
    t.Key("H");
    ASSERT_TRUE(t.WaitForText(22, 15, "Interval in hours for this event: "));
    t.Keys({"6", "Enter"});
    ASSERT_TRUE(t.WaitForText(22, 5, "Enter new date for event's previous run: "));
    ASSERT_TRUE(TypeMasked(t, 22, 46, "122026"));
    ASSERT_TRUE(t.WaitForText(23, 5, "Enter new time for event's previous run: "));
    ASSERT_TRUE(TypeMasked(t, 23, 46, "0815"));
    ASSERT_TRUE(t.WaitForText(22, 5, "Enter new date for event's next run: "));
    // The field starts right after its prompt. "next" is four letters shorter than "previous",
    // hence column 42 instead of 46.
    ASSERT_TRUE(TypeMasked(t, 22, 42, "122326"));
    ASSERT_TRUE(t.WaitForText(23, 5, "Enter new time for event's next run: "));
    ASSERT_TRUE(TypeMasked(t, 23, 42, "0930"));
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    ASSERT_TRUE(t.WaitForText(12, 10, "Every 6 hours"));
    EXPECT_EQ(node.State().bytes, test::FileImage(node.records)) << "written before End";

    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    // Only the fields the steps set are put into a fresh record. As whole files are compared, any
    // other byte that differs from a fresh record's fails the test.
    EventRecord added;
    added.PutCodeByte(MethodOffset, (method + 1) % 3);
    added.PutCodeByte(ActionOffset, node.records[0].CodeByte(ActionOffset));
    added.PutCodeByte(EnabledOffset, Yes);
    added.PutCodeByte(ScheduleKindOffset, HourlySchedule);
    added.PutCodeByte(IntervalHoursOffset, 6);
    test::SetStamp(added, LastRunOffset, "12/20/26", "08:15");
    test::SetStamp(added, NextRunOffset, "12/23/26", "09:30");
    std::vector<EventRecord> expected = node.records;
    expected.push_back(added);
    EXPECT_EQ(node.State().bytes, test::FileImage(expected));

    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
}

}  // namespace kalomer::e2e
