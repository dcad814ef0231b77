// The built program and the habits of a real terminal: a repaint on request, suspend and resume
// from the shell, the size the terminal itself reports, and the Escape delay.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

// The browse screen of node 7's first event, as a fresh run draws it.
bool ShowsFirstEvent(const PaneScreen& s) {
    return s.Text(1, 1, 1) == "╔" && s.Text(25, 1, 1) == "╚" && s.Text(6, 19, 7) == "1/3    " &&
           s.Text(22, 5, static_cast<int>(std::string(KeyHelp).size())) == KeyHelp;
}

}  // namespace

// Another program writes over the screen; Ctrl-L brings back every cell from the program's own
// screen, wherever it waits, and never reaches it as a key: typed into a field it adds nothing.
TEST(TerminalHabits, CtrlLRepaintsTheWholeScreenAndIsNoKey) {
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    const PaneScreen clean = t.Capture();
    t.WriteToTerminal("\033[2J\033[5;5Hmessage from another program\033[12;30Hmore of it");
    ASSERT_TRUE(t.WaitForAnywhere("message from another program"));
    t.Key("C-l");
    ASSERT_TRUE(
        t.WaitFor([&](const PaneScreen& s) { return s.Dump() == clean.Dump(); }, "the browse screen whole"));

    // In the hub name entry, half typed.
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(OpenHubEntry(t));
    t.Keys({"AB"});
    ASSERT_TRUE(t.WaitForText(23, 10, "AB∙"));
    t.WriteToTerminal("\033[23;1Hnoise noise noise noise");
    ASSERT_TRUE(t.WaitForAnywhere("noise noise"));
    t.Key("C-l");
    t.Keys({"C"});
    ASSERT_TRUE(t.WaitFor([](const PaneScreen& s) { return s.Text(23, 1, 14) == "║        ABC∙∙"; },
                          "the field holding ABC, repainted"));
    EXPECT_FALSE(t.Capture().Holds("noise"));
    t.Key("Escape");  // abandons the run; nothing was saved
    ASSERT_TRUE(t.WaitForExit());
}

// A paste of 3,000 characters and a line end into the 60-character hub name: the field fills, the
// rest is dropped under one tone, and the Enter at its end acts at once; End saves what fitted.
TEST(TerminalHabits, APasteLongerThanTheFieldFillsItAndItsEnterActs) {
    std::string paste;
    for (int i = 0; i < 3000; ++i) paste += static_cast<char>('A' + i % 26);
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(OpenHubEntry(t));
    t.Paste(paste + "\n");
    ASSERT_TRUE(t.WaitForText(21, 5, MenuPrompt));
    ASSERT_TRUE(t.WaitForAnywhere(paste.substr(0, 60)));
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    const std::string saved = node.State().bytes;
    EXPECT_NE(saved.find(paste.substr(0, 60)), std::string::npos) << "the hub name was not saved";
    EXPECT_EQ(saved.find(paste.substr(0, 61)), std::string::npos) << "more than the field was saved";
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

// What a terminal sends that is no key (focus reports, the marks around a bracketed paste, the
// answers to queries) never lands in a field: only the typed and pasted characters do.
TEST(TerminalHabits, InputThatIsNoKeyNeverLandsInAField) {
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(OpenHubEntry(t));
    t.Bytes(
        "AB\033[I\033[200~CD\033[201~\033[?62;1;6c\033]11;rgb:0000/0000/"
        "0000\033\\\033P>|term(1)\033\\EF\033[O");
    ASSERT_TRUE(t.WaitForText(23, 10, "ABCDEF" + Repeat("∙", 54)));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForText(21, 5, MenuPrompt));
    ASSERT_TRUE(t.WaitForAnywhere("ABCDEF"));
    t.Key("Escape");
    ASSERT_TRUE(t.WaitForExit());
}

