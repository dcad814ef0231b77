// The recovery copy: its codec and reader, which copies of a file are offered, and whole sessions
// that end without the operator's say (a hangup, a failure), then a new run that is offered the
// copy, restores it with R or drops it, and saves with End.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "event/RecoveryCopy.h"
#include "screen/KeyTable.h"
#include "tests/support/Hex.h"
#include "tests/support/OrdinaryUser.h"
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

const FileFaults NoFaults;

// The bytes of `c` as the first format of the copy held them: its own magic line, no start time
// after the pid, and the sum over the rest (FNV-1a, 64 bits, little-endian).
std::string FirstFormatOf(const RecoveryContent& c) {
    std::string bytes = EncodeRecovery(c);
    bytes[17] = '1';  // "KALOMER RECOVERY 2\n" -> "... 1\n"
    const std::size_t start = 19 + 4 + c.target.size() + 16 + 4 + c.madeAt.size() + 4;
    bytes.erase(start, 8);
    bytes.resize(bytes.size() - 8);
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : bytes) h = (h ^ ch) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
    return bytes;
}

// A child that waits until it is killed; killed and reaped when the test ends.
struct LiveChild {
    pid_t pid = fork();
    LiveChild() {
        if (pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~LiveChild() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// A pid that no process has now: a child's, reaped.
pid_t GonePid() {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    return gone;
}

// Writes a copy of `target` as the writer (pid, start) would have.
void WriteCopyAs(const RecoveryCopies& copies, pid_t pid, std::uint64_t start, const std::string& madeAt,
                 const std::string& forTarget) {
    RecoveryContent c = SampleContent(forTarget);
    c.pid = pid;
    c.startTime = start;
    c.bootId = BootId();
    c.madeAt = madeAt;
    std::string why;
    ASSERT_EQ(copies.Write(c, NoFaults, why), 0) << why;
}

std::vector<std::string> MadeAts(const RecoveryCopies::Survey& survey) {
    std::vector<std::string> made;
    for (const auto& f : survey.orphaned) made.push_back(f.content.madeAt);
    return made;
}

// Only copies of the same file whose writer is gone are offered, the newest first.
TEST(RecoveryCopies, OffersEveryCopyOfTheFileWhoseWriterIsGoneNewestFirst) {
    TempFolder folder;
    const std::string target = folder / "EVENT.7";
    const RecoveryCopies copies(target, folder.State());
    EXPECT_TRUE(copies.Look().orphaned.empty());

    const LiveChild running;
    ASSERT_GT(running.pid, 0);
    const pid_t gone = GonePid();
    WriteCopyAs(copies, running.pid, StartTimeOf(running.pid), "2026-12-25 10:00:00", target);
    EXPECT_TRUE(copies.Look().orphaned.empty()) << "its writer still holds it";
    WriteCopyAs(copies, gone, 1, "2026-12-24 09:00:00", target);
    WriteCopyAs(copies, gone + 1, 2, "2026-12-24 11:00:00", target);
    WriteCopyAs(copies, gone + 2, 3, "2026-12-24 12:00:00", target + "x");  // another file's name in it
    RecoveryCopies::Survey survey = copies.Look();
    EXPECT_EQ(MadeAts(survey), (std::vector<std::string>{"2026-12-24 11:00:00", "2026-12-24 09:00:00"}));
    EXPECT_TRUE(survey.refused.empty());
    ASSERT_EQ(survey.orphaned.size(), 2u);
    EXPECT_EQ(survey.orphaned[1].content.pid, gone);

    // Each goes on its own.
    copies.Remove(survey.orphaned[0]);
    EXPECT_EQ(MadeAts(copies.Look()), (std::vector<std::string>{"2026-12-24 09:00:00"}));
    copies.Remove(survey.orphaned[1]);
    EXPECT_TRUE(copies.Look().orphaned.empty());
}

// A temporary name a writer killed in the middle of its write left goes at the next look, once
// that writer is gone; a running writer's stays.
TEST(RecoveryCopies, ATemporaryNameOfAGoneWriterIsRemoved) {
    TempFolder folder;
    const std::string target = folder / "EVENT.7";
    const RecoveryCopies copies(target, folder.State());
    const LiveChild running;
    ASSERT_GT(running.pid, 0);
    const pid_t gone = GonePid();
    WriteCopyAs(copies, running.pid, StartTimeOf(running.pid), "2026-12-25 10:00:00", target);
    WriteCopyAs(copies, gone, 5, "2026-12-24 09:00:00", target);
    std::vector<std::string> temporaries;
    for (const auto& e : std::filesystem::directory_iterator(folder.StateKalomer())) {
        const std::string temporary = e.path().string() + ".new";
        std::filesystem::rename(e.path(), temporary);  // as a write cut off before its rename leaves it
        temporaries.push_back(temporary);
    }
    ASSERT_EQ(temporaries.size(), 2u);
    EXPECT_TRUE(copies.Look().orphaned.empty()) << "a temporary name is no copy";
    for (const std::string& temporary : temporaries) {
        SCOPED_TRACE(temporary);
        const bool ofTheRunning =
            temporary.find("-" + std::to_string(running.pid) + "-") != std::string::npos;
        EXPECT_EQ(std::filesystem::exists(temporary), ofTheRunning);
    }
}

// A writer is known by its pid, its start and the boot: a live process that took the pid since,
// or one of another boot, hides nothing. A copy of the first format, which kept no start time,
// is still read, and hidden while a process of its pid lives.
TEST(RecoveryCopies, APidTakenByAnotherProcessHidesNoCopy) {
    TempFolder folder;
    const std::string target = folder / "EVENT.7";
    const RecoveryCopies copies(target, folder.State());
    // A `sleep` holds the pid now, started after the copy's writer.
    const pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::uint64_t start = StartTimeOf(sleeper);
    ASSERT_GT(start, 0u);
    const struct {
        const char* name;
        std::uint64_t start;
        std::string boot;
        bool offered;
    } cases[] = {
        {"the sleep's own start: its copy", start, BootId(), false},
        {"another start: the pid reused", start + 1, BootId(), true},
        {"another boot", start, "0b8a7c6e-0000-4000-8000-00000000dead", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryContent content = SampleContent(target);
        content.pid = sleeper;
        content.startTime = c.start;
        content.bootId = c.boot;
        std::string why;
        ASSERT_EQ(copies.Write(content, NoFaults, why), 0) << why;
        const RecoveryCopies::Survey survey = copies.Look();
        EXPECT_EQ(survey.orphaned.size(), c.offered ? 1u : 0u);
        std::filesystem::remove_all(folder.StateKalomer());
    }

    // The first format, which kept no start time: read with the start unknown (0).
    RecoveryContent old = SampleContent(target);
    old.pid = sleeper;
    old.bootId = BootId();
    const std::string firstFormat = FirstFormatOf(old);
    const std::optional<RecoveryContent> back = DecodeRecovery(firstFormat);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, old);
    std::string why;
    ASSERT_EQ(copies.Write(old, NoFaults, why), 0) << why;  // to make the folder and learn the name
    for (const auto& e : std::filesystem::directory_iterator(folder.StateKalomer()))
        WriteBytes(e.path(), firstFormat);
    EXPECT_TRUE(copies.Look().orphaned.empty()) << "a live process of its pid may be its writer";
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    EXPECT_EQ(copies.Look().orphaned.size(), 1u) << "once it is gone, offered";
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

// Keys typed ahead while the node opens were meant for the main screen: they do not answer the
// offer, whose any key drops the edits; the key typed once it stands does.
TEST(RecoverySession, KeysTypedAheadDoNotAnswerTheOffer) {
    Node node;
    EditThenHangUp(node);
    WatchedSession s;
    s.Type("7\r");
    s.platform.TypeAhead(keys::PgUp);
    s.platform.TypeAhead(KeyOfChar('x'));
    s.Type("r").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_TRUE(s.Showed(23, 19, Offer));
    std::vector<EventRecord> expected = node.events;
    expected[0] = Toggled(expected[0]);
    EXPECT_EQ(Hex(ReadBytes(node.path)), Hex(FileImage(expected))) << "restored by the r typed after";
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
        std::string why;
        ASSERT_EQ(copies.Write(c, NoFaults, why), 0) << why;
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

// ---- several copies, and copies that fail a check ----

// How many times `text` came up in row `row` of the screens shown: a run of screens that keep
// it counts once.
int Appearances(const Session& s, int row, const std::string& text) {
    int n = 0;
    bool before = false;
    for (const auto& screen : s.platform.shown) {
        const bool now = screen.RowText(row).find(text) != std::string::npos;
        n += now && !before;
        before = now;
    }
    return n;
}

// An editor of node 7 that toggles event `event`'s Enabled at 16:`minute` and then waits at
// its field menu, in a child process; its pid once it waits there. Killed (SIGKILL), its pid is
// gone.
pid_t EditAndWait(int event, int minute) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        Session s;
        s.platform.clock.minute = minute;
        s.Type("7\r").Keys(keys::PgUp, event - 1).Key(keys::Home).Type("E").Key(keys::Tab).Key(keys::Enter);
        const int typed = static_cast<int>(s.platform.KeysLeft());
        s.platform.beforeKey = [&](int n) {
            if (n != typed) return;  // every key taken: the copy is written, the menu waits
            (void)!write(ready[1], "r", 1);
            pause();
        };
        s.Run();
        _exit(1);
    }
    close(ready[1]);
    char byte = 0;
    const bool waits = child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return waits ? child : -1;
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Two editors of node 7 at once, killed: the first toggled event 1 at 16:10, the second event
// 2 at 16:20.
void TwoEditorsKilled() {
    const pid_t first = EditAndWait(1, 10);
    const pid_t second = EditAndWait(2, 20);  // beside the first: no copy offered to it
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    Kill(first);
    Kill(second);
}

// Two editors of one node killed, one after the other: both copies are offered, the newest
// first, each with its time and count, and each goes only once it is answered.
TEST(RecoverySession, TwoKilledEditorsOfOneNodeAreOfferedOneAfterTheOther) {
    Node node;
    TwoEditorsKilled();
    ASSERT_EQ(node.Copies(), 2);
    std::vector<EventRecord> both = node.events;
    both[0] = Toggled(both[0]);
    both[1] = Toggled(both[1]);

    WatchedSession s;
    int copiesAtSecondOffer = -1;
    s.platform.beforeKey = [&](int n) {
        if (n == 3) copiesAtSecondOffer = node.Copies();
    };
    s.Type("7\rxR").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_NE(Inside(s.AtKey(2), 21).find("Unsaved edits of EVENT.7 were kept on 12/22/26 16:20"),
              std::string::npos);
    EXPECT_NE(Inside(s.AtKey(2), 22).find("1 event changed, copy 1 of 2"), std::string::npos);
    EXPECT_NE(Inside(s.AtKey(3), 21).find("Unsaved edits of EVENT.7 were kept on 12/22/26 16:10"),
              std::string::npos);
    EXPECT_NE(Inside(s.AtKey(3), 22).find("1 event changed, copy 2 of 2"), std::string::npos);
    EXPECT_EQ(copiesAtSecondOffer, 1) << "the newest dropped, the older still kept";
    std::vector<EventRecord> older = node.events;
    older[0] = Toggled(older[0]);
    EXPECT_EQ(Hex(ReadBytes(node.path)), Hex(FileImage(older))) << "the older one restored and saved";
    EXPECT_EQ(node.Copies(), 0);

    // R at the first: the older copy waits for the next open, and is merged with that save.
    Node again;
    TwoEditorsKilled();
    {
        WatchedSession first;
        first.Type("7\rR").Key(keys::End).Type("\r");
        ASSERT_TRUE(first.Run());
        EXPECT_GT(Appearances(first, 22, "1 older copy waits for the next open of EVENT.7"), 0);
    }
    std::vector<EventRecord> newer = again.events;
    newer[1] = Toggled(newer[1]);
    EXPECT_EQ(Hex(ReadBytes(again.path)), Hex(FileImage(newer))) << "the newest one restored and saved";
    EXPECT_EQ(again.Copies(), 1);
    WatchedSession second;
    second.Type("7\rR").Key(keys::End).Type("\r");
    ASSERT_TRUE(second.Run());
    EXPECT_NE(Inside(second.AtKey(2), 21).find("kept on 12/22/26 16:10"), std::string::npos);
    EXPECT_NE(Inside(second.AtKey(2), 22).find("1 event changed"), std::string::npos);
    EXPECT_EQ(Inside(second.AtKey(2), 22).find("copy"), std::string::npos) << "one copy left: no count";
    EXPECT_EQ(Hex(ReadBytes(again.path)), Hex(FileImage(both))) << "neither editor's edit lost";
    EXPECT_EQ(again.Copies(), 0);
}

// A copy naming a live process (a `sleep`) that started at another time than its writer did is
// offered: the pid was given to the sleep since.
TEST(RecoverySession, ACopyWhosePidASleepTookSinceIsOffered) {
    Node node;
    const pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string target = std::filesystem::canonical(node.path).string();
    RecoveryContent c = SampleContent(target);
    c.base = FileImage(node.events);
    c.edited = {{Toggled(node.events[0]), 1}, {node.events[1], 2}, {node.events[2], 3}};
    c.pid = sleeper;
    c.startTime = StartTimeOf(sleeper) + 7;
    c.bootId = BootId();
    std::string why;
    ASSERT_EQ(RecoveryCopies(target, node.folder.State()).Write(c, NoFaults, why), 0) << why;
    WatchedSession s;
    s.Type("7\rR").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    EXPECT_TRUE(s.Showed(23, 19, Offer));
    std::vector<EventRecord> expected = node.events;
    expected[0] = Toggled(expected[0]);
    EXPECT_EQ(Hex(ReadBytes(node.path)), Hex(FileImage(expected)));
}

// What fails a check of the state folder or of a copy is never read, let alone offered, and
// is named in one line; it stays where it is for the operator to look at. Tests run as root:
// the copy and the folder are given to another user by chown.
TEST(RecoverySession, ACopyOrAFolderThatFailsItsCheckIsNamedAndNeverOffered) {
    const struct {
        const char* name;
        std::function<void(const Node&, const std::string& copy)> plant;
        std::string line;  // in row 22
    } cases[] = {
        {"a FIFO under a copy's name",
         [](const Node&, const std::string& copy) {
             std::filesystem::remove(copy);
             ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0);
         },
         " is a FIFO"},
        {"a symbolic link under a copy's name",
         [](const Node& n, const std::string& copy) {
             std::filesystem::rename(copy, n.folder / "planted");
             std::filesystem::create_symlink(n.folder / "planted", copy);
         },
         " is a symbolic link"},
        {"a copy of another user",
         [](const Node&, const std::string& copy) {
             ASSERT_EQ(chown(copy.c_str(), OtherUser, OtherGroup), 0);
         },
         " is another user's (uid 65534)"},
        {"a copy with a second name",
         [](const Node& n, const std::string& copy) {
             ASSERT_EQ(link(copy.c_str(), (n.folder / "second").c_str()), 0);
         },
         " has 2 names"},
        {"a state folder others may write",
         [](const Node& n, const std::string&) { chmod(n.folder.StateKalomer().c_str(), 0777); },
         "Kept edits not read: state folder is writable by others (mode 0777)"},
        {"a state folder of another user",
         [](const Node& n, const std::string&) {
             ASSERT_EQ(chown(n.folder.StateKalomer().c_str(), OtherUser, OtherGroup), 0);
         },
         "Kept edits not read: state folder is another user's (uid 65534)"},
        {"a state folder that is a symbolic link",
         [](const Node& n, const std::string&) {
             const std::string real = n.folder / "real-state";
             std::filesystem::rename(n.folder.StateKalomer(), real);
             std::filesystem::create_symlink(real, n.folder.StateKalomer());
         },
         "Kept edits not read: state folder is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        const std::string target = std::filesystem::canonical(node.path).string();
        const RecoveryCopies copies(target, node.folder.State());
        RecoveryContent content = SampleContent(target);
        content.base = FileImage(node.events);
        content.edited = {{Toggled(node.events[0]), 1}};
        content.pid = GonePid();
        content.bootId = BootId();
        std::string why;
        ASSERT_EQ(copies.Write(content, NoFaults, why), 0) << why;
        std::string copy;
        for (const auto& e : std::filesystem::directory_iterator(node.folder.StateKalomer())) copy = e.path();
        c.plant(node, copy);

        WatchedSession s;
        s.Type("7\r").Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run()) << "no open waits on what was planted";
        EXPECT_FALSE(s.Showed(23, 19, Offer));
        EXPECT_EQ(ReadBytes(node.path), FileImage(node.events)) << "nothing planted reached the file";
        EXPECT_EQ(Appearances(s, 22, c.line), 1);
        if (c.line.starts_with(" ")) {
            // The copy is named, its middle left out where the line would not fit.
            const std::string name = std::filesystem::path(copy).filename().string();
            const auto shown = std::find_if(
                s.platform.shown.begin(), s.platform.shown.end(),
                [&](const ScreenModel& m) { return m.RowText(22).find(c.line) != std::string::npos; });
            ASSERT_NE(shown, s.platform.shown.end());
            const std::string row = Inside(*shown, 22);
            EXPECT_NE(row.find("Not offered: " + name.substr(0, 12)), std::string::npos) << row;
        }
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(copy)))
            << "left for the operator";
    }
}

// A FIFO another user put at the name the copy is written under first must not hold the editor:
// it is removed and the copy written.
TEST(RecoverySession, AFifoAtTheCopysTemporaryNameHoldsNothing) {
    Node node;
    const RecoveryCopies copies(std::filesystem::canonical(node.path).string(), node.folder.State());
    std::filesystem::create_directories(node.folder.StateKalomer());
    chmod(node.folder.StateKalomer().c_str(), 0700);
    const std::string fifo = copies.OwnPath() + ".new";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    EditThenHangUp(node);
    EXPECT_EQ(node.Copies(), 1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(fifo)));
}

