// C on the main screen, through whole sessions on the scripted console: the shown event appended
// to each node named, through that node's own open and save, the band saying which nodes took it
// and why the others did not, and the node on screen left as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/Session.h"

namespace kalomer::test {

namespace {

namespace fs = std::filesystem;

EventRecord Named(int seed, const std::string& parameter) {
    EventRecord r = PatternRecord(seed);
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutParameter(parameter);
    return r;
}

struct NodeFiles {
    TempFolder folder;
    std::vector<EventRecord> shown = {Named(10, "ONE.BAT"), Named(11, "TWO.BAT"), Named(12, "THREE.BAT")};
    std::string Path(int node) const { return folder / ("EVENT." + std::to_string(node)); }
    // A node file of `records` after a header that is not zero, with an old time.
    void Write(int node, const std::vector<EventRecord>& records) const {
        WriteEventFile(Path(node), records, std::string(RecordSize, 'h'));
        SetModifiedTime(Path(node), 1000000000, 123456789);
    }
    bool Untouched(int node, const std::vector<EventRecord>& records) const {
        const timespec t = ModifiedTime(Path(node));
        return ReadBytes(Path(node)) ==
                   std::string(RecordSize, 'h') + FileImage(records).substr(RecordSize) &&
               t.tv_sec == 1000000000 && t.tv_nsec == 123456789;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // A save keeps the node's history beside it, on purpose; the history's own tests look at it.
        for (const auto& e : fs::directory_iterator(folder.Path()))
            if (!e.path().filename().string().ends_with(".kalomer-history"))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The rows of the band inside the frame, each trimmed, empty ones left out.
std::vector<std::string> Band(const ScreenModel& s) {
    std::vector<std::string> rows;
    for (int row = 21; row <= 24; ++row)
        if (const std::string t = Trimmed(s.Text(row, 2, 77)); !t.empty()) rows.push_back(t);
    return rows;
}

// The band of the first screen shown whose row 21 begins with `start` once trimmed.
std::vector<std::string> BandShowing(const Session& s, const std::string& start) {
    for (const auto& screen : s.platform.shown)
        if (Trimmed(screen.Text(21, 2, 77)).rfind(start, 0) == 0) return Band(screen);
    return {};
}

}  // namespace

TEST(CopyEvent, AppendsTheShownEventToEachNodeAndSaysWhichDidNotTakeIt) {
    NodeFiles f;
    f.Write(7, f.shown);
    const std::vector<EventRecord> two = {Named(20, "A.BAT"), Named(21, "B.BAT")};
    f.Write(2, two);
    f.Write(3, {});
    const std::vector<EventRecord> full = PatternRecords(200, 30), over = PatternRecords(201, 30);
    f.Write(5, full);
    f.Write(6, over);
    fs::create_directory(f.Path(8));
    const std::vector<std::string> before = f.Entries();

    Session s(25, true, true);
    s.Type("7\r").Key(keys::PgUp).Type("c2-9\r").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.Status(), 0);

    EXPECT_EQ(BandShowing(s, "Copy event"),
              (std::vector<std::string>{"Copy event # 2 to the end of these nodes:", std::string(60, '\xF9'),
                                        "Numbers and ranges, such as 2-30,35      [ESC] = cancel"}));
    EXPECT_EQ(BandShowing(s, "Event # 2 copied"),
              (std::vector<std::string>{
                  "Event # 2 copied to 2 of 8 nodes: 2-3",
                  "Not copied: 4, 9 not found; 5-6 full; 7 refused (the node on screen, where",
                  "Ins adds); 8 refused (not a plain file)"}));
    EXPECT_EQ(s.Tones(), std::vector<int>{440});  // not every node took it