// Ctrl-Z and a SIGTSTP from outside stop the program with the terminal given back to the shell;
// `fg` brings it back with the screen repainted and the edit made before still in memory.
TEST(TerminalHabits, SuspendGivesTheTerminalBackAndFgResumesWithTheEditsIntact) {
    NodeFolder node;
    const std::string before = node.State().bytes;
    Tmux::Options options;
    options.jobControl = true;
    Tmux t(node.Path(), options);
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(StepAction(t, 4));

    const struct {
        const char* how;
        std::function<void(Tmux&)> suspend;
    } ways[] = {
        {"Ctrl-Z", [](Tmux& tm) { tm.Key("C-z"); }},
        {"SIGTSTP from outside", [](Tmux& tm) { tm.Signal(SIGTSTP); }},
    };
    int stops = 0;
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        w.suspend(t);
        ++stops;
        ASSERT_TRUE(
            t.WaitFor([&](const PaneScreen& s) { return s.RowHolding("Stopped") != 0 && s.Holds("e2e$ "); },
                      "the shell's report of the stopped job"));
        EXPECT_TRUE(t.PaneModesNormal()) << t.PaneModes();
        t.Type("stty -g > e2e-stty.after");
        ASSERT_TRUE(
            t.WaitFor([&](const PaneScreen&) { return t.TerminalModeRestored(); }, "the modes as before"));
        t.Type("fg");
        ASSERT_TRUE(t.WaitForText(21, 5, MenuPrompt));
        ASSERT_TRUE(t.WaitForText(8, 19, std::string(ActionNames[5])));
        EXPECT_EQ(t.Capture().Text(1, 1, 1), "╔");
    }
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(node.State().bytes, before) << "written before End";
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    std::string expected = before;
    expected[RecordSize + ActionOffset] = 5;
    EXPECT_EQ(node.State().bytes, expected) << "the edit did not survive the suspends";
    t.Key("Enter");
    // The shell's prompt first: a line typed while the program still runs is dropped with its
    // terminal's modes, as unread keys are.
    ASSERT_TRUE(t.WaitForAnywhere("e2e$ "));
    t.ReportExit();
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
}