// A state folder without room: the band says once that the edits are not being kept, and again
// at the next change that still cannot be kept; once there is room, the copy is written.
TEST(RecoverySession, ACopyThatCannotBeWrittenIsSaidInTheBandAtEachChange) {
    Node node;
    WatchedSession s;
    bool full = true;
    s.faults = FileFaults([&](FileStep step) { return step == FileStep::CopyWrite && full ? ENOSPC : 0; });
    const std::string line = "edits are not being kept: no space left on device";
    int saidAfterFirst = -1, saidBeforeRoom = -1, copiesBeforeRoom = -1;
    s.Type("7\r").Key(keys::Home).Type("E").Key(keys::Tab).Key(keys::Enter);  // the first change
    s.Type("Z");                                                              // no change
    s.Type("E").Key(keys::Tab).Key(keys::Enter);                              // the second
    s.Type("E").Key(keys::Tab).Key(keys::Enter);                              // the third, with room
    s.Type("Q");
    s.platform.beforeKey = [&](int n) {
        if (n == 7) saidAfterFirst = Appearances(s, 22, line);  // at the field menu after "Z"
        if (n == 10) {
            saidBeforeRoom = Appearances(s, 22, line);
            copiesBeforeRoom = node.Copies();
            full = false;
        }
        if (n == 14) throw SignalStop{SIGHUP};
    };
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(saidAfterFirst, 1) << "said once, not again while nothing changed";
    EXPECT_EQ(saidBeforeRoom, 2) << "said again at the next change";
    EXPECT_EQ(copiesBeforeRoom, 0);
    EXPECT_EQ(Appearances(s, 22, line), 2) << "not said once the copy is written";
    EXPECT_EQ(node.Copies(), 1);
    // The band's cell of the line, in the band's colours, inside the frame.
    const ScreenModel* said = nullptr;
    for (const auto& m : s.platform.shown)
        if (m.RowText(22).find(line) != std::string::npos) {
            said = &m;
            break;
        }
    ASSERT_TRUE(said);
    EXPECT_EQ(Inside(*said, 22), Blank77.substr(0, 14) + line + Blank77.substr(0, 14));
    EXPECT_EQ(said->Text(22, 1, 1), "\xBA");
    EXPECT_EQ(
        s.program->Ending().line,
        "kalomer: EVENT.7: stopped by signal 1 (Hangup); nothing was saved; the edits are kept and will "
        "be offered at the next open of node 7");
}

