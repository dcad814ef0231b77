// The browse loop, as whole sessions: paging at both ends, keys without a command, delete with
// its question and messages, the empty table, and what End leaves in the file.
#include <gtest/gtest.h>

#include "tests/support/WatchedSession.h"

namespace kalomer::test {

namespace {

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Event n names itself in its parameter: "EVENTn.BAT".
EventRecord Named(int n) {
    EventRecord r = PatternRecord(n);
    r.PutCodeByte(ActionOffset, RunBatchAction);
    r.PutParameter("EVENT" + std::to_string(n) + ".BAT");
    return r;
}
std::vector<EventRecord> NamedEvents(int count) {
    std::vector<EventRecord> out;
    for (int n = 1; n <= count; ++n) out.push_back(Named(n));
    return out;
}

// A message centred on row 22: the inside of the row.
std::string Centred(const std::string& text) {
    const int col = 40 - static_cast<int>(text.size()) / 2;
    return Repeat(' ', col - 2) + text + Repeat(' ', 77 - (col - 2) - static_cast<int>(text.size()));
}

const std::string HelpLine22 =
    "   [PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit   ";

// The header slot of the fixtures is not zero, so a test sees whether a save wrote it.
const std::string OldHeader = Repeat('h', RecordSize);

struct Fixture {
    TempFolder folder;
    std::string path = folder / "EVENT.7";
    std::string before;
    explicit Fixture(const std::vector<EventRecord>& records) {
        WriteEventFile(path, records, OldHeader);
        SetModifiedTime(path, 1000000000, 123456789);
        before = ReadBytes(path);
    }
    bool Untouched() const {
        const timespec t = ModifiedTime(path);
        return ReadBytes(path) == before && t.tv_sec == 1000000000 && t.tv_nsec == 123456789;
    }
};

}  // namespace

TEST(BrowseLoop, PagingStopsAtBothEnds) {
    Fixture f(NamedEvents(3));
    WatchedSession s;
    const Key keypad9{'9', 73}, keypad3{'3', 81};  // Num Lock on: the pad's digits keep their scan codes
    const struct {
        Key key;
        int shown;
    } steps[] = {{keys::PgDn, 1}, {keys::PgUp, 2}, {keys::PgUp, 3}, {keys::PgUp, 3}, {keys::PgDn, 2},
                 {keys::PgDn, 1}, {keys::PgDn, 1}, {keypad9, 2},    {keypad3, 1}};
    s.Type("7\r");
    for (const auto& step : steps) s.Key(step.key);
    ASSERT_FALSE(s.Run());
    ASSERT_EQ(s.AtKey(2).Text(6, 19, 7), "1/3    ");
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(::testing::Message() << "step " << i);
        const ScreenModel& after = s.AtKey(3 + i);
        const std::string n = std::to_string(steps[i].shown);
        EXPECT_EQ(after.Text(6, 19, 7), n + "/3    ");
        EXPECT_EQ(after.Text(19, 19, 11), "EVENT" + n + ".BAT ");
        EXPECT_EQ(after.Text(22, 2, 77), HelpLine22);  // paging leaves the help lines alone
    }
    EXPECT_TRUE(f.Untouched());
}

