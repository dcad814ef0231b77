// The recovery copy: its codec and reader, which copies of a file are offered, and whole sessions
// that end without the operator's say (a hangup, a failure), then a new run that is offered the
// copy, restores it with R or drops it, and saves with End.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "event/RecoveryCopy.h"
#include "screen/KeyTable.h"
#include "tests/support/Hex.h"
#include "tests/support/Session.h"
#include "tests/support/WatchedSession.h"

namespace kalomer::test {
namespace {

RecoveryContent SampleContent(const std::string& target = "/srv/bbs/EVENT.7") {
    RecoveryContent c;
    c.target = target;
    c.device = 2049;
    c.inode = 123456789;
    c.madeAt = "2026-12-25 00:40:07";
    c.pid = 4242;
    c.bootId = "0b8a7c6e-0000-4000-8000-000000000001";
    const std::vector<EventRecord> loaded = PatternRecords(3);
    c.base = FileImage(loaded);
    c.edited = {{loaded[1], 2}, {Toggled(loaded[0]), 1}, {PatternRecord(9), 0}};  // 3 deleted
    return c;
}

TEST(RecoveryCodec, ARoundTripKeepsEveryByte) {
    const RecoveryContent c = SampleContent();
    const std::string bytes = EncodeRecovery(c);
    const std::optional<RecoveryContent> back = DecodeRecovery(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
    EXPECT_LE(bytes.size(), MaxRecoveryBytes);
}

// Anything but one whole copy within the limits is no copy: cut short, one byte changed, bytes
// after it, a count or a slot past what the copy can hold.
TEST(RecoveryCodec, AnythingButAWholeCopyIsRefused) {
    const std::string good = EncodeRecovery(SampleContent());
    EXPECT_FALSE(DecodeRecovery(""));
    for (std::size_t cut :
         {std::size_t{1}, std::size_t{19}, std::size_t{40}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE("cut to " + std::to_string(cut));
        EXPECT_FALSE(DecodeRecovery(std::string_view(good).substr(0, cut)));
    }
    for (std::size_t at : {std::size_t{0}, std::size_t{25}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE("byte " + std::to_string(at) + " changed");
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x40);
        EXPECT_FALSE(DecodeRecovery(bad));
    }
    EXPECT_FALSE(DecodeRecovery(good + "x"));
    RecoveryContent c = SampleContent();
    c.edited.push_back({PatternRecord(5), 4});  // the base has slots 1-3 only
    EXPECT_FALSE(DecodeRecovery(EncodeRecovery(c)));
    c = SampleContent();
    c.base.assign(MaxRecoveryBase + 1, '\0');
    EXPECT_FALSE(DecodeRecovery(EncodeRecovery(c)));
    c = SampleContent("");
    EXPECT_FALSE(DecodeRecovery(EncodeRecovery(c)));
}

TEST(RecoveryCodec, CountsTheEventsItChanges) {
    const std::vector<EventRecord> loaded = PatternRecords(3);
    struct Case {
        const char* name;
        std::vector<EditedEvent> edited;
        int changed;
    };
    const Case cases[] = {
        {"as loaded", {{loaded[0], 1}, {loaded[1], 2}, {loaded[2], 3}}, 0},
        {"sorted only", {{loaded[2], 3}, {loaded[0], 1}, {loaded[1], 2}}, 0},
        {"one toggled", {{loaded[0], 1}, {Toggled(loaded[1]), 2}, {loaded[2], 3}}, 1},
        {"one deleted, one added", {{loaded[0], 1}, {loaded[2], 3}, {PatternRecord(8), 0}}, 2},
        {"all deleted", {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryContent content = SampleContent();
        content.edited = c.edited;
        EXPECT_EQ(ChangedEvents(content), c.changed);
    }
    EXPECT_EQ(MadeAtText(SampleContent()), "12/25/26 00:40");
}

// Only copies of the same file whose writer is gone are offered; the newest of them.
TEST(RecoveryCopies, OffersTheNewestCopyOfTheFileWhoseWriterIsGone) {
    TempFolder folder;
    const std::string target = folder / "EVENT.7";
    const RecoveryCopies copies(target, folder.State());
    EXPECT_FALSE(copies.Orphaned());

    // A writer that still runs: a child that waits, its copy written under its own name.
    const pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        pause();
        _exit(0);
    }
    // A writer that is gone.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);

    const auto writeAs = [&](pid_t pid, const std::string& madeAt, const std::string& forTarget) {
        RecoveryContent c = SampleContent(forTarget);
        c.pid = pid;
        c.bootId = BootId();
        c.madeAt = madeAt;
        const std::string path = copies.OwnPath();
        ASSERT_EQ(copies.Write(c), 0);
        // Under the name the writer would have used.
        const std::string name = path.substr(0, path.rfind('-') + 1) + std::to_string(pid) + ".recovery";
        std::filesystem::rename(path, name);
    };
    writeAs(running, "2026-12-25 10:00:00", target);
    EXPECT_FALSE(copies.Orphaned()) << "its writer still holds it";
    writeAs(gone, "2026-12-24 09:00:00", target);
    writeAs(gone + 100000, "2026-12-24 11:00:00", target + "x");  // another file's name in it
    const std::optional<RecoveryCopies::Found> found = copies.Orphaned();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->content.pid, gone);
    EXPECT_EQ(found->content.madeAt, "2026-12-24 09:00:00");

    copies.RemoveOrphans();
    EXPECT_FALSE(copies.Orphaned());
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    EXPECT_TRUE(copies.Orphaned()) << "once its writer is gone, the running one's copy is offered";
}

// ---- whole sessions ----

constexpr const char* Offer = "R = restore them, any other key = drop them";

struct Node {
    TempFolder folder;
    std::string path = folder / "EVENT.7";
    std::vector<EventRecord> events = PatternRecords(3);
    Node() { WriteEventFile(path, events); }
    int Copies() const {
        int n = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder.StateKalomer(), ec), end; !ec && it != end;
             it.increment(ec))
            n += it->path().extension() == ".recovery";
        return n;
    }
};

// Node 7 opened, event 1's Enabled toggled, and then the line drops at the field menu.
void EditThenHangUp(const Node&) {
    WatchedSession s;
    s.Type("7\r").Key(keys::Home).Type("E").Key(keys::Tab).Key(keys::Enter);
    s.platform.beforeKey = [](int n) {
        if (n == 6) throw SignalStop{SIGHUP};
    };
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.status, 128 + SIGHUP);
    EXPECT_EQ(
        s.program->Ending().line,
        "kalomer: EVENT.7: stopped by signal 1 (Hangup); nothing was saved; the edits are kept and will "
        "be offered at the next open of node 7");
}

TEST(RecoverySession, AHangupKeepsTheEditsAndRRestoresThemForEnd) {
    Node node;
    EditThenHangUp(node);
    EXPECT_EQ(ReadBytes(node.path), FileImage(node.events)) << "nothing was written";
    EXPECT_EQ(node.Copies(), 1);

    WatchedSession s;
    s.Type("7\rr").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.status, 0);
    // The offer stood in the band before the first event was shown, in the band's colours.
    const ScreenModel* offer = s.FirstShowing(23, 19, Offer);
    ASSERT_TRUE(offer);
    EXPECT_EQ(Inside(*offer, 22), Blank77.substr(0, 31) + "1 event changed" + Blank77.substr(0, 31));
    EXPECT_NE(Inside(*offer, 21).find("Unsaved edits of EVENT.7 were kept on "), std::string::npos);
    EXPECT_EQ(Attribute::Fore(offer->At(23, 20).attr), 14);
    EXPECT_EQ(offer->Text(8, 19, 10), std::string(10, ' ')) << "no event on the screen yet";
    // R: the edited table is the table, and End saved it.
    std::vector<EventRecord> expected = node.events;
    expected[0] = Toggled(expected[0]);
    EXPECT_EQ(Hex(ReadBytes(node.path)), Hex(FileImage(expected)));
    EXPECT_EQ(node.Copies(), 0) << "End left nothing to offer";
}

