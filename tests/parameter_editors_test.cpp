// The file-name and hub editors through whole sessions: what is typed, what End saves in the
// Parameter bytes, and the notices on the way.
#include <gtest/gtest.h>

#include "tests/support/EditorSession.h"

namespace kalomer::test {

namespace {

// Lays the parameter over a patterned record. The tests use the result twice: as the record the
// session loads and, after a second PutParameter, as the record they expect back. Since whole
// records are compared, a stray change to another byte fails too.
EventRecord WithParameter(int seed, int action, const std::string& parameter) {
    EventRecord r = PatternRecord(seed);
    r.PutCodeByte(ActionOffset, action);
    r.PutParameter(parameter);
    return r;
}

// The halving is an integer division, so a text of odd length sits half a column to the right of
// the true centre: the 37 characters of Warning give 40 - 18 = column 22, and the 31 of Invalid
// give 40 - 15 = column 25.
int Centred(const std::string& text) { return 40 - static_cast<int>(text.size()) / 2; }

// What an entry field shows while nothing has been typed in it. A key that puts a character in the
// field breaks the run of 60, so a full match means the field is still empty.
const std::string Fill(60, '\xF9');
const std::string Warning = "WARNING: New file name does not exist";
const std::string Invalid = " * * * INVALID FILE NAME * * * ";

// The screens that waited for the first key of an empty 60-character field at (row, 10).
int EmptyFieldsAt(const EditorSession& s, int row) {
    int n = 0;
    // Filler and cursor must both match. Once a character is accepted the field no longer matches,
    // so each showing of the prompt counts once, however many letters follow.
    for (const auto& screen : s.platform.atKey)
        if (screen.Text(row, 10, 60) == Fill && screen.cursorRow == row && screen.cursorCol == 10) ++n;
    return n;
}

}  // namespace

TEST(EditFileName, StoresTheTrimmedUpperCasedNameAndWarnsWhenNothingMatches) {
    // The files are created in upper case because the name is upper-cased before it is looked for;
    // on a file system that tells case apart, a file made as nightly.wcx would not match.
    struct Case {
        const char* name;
        int action;
        std::string typed, stored, prompt;
        std::vector<std::string> files;  // made in the current folder first
        bool warned;
    };
    const Case cases[] = {
        {"batch, not found",
         RunBatchAction,
         "  c:\\bbs\\nightly.bat  ",
         "C:\\BBS\\NIGHTLY.BAT",
         "Batch file name:",
         {},
         true},
        {"wcCODE, found",
         RunWcCodeAction,
         "nightly.wcx",
         "NIGHTLY.WCX",
         "wcCODE filename:",
         {"NIGHTLY.WCX"},
         false},
        {"wildcard that matches", RunBatchAction, "*.bat", "*.BAT", "Batch file name:", {"A.BAT"}, false},
        {"wildcard that matches nothing",
         RunBatchAction,
         "*.bat",
         "*.BAT",
         "Batch file name:",
         {"A.TXT"},
         true},
        {"a folder counts", RunBatchAction, "jobs", "JOBS", "Batch file name:", {"JOBS/"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EventRecord r = WithParameter(3, c.action, "C:\\OLD\\NAME.BAT");
        EditorSession s({r});
        for (const auto& f : c.files) {
            // A trailing slash in the table marks a folder. It is cut off before the folder is
            // made, so JOBS/ becomes the folder JOBS.
            if (f.back() == '/') std::filesystem::create_directory(s.folder / f.substr(0, f.size() - 1));
            else WriteBytes(s.folder / f, "x");
        }
        // The blanks around the first name are typed as ordinary keys, so the trimming is put to
        // the test on Enter. Q leaves the field menu, and the keys from Leave then end the session
        // with a save.
        s.Key(keys::Home).Type("F" + c.typed + "\rQ").Leave();
        ASSERT_TRUE(s.Run());

        EventRecord expected = r;
        expected.PutParameter(c.stored);
        EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
        // The length byte counts the trimmed name, not the keys: the first case types 22
        // characters and stores 18.
        EXPECT_EQ(s.Saved(1).CodeByte(ParameterLengthOffset), static_cast<int>(c.stored.size()));

        // Screens are numbered from 0 by key wait. Four keys come first, two of them queued by the
        // session itself, then Home and F, so screen 4 is the field before its first character.
        const ScreenModel& entry = s.platform.atKey.at(4);  // the field, waiting for the first key
        EXPECT_EQ(entry.Text(21, 5, 16), c.prompt);
        const std::string ask = "Enter complete path and filename for file:";
        EXPECT_EQ(entry.Text(22, Centred(ask), static_cast<int>(ask.size())), ask);
        EXPECT_EQ(entry.Text(24, 10, 60), Fill);

        // Back at the menu: the Parameter place shows the name, blanks up to 59 characters.
        const ScreenModel& menu = s.platform.atKey.at(4 + c.typed.size() + 1);
        EXPECT_EQ(menu.Text(21, 5, 17), "Select function: ");
        EXPECT_EQ(menu.Text(19, 19, 59), c.stored + std::string(59 - c.stored.size(), ' '));

        if (c.warned) {
            EXPECT_GT(s.TimesShown(22, Centred(Warning), Warning), 0);
            EXPECT_EQ(s.Tones(), (std::vector<int>{660, 550, 440}));
            // The Q already queued by Type does not cut the warning short, so it stands for its
            // full three seconds of virtual time.
            EXPECT_GE(s.platform.virtualMs, 3000);
        } else {
            EXPECT_EQ(s.TimesShown(22, Centred(Warning), Warning), 0);
            EXPECT_TRUE(s.platform.sounds.empty());
        }
    }
}

TEST(EditFileName, AKeyCutsTheWarningShortAndIsConsumed) {
    const EventRecord r = WithParameter(3, RunBatchAction, "C:\\OLD.BAT");
    EditorSession s({r});
    s.Key(keys::Home).Type("Fnew.bat\r");
    // TypeAhead makes the key visible to the timed wait, which keys queued by Type are not. If the
    // A were left for the menu, it would start another edit and take the Q that follows, and the
    // comparison of records below would show it.
    s.platform.TypeAhead(KeyOfChar('A'));  // pressed while the warning stands; not the menu's A
    s.Type("Q").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_GT(s.TimesShown(22, Centred(Warning), Warning), 0);
    EXPECT_LT(s.platform.virtualMs, 1000);
    EventRecord expected = r;
    expected.PutParameter("NEW.BAT");
    EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
}

TEST(EditFileName, AnInnerBlankIsRefusedAndTheNameAskedAgain) {
    const EventRecord r = WithParameter(4, RunWcCodeAction, "C:\\OLD.WCX");
    EditorSession s({r});
    // The first Enter submits the name with the blank and is refused. The second submits the empty
    // field that comes back, which ends the entry without storing anything, so the Q reaches the
    // menu.
    s.Key(keys::Home).Type("FC:\\MY FILE.BAT\r\rQ").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_GT(s.TimesShown(24, Centred(Invalid), Invalid), 0);
    EXPECT_EQ(EmptyFieldsAt(s, 24), 2);  // the prompt came again
    EXPECT_TRUE(s.platform.sounds.empty());
    EXPECT_EQ(s.program->table.Entry(1)->Parameter(), "C:\\OLD.WCX");
    EXPECT_FALSE(s.program->table.TableChanged());
    EXPECT_TRUE(s.FileUntouched());
}

TEST(EditFileName, ThenAValidNameIsStored) {
    const EventRecord r = WithParameter(4, RunWcCodeAction, "C:\\OLD.WCX");
    EditorSession s({r});
    s.Key(keys::Home).Type("Fmy file\rnew.wcx\rQ").Leave();
    ASSERT_TRUE(s.Run());
    EventRecord expected = r;
    expected.PutParameter("NEW.WCX");
    EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
}

TEST(EditFileName, AShorterNameKeepsTheOldBytesBeyondIt) {
    const std::string old = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    ASSERT_EQ(old.size(), 30u);
    const EventRecord r = WithParameter(5, RunBatchAction, old);
    EditorSession s({r});
    s.Key(keys::Home).Type("Fshort1.bat\rQ").Leave();
    ASSERT_TRUE(s.Run());
    const EventRecord saved = s.Saved(1);
    EXPECT_EQ(saved.CodeByte(ParameterLengthOffset), 10);
    EXPECT_EQ(saved.View().substr(22, 10), "SHORT1.BAT");
    // The text of the parameter starts at byte 22. The new name covers bytes 22 to 31, and bytes
    // 32 to 51 still hold K to Z and 0123 from the old one. Only the length byte hides them, so
    // clearing the rest of the field would change the saved file.
    EXPECT_EQ(saved.View().substr(32, 20), old.substr(10));
    EventRecord expected = r;
    expected.PutParameter("SHORT1.BAT");
    EXPECT_EQ(Hex(saved), Hex(expected));
    // Ten characters and Enter make 11 waits after the field first appears. The 49 blanks matter
    // on the screen, where the tail of the old name would otherwise remain visible.
    EXPECT_EQ(s.platform.atKey.at(4 + 11).Text(19, 19, 59), "SHORT1.BAT" + std::string(49, ' '));
}

TEST(EditFileName, TakesSixtyCharactersAndDropsTheSixtyFirst) {
    const std::string name = "C:\\" + std::string(53, 'A') + ".BAT";
    ASSERT_EQ(name.size(), 60u);
    const EventRecord r = WithParameter(6, RunBatchAction, "X");
    EditorSession s({r});
    s.Key(keys::Home).Type("F" + name + "Z\rQ").Leave();
    ASSERT_TRUE(s.Run());
    const EventRecord saved = s.Saved(1);
    EXPECT_EQ(saved.CodeByte(ParameterLengthOffset), 60);
    EXPECT_EQ(saved.View().substr(22, 60), name);
    // The name fills bytes 22 to 81 completely, so a 61st character would land on byte 82. These
    // 19 bytes must come through unchanged.
    EXPECT_EQ(Hex(saved, 82, 19), Hex(r, 82, 19));
    EXPECT_EQ(s.Tones(), (std::vector<int>{440, 660, 550, 440}));  // the dropped Z, then the warning
    // The dropped Z still takes a key wait: 60 characters, the Z and Enter make 62.
    const ScreenModel& menu = s.platform.atKey.at(4 + 62);
    EXPECT_EQ(menu.Text(19, 19, 60), name);
    EXPECT_EQ(menu.At(19, 79).ch, 0xBA);  // no blank beyond it: the frame stays
}

TEST(EditFileName, AnEmptyEntryChangesNothingAndEscapeAbandons) {
    const EventRecord r = WithParameter(7, RunBatchAction, "C:\\KEEP.BAT");
    {
        EditorSession s({r});
        // Blanks alone are trimmed to nothing and count as an empty entry, so the name cannot be
        // erased this way.
        s.Key(keys::Home).Type("F   \rQ").Leave();
        ASSERT_TRUE(s.Run());
        EXPECT_FALSE(s.program->table.TableChanged());
        EXPECT_TRUE(s.FileUntouched());
    }
    {
        EditorSession s({r});
        s.Key(keys::Home).Type("Fnew.bat").Key(keys::Esc).Type("Q").Leave();
        ASSERT_TRUE(s.Run());
        // Escape ends the whole session from inside the field, so Q and the two keys of Leave are
        // never read.
        EXPECT_EQ(s.platform.KeysLeft(), 3u);
        EXPECT_EQ(s.program->table.Entry(1)->Parameter(), "C:\\KEEP.BAT");
        EXPECT_TRUE(s.FileUntouched());
    }
}

TEST(EditFileName, RefusesAnActionWithoutAFile) {
    // The last two are actions that are neither a batch nor a wcCODE run; F is refused for them
    // just as for node mail.
    for (int action : {NodeMailAction, 0, 5}) {
        SCOPED_TRACE(action);
        const EventRecord r = WithParameter(8, action, "Main Hub");
        EditorSession s({r});
        s.Key(keys::Home).Type("FQ").Leave();
        ASSERT_TRUE(s.Run());
        const std::string notice = "No file required for this event";
        EXPECT_GT(s.TimesShown(23, Centred(notice), notice), 0);
        // Screen 4 is the menu again rather than a file prompt, which shows that F went straight
        // back after the notice.
        EXPECT_EQ(s.platform.atKey.at(4).Text(21, 5, 17), "Select function: ");
        EXPECT_GE(s.platform.virtualMs, 2000);
        EXPECT_FALSE(s.program->table.TableChanged());
        EXPECT_TRUE(s.FileUntouched());
    }
}

// Unlike the file name editor, this one accepts H whatever the action, as the cases with a batch
// event and action 5 show. The answer S or L alone decides whether the text keeps its case.
TEST(EditHub, StoresAHubNameAsTypedAndAHubListFileInCapitals) {
    struct Case {
        const char* name;
        int action;
        std::string keys, stored, prompt;
    };
    const std::string single = "  Enter Mail HUB Name:";
    const std::string list = "  Enter complete name of HUB list file: ";
    const Case cases[] = {
        {"single hub", NodeMailAction, "SMain Hub\r", "Main Hub", single},
        {"single hub, lower-case s, blanks around", NodeMailAction, "s  main hub  \r", "main hub", single},
        {"hub list file", NodeMailAction, "Lhubs.lst\r", "HUBS.LST", list},
        {"hub list file, lower-case l", 5, "lc:\\hubs.lst\r", "C:\\HUBS.LST", list},
        {"on a batch event", RunBatchAction, "SHub One\r", "Hub One", single},
        {"other keys ignored", NodeMailAction, "x1\tSMain\r", "Main", single},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EventRecord r = WithParameter(9, c.action, "C:\\OLD\\NIGHTLY.BAT");
        EditorSession s({r});
        s.Key(keys::Home).Type("H" + c.keys + "Q").Leave();
        ASSERT_TRUE(s.Run());
        EventRecord expected = r;
        expected.PutParameter(c.stored);
        EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
        EXPECT_TRUE(s.platform.sounds.empty());  // no existence test, no warning

        const ScreenModel& question = s.platform.atKey.at(4);
        EXPECT_EQ(question.Text(21, 5, 39), "[S]ingle HUB or [L]ist of HUBS? [S/L]: ");
        // Exactly one empty field must appear; without this count the loop below could pass
        // without having checked a prompt.
        EXPECT_EQ(EmptyFieldsAt(s, 23), 1);
        for (const auto& screen : s.platform.atKey) {
            if (screen.Text(23, 10, 60) == Fill) {
                EXPECT_EQ(screen.Text(22, 5, static_cast<int>(c.prompt.size())), c.prompt);
            }
        }
    }
}

TEST(EditHub, EscapeAtTheQuestionChoosesAListFileAndIsForgotten) {
    const EventRecord r = WithParameter(10, NodeMailAction, "Old Hub");
    EditorSession s({r});
    // Escape here must not reach the menu, where it would abandon the session. The list file being
    // saved shows that the entry, Q and Leave all still ran.
    s.Key(keys::Home).Type("H").Key(keys::Esc).Type("hubs.lst\rQ").Leave();
    ASSERT_TRUE(s.Run());
    EventRecord expected = r;
    expected.PutParameter("HUBS.LST");
    EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
}

TEST(EditHub, AListFileWithABlankIsRefusedAndTheQuestionAskedAgain) {
    const EventRecord r = WithParameter(11, NodeMailAction, "Old Hub");
    EditorSession s({r});
    // After the refusal the next key answers S or L again, whereas the file name editor returns to
    // its field. The blank in My Hub is accepted because only a list file is held to the rules of
    // a file name.
    s.Key(keys::Home).Type("HLmy hubs.lst\rSMy Hub\rQ").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_GT(s.TimesShown(24, Centred(Invalid), Invalid), 0);
    EventRecord expected = r;
    expected.PutParameter("My Hub");
    EXPECT_EQ(Hex(s.Saved(1)), Hex(expected));
}

// The first answer to S/L is not echoed; once a line entry has run, the question asked again
// echoes its answer after the prompt.
TEST(EditHub, TheAnswerIsEchoedOnlyWhenTheQuestionIsAskedAgain) {
    const std::string question = "[S]ingle HUB or [L]ist of HUBS? [S/L]: ";
    // The question is 39 characters long and starts at column 5, so its answer belongs in column
    // 44.
    const int answerCol = 5 + static_cast<int>(question.size());
    EditorSession s({WithParameter(14, NodeMailAction, "Old Hub")});
    s.Key(keys::Home).Type("HLmy hubs.lst\rSMy Hub\rQ").Leave();
    ASSERT_TRUE(s.Run());
    // The two prompts tell the rounds apart: the list file prompt follows the first answer, and
    // the hub name prompt follows the second.
    const ScreenModel* first = s.FirstShowing(22, 5, "  Enter complete name of HUB list file: ");
    const ScreenModel* again = s.FirstShowing(22, 5, "  Enter Mail HUB Name:");
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->Text(21, 5, static_cast<int>(question.size()) + 1), question + " ");
    EXPECT_EQ(again->Text(21, 5, static_cast<int>(question.size()) + 1), question + "S");
    EXPECT_EQ(again->Text(21, answerCol + 1, 1), " ");
}

TEST(EditHub, EscapeInTheEntryLeavesTheParameterAndTheMenuAbandons) {
    const EventRecord r = WithParameter(13, NodeMailAction, "Old Hub");
    EditorSession s({r});
    // The edit under A comes first, so the untouched file shows that Escape drops earlier changes
    // along with the hub entry. A hex escape takes in every hex digit after it, so \x1b may be
    // followed by Q but not directly by a letter from A to F.
    s.Key(keys::Home).Type("A\t\rHSNew Hub\x1bQ").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.platform.KeysLeft(), 3u);
    EXPECT_EQ(s.program->table.Entry(1)->Parameter(), "Old Hub");
    EXPECT_TRUE(s.FileUntouched());
}

TEST(EditHub, AnEmptyEntryChangesNothing) {
    const EventRecord r = WithParameter(12, NodeMailAction, "Old Hub");
    EditorSession s({r});
    s.Key(keys::Home).Type("HS  \rQ").Leave();
    ASSERT_TRUE(s.Run());
    EXPECT_FALSE(s.program->table.TableChanged());
    EXPECT_TRUE(s.FileUntouched());
}

}  // namespace kalomer::test
