// H on the main screen, through whole sessions on the scripted console: the node's last saves
// listed (time, user, how, what changed), U undoing the last one after a question and writing the
// node through End's save, N writing nothing, unsaved edits refusing the undo, -R listing only;
// and End's band saying so when the history cannot be written.
#include <gtest/gtest.h>

#include <filesystem>

#include "event/SaveHistory.h"
#include "tests/support/Session.h"

namespace kalomer::test {
namespace {

namespace fs = std::filesystem;

// The first screen shown with `text` anywhere on `row`, or none.
const ScreenModel* Showing(const Session& s, int row, const std::string& text) {
    for (const auto& screen : s.platform.shown)
        if (screen.RowText(row).find(text) != std::string::npos) return &screen;
    return nullptr;
}

struct Node {
    TempFolder folder;
    std::string path = folder / "EVENT.7";
    std::vector<EventRecord> records = PatternRecords(3, 40);
    Node() { WriteEventFile(path, records); }
    std::vector<HistoryEntry> History() const {
        std::string problem;
        return ReadHistory(fs::canonical(path).string(), HistoryLimit{}, problem);
    }
};

TEST(HistoryScreen, HListsTheSavesAndUUndoesTheLastAfterAQuestion) {
    Node node;
    const std::string original = ReadBytes(node.path);
    {
        Session s;
        ToggleFirstAndEnd(s);
        ASSERT_TRUE(s.Run());
    }
    const std::string toggled = ReadBytes(node.path);
    ASSERT_NE(toggled, original);
    ASSERT_EQ(node.History().size(), 1u);
    const HistoryEntry saved = node.History().front();
    EXPECT_EQ(saved.how, "screen");

    // N at the question: nothing is written.
    {
        Session s(25, true, true);
        s.Type("7\rhun").Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run());
        const ScreenModel* list = Showing(s, WorkTop, "Save  When");
        ASSERT_NE(list, nullptr);
        const std::string row = list->RowText(WorkTop + 2);
        EXPECT_NE(row.find("     1  " + saved.local), std::string::npos) << row;
        EXPECT_NE(row.find(saved.user), std::string::npos) << row;
        EXPECT_NE(row.find("screen"), std::string::npos) << row;
        EXPECT_NE(row.find("1 event, 1 field"), std::string::npos) << row;
        EXPECT_NE(Showing(s, NoticeRow, "U = undo the last save"), nullptr);
        EXPECT_NE(
            Showing(s, NoticeRow, "Undo save 1 (screen by " + saved.user + ") and write the node now? Y/N"),
            nullptr);
        EXPECT_EQ(ReadBytes(node.path), toggled);
        EXPECT_EQ(node.History().size(), 1u);
    }
    // Y: the save undone, written at once as End writes, and the node prompt comes back.
    {
        Session s(25, true, true);
        s.Type("7\rhuy\r");
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(ReadBytes(node.path), original);
        const auto history = node.History();
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history.front().how, "undo");
        EXPECT_EQ(history.front().save.before, toggled);
    }
    // The next save of the screen is the screen's again.
    {
        Session s;
        ToggleFirstAndEnd(s);
        ASSERT_TRUE(s.Run());
        EXPECT_EQ(node.History().front().how, "screen");
    }
}

TEST(HistoryScreen, UnsavedEditsOrAReadOnlyNodeUndoNothing) {
    Node node;
    {
        Session s;
        ToggleFirstAndEnd(s);
        ASSERT_TRUE(s.Run());
    }
    const std::string saved = ReadBytes(node.path);
    {
        // An edit not yet saved: U says so and writes nothing; Escape at the menu drops the edit.
        Session s(25, true, true);
        s.Type("7\r").Key(keys::Home).Type("e").Key(keys::Tab).Key(keys::Enter).Type("q").Type("hu");
        s.Key(keys::Home).Key(keys::Esc);
        ASSERT_TRUE(s.Run());
        EXPECT_NE(Showing(s, NoticeRow, "Your edits are not saved yet"), nullptr);
        EXPECT_EQ(ReadBytes(node.path), saved);
    }
    {
        Session s(25, true, true);
        s.Type("7\rhu").Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run(NodeAccess::LookOnly));
        EXPECT_NE(Showing(s, NoticeRow, "Any key = back to the event"), nullptr);
        EXPECT_EQ(Showing(s, NoticeRow, "Undo save"), nullptr);
        EXPECT_EQ(ReadBytes(node.path), saved);
    }
    EXPECT_EQ(node.History().size(), 1u);
}

TEST(HistoryScreen, EndSaysInTheBandWhenTheHistoryCannotBeKept) {
    Node node;
    WriteBytes(node.folder / ".EVENT.7.kalomer-history", "in the way");
    Session s(25, true, true);
    ToggleFirstAndEnd(s);
    ASSERT_TRUE(s.Run());
    EXPECT_NE(ReadBytes(node.path), FileImage(node.records)) << "the save is made";
    EXPECT_NE(Showing(s, NoticeRow, "Saved; no history kept: .EVENT.7.kalomer-history: Not a directory"),
              nullptr);
    // A node without history says so at H.
    Session again(25, true, true);
    fs::remove(node.folder / ".EVENT.7.kalomer-history");
    again.Type("7\rh").Key(keys::End).Type("\r");
    ASSERT_TRUE(again.Run());
    EXPECT_NE(Showing(again, NoticeRow, "No saves of this node are kept yet"), nullptr);
}

}  // namespace
}  // namespace kalomer::test
