/*
 * Plays whole sessions on an EVENT.7 in a temporary folder: keys are queued first, Run plays them,
 * and screen, exit status and file are read afterwards. Run is true when the program ended by
 * itself, false when the keys ran out.
 */
#include <gtest/gtest.h>

#include "tests/support/Session.h"

namespace kalomer::test {

TEST(Session, OpensANodeShowsTheFirstEventAndLeavesItUntouched) {
    TempFolder folder;
    EventRecord r = PatternRecord(4);
    WriteEventFile(folder / "EVENT.7", {r, PatternRecord(5)});
    // The nanoseconds are a marker: a rewrite with the same bytes would still lose them.
    SetModifiedTime(folder / "EVENT.7", 1000000000, 123456789);
    const std::string before = ReadBytes(folder / "EVENT.7");

    Session s;
    s.Type("7\r").Key(keys::PgUp).Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.Status(), 0);
    EXPECT_EQ(s.Text(10, 17, 44), "Which NODE event file to edit [ENTER=Quit]: ");
    EXPECT_EQ(ReadBytes(folder / "EVENT.7"), before);
    EXPECT_EQ(ModifiedTime(folder / "EVENT.7").tv_nsec, 123456789);
}

TEST(Session, ShowsTheDetailScreenMidSession) {
    TempFolder folder;
    WriteEventFile(folder / "EVENT.7", {PatternRecord(4), PatternRecord(5)});
    Session s;
    s.Type("7\r").Key(keys::PgUp);
    EXPECT_FALSE(s.Run());  // the keys ran out while browsing
    EXPECT_EQ(s.Text(6, 19, 7), "2/2    ");
    EXPECT_EQ(s.Fore(6, 19), 14);
    EXPECT_EQ(s.Back(6, 19), 1);
}

}  // namespace kalomer::test
