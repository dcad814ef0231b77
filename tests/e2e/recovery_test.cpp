// The built program in a real terminal loses no edit to an end nobody chose: after an edit, the
// pane is killed, or the program gets SIGTERM, SIGINT or SIGKILL; the next run is offered the
// recovery copy before the first event shows, R restores it, and End saves it merged with what
// the board wrote meanwhile. A dropped offer is not made again; Escape and End leave none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

constexpr const char* Offer = "R = restore them, any other key = drop them";

// Node 7 opened and event 1's action stepped from 4 to 5, back at the field menu.
bool EditActionOfEventOne(Tmux& t) { return OpenNode(t, "7", 3) && OpenMenu(t) && StepAction(t, 4); }

// Node 7 opened in a new run: the offer stands in the band (or none does) before the event.
bool OpenAndSeeOffer(Tmux& t) {
    if (!t.WaitForText(10, 17, NodePrompt)) return false;
    t.Keys({"7", "Enter"});
    return t.WaitForText(23, 19, Offer);
}

}  // namespace

// The line drops under an edit (the pane killed: its terminal hung up, SIGHUP and all): the
// program writes the recovery copy and ends through its normal way out with status 129, not
// killed by a later SIGHUP on the way (a login shell passes the hangup on to its jobs, and
// exits, which sends another).
// The program runs under a reporter that outlives the pane and tells an exit status from a
// death by a signal, which a shell's $? does not.
TEST(TerminalRecovery, AHangupEndsWithStatus129AfterTheCopyIsWritten) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        NodeFolder node;
        {
            Tmux::Options options;
            options.wrapper = KALOMER_EXIT_REPORTER;
            Tmux t(node.Path(), options);
            ASSERT_TRUE(EditActionOfEventOne(t));
            const pid_t program = std::stoi(test::ReadBytes(node.folder / "e2e-child.pid"));
            // SIGHUP again and again from the moment the line drops until the program has ended:
            // some come while it ends. The reporter keeps it a zombie until told that the report
            // is read, so its number is not given to another process meanwhile.
            const std::string report = node.folder / "e2e-how-ended";
            std::atomic<bool> ended{false};
            std::thread again([&] {
                while (!ended) kill(program, SIGHUP);
            });
            t.HangUp();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ended = true;
            again.join();
            std::ofstream(node.folder / "e2e-how-ended.seen") << "seen\n";
            EXPECT_EQ(test::ReadBytes(report), "exit 129\n");
        }
        EXPECT_EQ(test::ReadBytes(node.path), test::FileImage(node.records)) << "nothing was saved";
        std::vector<std::string> copies;
        for (const auto& e : std::filesystem::directory_iterator(node.folder.StateKalomer()))
            if (e.path().filename().string().find(".recovery") != std::string::npos)
                copies.push_back(e.path().filename().string());
        EXPECT_EQ(copies.size(), 1u) << "the recovery copy";
    }
}

TEST(TerminalRecovery, EveryWayOfDyingKeepsTheEditForTheNextRun) {
    const struct {
        const char* name;
        std::function<void(Tmux&)> die;
    } ways[] = {
        {"the pane killed", [](Tmux& t) { t.HangUp(); }},
        {"SIGTERM", [](Tmux& t) { t.Signal(SIGTERM); }},
        {"SIGINT", [](Tmux& t) { t.Signal(SIGINT); }},
        {"SIGKILL", [](Tmux& t) { t.Signal(SIGKILL); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        NodeFolder node;
        {
            Tmux t(node.Path());
            ASSERT_TRUE(EditActionOfEventOne(t));
            way.die(t);
            ASSERT_TRUE(t.WaitForProgramGone());
        }
        EXPECT_EQ(test::ReadBytes(node.path), test::FileImage(node.records)) << "nothing was saved";
        // The board stamps event 3's next run meanwhile.
        std::vector<EventRecord> board = node.records;
        board[2].PutDayNumber(NextRunOffset, 4321);
        test::WriteEventFile(node.path, board);

        Tmux t(node.Path());
        ASSERT_TRUE(OpenAndSeeOffer(t));
        EXPECT_TRUE(t.Capture().Text(22, 2, 77).find("1 event changed") != std::string::npos);
        t.Key("r");
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
        ASSERT_TRUE(t.WaitForText(8, 19, std::string(ActionNames[5])));
        t.Key("End");
        ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
        t.Key("Enter");
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitStatus(), 0);
        std::vector<EventRecord> expected = board;
        expected[0].PutCodeByte(ActionOffset, 5);
        EXPECT_EQ(test::ReadBytes(node.path), test::FileImage(expected)) << "restored and merged";

        // Saved: the next run is offered nothing.
        Tmux again(node.Path());
        ASSERT_TRUE(OpenNode(again, "7", 3));
        EXPECT_FALSE(again.Capture().Text(23, 2, 77).find(Offer) != std::string::npos);
    }
}

TEST(TerminalRecovery, ADroppedOfferAndTheOperatorsOwnEndsLeaveNothingToOffer) {
    NodeFolder node;
    {
        Tmux t(node.Path());
        ASSERT_TRUE(EditActionOfEventOne(t));
        t.Signal(SIGKILL);
        ASSERT_TRUE(t.WaitForProgramGone());
    }
    {
        Tmux t(node.Path());
        ASSERT_TRUE(OpenAndSeeOffer(t));
        t.Key("x");  // drops it
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
        ASSERT_TRUE(t.WaitForText(8, 19, std::string(ActionNames[4])));
        // Then an edit left with Escape at the menu: dropped by the operator, not kept.
        ASSERT_TRUE(OpenMenu(t) && StepAction(t, 4));
        t.Key("Escape");
        ASSERT_TRUE(t.WaitForExit());
    }
    EXPECT_EQ(test::ReadBytes(node.path), test::FileImage(node.records));
    Tmux t(node.Path());
    ASSERT_TRUE(OpenNode(t, "7", 3));
    EXPECT_FALSE(t.Capture().Text(23, 2, 77).find(Offer) != std::string::npos);
}

}  // namespace kalomer::e2e
