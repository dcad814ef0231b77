// A node opened for looking only (-R), through whole sessions on the scripted console: read
// access is all it needs, every key that would change something is refused with a tone and a
// notice, paging, review and help work, and End writes nothing and goes on to the next node.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "files/SaveJournal.h"
#include "tests/support/EditorSession.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/Session.h"

namespace kalomer::test {

namespace {

namespace fs = std::filesystem;

const std::string Refused = "READ-ONLY: this node is open for looking only";

// Node 7 of three events in a folder the ordinary user may enter, in a file that user may only
// read; the test runs the program as that user where it can (as root), else as the owner of a
// file of mode 0444.
struct ReadOnlyNode {
    TempFolder folder;
    std::string path = folder / "EVENT.7";
    std::string before;
    ReadOnlyNode() {
        WriteEventFile(path, PatternRecords(3, 4));
        chmod(folder.Path().c_str(), 0755);
        chmod(path.c_str(), 0444);
        SetModifiedTime(path, 1000000000, 123456789);
        before = ReadBytes(path);
    }
    bool Untouched() const {
        const timespec t = ModifiedTime(path);
        return ReadBytes(path) == before && t.tv_sec == 1000000000 && t.tv_nsec == 123456789;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.Path()))
            names.push_back(e.path().filename().string());
        return names;
    }
};

bool MayNotWrite(const std::string& path) {
    const int probe = open(path.c_str(), O_RDWR);
    if (probe >= 0) close(probe);
    return probe < 0;
}

}  // namespace

// The same file opens for looking only without -R too, and the band says why.
TEST(ReadOnly, AFileThatMayOnlyBeReadOpensForLookingOnly) {
    ReadOnlyNode node;
    {
        AsUser reader(OtherUser, OtherGroup);
        ASSERT_TRUE(MayNotWrite(node.path)) << "the file must refuse writing here";
        Session editing(25, true, true);
        editing.Type("7\r").Key(keys::PgUp).Key(keys::Home).Key(keys::End).Type("\r");
        ASSERT_TRUE(editing.Run());
        EXPECT_EQ(editing.Status(), exitstatus::Done);
        EXPECT_EQ(editing.program->Ending().line, "");
        const std::string why = "EVENT.7 cannot be written (permission denied): open for reading only";
        const ScreenModel* notice = editing.FirstShowing(22, 40 - static_cast<int>(why.size()) / 2, why);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->Text(6, 19, 7), "1/3    ");  // over the node's first event
        EXPECT_EQ(editing.AtKey(2).Text(1, 35, 11), " READ-ONLY ");
        EXPECT_EQ(editing.AtKey(2).Text(22, 5, 12), "[PgUp/PgDn] ");
        EXPECT_EQ(editing.AtKey(3).Text(6, 19, 7), "2/3    ");                                // PgUp pages
        EXPECT_TRUE(editing.Showed(22, 40 - static_cast<int>(Refused.size()) / 2, Refused));  // Home
    }
    ASSERT_TRUE(node.Untouched());
    EXPECT_EQ(node.Entries(), std::vector<std::string>{"EVENT.7"});

    const struct {
        const char* name;
        Key key;
    } refusals[] = {
        {"Home", keys::Home},
        {"Ins", keys::Ins},
        {"Del", keys::Del},
        {"S", KeyOfChar('s')},
        {"Shift-S", KeyOfChar('S')},
        {"keypad 7 (Home)", keys::Keypad7},
        {"keypad 0 (Ins)", keys::Keypad0},
        {"keypad . (Del)", keys::KeypadPoint},
        {"c", KeyOfChar('c')},
        {"C", KeyOfChar('C')},
    };
    AsUser reader(OtherUser, OtherGroup);
    Session s(25, true, true);
    s.Type("7\r").Key(keys::PgUp);
    for (const auto& r : refusals) s.Key(r.key);
    s.Key(keys::PgUp).Key(keys::R).Key(keys::PgUp).Key(keys::Esc).Key(keys::F(1)).Key(keys::Esc);
    // End writes nothing; the next node opens for looking only too.
    s.Key(keys::End).Type("7\r").Key(keys::Home).Key(keys::End).Type("\r");
    ASSERT_TRUE(s.Run(NodeAccess::LookOnly));
    EXPECT_EQ(s.Status(), exitstatus::Done);

    // The title says so from the start, the node prompt included.
    EXPECT_EQ(s.AtKey(0).Text(1, 35, 11), " READ-ONLY ");
    const std::size_t firstRefusal = 3;  // after 7, Enter and PgUp
    for (std::size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(refusals[i].name);
        // After the notice's pause the key help is back, on event 2 as before.
        EXPECT_EQ(s.AtKey(firstRefusal + i + 1).Text(6, 19, 7), "2/3    ");
        EXPECT_EQ(s.AtKey(firstRefusal + i + 1).Text(22, 5, 12), "[PgUp/PgDn] ");
    }
    const std::size_t refused = std::size(refusals) + 1;  // one more after the second open
    EXPECT_EQ(s.TimesShown(22, 40 - static_cast<int>(Refused.size()) / 2, Refused),
              static_cast<int>(refused));
    EXPECT_EQ(s.Tones(), std::vector<int>(refused, 440));
    const std::size_t afterRefusals = firstRefusal + std::size(refusals);
    EXPECT_EQ(s.AtKey(afterRefusals + 1).Text(6, 19, 7), "3/3    ");  // PgUp pages
    EXPECT_EQ(s.AtKey(afterRefusals + 2).Text(6, 3, 6), "#  Act");    // the review table
    EXPECT_EQ(s.AtKey(afterRefusals + 3).Text(8, 2, 3), "  3");       // paged by PgUp there
    const ScreenModel& help = s.AtKey(afterRefusals + 5);
    EXPECT_EQ(help.Text(6, 29, 23), "Keys on the main screen");
    bool saysReadOnly = false;
    for (int row = 7; row < 24; ++row) saysReadOnly = saysReadOnly || help.Text(row, 4, 9) == "Read-only";
    EXPECT_TRUE(saysReadOnly);
    // The second node prompt came, and node 7 opened again for looking only.
    EXPECT_EQ(s.AtKey(afterRefusals + 7).Text(10, 17, 10), "Which NODE");
    EXPECT_EQ(s.AtKey(afterRefusals + 7).Text(1, 35, 11), " READ-ONLY ");

    EXPECT_TRUE(node.Untouched());
    // No lock file, journal or side file was made: the folder holds the file alone.
    EXPECT_EQ(node.Entries(), std::vector<std::string>{"EVENT.7"});
}

