// The field menu and the new-event sequence, through whole sessions on the scripted console.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/support/EditorSession.h"

namespace kalomer::test {

namespace {

// Starts from the seed's patterned record and overwrites just two bytes, so the rest keeps its
// pattern and a whole-record comparison catches a stray write elsewhere. The method is 0 unless
// given.
EventRecord WithAction(int seed, int action, int method = 0) {
    EventRecord r = PatternRecord(seed);
    r.PutCodeByte(ActionOffset, action);
    r.PutCodeByte(MethodOffset, method);
    return r;
}

// Which step of the program a screen waiting for a key belongs to, told by its prompts.
std::string StepOf(const ScreenModel& s) {
    // Reads as many cells as the prompt is long, so a default value or typed text after the prompt
    // does not affect the match.
    const auto starts = [&](int row, int col, std::string_view text) {
        return s.Text(row, col, static_cast<int>(text.size())) == text;
    };
    if (starts(10, 17, "Which NODE")) return "Node";
    if (starts(21, 5, "Select function:")) return "Menu";
    if (starts(21, 5, "Select Action:")) return "Action";
    if (starts(21, 18, "Minimum baud rate:")) return "MinBaud";
    if (starts(21, 5, "Terminate/Shell:")) return "Terminate";
    if (starts(21, 5, "Batch file name:") || starts(21, 5, "wcCODE filename:")) return "FileName";
    if (starts(21, 5, "[S]ingle HUB")) return "Hub";
    if (starts(21, 5, "Enable/Disable:")) return "Enabled";
    if (starts(21, 5, "Event Method:")) return "Method";
    // Scheduling asks several questions in turn. They share one name so that Steps folds them into
    // a single entry: the keys "H5\r" meet the option prompt and then the interval prompt, yet
    // count as one "Schedule".
    if (starts(21, 5, "Select Schedule option:") || starts(22, 15, "Interval in hours") ||
        starts(21, 5, "Days event runs:") || starts(21, 15, "Day of month") || starts(21, 15, "Month that"))
        return "Schedule";
    if (starts(22, 5, "Enter new date for event's previous run")) return "LastRun";
    if (starts(22, 5, "Enter new date for event's next run")) return "NextRun";
    if (starts(22, 5, "[PgUp/PgDn]")) return "Browse";
    // An unknown screen becomes a step of its own, so an unexpected prompt makes a step comparison
    // fail instead of passing unnoticed.
    return "?";
}

// Walks the screens captured at each wait for a key and drops consecutive repeats, since one
// editor usually waits for several keys. A step entered again later is listed again, which is why
// "Node" can stand at both ends of a sequence.
std::vector<std::string> Steps(const EditorSession& s) {
    std::vector<std::string> out;
    for (const auto& screen : s.platform.atKey) {
        const std::string step = StepOf(screen);
        // The empty test must come first, because back() on an empty vector is undefined.
        if (out.empty() || out.back() != step) out.push_back(step);
    }
    return out;
}

// The schedule and run-stamp steps that close every new event here: hourly every 5 hours,
// last run 01/01/95 03:04, next run 01/02/95 05:06.
const std::string ScheduleAndStamps = "H5\r010195\r0304\r010295\r0506\r";

// Puts into the expected record what the ScheduleAndStamps keys type in. The two must change
// together, or the full-record comparisons in the AddEvent tests fail.
void ExpectScheduleAndStamps(EventRecord& expected) {
    expected.PutCodeByte(ScheduleKindOffset, HourlySchedule);
    expected.PutCodeByte(IntervalHoursOffset, 5);
    SetStamp(expected, LastRunOffset, "01/01/95", "03:04");
    SetStamp(expected, NextRunOffset, "01/02/95", "05:06");
}

}  // namespace

TEST(FieldMenu, ShowsItsPromptHelpLinesAndTheSystemLineWithDashes) {
    EditorSession s({PatternRecord(4)});
    s.Key(keys::Home);
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.Text(21, 5, 17), "Select function: ");
    EXPECT_EQ(s.Text(23, 7, 72), "[A]ction   [E]nabled   [T]erminate/Shell  [M]ethod  [B]aud  [F]ile Name ");
    EXPECT_EQ(s.Text(24, 7, 66), "[H]ub name   [S]chedule  [L]ast time  [N]ext time   [Q]uit editing");
    EXPECT_EQ(s.Text(17, 55, 20), "Tue  12-22-26  16:05");
    // The detail screen before it wrote the date with slashes.
    EXPECT_EQ(s.platform.atKey.at(s.platform.atKey.size() - 2).Text(17, 55, 20), "Tue  12/22/26  16:05");
    for (auto [row, col] : {std::pair{21, 5}, {23, 7}, {24, 7}, {17, 55}}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(s.Fore(row, col), 14);  // Highlight on a colour display
        EXPECT_EQ(s.Back(row, col), 1);
    }
}