// A state folder that others may write keeps nothing: no copy is written into it, the band
// says so at the change, and so does the line at a hangup.
TEST(RecoverySession, AStateFolderOthersMayWriteKeepsNothingAndSaysSo) {
    Node node;
    std::string why;
    ASSERT_EQ(node.folder.State().Ensure(why), 0) << why;
    chmod(node.folder.StateKalomer().c_str(), 0777);
    WatchedSession s;
    s.Type("7\r").Key(keys::Home).Type("E").Key(keys::Tab).Key(keys::Enter);
    s.platform.beforeKey = [](int n) {
        if (n == 6) throw SignalStop{SIGHUP};
    };
    ASSERT_TRUE(s.Run());
    const std::string reason = "state folder is writable by others (mode 0777)";
    EXPECT_EQ(Appearances(s, 22, "edits are not being kept: " + reason), 1);
    EXPECT_EQ(node.Copies(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(node.folder.StateKalomer()));
    EXPECT_EQ(
        s.program->Ending().line,
        "kalomer: EVENT.7: stopped by signal 1 (Hangup); nothing was saved; edits are not being kept: " +
            reason);
}

// Killed while the state folder is full: the line on standard error says so, and whether an
// earlier copy is offered.
TEST(RecoverySession, TheEndLineSaysWhatCouldNotBeKept) {
    const struct {
        const char* name;
        bool earlierKept;
        const char* tail;
    } cases[] = {
        {"nothing kept", false, "; edits are not being kept: no space left on device"},
        {"an earlier copy kept", true,
         "; edits are not being kept: no space left on device; an earlier copy will be offered at the next "
         "open of node 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        Session s;
        bool full = !c.earlierKept;
        s.faults =
            FileFaults([&](FileStep step) { return step == FileStep::CopyWrite && full ? ENOSPC : 0; });
        s.Type("7\r")
            .Key(keys::Home)
            .Type("E")
            .Key(keys::Tab)
            .Key(keys::Enter)
            .Type("E")
            .Key(keys::Tab)
            .Key(keys::Enter);
        s.platform.beforeKey = [&](int n) {
            if (n == 6) full = true;  // after the first change, the disk fills
            if (n == 9) throw SignalStop{SIGHUP};
        };
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(s.program->Ending().line,
                  std::string("kalomer: EVENT.7: stopped by signal 1 (Hangup); nothing was saved") + c.tail);
        EXPECT_EQ(node.Copies(), c.earlierKept ? 1 : 0);
    }
}

}  // namespace
}  // namespace kalomer::test