TEST(RecoverySession, ADroppedCopyIsNotOfferedAgain) {
    Node node;
    EditThenHangUp(node);
    {
        WatchedSession s;
        s.Type("7\rx").Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run());
        EXPECT_TRUE(s.Showed(23, 19, Offer));
    }
    EXPECT_EQ(ReadBytes(node.path), FileImage(node.events)) << "dropped: the file as it was";
    EXPECT_EQ(node.Copies(), 0);
    WatchedSession again;
    again.Type("7\r").Key(keys::End).Type("\r");
    ASSERT_TRUE(again.Run());
    EXPECT_FALSE(again.Showed(23, 19, Offer));
}

// The operator's own ends leave nothing: End (written or not), and Escape at the field menu.
TEST(RecoverySession, EndAndEscapeLeaveNoCopy) {
    const struct {
        const char* name;
        std::function<void(Session&)> keys;
    } ends[] = {
        {"End after an edit",
         [](Session& s) { s.Type("7\r").Key(keys::Home).Type("E\t\rQ").Key(keys::End).Type("\r"); }},
        {"End after paging only",
         [](Session& s) { s.Type("7\r").Key(keys::PgUp).Key(keys::End).Type("\r"); }},
        {"Escape at the menu after an edit",
         [](Session& s) { s.Type("7\r").Key(keys::Home).Type("E\t\r").Key(keys::Esc); }},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        Node node;
        Session s;
        e.keys(s);
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(node.Copies(), 0);
        EXPECT_EQ(s.program->Ending().line, "");
    }
}