// Keys typed while the program drew or worked are kept, in order: each PgUp of a burst moves
// one event, as if each had been typed alone.
TEST(BrowseLoop, KeysTypedWhileTheEventWasDrawnAreKeptInOrder) {
    const struct {
        const char* name;
        std::vector<Key> burst;
        std::string shown;
    } cases[] = {
        {"ten PgUp", std::vector<Key>(10, keys::PgUp), "11/12  "},
        {"PgUp three times, then PgDn", {keys::PgUp, keys::PgUp, keys::PgUp, keys::PgDn}, "3/12   "},
        {"past the end", std::vector<Key>(20, keys::PgUp), "12/12  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(NamedEvents(12));
        WatchedSession s;
        s.Type("7\r");
        for (Key k : c.burst) s.platform.TypeAhead(k);
        s.Key(KeyOfChar('x'));  // a key without a command, once the burst is taken
        ASSERT_FALSE(s.Run());
        EXPECT_EQ(s.Text(6, 19, 7), c.shown);
    }
}

// S pressed while "Event # 15 deleted" stands ends the notice and is gone with it: the operator
// had not seen the screen it would act on. Pressed after the notice, S sorts.
TEST(BrowseLoop, AKeyPressedDuringTheDeleteNoticeGoesWithIt) {
    for (bool duringNotice : {true, false}) {
        SCOPED_TRACE(duringNotice ? "S during the notice" : "S after it");
        std::vector<EventRecord> events = NamedEvents(16);
        Fixture f(events);
        WatchedSession s;
        s.Type("7\r").Keys(keys::PgUp, 14).Key(keys::Del).Key(keys::Enter);
        s.platform.Type(keys::S, duringNotice);
        s.Key(keys::End).Type("\r");
        ASSERT_TRUE(s.Run());
        const std::string deleted = "Event # 15 deleted";
        ASSERT_NE(s.FirstShowing(22, 40 - static_cast<int>(deleted.size()) / 2, deleted), nullptr);
        const bool sorted = s.FirstShowing(22, 40 - 32 / 2, "Sorting events by execution time") != nullptr;
        EXPECT_EQ(sorted, !duringNotice);
        if (duringNotice) {
            // Waiting for the End: the event after the deleted one, under the key help.
            const ScreenModel& atEnd = s.AtKey(18);
            EXPECT_EQ(atEnd.Text(6, 19, 7), "15/15  ");
            EXPECT_EQ(atEnd.Text(19, 19, 11), "EVENT16.BAT");
            EXPECT_EQ(atEnd.Text(22, 2, 77), HelpLine22);
        }
        events.erase(events.begin() + 14);
        // The events share one time of day, so a sort keeps their order: the bytes are the same.
        EXPECT_EQ(ReadBytes(f.path), FileImage(events));
    }
}

TEST(BrowseLoop, KeysWithoutACommandShowTheEventAgain) {
    struct Placed {
        int row, col, length;
    };
    const Placed values[] = {{6, 19, 7},   {6, 43, 3},   {6, 67, 3},   {8, 19, 30},  {8, 67, 9},  {10, 67, 5},
                             {12, 10, 34}, {13, 55, 20}, {15, 55, 20}, {17, 55, 20}, {19, 19, 55}};
    const Key others[] = {keys::Enter,    keys::Esc,  KeyOfChar('a'), KeyOfChar('X'),
                          KeyOfChar(' '), keys::F(2), keys::Left,     keys::Right,
                          keys::Up,       keys::Down, keys::Tab,      keys::Backspace};
    for (const Key& key : others) {
        SCOPED_TRACE(::testing::Message() << "key " << int(key.ch) << "/" << int(key.scan));
        Fixture f(NamedEvents(3));
        WatchedSession s;
        s.Type("7\r").Key(keys::PgUp).Key(key);
        // Right before the key, spoil every value on the screen.
        s.platform.beforeKey = [&](int n) {
            if (n != 3) return;
            for (const auto& v : values)
                for (int i = 0; i < v.length; ++i) s.program->tk.screen.PutChar(v.row, v.col + i, 'Z');
        };
        ASSERT_FALSE(s.Run());
        const ScreenModel& shown = s.AtKey(3);
        for (int row = 6; row <= 24; ++row) EXPECT_EQ(s.Row(row), shown.RowText(row)) << "row " << row;
        EXPECT_EQ(s.Text(6, 19, 7), "2/3    ");
        EXPECT_TRUE(f.Untouched());
    }
}

TEST(DeleteEvent, RemovesTheShownEventAndEndWritesTheRest) {
    struct Case {
        const char* name;
        int count, at;
        std::vector<int> left;  // the events that remain, by their old numbers
        int shown;              // the event number shown afterwards (0: the bare frame)
        int shownOld;           // its old number
    };
    const Case cases[] = {
        {"middle", 4, 2, {1, 3, 4}, 2, 3},
        {"first", 4, 1, {2, 3, 4}, 1, 2},
        {"last", 4, 4, {1, 2, 3}, 3, 3},
        {"only", 1, 1, {}, 0, 0},
    };
    // At the question these keys do nothing, not even echo.
    const Key ignored[] = {KeyOfChar('x'), keys::PgUp, KeyOfChar(' '), KeyOfChar('Y'),
                           keys::F(2),     keys::Del,  keys::Home};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(NamedEvents(c.count));
        WatchedSession s;
        std::vector<int> current;
        s.platform.beforeKey = [&](int) { current.push_back(s.program->shown.CurrentEvent); };
        s.Type("7\r").Keys(keys::PgUp, c.at - 1).Key(keys::Del);
        for (const Key& k : ignored) s.Key(k);
        s.Key(keys::Enter).Key(keys::End);
        ASSERT_FALSE(s.Run());  // back at the node prompt

        const std::size_t question = 2 + static_cast<std::size_t>(c.at);  // waiting for the first ignored key
        const std::string asked =
            "Press [ENTER] to delete event # " + std::to_string(c.at) + " or [ESC] to cancel";
        for (std::size_t k = question; k <= question + std::size(ignored); ++k) {
            SCOPED_TRACE(::testing::Message() << "wait " << k);
            const ScreenModel& q = s.AtKey(k);
            EXPECT_EQ(Inside(q, 21), Blank77);
            EXPECT_EQ(Inside(q, 22), Centred(asked));
            EXPECT_EQ(Inside(q, 23), Blank77);
            EXPECT_EQ(Inside(q, 24), Blank77);
            EXPECT_EQ(q.Text(6, 19, 7), std::to_string(c.at) + "/" + std::to_string(c.count) + "    ");
            EXPECT_EQ(Attribute::Fore(q.At(22, 40).attr), 14);
        }
        const std::string deleted = "Event # " + std::to_string(c.at) + " deleted";
        const ScreenModel* message = s.FirstShowing(22, 40 - static_cast<int>(deleted.size()) / 2, deleted);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(Inside(*message, 22), Centred(deleted));

        const ScreenModel& after = s.AtKey(question + std::size(ignored) + 1);  // waiting for the End
        EXPECT_EQ(current.at(question + std::size(ignored) + 1), c.shown);
        EXPECT_EQ(after.Text(22, 2, 77), HelpLine22);
        if (c.shown == 0) {
            EXPECT_EQ(after.Text(6, 19, 11), Repeat(' ', 11));
            EXPECT_EQ(after.Text(19, 19, 55), Repeat(' ', 55));
        } else {
            EXPECT_EQ(after.Text(6, 19, 7),
                      std::to_string(c.shown) + "/" + std::to_string(c.count - 1) + "    ");
            EXPECT_EQ(after.Text(19, 19, 11), "EVENT" + std::to_string(c.shownOld) + ".BAT ");
        }

        std::vector<EventRecord> left;
        for (int n : c.left) left.push_back(Named(n));
        EXPECT_EQ(ReadBytes(f.path), FileImage(left));  // a zero header, then the events in order
    }
}