TEST(FieldMenu, EveryItemKeyRunsItsEditorInEitherCase) {
    struct Case {
        char key;
        int row, col;
        std::string prompt;
    };
    const Case cases[] = {
        {'a', 21, 5, "Select Action:  "},
        {'e', 21, 5, "Enable/Disable: "},
        {'t', 21, 5, "Terminate/Shell:"},
        {'m', 21, 5, "Event Method:     "},
        {'f', 21, 5, "Batch file name:"},
        {'h', 21, 5, "[S]ingle HUB or [L]ist of HUBS? [S/L]: "},
        {'s', 21, 5, "Select Schedule option: "},
        {'l', 22, 5, "Enter new date for event's previous run: "},
        {'n', 22, 5, "Enter new date for event's next run: "},
    };
    for (const auto& c : cases) {
        // toupper returns int, and the cast is needed because a braced list in a range-for must
        // hold a single type.
        for (char key : {c.key, static_cast<char>(std::toupper(c.key))}) {
            SCOPED_TRACE(std::string(1, key));
            // A batch action is used because its new-event sequence has both a Terminate and a
            // FileName step, so the T and F prompts apply to this event.
            EditorSession s({WithAction(2, RunBatchAction)});
            s.Key(keys::Home).Type(std::string(1, key));
            EXPECT_FALSE(s.Run());
            EXPECT_EQ(s.Text(c.row, c.col, static_cast<int>(c.prompt.size())), c.prompt);
        }
    }
}

// B edits a lowest baud rate event's MinBaud with the new event's rate choice, from the rate it
// holds; the detail screen's place follows; nothing is stored without a TAB.
TEST(FieldMenu, BEditsTheMinBaudOfALowestBaudRateEvent) {
    const struct {
        const char* name;
        int action;
        std::int32_t rate;
        std::string keys;  // after Home
        std::int32_t stored;
        std::string firstShown;  // the rate the prompt showed first
        std::string placeAfter;  // the Parameter's place back at the menu
    } cases[] = {
        {"one TAB from 2400", LowestBaudAction, 2400, "B\t\r", 4800, " 2400 ", "4800 baud "},
        {"lower-case b", LowestBaudAction, 2400, "b\t\t\r", 7200, " 2400 ", "7200 baud "},
        {"115200 wraps to 300", LowestBaudAction, 115200, "B\t\r", 300, " 115200 ", "300 baud  "},
        {"Enter at once keeps it", LowestBaudAction, 9600, "B\r", 9600, " 9600 ", "9600 baud "},
        {"a rate off the list starts at 300", LowestBaudAction, 1234, "B\r", 1234, " 300 ", "1234 baud "},
        {"off the list, one TAB", LowestBaudAction, 1234, "B\t\r", 1200, " 300 ", "1200 baud "},
        {"sixteen TABs come back", LowestBaudAction, 2400, "B" + Repeat("\t", 16) + "\r", 2400, " 2400 ",
         "2400 baud "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecord r = WithAction(3, c.action);
        r.PutLong(MinBaudOffset, c.rate);
        EditorSession s({r, PatternRecord(4)});
        s.Key(keys::Home).Type(c.keys + "Q").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.status, 0);
        const ScreenModel* prompt = s.FirstShowing(21, 18, "Minimum baud rate: ");
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->Text(21, 36, static_cast<int>(c.firstShown.size())), c.firstShown);
        const ScreenModel& menu = s.AtKey(s.platform.atKey.size() - 3);
        EXPECT_EQ(menu.Text(21, 5, 17), "Select function: ");
        EXPECT_EQ(menu.Text(19, 19, static_cast<int>(c.placeAfter.size())), c.placeAfter);
        EventRecord expected = r;
        expected.PutLong(MinBaudOffset, c.stored);
        if (c.keys.find('\t') == std::string::npos) {
            EXPECT_TRUE(s.FileUntouched());
        } else {
            EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
            EXPECT_EQ(Hex(s.Saved(2)), Hex(PatternRecord(4)));
        }
    }
}