    // Appended through each node's own save: the header as zeros, the events it had, then the copy.
    EXPECT_EQ(ReadBytes(f.Path(2)), FileImage({two[0], two[1], f.shown[1]}));
    EXPECT_EQ(ReadBytes(f.Path(3)), FileImage({f.shown[1]}));
    EXPECT_TRUE(f.Untouched(5, full));
    EXPECT_TRUE(f.Untouched(6, over));
    EXPECT_TRUE(f.Untouched(7, f.shown));  // End after the copy: nothing changed on screen
    EXPECT_EQ(f.Entries(), before);        // nothing created, nothing left beside the files
}

// The copy is the event as the table holds it, with its edits not yet saved; the node on screen
// keeps those edits for its own End.
TEST(CopyEvent, CopiesTheEventAsEditedAndLeavesTheShownNodesEditsToEnd) {
    NodeFiles f;
    f.Write(7, f.shown);
    f.Write(2, {});
    Session s(25, true, true);
    s.Type("7\r").Key(keys::Home).Type("FNEW.BAT\rQ").Type("C2\r");
    // Before End the node on screen is still as it was on disk.
    bool shownUntouchedAtEnd = false;
    const std::size_t endKey = s.platform.KeysLeft();
    s.platform.beforeKey = [&](int n) {
        if (static_cast<std::size_t>(n) == endKey) shownUntouchedAtEnd = f.Untouched(7, f.shown);
    };
    s.Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EventRecord edited = f.shown[0];
    edited.PutParameter("NEW.BAT");
    EXPECT_EQ(ReadBytes(f.Path(2)), FileImage({edited}));
    EXPECT_TRUE(shownUntouchedAtEnd);
    EXPECT_EQ(ReadBytes(f.Path(7)), FileImage({edited, f.shown[1], f.shown[2]}));
}

// Escape, or Enter with nothing typed, copies nothing; a text that is no list says why and the
// question comes again.
TEST(CopyEvent, EscapeOrNothingCancelsAndAWrongListIsAskedAgain) {
    NodeFiles f;
    f.Write(7, f.shown);
    f.Write(2, {});
    Session s(25, true, true);
    s.Type("7\r").Type("c").Key(keys::Esc).Type("c  \r").Type("c2-x\r2\r").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.TimesShown(22, 40 - 17, "Operation CANCELLED - nothing done"), 2);
    EXPECT_TRUE(s.Showed(24, 40 - 14, "\"2-x\" is not a range of nodes"));
    EXPECT_EQ(s.Tones(), (std::vector<int>{660, 550}));
    EXPECT_EQ(ReadBytes(f.Path(2)), FileImage({f.shown[0]}));  // once, by the last question
}

// A save of one node that fails leaves that file as it was and the others are copied to.
TEST(CopyEvent, ANodeWhoseSaveFailsIsRefusedAndTheOthersTakeTheCopy) {
    NodeFiles f;
    f.Write(7, f.shown);
    const std::vector<EventRecord> two = {Named(20, "A.BAT")};
    f.Write(2, two);
    f.Write(3, {});
    Session s(25, true, true);
    int writes = 0;
    s.faults = FileFaults([&](FileStep step) {
        // The first node's writes only: the new file of the replace, and the journal (beside the
        // node, then in the state folder) of the rewrite in place that a folder without room for
        // a new file falls back to; the node's file itself is never touched.
        const bool write = step == FileStep::TempWrite || step == FileStep::JournalWrite;
        return write && writes++ < 3 ? ENOSPC : 0;
    });
    s.Type("7\rc2-3\r").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    const std::vector<std::string> band = BandShowing(s, "Event # 1 copied");
    ASSERT_EQ(band.size(), 2u);
    EXPECT_EQ(band[0], "Event # 1 copied to 1 of 2 nodes: 3");
    EXPECT_EQ(band[1].rfind("Not copied: 2 refused (ECode ", 0), 0u) << band[1];
    EXPECT_NE(band[1].find("kept in "), std::string::npos) << band[1];
    EXPECT_TRUE(f.Untouched(2, two));
    EXPECT_EQ(ReadBytes(f.Path(3)), FileImage({f.shown[0]}));
    EXPECT_TRUE(f.Untouched(7, f.shown));
}

TEST(CopyEvent, AnEmptyNodeHasNothingToCopy) {
    NodeFiles f;
    f.Write(7, {});
    f.Write(2, {});
    Session s(25, true, true);
    s.Type("7\rc").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_TRUE(s.Showed(22, 40 - 11, "No events in this file"));
    EXPECT_TRUE(f.Untouched(2, {}));
}

}  // namespace kalomer::test
