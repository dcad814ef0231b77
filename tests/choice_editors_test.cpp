// The choice editors (action, enabled, terminate/shell, method, minimum baud rate) through whole
// sessions: TAB steps, ENTER or Escape accepts, and the bytes that End saves.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/EditorSession.h"

namespace kalomer::test {

namespace {

// Starts from a patterned record and overwrites just the bytes listed, in order. The tests compare
// whole records, so a stray write to another byte shows up as well.
EventRecord Record(int seed, std::initializer_list<std::pair<int, int>> bytes) {
    EventRecord r = PatternRecord(seed);
    for (auto [offset, value] : bytes) r.PutCodeByte(offset, value);
    return r;
}

// One editor visit. The keys begin with the menu letter that opens the editor and end with the
// ENTER that accepts. The shown text is padded to the field's width, so remains of a longer old
// value would fail the comparison.
struct ChoiceCase {
    const char* name;
    EventRecord record;
    std::string keys;  // after Home, up to the menu's next pass
    int offset;        // the byte the editor writes
    int stored;
    int row, col;  // the field's place on the detail screen
    std::string shown;
    std::string prompt;  // row 21
    std::string help;    // row 23, centred
};

const std::string ViewChoices = "Press [TAB] to view choices, [ENTER] to accept selection";
const std::string Toggle = "Press [TAB] to toggle,  [ENTER] to accept selection";

// Actions run from 0 to 14, so fifteen tabs from 4 end at 4 again, and a value outside the range,
// such as 200, steps to 0. Methods wrap after 2. In the two toggles any byte but 0 counts as yes
// and turns to 0, while 0 turns to 255. ENTER alone keeps an unknown action or method as it is.
std::vector<ChoiceCase> ChoiceCases() {
    return {
        {"action two tabs", Record(1, {{ActionOffset, 3}}), "A\t\t\r", ActionOffset, 5, 8, 19,
         "Set DOS next flag             ", "Select Action:  ", ViewChoices},
        {"action 14 wraps to 0", Record(1, {{ActionOffset, 14}}), "A\t\r", ActionOffset, 0, 8, 19,
         "No sysop page                 ", "Select Action:  ", ViewChoices},
        {"action 200 kept by Enter alone", Record(1, {{ActionOffset, 200}}), "A\r", ActionOffset, 200, 8, 19,
         "UNKNOWN EVENT TYPE            ", "Select Action:  ", ViewChoices},
        {"action 200 one tab", Record(1, {{ActionOffset, 200}}), "A\t\r", ActionOffset, 0, 8, 19,
         "No sysop page                 ", "Select Action:  ", ViewChoices},
        {"action fifteen tabs", Record(1, {{ActionOffset, 4}}), "A" + Repeat("\t", 15) + "\r", ActionOffset,
         4, 8, 19, "Sysop page ok                 ", "Select Action:  ", ViewChoices},
        {"enabled toggled twice", Record(1, {{EnabledOffset, 255}}), "E\t\t\r", EnabledOffset, 255, 6, 43,
         "YES", "Enable/Disable: ", Toggle},
        {"enabled turned off", Record(1, {{EnabledOffset, 255}}), "E\t\r", EnabledOffset, 0, 6, 43, "NO ",
         "Enable/Disable: ", Toggle},
        {"enabled odd byte turned off", Record(1, {{EnabledOffset, 7}}), "E\t\r", EnabledOffset, 0, 6, 43,
         "NO ", "Enable/Disable: ", Toggle},
        {"enabled turned on", Record(1, {{EnabledOffset, 0}}), "E\t\r", EnabledOffset, 255, 6, 43, "YES",
         "Enable/Disable: ", Toggle},
        {"terminate from shell", Record(2, {{ActionOffset, 2}, {TerminateOffset, 0}}), "T\t\r",
         TerminateOffset, 255, 8, 67, "Terminate", "Terminate/Shell:", Toggle},
        {"shell from terminate", Record(8, {{ActionOffset, 8}, {TerminateOffset, 1}}), "T\t\r",
         TerminateOffset, 0, 8, 67, "Shell    ", "Terminate/Shell:", Toggle},
        {"method hard to flex", Record(1, {{MethodOffset, 2}}), "M\t\r", MethodOffset, 0, 10, 67, "Flex ",
         "Event Method:     ", ViewChoices},
        {"method flex to hard", Record(1, {{MethodOffset, 0}}), "m\t\t\r", MethodOffset, 2, 10, 67, "Hard ",
         "Event Method:     ", ViewChoices},
        {"method 9 kept by Enter alone", Record(1, {{MethodOffset, 9}}), "M\r", MethodOffset, 9, 10, 67,
         "ERROR ", "Event Method:     ", ViewChoices},
        {"method 9 one tab", Record(1, {{MethodOffset, 9}}), "M\t\r", MethodOffset, 0, 10, 67, "Flex ",
         "Event Method:     ", ViewChoices},
    };
}

}  // namespace

TEST(ChoiceEditors, TabStepsEnterStoresAndEndSaves) {
    for (const auto& c : ChoiceCases()) {
        SCOPED_TRACE(c.name);
        // A change of another event makes End save whatever the case's editor left.
        const EventRecord other = PatternRecord(30);
        EditorSession s({c.record, other});
        // After the case's own keys, Q leaves the menu, PgUp moves to event 2, and E with one tab
        // and ENTER toggles its enabled byte before the session leaves.
        s.Key(keys::Home).Type(c.keys + "Q").Key(keys::PgUp).Key(keys::Home).Type("E\t\rQ").Leave();
        ASSERT_TRUE(s.Run());
        // Back at the menu, as it waited for Q: the field shows what the editor wrote.
        const ScreenModel& atQ = s.platform.atKey.at(3 + c.keys.size());
        // Screens are counted from 0, one for each key awaited. Index 3 awaits the menu letter and
        // 4 the editor's first key, so with the four keys of "A\t\t\r" the menu awaits Q at 3 + 4
        // = 7.
        EXPECT_EQ(atQ.Text(21, 5, 17), "Select function: ");
        EXPECT_EQ(atQ.Text(c.row, c.col, static_cast<int>(c.shown.size())), c.shown);
        // The editor's own screen, as it waited for its first key.
        const ScreenModel& first = s.platform.atKey.at(4);
        EXPECT_EQ(first.Text(21, 5, static_cast<int>(c.prompt.size())), c.prompt);
        // The help is centred by starting at 40 less half its length, halved as an integer: 56
        // characters start at column 12, 51 at column 15.
        EXPECT_EQ(first.Text(23, 40 - static_cast<int>(c.help.size()) / 2, static_cast<int>(c.help.size())),
                  c.help);
        EXPECT_EQ(first.Text(22, 5, 20), std::string(20, ' '));

        // The expected record differs from the original in one byte only, so the editor must leave
        // all the others as they were.
        EventRecord expected = c.record;
        expected.PutCodeByte(c.offset, c.stored);
        EventRecord otherExpected = other;
        // The extra edit follows the same toggle rule: any value but 0 becomes 0, and 0 becomes
        // 255.
        otherExpected.PutCodeByte(EnabledOffset, other.CodeByte(EnabledOffset) ? 0 : 255);
        EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
        EXPECT_EQ(Hex(s.Saved(2)), Hex(otherExpected));
    }
}

TEST(ChoiceEditors, EnterAtOnceLeavesTheTableUnchanged) {
    // Stored again, an odd yes byte becomes 255 in memory, but nothing counts as changed.
    const std::pair<std::string, EventRecord> cases[] = {
        {"A", Record(1, {{ActionOffset, 200}})},
        {"E", Record(1, {{EnabledOffset, 7}})},
        {"T", Record(2, {{ActionOffset, 2}, {TerminateOffset, 9}})},
        {"M", Record(1, {{MethodOffset, 7}})},
    };
    for (const auto& [key, record] : cases) {
        SCOPED_TRACE(key);
        EditorSession s({record});
        // No tab is pressed, so each editor accepts the value it opened with. Were that counted as
        // a change, End would rewrite the file and the last check would fail.
        s.Key(keys::Home).Type(key + "\rQ").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_FALSE(s.program->table.TableChanged());
        EXPECT_TRUE(s.FileUntouched());
    }
}

TEST(ChoiceEditors, EscapeStoresTheValueReachedThenTheMenuAbandons) {
    // The last field is the byte expected in memory after Escape; it never reaches the file.
    struct Case {
        std::string key;
        EventRecord record;
        int offset, inMemory;
    };
    // Each value is one tab on from the record's: 3 to 4, 0 to 255 for the two toggles, and method
    // 0 to 1.
    const Case cases[] = {
        {"A", Record(1, {{ActionOffset, 3}}), ActionOffset, 4},
        {"E", Record(1, {{EnabledOffset, 0}}), EnabledOffset, 255},
        {"T", Record(2, {{ActionOffset, 2}, {TerminateOffset, 0}}), TerminateOffset, 255},
        {"M", Record(1, {{MethodOffset, 0}}), MethodOffset, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EditorSession s({c.record});
        // A single Escape does both jobs: the editor stores the value reached, and the menu then
        // abandons the session. Q and the keys of Leave stay unread.
        s.Key(keys::Home).Type(c.key + "\t").Key(keys::Esc).Type("Q").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.platform.KeysLeft(), 3u);  // the program ended before Q
        // The value has to be in the table and in the working record alike, while the file stays
        // as it was because abandoning saves nothing.
        EXPECT_EQ(s.program->table.Entry(1)->CodeByte(c.offset), c.inMemory);
        EXPECT_EQ(s.program->shown.WorkingRecord.CodeByte(c.offset), c.inMemory);
        EXPECT_TRUE(s.FileUntouched());
    }
}

TEST(ChoiceEditors, OtherKeysAreIgnoredSilently) {
    const EventRecord r = Record(1, {{ActionOffset, 3}});
    EditorSession s({r});
    // Only the two tabs count, taking the action from 3 through 4 to 5. The letter, digit, space,
    // Left and F2 between them neither move the choice nor close the editor.
    s.Key(keys::Home).Type("A\tx7 ").Key(keys::Left).Key(keys::F(2)).Type("\t\rQ").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_TRUE(s.platform.sounds.empty());
    EventRecord expected = r;
    expected.PutCodeByte(ActionOffset, 5);
    EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
}

TEST(ChoiceEditors, TerminateIsRefusedForAnActionWithoutAFile) {
    const EventRecord r = Record(5, {{ActionOffset, 5}, {TerminateOffset, 0}});
    EditorSession s({r});
    // Action 5 has no file to run, so T brings a notice in place of the editor, and Q is then read
    // by the menu.
    s.Key(keys::Home).Type("TQ").Leave();
    ASSERT_TRUE(s.Run());
    const std::string notice = "Not required for this event";
    EXPECT_GT(s.TimesShown(23, 40 - static_cast<int>(notice.size()) / 2, notice), 0);
    // The time is the test platform's virtual clock, so the notice's two seconds can be checked
    // without waiting for them.
    EXPECT_GE(s.platform.virtualMs, 2000);
    // Straight back to the menu: the next key read is the menu's.
    EXPECT_EQ(s.platform.atKey.at(4).Text(21, 5, 17), "Select function: ");
    EXPECT_FALSE(s.program->table.TableChanged());
    EXPECT_EQ(Hex(s.program->table.Entry(1).value()), Hex(r));
    EXPECT_TRUE(s.FileUntouched());
}

TEST(ChoiceEditors, TerminateFollowsAnActionJustChanged) {
    // Action 1 -> 2 (a batch file) makes the terminate question available at once.
    const EventRecord r = Record(5, {{ActionOffset, 1}, {TerminateOffset, 0}});
    EditorSession s({r});
    // T is pressed within the same menu visit, before anything is saved, so the check for a file
    // must use the action just stored and not the one on disk.
    s.Key(keys::Home).Type("A\t\rT\t\rQ").Leave();
    ASSERT_TRUE(s.Run());
    EventRecord expected = r;
    expected.PutCodeByte(ActionOffset, 2);
    expected.PutCodeByte(TerminateOffset, 255);
    EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
}

TEST(ChoiceEditors, MinimumBaudRateIsShownBeforeEveryKeyAndStored) {
    struct Case {
        int tabs;
        std::string bytes;
    };
    // The bytes are the rate in four bytes, lowest first: 2C 01 is 0x012C, 300; B0 04 is 1200; 00
    // C2 01 is 115200. Sixteen rates make 15 tabs reach the last and 16 return to the first.
    const Case cases[] = {{0, "2C 01 00 00"}, {1, "B0 04 00 00"}, {15, "00 C2 01 00"}, {16, "2C 01 00 00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabs);
        EditorSession s({Record(1, {{ActionOffset, LowestBaudAction}})});
        // Ins adds a second event, which is why entry 2 is examined. The tabs come after the first
        // ENTER, and the remaining keys answer the later questions so that the new event is
        // completed and saved.
        s.Key(keys::Ins).Type("\r" + Repeat("\t", c.tabs) + "\r\r\rH5\r010195\r0304\r010295\r0506\r").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(Hex(s.Saved(2), MinBaudOffset, 4), c.bytes);

        // The screens that waited for the rate's keys, in order: each shows the rate reached.
        std::vector<std::string> rates;
        // Screens are picked by their prompt, not by index. The prompt fills columns 18 to 36, so
        // reading from 36 takes in its closing blank and then the rate.
        for (const auto& screen : s.platform.atKey)
            if (screen.Text(21, 18, 19) == "Minimum baud rate: ") rates.push_back(screen.Text(21, 36, 14));
        // One screen for each tab and one for the ENTER that accepts. As this is at least one, the
        // search further down is sure to find a screen.
        ASSERT_EQ(rates.size(), static_cast<std::size_t>(c.tabs + 1));
        for (int i = 0; i <= c.tabs; ++i) {
            SCOPED_TRACE(i);
            // The blanks behind the number matter at the wrap: when 300 replaces 115200, the three
            // digits left over must have been wiped.
            const std::string rate =
                " " + std::to_string(BaudRates[static_cast<std::size_t>(i % 16)]) + " " + std::string(6, ' ');
            EXPECT_EQ(rates[static_cast<std::size_t>(i)].substr(0, rate.size()), rate);
        }
        const ScreenModel& first =
            *std::find_if(s.platform.atKey.begin(), s.platform.atKey.end(),
                          [](const ScreenModel& m) { return m.Text(21, 18, 19) == "Minimum baud rate: "; });
        EXPECT_EQ(first.Text(23, 40 - static_cast<int>(ViewChoices.size()) / 2,
                             static_cast<int>(ViewChoices.size())),
                  ViewChoices);
    }
}

}  // namespace kalomer::test