TEST(FieldMenu, BIsRefusedForOtherActionsAndItsEscapeEndsAtTheMenu) {
    {
        EventRecord r = WithAction(3, 6);
        EditorSession s({r});
        s.Key(keys::Home).Type("B\t\rQ").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_TRUE(s.Showed(23, 27, "Not required for this event"));
        EXPECT_FALSE(s.Showed(21, 18, "Minimum baud rate: "));
        EXPECT_TRUE(s.FileUntouched());
    }
    {
        // Escape after a TAB stores the rate in the table, and the menu then ends without saving.
        EventRecord r = WithAction(3, LowestBaudAction);
        r.PutLong(MinBaudOffset, 300);
        EditorSession s({r});
        s.Key(keys::Home).Type("B\t").Key(keys::Esc).Type("Q").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.platform.KeysLeft(), 3u);
        EXPECT_TRUE(s.FileUntouched());
        EXPECT_EQ(s.program->table.Entry(1)->LongAt(MinBaudOffset), 1200);
    }
    {
        // An action changed into and out of lowest baud rate shows the place anew.
        EventRecord r = WithAction(3, 6);
        r.PutLong(MinBaudOffset, 2400);
        r.PutParameter("HUB");
        EditorSession s({r});
        s.Key(keys::Home).Type("A\t\r").Key(keys::F(2));
        EXPECT_FALSE(s.Run());
        EXPECT_EQ(s.Text(8, 19, 16), "Lowest baud rate");
        EXPECT_EQ(s.Text(19, 19, 10), "2400 baud ");
        EditorSession t({r});
        t.Key(keys::Home).Type("A\t\t\r").Key(keys::F(2));
        EXPECT_FALSE(t.Run());
        EXPECT_EQ(t.Text(19, 19, 10), "HUB       ");
    }
}

TEST(FieldMenu, KeysOutsideItsListChangeNothing) {
    EditorSession s({PatternRecord(4)});
    s.Key(keys::Home).Type("X5z\t\r ").Key(keys::Left).Key(keys::PgUp).Key(keys::Del).Key(keys::F(2));
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.platform.KeysLeft(), 0u);
    EXPECT_TRUE(s.platform.sounds.empty());
    // Every key after Home met the same menu screen.
    const auto& waits = s.platform.atKey;
    const std::size_t firstMenu = 3;  // after the node number, Enter and Home
    // Ten keys follow Home: six typed characters and four special keys. They are read at waits 3
    // to 12, and the wait that finds the script empty is number 13, so at least 14 screens must
    // exist. A smaller number would mean that some key was not read at the menu.
    ASSERT_GT(waits.size(), firstMenu + 10);
    for (std::size_t i = firstMenu; i < waits.size(); ++i) {
        SCOPED_TRACE(i);
        for (int row = 6; row <= 24; ++row) EXPECT_EQ(waits[i].RowText(row), waits[firstMenu].RowText(row));
    }
    EXPECT_EQ(s.Text(21, 5, 17), "Select function: ");

    EditorSession t({PatternRecord(4)});
    // The second session leaves through Q and the normal exit, which would write the file had one
    // of the ignored keys marked the table as changed.
    t.Key(keys::Home).Type("X5z\t\r ").Key(keys::Left).Key(keys::PgUp).Key(keys::F(2)).Type("Q").Leave();
    ASSERT_TRUE(t.Run());
    EXPECT_TRUE(t.FileUntouched());
}

TEST(FieldMenu, EscapeAtTheMenuEndsWithoutSavingEvenAfterEdits) {
    EventRecord r = WithAction(4, 3, 1);
    // The flag is forced to 0 so that the single TAB in the enabled editor has a known result,
    // Yes.
    r.PutCodeByte(EnabledOffset, 0);
    EditorSession s({r, PatternRecord(5)});
    // Action 3 -> 4, enabled -> yes, then Escape; the keys after it are never read.
    s.Key(keys::Home).Type("A\t\rE\t\r").Key(keys::Esc).Type("Q").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.status, 0);
    // What remains is the Q and the two keys queued by Leave, which shows that Escape ended the
    // whole program and not just the menu.
    EXPECT_EQ(s.platform.KeysLeft(), 3u);
    EXPECT_TRUE(s.FileUntouched());
    // The edits had reached the table in memory.
    EXPECT_EQ(s.program->table.Entry(1)->CodeByte(ActionOffset), 4);
    EXPECT_EQ(s.program->table.Entry(1)->CodeByte(EnabledOffset), Yes);
}

