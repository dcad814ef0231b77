// Steps the terminal tests share: a fixture node on disk, what a file looked like, and the
// screens a person waits for between keys.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/Tmux.h"
#include "tests/support/Session.h"

namespace kalomer::e2e {

inline constexpr const char* NodePrompt = "Which NODE event file to edit [ENTER=Quit]: ";
inline constexpr const char* KeyHelp =
    "[PgUp/PgDn] = scroll events    [Home] = edit this event    [End] = exit";
inline constexpr const char* MenuPrompt = "Select function: ";

// A glyph (UTF-8) `times` over, as a row of the screen holds it.
inline std::string Repeat(const std::string& glyph, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += glyph;
    return out;
}

// The bytes and the modification time of a file, to tell "untouched" from "written".
struct FileState {
    std::string bytes;
    timespec modified{};

    static FileState Of(const std::string& path) { return {test::ReadBytes(path), test::ModifiedTime(path)}; }
    bool operator==(const FileState& o) const {
        return bytes == o.bytes && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// A folder that is the current directory, holding node 7 with three events of distinct bytes
// and an old modification time, so that any write shows.
struct NodeFolder {
    test::TempFolder folder;
    std::vector<EventRecord> records = {test::PatternRecord(4), test::PatternRecord(5),
                                        test::PatternRecord(6)};
    std::string path = folder / "EVENT.7";

    NodeFolder() {
        test::WriteEventFile(path, records);
        test::SetModifiedTime(path, 1000000000, 123456789);
    }
    std::string Path() const { return folder.Path().string(); }
    FileState State() const { return FileState::Of(path); }
};

// Types a node number at the prompt and waits for its first event.
inline bool OpenNode(Tmux& t, const std::string& node, int count) {
    if (!t.WaitForText(10, 17, NodePrompt)) return false;
    t.Keys({node, "Enter"});
    return t.WaitForText(6, 19, "1/" + std::to_string(count) + "    ");
}

// Home at the browse loop, and the field menu waits.
inline bool OpenMenu(Tmux& t) {
    t.Key("Home");
    return t.WaitForText(21, 5, MenuPrompt);
}

// H and S at the field menu: the single hub name's entry field waits, empty.
inline bool OpenHubEntry(Tmux& t) {
    t.Key("H");
    if (!t.WaitForText(21, 5, "[S]ingle HUB or [L]ist of HUBS? [S/L]: ")) return false;
    t.Key("S");
    return t.WaitForText(22, 5, "  Enter Mail HUB Name:");
}

// A, TAB and ENTER at the field menu: the shown event's action steps to the next one in memory.
inline bool StepAction(Tmux& t, int fromAction) {
    t.Key("A");
    if (!t.WaitForText(21, 5, "Select Action:  ")) return false;
    t.Key("Tab");
    if (!t.WaitForText(8, 19, std::string(ActionNames[(fromAction + 1) % 15]))) return false;
    t.Key("Enter");
    return t.WaitForText(21, 5, MenuPrompt);
}

}  // namespace kalomer::e2e