// A copy restored after the board rewrote another event meanwhile: End merges the two by field.
TEST(RecoverySession, ARestoredTableMergesWithWhatTheBoardWroteSince) {
    Node node;
    EditThenHangUp(node);
    std::vector<EventRecord> board = node.events;
    board[2].PutDayNumber(NextRunOffset, 4321);  // the board stamps event 3's next run
    WriteEventFile(node.path, board);

    Session s;
    s.Type("7\rR").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    std::vector<EventRecord> expected = board;
    expected[0] = Toggled(expected[0]);
    EXPECT_EQ(Hex(ReadBytes(node.path)), Hex(FileImage(expected)));
}

// A copy of a gone writer appears while one KALOMER has the node open: a second one that opens
// the node beside it is not offered the copy, which stays.
TEST(RecoverySession, ACopyIsNotOfferedBesideAnotherEditorOfTheNode) {
    Node node;
    bool secondRan = false, secondOffered = true;
    Session first;
    first.Type("7\r").Key(keys::PgUp).Key(keys::End).Type("\r");
    first.platform.beforeKey = [&](int n) {
        if (n != 2) return;  // the first one waits on its main screen
        const RecoveryCopies copies(std::filesystem::canonical(node.path).string(), node.folder.State());
        RecoveryContent c = SampleContent(std::filesystem::canonical(node.path).string());
        c.base = FileImage(node.events);
        c.edited = {{Toggled(node.events[0]), 1}};
        c.pid = 0;  // no writer
        ASSERT_EQ(copies.Write(c), 0);
        const std::string own = copies.OwnPath();  // this process's name: the first one's own copy
        std::filesystem::rename(own, own.substr(0, own.rfind('-') + 1) + "0.recovery");
        WatchedSession second;
        second.Type("7\r").Key(keys::End).Type("\r");
        secondRan = second.Run();
        secondOffered = second.Showed(23, 19, Offer);
    };
    ASSERT_TRUE(first.Run());
    EXPECT_TRUE(secondRan);
    EXPECT_FALSE(secondOffered);
    EXPECT_EQ(node.Copies(), 1) << "kept for an open of its own";
}

}  // namespace
}  // namespace kalomer::test
