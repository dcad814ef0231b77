// The built program under locales whose character set is UTF-8 and under those whose is not:
// the box characters in Unicode, or the terminal's own line drawing with nothing sent in UTF-8,
// on the screen and on the last screen left after the end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

// tmux reports a cell of the terminal's line drawing by its VT100 letter.
const std::string LineDrawnTop = "l" + Repeat("q", 77) + "k";
const std::string LineDrawnDivider = "t" + Repeat("q", 77) + "u";
const std::string UnicodeTop = "╔" + Repeat("═", 77) + "╗";
const std::string UnicodeDivider = "╠" + Repeat("═", 77) + "╣";

// An ISO-8859-1 locale of our own, in the folder, for LOCPATH; empty when it cannot be made.
std::string MakeLatin1Locale(const std::string& folder) {
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 '" + folder + "/en_US.ISO-8859-1' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? folder : "";
}

struct LocaleCase {
    const char* name;
    std::vector<std::string> environment;
    bool unicode;
};

// The frame, the field's fill and the last screen under one locale; outside UTF-8 no byte above
// 127 is sent at all.
void CheckFrameUnder(const LocaleCase& c) {
    SCOPED_TRACE(c.name);
    NodeFolder node;
    Tmux::Options options;
    options.environment = c.environment;
    options.recordOutput = true;
    Tmux t(node.Path(), options);
    const std::string top = c.unicode ? UnicodeTop : LineDrawnTop;
    ASSERT_TRUE(t.WaitForText(1, 1, top));
    ASSERT_TRUE(OpenNode(t, "7", 3));
    EXPECT_EQ(t.Capture().Text(5, 1, 79), c.unicode ? UnicodeDivider : LineDrawnDivider);
    // The field's fill: the PC's small dot, or its stand-in.
    ASSERT_TRUE(OpenMenu(t));
    ASSERT_TRUE(OpenHubEntry(t));
    ASSERT_TRUE(t.WaitForText(23, 10, c.unicode ? Repeat("∙", 60) : std::string(60, '.')));
    t.Key("Escape");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(t.LastScreen().Text(1, 1, 79), top) << t.LastScreen().Dump();
    EXPECT_EQ(t.LastScreen().Text(5, 1, 79), c.unicode ? UnicodeDivider : LineDrawnDivider);
    if (!c.unicode) {
        const std::string sent = t.Output();
        ASSERT_FALSE(sent.empty());
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (static_cast<unsigned char>(sent[i]) >= 0x80) {
                ADD_FAILURE() << "a byte above 127 was sent, at " << i << " of " << sent.size();
                break;
            }
    }
}

}  // namespace

TEST(TerminalLocales, TheCharacterSetOfTheLocaleDecidesHowTheFrameIsDrawn) {
    const LocaleCase cases[] = {
        {"LANG=C", {"LANG=C"}, false},
        {"LC_ALL=POSIX over a UTF-8 LANG", {"LC_ALL=POSIX"}, false},
        {"no locale named at all", {"LANG="}, true},
        {"a UTF-8 locale this machine lacks", {"LANG=xx_YY.UTF-8"}, true},
        {"C.UTF-8", {"LANG=C.UTF-8"}, true},
    };
    for (const auto& c : cases) CheckFrameUnder(c);
}

// A locale of a character set other than UTF-8 and ASCII needs the locale sources of the
// package `locales`, which a minimal system leaves out.
TEST(TerminalLocales, AnIso8859LocaleGetsTheLineDrawingToo) {
    test::TempFolder locales;
    const std::string latin1 = MakeLatin1Locale(locales.Path().string());
    if (latin1.empty())
        GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 here: the package locales is missing "
                        "(tools/install-deps --tests installs it)";
    CheckFrameUnder({"ISO-8859-1", {"LOCPATH=" + latin1, "LANG=en_US.ISO-8859-1"}, false});
}

}  // namespace kalomer::e2e