TEST(FieldMenu, QuitKeepsTheEditsForEndToSave) {
    EventRecord first = WithAction(4, 3, 1);
    const EventRecord second = PatternRecord(5);
    EditorSession s({first, second});
    // Two TABs move the action from 3 through 4 to 5, Enter accepts it, and q returns to browsing.
    // The text checked at row 8 is the one for action 5.
    s.Key(keys::Home).Type("a\t\t\rq");
    EXPECT_FALSE(s.Run());
    // Back in the browse loop: its help lines again, the fields as the editor wrote them.
    EXPECT_EQ(s.Text(22, 5, 30), "[PgUp/PgDn] = scroll events   ");
    EXPECT_EQ(s.Text(8, 19, 30), "Set DOS next flag             ");
    // Quitting the menu saves nothing by itself: the change is only marked here, and the second
    // session shows it written once Leave follows.
    EXPECT_TRUE(s.program->table.TableChanged());

    EditorSession t({first, second});
    t.Key(keys::Home).Type("a\t\t\rq").Leave();
    ASSERT_TRUE(t.Run());
    // Only the action byte may differ in the saved file. The method, the patterned bytes and the
    // whole second record must come back as they were.
    first.PutCodeByte(ActionOffset, 5);
    EXPECT_EQ(t.SavedCount(), 2);
    EXPECT_EQ(Hex(t.Saved(1)), Hex(first));
    EXPECT_EQ(Hex(t.Saved(2)), Hex(second));
}

TEST(FieldMenu, QuitWithoutChangesLeavesTheFileAndItsStamp) {
    EditorSession s({PatternRecord(4)});
    s.Key(keys::Home).Type("Q").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_TRUE(s.FileUntouched());
}

