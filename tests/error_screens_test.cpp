// The fatal-error screens and the program end, on the scripted console: what each failure shows in
// rows 20-23, how long it waits, and what the screen looks like when the program has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ProgramEnd.h"
#include "screen/KeyTable.h"
#include "screen/Toolkit.h"
#include "tests/support/ScriptedPlatform.h"

namespace kalomer::test {
namespace {

const std::string Blank77(77, ' ');

// A console in the middle of a run: every cell drawn ('.' in 7 on 0), the colours of the message
// band (Highlight) current, as they are when a failure happens.
struct Failing {
    // The members are built in the order of their declaration, so platform and end exist before tk
    // takes them. The dots go out in 7 on 0 before Highlight is applied, so a cell drawn later in
    // the current colours differs from an untouched one by its colour as well as its text.
    explicit Failing(int rows = 25, bool colour = true) : platform(rows, colour), tk(platform, end) {
        tk.SetConsoleColours(7, 0);
        for (int row = 1; row <= rows; ++row) tk.PrintAt(row, 1, std::string(80, '.'));
        tk.ApplyColours(Highlight);
        tk.Locate(12, 30);
        // Set by hand, so that a test that finds it false knows the way out has cleared it.
        end.HandlerInstalled = true;
        end.CloseAllFiles = [this] { ++closes; };
    }
    ScriptedPlatform platform;
    EndState end;
    Toolkit tk;
    int closes = 0;
    std::int64_t waitedMs = -1;  // time passed beyond the sounds

    // Runs a way out; true when it ended the program with status 0.
    template <class F>
    bool Ends(F&& f) {
        const std::int64_t start = platform.virtualMs;
        bool ended = false;
        try {
            // A way out that returns instead of throwing leaves ended false, which the ASSERT_TRUE
            // around each call turns into a failure; an exception of another type passes through
            // to the test framework.
            f();
        } catch (const ProgramEnd& end) {
            ended = end.status == 0;
        }
        // SoundMs adds every sound the platform has recorded so far, not only those f made, so
        // Ends is meant to run once on a fresh Failing. After two tones and no wait the result is
        // 0.
        waitedMs = platform.virtualMs - start - SoundMs();
        return ended;
    }
    std::int64_t SoundMs() const {
        std::int64_t ms = 0;
        for (const auto& sound : platform.sounds) {
            double s = 0;
            for (const auto& step : sound) s += step.ticks * MillisecondsPerTick;
            // Each sound is cut to whole milliseconds before it is added. The test that expects a
            // wait of exactly 0 after two tones needs this sum to match the platform's clock to
            // the millisecond.
            ms += static_cast<std::int64_t>(s);
        }
        return ms;
    }
    std::string Text(int row, int col, int length) const { return tk.screen.Text(row, col, length); }
    int Fore(int row, int col) const { return Attribute::Fore(tk.screen.At(row, col).attr); }
    int Back(int row, int col) const { return Attribute::Back(tk.screen.At(row, col).attr); }