// A save cut off half-way left a journal: what the file holds may be torn, and only someone who
// may write it can roll it back, so the reader is refused as a listing is, and nothing changes.
TEST(ReadOnly, APendingJournalRefusesTheOpen) {
    ReadOnlyNode node;
    const std::string journal = JournalBeside(fs::canonical(node.path).string());
    WriteBytes(journal, "cut off");
    const std::string journalBytes = ReadBytes(journal);
    {
        AsUser reader(OtherUser, OtherGroup);
        Session s(25, true, true);
        s.Type("7\r");
        ASSERT_TRUE(s.Run(NodeAccess::LookOnly));
        EXPECT_EQ(s.Status(), exitstatus::NothingSaved);
        EXPECT_EQ(s.Text(22, 26, 26), "ECode error: 261, Element:");
        EXPECT_EQ(s.program->Ending().line,
                  "kalomer: EVENT.7: permission denied (ECode 261); nothing was saved");
    }
    EXPECT_TRUE(node.Untouched());
    EXPECT_EQ(ReadBytes(journal), journalBytes);
}

// Where the system refuses the node's file to writing, the node opens for looking only and the
// band says why; the next node that may be written opens to edit, and the top edge follows.
// Any other refusal ends the run as before.
TEST(ReadOnly, AFileTheSystemWillNotLetBeWrittenOpensForLookingOnly) {
    const struct {
        const char* name;
        int err;
        const char* why;  // empty: the run ends with the ECode screen
    } cases[] = {
        {"no permission", EACCES, "permission denied"},
        {"not permitted", EPERM, "permission denied"},
        {"a read-only file system", EROFS, "read-only file system"},
        {"a device failure", EIO, ""},
        {"no room", ENOSPC, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<EventRecord> events = PatternRecords(2, 5);
        EditorSession s(events);
        WriteEventFile(s.folder / "EVENT.8", events);
        int opens = 0;
        s.faults = FileFaults({}, [&](FileStep step) {
            EXPECT_EQ(step, FileStep::NodeOpen);
            return ++opens == 1 ? c.err : 0;
        });
        // Node 7 refuses Home; End; node 8 opens to edit: Enabled turned over and saved.
        s.Key(keys::Home).Key(keys::End).Type("8\r").Key(keys::Home).Type("E\t\rQ").Leave();
        const bool ended = s.Run();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(s.FileUntouched());
        if (*c.why == '\0') {
            EXPECT_EQ(s.Status(), exitstatus::NothingSaved);
            EXPECT_NE(s.Row(22).find("ECode error: "), std::string::npos) << s.Row(22);
            EXPECT_EQ(opens, 1);
            continue;
        }
        EXPECT_EQ(s.Status(), exitstatus::Done);
        const std::string notice =
            std::string("EVENT.7 cannot be written (") + c.why + "): open for reading only";
        ASSERT_LE(notice.size(), 77u);  // inside the frame
        EXPECT_TRUE(s.Showed(22, 40 - static_cast<int>(notice.size()) / 2, notice));
        EXPECT_EQ(s.AtKey(2).Text(1, 35, 11), " READ-ONLY ");  // node 7, at Home
        EXPECT_TRUE(s.Showed(22, 40 - static_cast<int>(Refused.size()) / 2, Refused));
        // At the next node prompt and on node 8 the top edge is the frame's again.
        EXPECT_EQ(s.AtKey(4).Text(10, 17, 10), "Which NODE");
        EXPECT_EQ(s.AtKey(4).Text(1, 1, 80), s.AtKey(0).Text(1, 1, 80));
        EXPECT_EQ(s.AtKey(6).Text(1, 35, 11), s.AtKey(0).Text(1, 35, 11));
        EXPECT_EQ(s.AtKey(7).Text(21, 5, 17), "Select function: ");
        EXPECT_EQ(ReadBytes(s.folder / "EVENT.8"), FileImage({Toggled(events[0]), events[1]}));
    }
}

// A file that may not even be read ends the run as before: ECode 261, nothing opened.
TEST(ReadOnly, AFileThatMayNotBeReadEndsTheRunAsBefore) {
    EditorSession s(PatternRecords(2));
    chmod(s.folder.Path().c_str(), 0755);
    chmod(s.path.c_str(), 0000);
    s.faults = FileFaults({}, [](FileStep) { return EACCES; });  // as root the mode binds no one
    s.Key(keys::End).Type("\r");
    {
        AsUser reader(OtherUser, OtherGroup);
        ASSERT_TRUE(s.Run());
    }
    chmod(s.path.c_str(), 0644);
    EXPECT_EQ(s.Status(), exitstatus::NothingSaved);
    EXPECT_EQ(s.Text(22, 26, 26), "ECode error: 261, Element:");
    EXPECT_FALSE(s.Showed(22, 7, "EVENT.7 cannot be written"));
    EXPECT_TRUE(s.FileUntouched());
}

}  // namespace kalomer::test