// A SIGSTOP cannot be caught, so the terminal is not given back; whatever is written over the
// screen meanwhile goes away when SIGCONT comes, without a key.
TEST(TerminalHabits, AContinueAfterAStopFromOutsideRepaints) {
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    const PaneScreen clean = t.Capture();
    t.Signal(SIGSTOP);
    t.WriteToTerminal("\033[2J\033[8;8Hwritten while it was stopped");
    ASSERT_TRUE(t.WaitForAnywhere("written while it was stopped"));
    t.Signal(SIGCONT);
    ASSERT_TRUE(
        t.WaitFor([&](const PaneScreen& s) { return s.Dump() == clean.Dump(); }, "the browse screen whole"));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

// LINES and COLUMNS in the environment say nothing about the terminal: the screen fills the
// terminal as it is, and a terminal too small is refused whatever they claim.
TEST(TerminalHabits, TheSizeIsTheTerminalsOwnWhateverLinesAndColumnsSay) {
    const struct {
        const char* name;
        int columns, rows;
        std::vector<std::string> environment;
        bool runs;
    } cases[] = {
        {"LINES=23", 80, 25, {"LINES=23"}, true},
        {"LINES=10 COLUMNS=40", 80, 25, {"LINES=10", "COLUMNS=40"}, true},
        {"a 79-column terminal claiming 100", 79, 25, {"LINES=30", "COLUMNS=100"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodeFolder node;
        Tmux::Options options;
        options.columns = c.columns;
        options.rows = c.rows;
        options.environment = c.environment;
        Tmux t(node.Path(), options);
        if (!c.runs) {
            ASSERT_TRUE(t.WaitForExit());
            EXPECT_EQ(t.ExitStatus(), 1);
            EXPECT_TRUE(t.Capture().Holds("kalomer: needs a terminal of at least 80 columns and 24 rows"));
            continue;
        }
        ASSERT_TRUE(OpenNode(t, "7", 3));
        ASSERT_TRUE(t.WaitFor(ShowsFirstEvent, "the whole browse screen"));
        EXPECT_EQ(t.Capture().Text(25, 79, 1), "╝");
        t.Key("End");
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 0);
    }
}

// ESCDELAY sets how long Esc waits for the rest of a sequence: with a minute, an Esc and an x
// typed a moment apart are Alt-x, which the field menu ignores, where alone Esc would abandon.
TEST(TerminalHabits, EscdelayFromTheEnvironmentSetsTheEscapeDelay) {
    NodeFolder node;
    Tmux::Options options;
    options.environment = {"ESCDELAY=60000"};
    Tmux t(node.Path(), options);
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    t.Key("Escape");
    // Ten times the default delay; far less than the one set.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    t.Key("x");
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

// Over a slow link the bytes of one key arrive apart: PgDn's Escape well before the rest is
// still PgDn, which the field menu ignores, where an Escape would drop every edit and end the
// run, and nothing of it is left over to be typed at the shell. The wait is set longer than the
// 100 ms it is by default, so that a busy machine starting tmux twice cannot stretch the gap past
// it; the decoder's table tests the default with a gap of 80 ms.
TEST(TerminalHabits, AKeySplitAcrossReadsIsOneKey) {
    NodeFolder node;
    Tmux::Options options;
    options.jobControl = true;  // an interactive shell reads whatever is left after the run
    options.environment = {"ESCDELAY=500"};
    Tmux t(node.Path(), options);
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(StepAction(t, 4));
    t.Bytes("\033");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    t.Bytes("[6~");
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EXPECT_EQ(node.State().bytes[RecordSize + ActionOffset], 5) << "the edit was dropped";
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForAnywhere("e2e$ "));
    t.ReportExit();
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_FALSE(t.CaptureHistory().Holds("[6~")) << t.CaptureHistory().Dump();
}

// An Escape typed alone and, after the wait, what looks like the rest of a key sequence: the
// rest is typed, as a person typed it, into the node prompt. Keys typed after the last one the
// program reads are dropped with the terminal's modes, and never reach the shell.
TEST(TerminalHabits, KeysAfterALoneEscapeAreTypedAndUnreadKeysNeverReachTheShell) {
    NodeFolder node;
    Tmux::Options options;
    options.jobControl = true;
    Tmux t(node.Path(), options);
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Bytes("\033");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.Bytes("[6~");
    t.Key("9");
    ASSERT_TRUE(t.WaitForText(10, 61, "[6~9 "));
    t.Keys({"BSpace", "BSpace", "BSpace", "BSpace"});
    ASSERT_TRUE(t.WaitForText(10, 61, "     "));
    t.Bytes(
        "\r"
        "typed-ahead");  // Enter on an empty answer ends the run; the rest is never read
    ASSERT_TRUE(t.WaitForAnywhere("e2e$ "));
    t.ReportExit();
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    const PaneScreen history = t.CaptureHistory();
    EXPECT_FALSE(history.Holds("typed-ahead")) << history.Dump();
}

// At the hub question Escape chooses the list file, whose name is typed next at 80 ms a key:
// every character lands, even those that an Escape before them would make a key of (ESC O p is
// keypad 0, ESC [ A the Up arrow). Alt-Enter and Alt-Tab as xterm sends them (ESC CR, ESC TAB,
// one write each) are keys that the field menu ignores, not an Escape that ends the run.
TEST(TerminalHabits, NamesTypedAfterAnEscapeAtTheHubQuestionAreKeptWhole) {
    const struct { std::string typed, stored; } cases[] = {{"Open.lst", "OPEN.LST"}, {"[Alist", "[ALIST"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        NodeFolder node;
        Tmux t(node.Path());
        ASSERT_TRUE(OpenNode(t, "7", 3));
        ASSERT_TRUE(OpenMenu(t));
        t.Key("H");
        ASSERT_TRUE(t.WaitForText(21, 5, "[S]ingle HUB or [L]ist of HUBS? [S/L]: "));
        t.Bytes("\033");
        ASSERT_TRUE(t.WaitForText(22, 5, "  Enter complete name of HUB list file: "));
        for (char ch : c.typed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            t.Bytes(std::string(1, ch));
        }
        ASSERT_TRUE(t.WaitForText(23, 10, c.stored));
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForText(21, 5, MenuPrompt));
        t.Bytes("\033\r");
        t.Bytes("\033\t");
        t.Key("Q");
        ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
        t.Key("End");
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        const std::string slot = node.State().bytes.substr(RecordSize, RecordSize);
        EXPECT_EQ(slot.substr(ParameterTextOffset, c.stored.size()), c.stored);
        EXPECT_EQ(static_cast<std::size_t>(slot[ParameterLengthOffset]), c.stored.size());
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 0);
    }
}

// Keys that arrive together (typed at an ordinary pace over SSH, or faster than the screen
// draws) are all taken, in order: a date's six digits in one write fill the date, and ten PgUp
// in one write move ten events.
TEST(TerminalHabits, KeysSentInOneWriteAreAllTaken) {
    NodeFolder node;
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    ASSERT_TRUE(OpenMenu(t));
    t.Key("L");
    ASSERT_TRUE(t.WaitForText(22, 5, "Enter new date for event's previous run: "));
    t.Bytes("010427");
    ASSERT_TRUE(t.WaitForText(22, 46, "01/04/27"));
    t.Bytes("\r1230\r");
    ASSERT_TRUE(t.WaitForText(21, 5, MenuPrompt));
    ASSERT_TRUE(t.WaitForText(13, 60, "01/04/27"));
    t.Key("Q");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    EventRecord expected = node.records[0];
    test::SetStamp(expected, LastRunOffset, "01/04/27", "12:30");
    EXPECT_EQ(node.State().bytes.substr(RecordSize, RecordSize), std::string(expected.View()));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());

    test::TempFolder many;
    test::WriteEventFile(many / "EVENT.7", test::PatternRecords(12));
    Tmux paging(many.Path().string());
    ASSERT_TRUE(OpenNode(paging, "7", 12));
    std::string tenPgUp;
    for (int i = 0; i < 10; ++i) tenPgUp += "\033[5~";
    paging.Bytes(tenPgUp);
    ASSERT_TRUE(paging.WaitForText(6, 19, "11/12  "));
}