TEST(AddEvent, RunsTheEditorsInTheOrderTheActionNeeds) {
    struct Case {
        int action;
        std::string actionSteps;  // keys of the steps between the action and the enabled flag
        std::vector<std::string> steps;
    };
    const std::vector<std::string> tail = {"Enabled", "Method", "Schedule", "LastRun",
                                           "NextRun", "Browse", "Node"};
    const auto with = [&](std::vector<std::string> middle) {
        std::vector<std::string> all = {"Node", "Browse", "Action"};
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const Case cases[] = {
        {LowestBaudAction, "\r", with({"MinBaud"})},
        {RunBatchAction, "\rx.bat\r", with({"Terminate", "FileName"})},
        {RunWcCodeAction, "\rx.wcx\r", with({"Terminate", "FileName"})},
        {NodeMailAction, "SMain\r", with({"Hub"})},
        {0, "", with({})},
        {5, "", with({})},
        {13, "", with({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EditorSession s({WithAction(6, c.action)});
        // ENTER at once keeps the action of the event shown before Ins.
        s.Key(keys::Ins).Type("\r" + c.actionSteps + "\r\r" + ScheduleAndStamps).Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(Steps(s), c.steps);
        EXPECT_EQ(s.SavedCount(), 2);
        EXPECT_EQ(s.Saved(2).CodeByte(ActionOffset), c.action);
    }
}

TEST(AddEvent, LowestBaudRateEventStartsFromAZeroRecord) {
    const EventRecord shown = WithAction(6, 6, 2);
    EditorSession s({shown});
    // One TAB from action 6 gives 7; the rate, enabled flag and method are taken as offered.
    s.Key(keys::Ins).Type("\t\r\r\r\r" + ScheduleAndStamps).Leave();
    ASSERT_TRUE(s.Run());
    // Bytes not set below must be zero in the saved event. The shown event is full of patterned
    // bytes, so anything copied from it beyond action and method would appear in the comparison.
    EventRecord expected;
    expected.PutCodeByte(MethodOffset, 2);
    expected.PutCodeByte(ActionOffset, 7);
    expected.PutLong(MinBaudOffset, 300);
    ExpectScheduleAndStamps(expected);
    ASSERT_EQ(s.SavedCount(), 2);
    EXPECT_EQ(Hex(s.Saved(1)), Hex(shown));
    EXPECT_EQ(Hex(s.Saved(2)), Hex(expected));
}

TEST(AddEvent, CarriesTheActionAndMethodOfTheLastShownEvent) {
    EventRecord shown = WithAction(7, 9, 1);
    EditorSession s({PatternRecord(4), shown});
    // Browsing starts at event 1, so PgUp brings up event 2, whose action 9 and method 1 are then
    // offered. Action 9 asks no question of its own, so three Enters cover action, enabled flag
    // and method.
    s.Key(keys::PgUp).Key(keys::Ins).Type("\r\r\r" + ScheduleAndStamps).Leave();
    ASSERT_TRUE(s.Run());
    EventRecord expected;
    expected.PutCodeByte(MethodOffset, 1);
    expected.PutCodeByte(ActionOffset, 9);
    ExpectScheduleAndStamps(expected);
    ASSERT_EQ(s.SavedCount(), 3);
    EXPECT_EQ(Hex(s.Saved(3)), Hex(expected));
}

TEST(AddEvent, WithNoEventShownStartsFromActionAndMethodZero) {
    EditorSession s({});
    s.Key(keys::Ins).Type("\r\r\r" + ScheduleAndStamps).Leave();
    ASSERT_TRUE(s.Run());
    // With nothing shown before Ins there is nothing to carry over, so the expected record holds
    // only the schedule and the stamps.
    EventRecord expected;
    ExpectScheduleAndStamps(expected);
    ASSERT_EQ(s.SavedCount(), 1);
    EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
}

TEST(AddEvent, ShowsTheNewEventScreenAndAppendsAfterTheLast) {
    std::vector<EventRecord> five;
    for (int i = 0; i < 5; ++i) five.push_back(WithAction(10 + i, 5));
    EditorSession s(five);
    s.Key(keys::Ins);
    EXPECT_FALSE(s.Run());
    // The entry is already counted while the first editor still waits: the event is appended
    // before it is edited, not after.
    EXPECT_EQ(s.program->table.Count(), 6);
    EXPECT_EQ(s.program->shown.CurrentEvent, 6);
    EXPECT_EQ(s.Text(21, 5, 16), "Select Action:  ");
    EXPECT_EQ(s.Text(6, 19, 7), "6/6    ");
    EXPECT_EQ(s.Text(6, 43, 3), "NO ");
    EXPECT_EQ(s.Text(6, 67, 3), "7  ");
    EXPECT_EQ(s.Text(17, 55, 20), "Tue  12/22/26  16:05");
    EXPECT_EQ(s.Fore(6, 19), 14);
    // The other value places stay empty until their editors write them.
    EXPECT_EQ(s.Text(8, 19, 30), std::string(30, ' '));
    EXPECT_EQ(s.Text(10, 67, 5), std::string(5, ' '));
    EXPECT_EQ(s.Text(13, 55, 20), std::string(20, ' '));
    EXPECT_EQ(s.Text(19, 19, 40), std::string(40, ' '));
    EXPECT_EQ(Hex(s.program->shown.WorkingRecord), Hex(EventRecord{}));

    EditorSession t(five);
    t.Key(keys::Ins).Type("\r\r\r" + ScheduleAndStamps).Leave();
    ASSERT_TRUE(t.Run());
    // The browse loop showed the new event, as it waited for End.
    const ScreenModel& atEnd = t.platform.atKey.at(t.platform.atKey.size() - 2);
    EXPECT_EQ(atEnd.Text(6, 19, 7), "6/6    ");
    EXPECT_EQ(atEnd.Text(12, 10, 13), "Every 5 hours");
    ASSERT_EQ(t.SavedCount(), 6);
    // Saved counts from 1 and the vector from 0, hence the shift. Appending must leave the five
    // earlier events byte for byte the same.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(Hex(t.Saved(i)), Hex(five[static_cast<std::size_t>(i - 1)]));
    EXPECT_EQ(t.Saved(6).CodeByte(ActionOffset), 5);
}

TEST(AddEvent, RefusesAFullTable) {
    std::vector<EventRecord> full;
    // The remainder keeps the action between 0 and 14 while the table is filled to its limit.
    for (int i = 0; i < MaxEvents; ++i) full.push_back(WithAction(i, i % 15));
    EditorSession s(full);
    // Only the leaving keys follow Ins. If an editor opened after all, it would swallow them and
    // Run would not return true.
    s.Key(keys::Ins).Leave();
    ASSERT_TRUE(s.Run());
    const std::string notice = "Event table is full - 200 events";
    // Centres the notice on column 40: it has 32 characters, so it starts at 40 - 16 = 24.
    const int col = 40 - static_cast<int>(notice.size()) / 2;
    // The notice is gone by the end of the session, so it is looked for among all screens shown,
    // not on the last one.
    EXPECT_GT(s.TimesShown(22, col, notice), 0);
    for (const auto& screen : s.platform.shown)
        if (screen.Text(22, col, static_cast<int>(notice.size())) == notice) {
            EXPECT_EQ(Attribute::Fore(screen.At(22, col).attr), 14);
            EXPECT_EQ(Attribute::Back(screen.At(22, col).attr), 1);
        }
    EXPECT_EQ(s.program->table.Count(), MaxEvents);
    EXPECT_FALSE(s.program->table.TableChanged());
    EXPECT_TRUE(s.FileUntouched());
    EXPECT_GE(s.platform.virtualMs, 2000);  // the notice stood for its pause
    EXPECT_LT(s.platform.virtualMs, 3000);
}

}  // namespace kalomer::test
