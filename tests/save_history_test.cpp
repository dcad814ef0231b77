// The history of a node, through the modes without a screen run in-process: every way of writing
// keeps the file it replaced and the one it wrote with the lines of what changed; --history lists
// them; an undo puts back one save's fields and keeps what the board wrote since, refuses where a
// field was changed again, and is itself undone; the history stays within its bound; and a
// history that cannot be written leaves the save made and says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "batch/Batch.h"
#include "event/SaveHistory.h"
#include "tests/support/BatchRun.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

using KalomerRun = BatchRun;
KalomerRun Kalomer(std::vector<std::string> args, const std::string& in = {}) {
    return RunMode(std::move(args), in);
}

// Node 7 of four pattern events in the current folder.
struct Node {
    TempFolder folder;
    std::string path = folder / "EVENT.7";
    Node() { WriteEventFile(path, PatternRecords(4, 20)); }
    std::vector<HistoryEntry> History() const {
        std::string problem;
        auto entries = ReadHistory(fs::canonical(path).string(), HistoryLimit{}, problem);
        EXPECT_EQ(problem, "");
        return entries;
    }
    // The board writes `bytes` over the file in place, as it stamps its runs.
    void BoardWrites(const std::string& bytes) const {
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
};

// A --set that surely changes event `n` of the file at `path`: its Method to the next one, or its
// Enabled turned over.
std::string NewMethod(const std::string& path, int n) {
    const int now = EventsOfImage(ReadBytes(path))[static_cast<std::size_t>(n - 1)].CodeByte(MethodOffset);
    return "--set=" + std::to_string(n) + ":Method=" + std::to_string((now + 1) % 3);
}
std::string NewEnabled(const std::string& path, int n) {
    const bool now =
        EventsOfImage(ReadBytes(path))[static_cast<std::size_t>(n - 1)].CodeByte(EnabledOffset) != 0;
    return "--set=" + std::to_string(n) + ":Enabled=" + (now ? "NO" : "YES");
}

// The lines a dry run prints for `args`, without the file's name in front.
std::vector<std::string> DryRunLines(std::vector<std::string> args) {
    args.insert(args.begin(), "-n");
    const KalomerRun r = Kalomer(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(l.find(": ") + 2));
    return lines;
}

TEST(SaveHistory, EveryWayOfWritingKeepsTheFileItReplacedWhatItWroteAndWhatChanged) {
    Node node;
    const std::string json =
        "{\"Events\": [{\"ActionText\": \"Bell on\", \"ScheduleText\": \"Every 6 hours\", "
        "\"Method\": 0, \"MinBaud\": 0, \"Enabled\": 0, \"NextRun\": {\"Day\": 0, \"Time\": 0}, \"LastRun\": "
        "{\"Day\": 0, \"Time\": 0}, \"Days\": 0, \"Terminate\": 0, \"Parameter\": {\"Text\": \"\"}}]}";
    WriteBytes(node.folder / "one.json", json);
    const struct {
        const char* how;
        std::vector<std::string> args;
    } writes[] = {
        {"set", {NewMethod(node.path, 2), "7"}}, {"delete", {"--delete=1", "7"}},
        {"append", {"--append=one.json", "7"}},  {"set+delete", {"--set=all:Enabled=NO", "--delete=2", "7"}},
        {"import", {"--import=one.json", "7"}},
    };
    int number = 0;
    for (const auto& w : writes) {
        SCOPED_TRACE(w.how);
        const std::string before = ReadBytes(node.path);
        const std::vector<std::string> lines = DryRunLines(w.args);
        const KalomerRun r = Kalomer(w.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto entries = node.History();
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(++number));
        const HistoryEntry& e = entries.front();
        EXPECT_EQ(e.number, number);
        EXPECT_EQ(e.how, w.how);
        EXPECT_EQ(e.save.before, before);
        EXPECT_EQ(e.save.after, ReadBytes(node.path));
        EXPECT_EQ(e.lines, lines) << "the lines of --dry-run";
        EXPECT_FALSE(e.user.empty());
        EXPECT_EQ(e.utc.size(), 20u) << e.utc;  // 2027-01-03T14:20:11Z
        EXPECT_FALSE(e.local.empty());
    }
    // A write that changes nothing writes nothing, and keeps nothing.
    ASSERT_EQ(Kalomer({"--import=one.json", "7"}).status, 0);
    EXPECT_EQ(node.History().size(), std::size(writes));

    // --history: newest first, one line each; -v adds the field lines under each.
    const KalomerRun list = Kalomer({"--history", "7"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream in(list.out);
    std::vector<std::string> rows;
    for (std::string l; std::getline(in, l);) rows.push_back(l);
    ASSERT_EQ(rows.size(), std::size(writes));
    const auto entries = node.History();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const HistoryEntry& e = entries[i];
        EXPECT_EQ(rows[i], std::to_string(e.number) + "  " + e.local + "  " + e.user + "  " + e.how + "  " +
                               CountText(e.events, e.fields));
    }
    EXPECT_EQ(entries[4].how, "set");
    EXPECT_EQ(CountText(entries[4].events, entries[4].fields), "1 event, 1 field");
    EXPECT_EQ(CountText(entries[3].events, entries[3].fields), "1 event, 0 fields") << "one removed";
    const KalomerRun verbose = Kalomer({"--history", "-v", "7"});
    EXPECT_NE(verbose.out.find(rows.back() + "\n    event 2: Method: "), std::string::npos) << verbose.out;
}

TEST(SaveHistory, AnUndoPutsBackTheFieldsOfOneSaveAndKeepsWhatTheBoardWroteSince) {
    Node node;
    const std::string original = ReadBytes(node.path);
    ASSERT_EQ(Kalomer({NewMethod(node.path, 2), NewEnabled(node.path, 3), "7"}).status, 0);
    ASSERT_EQ(Kalomer({NewEnabled(node.path, 4), "7"}).status, 0);
    // The board stamps event 2's last run and event 1's next run, and appends an event.
    std::vector<EventRecord> board = EventsOfImage(ReadBytes(node.path));
    board[1].PutDayNumber(LastRunOffset, 12345);
    board[0].PutDayNumber(NextRunOffset, 23456);
    board.push_back(PatternRecord(77));
    WriteEventFile(node.path, board);

    // The first save undone: Method and Enabled as they were, everything else as it is now.
    const KalomerRun dry = Kalomer({"-n", "--undo=1", "7"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const std::string boardBytes = ReadBytes(node.path);
    EXPECT_EQ(ReadBytes(node.path), boardBytes) << "a dry run writes nothing";
    const KalomerRun undo = Kalomer({"--undo=1", "-v", "7"});
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(undo.out, dry.out);
    EXPECT_NE(undo.out.find("event 2: Method: "), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("event 3: Enabled: "), std::string::npos) << undo.out;
    std::vector<EventRecord> expected = board;
    const std::vector<EventRecord> was = EventsOfImage(original);
    expected[1].PutCodeByte(MethodOffset, was[1].CodeByte(MethodOffset));
    expected[2].PutCodeByte(EnabledOffset, was[2].CodeByte(EnabledOffset));
    EXPECT_EQ(ReadBytes(node.path), FileImage(expected));

    // The undo is a save of the history too, and undoing it makes the first save's change again.
    const auto entries = node.History();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().how, "undo");
    EXPECT_EQ(entries.front().save.before, boardBytes);
    ASSERT_EQ(Kalomer({"--undo", "7"}).status, 0);
    EXPECT_EQ(ReadBytes(node.path), boardBytes);
}

TEST(SaveHistory, AnUndoOfAFieldChangedSinceIsRefusedAndWritesNothingUnlessForced) {
    Node node;
    const std::string original = ReadBytes(node.path);
    ASSERT_EQ(Kalomer({NewMethod(node.path, 2), NewEnabled(node.path, 3), "7"}).status, 0);
    // Another operator changes event 2's Method again, by hand (no history of it).
    std::vector<EventRecord> now = EventsOfImage(ReadBytes(node.path));
    now[1].PutCodeByte(MethodOffset, static_cast<std::uint8_t>((now[1].CodeByte(MethodOffset) + 1) % 3));
    WriteEventFile(node.path, now);
    SetModifiedTime(node.path, 1000000000, 0);
    const std::string before = ReadBytes(node.path);

    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "undo");
        const KalomerRun r = dryRun ? Kalomer({"-n", "--undo", "7"}) : Kalomer({"--undo", "7"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("event 2, Method: changed since save 1"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadBytes(node.path), before) << "nothing written";
        EXPECT_EQ(ModifiedTime(node.path).tv_sec, 1000000000);
        EXPECT_EQ(node.History().size(), 1u);
    }
    // --force puts back every field of the save, the one changed since among them.
    const KalomerRun forced = Kalomer({"--undo", "--force", "7"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadBytes(node.path), original);

    // A save that is not there, and a node without history.
    EXPECT_EQ(Kalomer({"--undo=9", "7"}).status, 1);
    WriteEventFile(node.folder / "EVENT.8", PatternRecords(2));
    const KalomerRun none = Kalomer({"--undo", "8"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("has no saves in its history"), std::string::npos) << none.err;
    EXPECT_EQ(Kalomer({"--history", "8"}).out, "");
}

TEST(SaveHistory, AnUndoOfEventsAddedOrDeletedPutsThemBackOrTakesThemOut) {
    Node node;
    const std::string original = ReadBytes(node.path);
    ASSERT_EQ(Kalomer({"--delete=2", "7"}).status, 0);
    const std::string deleted = ReadBytes(node.path);
    WriteBytes(node.folder / "one.json",
               "{\"Events\": [{\"ActionText\": \"Bell on\", \"ScheduleKind\": 0, \"IntervalHours\": 0, "
               "\"DayOfMonth\": 0, \"Month\": 0, \"Method\": 0, \"MinBaud\": 0, \"Enabled\": 0, \"NextRun\": "
               "{\"Day\": 0, \"Time\": 0}, \"LastRun\": {\"Day\": 0, \"Time\": 0}, \"Days\": 0, "
               "\"Terminate\": 0, \"Parameter\": {\"Text\": \"\"}}]}");
    ASSERT_EQ(Kalomer({"--append=one.json", "7"}).status, 0);
    const std::string appended = ReadBytes(node.path);
    ASSERT_EQ(Kalomer({"--undo=1", "7"}).status, 0);  // the deleted event back, the appended kept
    std::vector<EventRecord> expected = EventsOfImage(original);
    expected.push_back(EventsOfImage(appended).back());
    EXPECT_EQ(ReadBytes(node.path), FileImage(expected));
    // Events are known by their place: the append, whose event moved since, is not undone blind.
    EXPECT_EQ(Kalomer({"--undo=2", "7"}).status, 1);
    EXPECT_EQ(ReadBytes(node.path), FileImage(expected));
    // Undone newest first, as they were made, every save goes back.
    ASSERT_EQ(Kalomer({"--undo", "7"}).status, 0);
    EXPECT_EQ(ReadBytes(node.path), appended);
    ASSERT_EQ(Kalomer({"--undo=2", "7"}).status, 0);
    EXPECT_EQ(ReadBytes(node.path), deleted);
    ASSERT_EQ(Kalomer({"--undo=1", "7"}).status, 0);
    EXPECT_EQ(ReadBytes(node.path), original);
}

// The names in node 7's history folder.
std::vector<std::string> HistoryFiles(const Node& node) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(node.folder / ".EVENT.7.kalomer-history"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveHistory, TheHistoryKeepsTheLastSavesWithinItsBound) {
    Node node;
    for (int i = 0; i < 150; ++i) ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    auto entries = node.History();
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.front().number, 150);
    EXPECT_EQ(entries.back().number, 51);
    // Ten saves a file, and the files of saves 1 to 50 gone.
    EXPECT_EQ(HistoryFiles(node),
              (std::vector<std::string>{"000051.saves", "000061.saves", "000071.saves", "000081.saves",
                                        "000091.saves", "000101.saves", "000111.saves", "000121.saves",
                                        "000131.saves", "000141.saves"}));
    // Five saves more: the oldest file stays while the newer ones hold fewer than 100 saves, but
    // the list shows the bound alone.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    entries = node.History();
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.back().number, 56);
    EXPECT_EQ(HistoryFiles(node).front(), "000051.saves");
    EXPECT_EQ(HistoryFiles(node).size(), 11u);

    // A bound in bytes too: the newest saves that fit, and always the newest one; what is stored
    // keeps within it.
    const std::size_t entryBytes = entries.front().size;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Kalomer({"--history-limit=100,3K", NewEnabled(node.path, 1), "7"}).status, 0);
    entries = node.History();
    EXPECT_EQ(entries.size(), 3 * 1024 / entryBytes);
    EXPECT_EQ(entries.front().number, 158);
    std::uintmax_t stored = 0;
    for (const auto& name : HistoryFiles(node))
        stored += fs::file_size(fs::path(node.folder / ".EVENT.7.kalomer-history") / name);
    EXPECT_LE(stored, 3u * 1024);
    ASSERT_EQ(Kalomer({"--history-limit=5,10", NewEnabled(node.path, 1), "7"}).status, 0);
    entries = node.History();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().number, 159);
    EXPECT_EQ(HistoryFiles(node).size(), 1u);
    // No history at all.
    ASSERT_EQ(Kalomer({"--history-limit=0", NewEnabled(node.path, 1), "7"}).status, 0);
    EXPECT_EQ(node.History().front().number, 159);
}

TEST(SaveHistory, AHistoryThatCannotBeWrittenLeavesTheSaveMadeAndSaysSoInOneLine) {
    Node node;
    WriteBytes(node.folder / ".EVENT.7.kalomer-history", "in the way");
    const std::string before = ReadBytes(node.path);
    const KalomerRun r = Kalomer({NewMethod(node.path, 1), "7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              std::string("kalomer: EVENT.7") +
                  ": saved, but its history could not be kept (.EVENT.7.kalomer-history: Not a directory)\n");
    EXPECT_NE(ReadBytes(node.path), before) << "the save is made";
    const KalomerRun list = Kalomer({"--history", "7"});
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.err.find("Not a directory"), std::string::npos) << list.err;
}

// The numbers of the entries, newest first.
std::vector<int> Numbers(const std::vector<HistoryEntry>& entries) {
    std::vector<int> numbers;
    for (const auto& e : entries) numbers.push_back(e.number);
    return numbers;
}

// The entry `e` of a history file's bytes given the number `to`, in its head and its closing line
// alike, so that it still reads as a whole entry.
void Renumber(std::string& bytes, const HistoryEntry& e, long long to) {
    std::string entry = bytes.substr(e.offset, e.size);
    const std::string from = "Save: " + std::to_string(e.number) + "\n";
    entry.replace(entry.find(from), from.size(), "Save: " + std::to_string(to) + "\n");
    const std::string close =
        "End of save " + std::string(10 - std::to_string(to).size(), '0') + std::to_string(to) + "\n";
    entry.replace(entry.size() - close.size(), close.size(), close);
    bytes.replace(e.offset, e.size, entry);
}

TEST(SaveHistory, BytesAPowerCutLeftShortOrDamagedAreNoEntryAndTheOthersStay) {
    // Each case: three saves in one file, then its bytes spoilt; the entries still read, and
    // whether the next save is numbered on past the damage.
    struct Case {
        const char* name;
        std::function<void(std::string&, const std::vector<HistoryEntry>&)> spoil;  // newest first
        std::vector<int> left;
    };
    const Case cases[] = {
        {"one byte of the middle save's image wrong",
         [](std::string& b, const auto& e) { b[e[1].offset + e[1].size - 60] ^= 1; },
         {3, 1}},
        {"the middle save's size wrong",
         [](std::string& b, const auto& e) {
             const auto at = b.find("Replaced bytes: ", e[1].offset);
             b[at + 16] = '9';
         },
         {3, 1}},
        {"the middle save's number wrong",
         [](std::string& b, const auto& e) { b[b.find("Save: 2", e[1].offset) + 6] = '4'; },
         {3, 1}},
        {"the newest cut short", [](std::string& b, const auto&) { b.resize(b.size() - 7); }, {2, 1}},
        {"the newest cut off in its header",
         [](std::string& b, const auto& e) { b.resize(e[0].offset + 30); },
         {2, 1}},
        {"all of it zeros", [](std::string& b, const auto&) { b.assign(b.size(), '\0'); }, {}},
        {"emptied", [](std::string& b, const auto&) { b.clear(); }, {}},
        {"the middle save numbered past the newest, closing line and all",
         [](std::string& b, const auto& e) { Renumber(b, e[1], 9); },
         {3, 1}},
        {"the newest numbered as high as a number goes",
         [](std::string& b, const auto& e) { Renumber(b, e[0], 2147483647); },
         {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
        const auto entries = node.History();
        ASSERT_EQ(Numbers(entries), (std::vector<int>{3, 2, 1}));
        ASSERT_EQ(entries[0].file, entries[2].file) << "one file holds all three";
        std::string bytes = ReadBytes(entries[0].file);
        c.spoil(bytes, entries);
        WriteBytes(entries[0].file, bytes);
        EXPECT_EQ(Numbers(node.History()), c.left);
        if (c.left.empty()) {
            EXPECT_EQ(Kalomer({"--undo", "7"}).status, 1) << "nothing to undo from";
        }
        // The next save is numbered past every save the file held, and reads back whole.
        ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
        const auto after = node.History();
        ASSERT_EQ(after.size(), c.left.size() + 1);
        EXPECT_GT(after.front().number, 3);
        for (const int n : c.left) EXPECT_GT(after.front().number, n) << "no two saves share a number";
        EXPECT_EQ(Numbers(std::vector<HistoryEntry>(after.begin() + 1, after.end())), c.left);
        EXPECT_EQ(after.front().save.after, ReadBytes(node.path));
    }
}

TEST(SaveHistory, AnEntryNumberedPastTheFileAfterItIsNoEntryAndNumbersSkippedCostNoSave) {
    Node node;
    for (int i = 0; i < 11; ++i) ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    ASSERT_EQ(HistoryFiles(node), (std::vector<std::string>{"000001.saves", "000011.saves"}));
    const auto entries = node.History();
    ASSERT_EQ(entries.size(), 11u);
    // Save 10, the last of the older file, numbered 40, which the newer file's name says it cannot
    // hold; save 11 numbered 500, so that the numbers skip more saves than the bound keeps.
    std::string older = ReadBytes(entries[1].file), newer = ReadBytes(entries[0].file);
    Renumber(older, entries[1], 40);
    Renumber(newer, entries[0], 500);
    WriteBytes(entries[1].file, older);
    WriteBytes(entries[0].file, newer);
    const std::vector<int> left = {500, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(Numbers(node.History()), left);
    // The next save is numbered past them all, and no file is trimmed for the numbers skipped.
    ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    std::vector<int> now = left;
    now.insert(now.begin(), 501);
    EXPECT_EQ(Numbers(node.History()), now);
    EXPECT_EQ(HistoryFiles(node), (std::vector<std::string>{"000001.saves", "000011.saves", "000501.saves"}));
}

TEST(SaveHistory, AHistoryAnyoneMayWriteIsNotTaken) {
    Node node;
    ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    const auto entries = node.History();
    ASSERT_EQ(entries.size(), 2u);
    const std::string before = ReadBytes(node.path);
    // A file anyone may write, or with a second name, could hold what nobody saved.
    fs::permissions(entries[0].file, fs::perms::others_write, fs::perm_options::add);
    EXPECT_TRUE(node.History().empty());
    EXPECT_EQ(Kalomer({"--undo", "7"}).status, 1);
    EXPECT_EQ(ReadBytes(node.path), before);
    fs::permissions(entries[0].file, fs::perms::others_write, fs::perm_options::remove);
    ASSERT_EQ(node.History().size(), 2u);
    fs::create_hard_link(entries[0].file, node.folder / "planted");
    const std::string planted = ReadBytes(node.folder / "planted");
    EXPECT_TRUE(node.History().empty());
    EXPECT_EQ(Kalomer({"--undo", "7"}).status, 1);
    EXPECT_EQ(ReadBytes(node.path), before);
    // Nor is such a file written into: the next save begins a file of its own.
    ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    EXPECT_EQ(HistoryFiles(node), (std::vector<std::string>{"000001.saves", "000003.saves"}));
    EXPECT_EQ(ReadBytes(node.folder / "planted"), planted);
    // A folder anyone may write is refused as a whole, and said so.
    fs::permissions(node.folder / ".EVENT.7.kalomer-history", fs::perms::others_write, fs::perm_options::add);
    const KalomerRun list = Kalomer({"--history", "7"});
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.err.find("may be written by anyone"), std::string::npos) << list.err;
}

TEST(SaveHistory, AHistoryKeptOneSaveAFileIsReadAndTrimmedAlike) {
    Node node;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    const auto entries = node.History();
    ASSERT_EQ(entries.size(), 2u);
    // Each save in a file of its own, without the closing line.
    const std::string bytes = ReadBytes(entries[0].file);
    const fs::path history = node.folder / ".EVENT.7.kalomer-history";
    for (const auto& e : entries)
        WriteBytes(history / ("00000" + std::to_string(e.number) + ".save"),
                   bytes.substr(e.offset, e.size - std::string("End of save 0000000001\n").size()));
    fs::remove(entries[0].file);
    EXPECT_EQ(Numbers(node.History()), (std::vector<int>{2, 1}));
    EXPECT_EQ(node.History()[0].save.after, entries[0].save.after);
    ASSERT_EQ(Kalomer({"--undo", "7"}).status, 0);
    EXPECT_EQ(ReadBytes(node.path), entries[0].save.before);
    EXPECT_EQ(Numbers(node.History()), (std::vector<int>{3, 2, 1}));
    ASSERT_EQ(Kalomer({"--history-limit=2", NewEnabled(node.path, 1), "7"}).status, 0);
    EXPECT_EQ(HistoryFiles(node), (std::vector<std::string>{"000003.saves", "000004.saves"}));
}

TEST(SaveHistory, TheHistoryTakesTheNodesOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    Node node;
    ASSERT_EQ(chown(node.path.c_str(), 1000, 2000), 0);
    ASSERT_EQ(chmod(node.path.c_str(), 0660), 0);
    ASSERT_EQ(Kalomer({NewMethod(node.path, 1), "7"}).status, 0);
    const auto history = fs::path(node.folder / ".EVENT.7.kalomer-history");
    struct stat st {};
    ASSERT_EQ(stat(history.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 2000u);
    EXPECT_EQ(st.st_mode & 07777, 0770u);
    ASSERT_EQ(stat(node.History().front().file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 2000u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// Every operator of the board's group keeps the one history; a file of it that this operator may
// read but not write (another operator's, kept by a mode without the group's write) is left as it
// is, and the save begins a file of its own beside it.
TEST(SaveHistory, AFileOfTheHistoryTheOperatorMayNotWriteIsLeftAndANewOneBegun) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Node node;
    ASSERT_EQ(Kalomer({NewEnabled(node.path, 1), "7"}).status, 0);
    const fs::path history = node.folder / ".EVENT.7.kalomer-history";
    const std::string first = node.History().front().file;
    for (const std::string& path : {node.folder.Path().string(), history.string()}) {
        ASSERT_EQ(chown(path.c_str(), 1000, 2000), 0);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    ASSERT_EQ(chown(node.path.c_str(), 1000, 2000), 0);
    ASSERT_EQ(chown(first.c_str(), 1001, 2000), 0);
    ASSERT_EQ(chmod(first.c_str(), 0644), 0);
    const std::string kept = ReadBytes(first);
    KalomerRun r;
    {
        const AsUser operatorOfTheNode(1000, 2000);
        if (!operatorOfTheNode.Active() || faccessat(AT_FDCWD, first.c_str(), W_OK, AT_EACCESS) == 0)
            GTEST_SKIP() << "permissions do not bind here";
        r = Kalomer({NewEnabled(node.path, 1), "7"});
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Numbers(node.History()), (std::vector<int>{2, 1}));
    EXPECT_EQ(HistoryFiles(node), (std::vector<std::string>{"000001.saves", "000002.saves"}));
    EXPECT_EQ(ReadBytes(first), kept);
}

}  // namespace
}  // namespace kalomer::test