// S pressed while "Event # 15 deleted" stands ends the notice and goes with it: the operator
// had not seen the screen it would act on, so nothing is sorted and the event after the deleted
// one stands, under the key help. End writes the fifteen events left, in their order.
TEST(TerminalHabits, AKeyPressedDuringANoticeGoesWithIt) {
    test::TempFolder folder;
    std::vector<EventRecord> records = test::PatternRecords(16);
    const std::string path = folder / "EVENT.7";
    test::WriteEventFile(path, records);
    Tmux t(folder.Path().string());
    ASSERT_TRUE(OpenNode(t, "7", 16));
    std::string pgUps;
    for (int i = 0; i < 14; ++i) pgUps += "\033[5~";
    t.Bytes(pgUps);
    ASSERT_TRUE(t.WaitForText(6, 19, "15/16  "));
    t.Key("DC");
    ASSERT_TRUE(t.WaitForAnywhere("Press [ENTER] to delete event # 15 or [ESC] to cancel"));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForAnywhere("Event # 15 deleted"));
    t.Key("S");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    const PaneScreen after = t.Capture();
    EXPECT_EQ(after.Text(6, 19, 7), "15/15  ") << after.Dump();
    EXPECT_FALSE(after.Holds("Sorting events")) << after.Dump();
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    records.erase(records.begin() + 14);
    EXPECT_EQ(test::ReadBytes(path), test::FileImage(records));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
}

namespace {

std::size_t Count(const std::string& in, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// A terminal with the kitty keyboard protocol: asked for at the start, pushed only once the
// terminal answers, popped on every way out (a suspend, the end) and pushed again on `fg`; its
// keypad keys then act by the key pressed: KP_9 and KP_3 page, KP_7 opens the field menu, KP_1
// (End) leaves the node. Without an answer nothing is pushed or popped.
TEST(TerminalHabits, TheKeyboardProtocolIsTakenWhereTheTerminalAnswers) {
    const std::string query = "\033[?u", push = "\033[>1u", pop = "\033[<u";
    const auto csiU = [](const std::string& parameters) { return "\033[" + parameters + "u"; };
    {
        NodeFolder node;
        Tmux::Options options;
        options.jobControl = true;
        options.recordOutput = true;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        EXPECT_EQ(Count(t.Output(), query), 1u);
        EXPECT_EQ(Count(t.Output(), push), 0u);
        t.Bytes(csiU("?0"));  // the terminal's answer: the protocol, no flags yet
        ASSERT_TRUE(t.WaitFor([&](const PaneScreen&) { return Count(t.Output(), push) == 1; }, "the push"));
        t.Keys({"7", "Enter"});
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
        t.Bytes(csiU("57408"));  // keypad 9, Num Lock on
        ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
        t.Bytes(csiU("57421") + csiU("57421"));  // keypad 9, Num Lock off (PgUp), twice
        ASSERT_TRUE(t.WaitForText(6, 19, "3/3    "));
        t.Bytes(csiU("57402"));  // keypad 3
        ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
        t.Bytes(csiU("122;5"));  // Ctrl-Z
        ASSERT_TRUE(
            t.WaitFor([&](const PaneScreen& s) { return s.RowHolding("Stopped") != 0 && s.Holds("e2e$ "); },
                      "the shell's report of the stopped job"));
        EXPECT_EQ(Count(t.Output(), pop), 1u);
        t.Type("fg");
        ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
        ASSERT_TRUE(
            t.WaitFor([&](const PaneScreen&) { return Count(t.Output(), push) == 2; }, "the push again"));
        t.Bytes(csiU("57406"));  // keypad 7: Home
        ASSERT_TRUE(t.WaitForText(21, 5, MenuPrompt));
        t.Bytes(csiU("113"));  // q, as the protocol may send it
        ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
        t.Bytes(csiU("57400"));  // keypad 1: End
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForAnywhere("e2e$ "));
        t.ReportExit();
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 0);
        const std::string out = t.Output();
        EXPECT_EQ(Count(out, push), 2u);
        EXPECT_EQ(Count(out, pop), 2u);
        EXPECT_GT(out.rfind(pop), out.rfind(push));
        EXPECT_EQ(node.State().bytes, test::FileImage(node.records)) << "nothing was edited";
    }
    {
        NodeFolder node;
        Tmux::Options options;
        options.recordOutput = true;
        Tmux t(node.Path(), options);
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForExit());
        const std::string out = t.Output();
        EXPECT_EQ(Count(out, query), 1u);
        EXPECT_EQ(Count(out, push), 0u);
        EXPECT_EQ(Count(out, pop), 0u);
    }
}

}  // namespace kalomer::e2e