TEST(DeleteEvent, EscCancelsAndTheBrowseKeysWorkAtOnce) {
    Fixture f(NamedEvents(3));
    WatchedSession s;
    // Cancel a delete, page, open the field menu and quit it, leave and quit.
    s.Type("7\r").Key(keys::PgUp).Key(keys::Del).Type("n").Key(keys::Esc).Key(keys::PgUp).Key(keys::Home);
    s.Type("q").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.platform.KeysLeft(), 0u);
    const std::string cancelled = "Operation CANCELLED - nothing done";
    const ScreenModel* message = s.FirstShowing(22, 23, cancelled);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Inside(*message, 22), Centred(cancelled));
    EXPECT_EQ(message->Text(6, 19, 7), "2/3    ");

    const ScreenModel& afterCancel = s.AtKey(6);  // waiting for the PgUp
    EXPECT_EQ(afterCancel.Text(6, 19, 7), "2/3    ");
    EXPECT_EQ(afterCancel.Text(22, 2, 77), HelpLine22);
    EXPECT_EQ(s.AtKey(7).Text(6, 19, 7), "3/3    ");             // waiting for the Home
    EXPECT_EQ(s.AtKey(8).Text(21, 5, 17), "Select function: ");  // the field menu, not an abandon
    EXPECT_EQ(s.AtKey(9).Text(22, 2, 77), HelpLine22);           // back in the loop
    EXPECT_TRUE(f.Untouched());
}

TEST(DeleteEvent, HomeRightAfterACancelOpensTheFieldMenu) {
    Fixture f(NamedEvents(2));
    WatchedSession s;
    s.Type("7\r").Key(keys::Del).Key(keys::Esc).Key(keys::Home).Type("q").Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.platform.KeysLeft(), 0u);
    EXPECT_EQ(s.AtKey(5).Text(21, 5, 17), "Select function: ");  // waiting for the q
    EXPECT_EQ(s.AtKey(5).Text(6, 19, 7), "1/2    ");
    EXPECT_TRUE(f.Untouched());
}

TEST(DeleteEvent, DelAndHomeOnAnEmptyTableOnlyGiveANotice) {
    Fixture f({});
    WatchedSession s;
    std::vector<int> current;
    s.platform.beforeKey = [&](int) { current.push_back(s.program->shown.CurrentEvent); };
    s.Type("7\r").Key(keys::Del).Key(keys::Home).Key(keys::PgUp).Key(keys::PgDn).Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    const std::string notice = "No events in this file";
    int notices = 0;
    for (const auto& shown : s.platform.shown)
        if (shown.Text(22, 29, 22) == notice) {
            ++notices;
            EXPECT_EQ(Inside(shown, 22), Centred(notice));
            EXPECT_EQ(Inside(shown, 23), Blank77);
            EXPECT_EQ(Attribute::Fore(shown.At(22, 29).attr), 14);
            EXPECT_EQ(Attribute::Back(shown.At(22, 29).attr), 1);
        }
    EXPECT_EQ(notices, 2);  // once for Del, once for Home
    for (std::size_t k : {3u, 4u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.AtKey(k).Text(22, 2, 77), HelpLine22);  // the help lines come back
        const auto waited = s.platform.keyTimes[k] - s.platform.keyTimes[k - 1];
        EXPECT_GE(waited, 1900);  // the notice stays about 2 seconds
        EXPECT_LT(waited, 2200);
    }
    EXPECT_EQ(s.AtKey(4).Text(6, 19, 11), Repeat(' ', 11));
    // Waits for Del, Home, PgUp, PgDn, End: PgUp leaves 0, PgDn sets 1.
    EXPECT_EQ(std::vector<int>(current.begin() + 2, current.begin() + 7), (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_TRUE(f.Untouched());
}

TEST(BrowseLoop, EndWithoutAChangeKeepsTheFileAndItsStamp) {
    Fixture f(NamedEvents(3));
    WatchedSession s;
    s.Type("7\r").Key(keys::PgUp).Key(keys::PgUp).Key(keys::PgDn).Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(f.Untouched());
}

}  // namespace kalomer::test