    // A row whose interior holds only `text` at `col`, the frame columns untouched.
    void ExpectBandRow(int row, const std::string& text, int col) const {
        SCOPED_TRACE("row " + std::to_string(row));
        std::string interior = Blank77;
        // Index 0 of the interior is column 2, hence col - 2: a text at column 19 starts at index
        // 17. An empty text skips this, so callers may give column 0 with it, which would
        // otherwise wrap to a huge index and make replace throw.
        if (!text.empty()) interior.replace(static_cast<std::size_t>(col - 2), text.size(), text);
        EXPECT_EQ(Text(row, 2, 77), interior);
        EXPECT_EQ(Text(row, 1, 1), ".");
        EXPECT_EQ(Text(row, 79, 2), "..");
    }
    void ExpectUntouched(int first, int last) const {
        for (int row = first; row <= last; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(Text(row, 1, 80), std::string(80, '.'));
            EXPECT_EQ(Fore(row, 40), 7);
            EXPECT_EQ(Back(row, 40), 0);
        }
    }
    void ExpectTwoTones() const {
        // The sizes are asserted before any element is read, since indexing an empty list would be
        // undefined. A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(platform.sounds.size(), 2u);
        ASSERT_EQ(platform.sounds[0].size(), 1u);
        ASSERT_EQ(platform.sounds[1].size(), 1u);
        EXPECT_EQ(platform.sounds[0][0].frequency, 660);
        EXPECT_EQ(platform.sounds[1][0].frequency, 550);
        EXPECT_EQ(platform.sounds[0][0].ticks, 2);
        EXPECT_EQ(platform.sounds[1][0].ticks, 2);
    }
};

// 43 characters, centred as the other messages are: 40 - 43 / 2 gives column 19.
const std::string PleaseWrite = ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<";
// The blanks at both ends belong to the text: its 57 characters start at column 12, so the first
// letter stands in column 13.
const std::string FiveSeconds = " Program will terminate in 5 seconds - or strike any key ";
const std::string FifteenSeconds = "Program will terminate in 15 seconds - or strike any key";

TEST(ErrorHandler, ProgramFaultShowsTheTracebackAndWaitsFiveSeconds) {
    struct Case {
        int number;
        std::string traceback;
    };
    // Numbers are written with room for a sign: a blank before 53, the minus before -3. 69 is the
    // last number before the device failures, which start at 70 and show their own messages.
    const Case cases[] = {
        {53, " ++ TRACEBACK: 53"},
        {1, " ++ TRACEBACK: 1"},
        {69, " ++ TRACEBACK: 69"},
        {-3, " ++ TRACEBACK:-3"},
        {0, ""},  // no number, no traceback line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        Failing f;
        ASSERT_TRUE(f.Ends([&] { f.tk.ErrorHandler(c.number); }));
        f.ExpectTwoTones();
        EXPECT_EQ(f.end.ErrorNumber, c.number);
        f.ExpectUntouched(1, 19);
        f.ExpectBandRow(20, "", 0);
        // The centring, worked: " ++ TRACEBACK: 53" has 17 characters, 17 / 2 is 8, and 40 - 8 is
        // column 32. The 16 characters for 1 or -3 give the same half and so the same column. For
        // the empty text the column is not used.
        f.ExpectBandRow(21, c.traceback, 40 - static_cast<int>(c.traceback.size()) / 2);
        f.ExpectBandRow(22, PleaseWrite, 19);
        f.ExpectBandRow(23, FiveSeconds, 12);
        f.ExpectUntouched(24, 25);
        // The messages keep the colours current when the failure happened.
        EXPECT_EQ(f.Fore(21, 34), 14);
        EXPECT_EQ(f.Back(21, 34), 1);
        EXPECT_EQ(f.Fore(23, 13), 14);
        EXPECT_EQ(f.Back(23, 13), 1);
        EXPECT_GT(f.waitedMs, 4900);
        EXPECT_LE(f.waitedMs, 5000);
        EXPECT_GE(f.closes, 1);
        EXPECT_FALSE(f.end.HandlerInstalled);
    }
}

TEST(ErrorHandler, TracebackOfFault53StartsAtColumn32) {
    Failing f;
    ASSERT_TRUE(f.Ends([&] { f.tk.ErrorHandler(53); }));
    EXPECT_EQ(f.Text(21, 32, 17), " ++ TRACEBACK: 53");
    EXPECT_EQ(f.Text(21, 31, 1), " ");
}

TEST(ErrorHandler, AKeyCutsTheFiveSecondWaitShortAndIsConsumed) {
    Failing f;
    f.platform.TypeAhead(KeyOfChar('x'));
    f.platform.Type(KeyOfChar('y'));
    ASSERT_TRUE(f.Ends([&] { f.tk.ErrorHandler(53); }));
    EXPECT_LT(f.waitedMs, 200);
    // Two keys were scripted and one is left: the wait takes the key that ends it and reads no
    // further.
    EXPECT_EQ(f.platform.KeysLeft(), 1u);
    f.ExpectBandRow(23, FiveSeconds, 12);
}

TEST(ErrorHandler, AFaultAfterAFailedFileServiceShowsTheECodeInstead) {
    Failing f;
    // This alone sets the case apart from the plain fault 53: the tones still sound, but the
    // ending shows the code on row 22, leaves row 23 blank and does not wait for a key.
    f.end.ECode = 261;
    ASSERT_TRUE(f.Ends([&] { f.tk.ErrorHandler(53); }));
    f.ExpectTwoTones();
    f.ExpectBandRow(20, "", 0);
    f.ExpectBandRow(21, "", 0);  // the traceback is cleared again
    f.ExpectBandRow(22, "ECode error: 261, Element: 0", 26);
    f.ExpectBandRow(23, "", 0);
    f.ExpectUntouched(24, 25);
    EXPECT_LT(f.waitedMs, 100);  // no wait
}

TEST(ErrorHandler, DeviceFailuresShowTheirMessageAndWaitFifteenSeconds) {
    struct Case {
        int number;
        std::string message;
        int column;
    };
    const Case cases[] = {
        {70, "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY", 15},
        {71, "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER", 14},
        {72, "FAULTY FLOPPY DISK - PLEASE USE ANOTHER", 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        Failing f;
        ASSERT_TRUE(f.Ends([&] { f.tk.ErrorHandler(c.number); }));
        f.ExpectTwoTones();
        EXPECT_EQ(f.end.ErrorNumber, c.number);
        f.ExpectUntouched(1, 19);
        f.ExpectBandRow(20, "", 0);
        f.ExpectBandRow(21, "", 0);
        f.ExpectBandRow(22, c.message, c.column);
        f.ExpectBandRow(23, FifteenSeconds, 12);
        f.ExpectUntouched(24, 25);
        // The message keeps the colours of the failure; the 15-second line is white on black.
        for (int col = c.column; col < c.column + static_cast<int>(c.message.size()); ++col) {
            ASSERT_EQ(f.Fore(22, col), 14) << "column " << col;
            ASSERT_EQ(f.Back(22, col), 1) << "column " << col;
        }
        for (int col = 12; col < 12 + static_cast<int>(FifteenSeconds.size()); ++col) {
            ASSERT_EQ(f.Fore(23, col), 7) << "column " << col;
            ASSERT_EQ(f.Back(23, col), 0) << "column " << col;
        }
        EXPECT_EQ(f.Back(23, 11), 1);  // the band around it was cleared in the failure's colours
        EXPECT_GT(f.waitedMs, 14900);
        EXPECT_LE(f.waitedMs, 15000);
        EXPECT_GE(f.closes, 1);
        EXPECT_FALSE(f.end.HandlerInstalled);
    }
}

TEST(ErrorHandler, AKeyCutsTheFifteenSecondWaitShort) {
    Failing f;
    f.platform.TypeAhead(keys::Enter);
    ASSERT_TRUE(f.Ends([&] { f.tk.ErrorHandler(71); }));
    EXPECT_LT(f.waitedMs, 200);
    EXPECT_EQ(f.platform.KeysLeft(), 0u);
}

TEST(ErrorHandler, OtherDeviceFailuresShowNoMessageAndDoNotWait) {
    // 73 is the first number past those with a message; the larger ones must behave like it, with
    // the tones and a cleared band but no text.
    for (int number : {73, 74, 99, 255, 1000}) {
        SCOPED_TRACE(number);
        Failing f;
        ASSERT_TRUE(f.Ends([&] { f.tk.ErrorHandler(number); }));
        f.ExpectTwoTones();
        EXPECT_EQ(f.end.ErrorNumber, number);
        f.ExpectUntouched(1, 19);
        for (int row = 20; row <= 23; ++row) f.ExpectBandRow(row, "", 0);
        f.ExpectUntouched(24, 25);
        EXPECT_EQ(f.waitedMs, 0);
    }
}

TEST(ReportECode, ShowsTheCodeOnRow22AndEndsAtOnce) {
    struct Case {
        int ecode;
        std::string text;
        int column;
    };
    // Each text is centred by its own length: 28 characters start at column 26, the 26 of code 2
    // or -5 at column 27. The code takes a blank or a minus before it, as in the traceback.
    const Case cases[] = {
        {258, "ECode error: 258, Element: 0", 26}, {261, "ECode error: 261, Element: 0", 26},
        {339, "ECode error: 339, Element: 0", 26}, {2, "ECode error: 2, Element: 0", 27},
        {-5, "ECode error:-5, Element: 0", 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ecode);
        Failing f;
        ASSERT_TRUE(f.Ends([&] { f.tk.ReportECode(c.ecode); }));
        EXPECT_EQ(f.end.ECode, c.ecode);
        EXPECT_TRUE(f.platform.sounds.empty());
        // Row 20 stays as it was here, while ErrorHandler clears it too.
        f.ExpectUntouched(1, 20);
        f.ExpectBandRow(21, "", 0);
        f.ExpectBandRow(22, c.text, c.column);
        f.ExpectBandRow(23, "", 0);
        f.ExpectUntouched(24, 25);
        EXPECT_EQ(f.Fore(22, c.column), 14);
        EXPECT_EQ(f.Back(22, c.column), 1);
        EXPECT_EQ(f.waitedMs, 0);
        EXPECT_GE(f.closes, 1);
    }
}

TEST(ReportECode, KeysTypedMeanwhileAreLeftAlone) {
    Failing f;
    f.platform.TypeAhead(KeyOfChar('a'));
    ASSERT_TRUE(f.Ends([&] { f.tk.ReportECode(258); }));
    EXPECT_EQ(f.platform.KeysLeft(), 1u);  // it never waited, so nothing took the key
}

TEST(EndProgram, LeavesTheScreenAsItWasWithTheCursorOnTheLastRow) {
    struct Case {
        int displayRows;
        int lastRow;
    };
    const Case cases[] = {{24, 24}, {25, 25}, {50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayRows);
        Failing f(c.displayRows);
        // Colours other than 7 on 0, so that the later check of the current colours proves a
        // reset, and a text in them, so that redrawing the screen in one colour would be noticed.
        f.tk.SetConsoleColours(2, 5);
        f.tk.PrintAt(7, 3, "some text in other colours");
        std::vector<Cell> before;
        for (int row = 1; row <= c.displayRows; ++row)
            for (int col = 1; col <= 80; ++col) before.push_back(f.tk.screen.At(row, col));

        ASSERT_TRUE(f.Ends([&] { f.tk.EndProgram(); }));

        std::vector<Cell> after;
        for (int row = 1; row <= c.displayRows; ++row)
            for (int col = 1; col <= 80; ++col) after.push_back(f.tk.screen.At(row, col));
        EXPECT_EQ(after, before);
        EXPECT_EQ(f.tk.ScreenRows(), c.lastRow);
        EXPECT_EQ(f.tk.screen.cursorRow, c.lastRow);
        EXPECT_EQ(f.tk.screen.cursorCol, 79);
        EXPECT_EQ(f.tk.CurrentFore(), 7);
        EXPECT_EQ(f.tk.CurrentBack(), 0);
        EXPECT_FALSE(f.end.HandlerInstalled);
        EXPECT_GE(f.closes, 1);
        EXPECT_TRUE(f.platform.sounds.empty());
        EXPECT_EQ(f.waitedMs, 0);
        EXPECT_EQ(f.platform.LastShown(), &f.tk.screen);  // the final screen went to the display
    }
}

TEST(EndProgram, ADisplayWithoutARowCountEndsOnRow24) {
    // With 0 rows the fixture's drawing loop does nothing, and the program end must fall back on
    // 24 rows.
    Failing f(0);
    ASSERT_TRUE(f.Ends([&] { f.tk.EndProgram(); }));
    EXPECT_EQ(f.tk.ScreenRows(), 24);
    EXPECT_EQ(f.tk.screen.cursorRow, 24);
    EXPECT_EQ(f.tk.screen.cursorCol, 79);
}

TEST(ErrorHandler, OnAMonochromeDisplayTheMessageKeepsTheMonochromeHighlight) {
    Failing f(25, false);
    ASSERT_TRUE(f.Ends([&] { f.tk.ErrorHandler(72); }));
    // Column 21 is where the 39-character message of 72 starts. Highlight is 15 on 0 here where
    // the colour display has 14 on 1; the waiting line is 7 on 0 on both.
    EXPECT_EQ(f.Fore(22, 21), 15);
    EXPECT_EQ(f.Back(22, 21), 0);
    EXPECT_EQ(f.Fore(23, 12), 7);
    EXPECT_EQ(f.Back(23, 12), 0);
}

}  // namespace
}  // namespace kalomer::test
