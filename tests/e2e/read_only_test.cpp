// -R in a real terminal, run by a user who may only read the node's file: every key that would
// change the node is refused with its notice, paging, review and help work, End writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/Steps.h"

namespace kalomer::e2e {

namespace {

constexpr const char* Refused = "READ-ONLY: this node is open for looking only";

// A key, its refusal, and the main screen back: a key typed during the notice's pause ends it.
bool RefusedKey(Tmux& t, const std::string& key) {
    t.Key(key);
    if (!t.WaitForText(22, 40 - static_cast<int>(std::string_view(Refused).size()) / 2, Refused))
        return false;
    t.Key("x");
    return t.WaitForText(22, 5, KeyHelp);
}

}  // namespace

TEST(TerminalReadOnly, EveryEditKeyIsRefusedAndTheFileKeepsItsBytesAndTime) {
    NodeFolder node;
    chmod(node.Path().c_str(), 0755);
    chmod(node.path.c_str(), 0444);
    const FileState before = node.State();
    Tmux::Options options;
    options.arguments = {"-R", "7"};
    if (geteuid() == 0) {
        // As root every file may be written: the program runs as an ordinary user instead.
        const std::string asReader = node.folder / "as-reader";
        std::ofstream(asReader)
            << "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups -- \"$@\"\n";
        chmod(asReader.c_str(), 0755);
        options.wrapper = asReader;
    }
    {
        // Without -R the same user is refused: the file really may only be read.
        Tmux::Options editing = options;
        editing.arguments = {"7"};
        Tmux e(node.Path(), editing);
        ASSERT_TRUE(e.WaitForExit());
        EXPECT_EQ(e.ExitStatus(), 3);
        EXPECT_TRUE(e.LastScreen().Holds("ECode error: 261, Element: 0"));
    }
    Tmux t(node.Path(), options);
    ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
    EXPECT_TRUE(t.Capture().Row(1).find(" READ-ONLY ") != std::string::npos) << t.Capture().Dump();
    for (const std::string key : {"Home", "IC", "DC", "s", "S", "c", "C"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(RefusedKey(t, key));
        ASSERT_TRUE(t.WaitForText(6, 19, "1/3    "));
    }
    t.Key("PageUp");
    ASSERT_TRUE(t.WaitForText(6, 19, "2/3    "));
    t.Key("R");
    ASSERT_TRUE(t.WaitForText(6, 3, "#  Act  Description"));
    t.Key("Escape");
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("F1");
    ASSERT_TRUE(t.WaitForAnywhere("Keys on the main screen"));
    ASSERT_TRUE(t.WaitForAnywhere("this node is open for looking only"));
    t.Key("Home");  // closes the help, and only that
    ASSERT_TRUE(t.WaitForText(22, 5, KeyHelp));
    t.Key("End");
    ASSERT_TRUE(t.WaitForText(10, 17, NodePrompt));
    t.Key("Enter");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_TRUE(t.TerminalModeRestored()) << t.TerminalModes();
    EXPECT_TRUE(node.State() == before);
    // Nothing of the program's beside the file: no journal, side file or temporary file.
    for (const auto& e : std::filesystem::directory_iterator(node.Path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "EVENT.7" || name == "as-reader" || name.rfind("e2e-", 0) == 0) << name;
    }
}

}  // namespace kalomer::e2e
