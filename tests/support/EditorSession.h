// Test support for the event editor: a recorded session on a node file of the test's, and the
// file's bytes and stamp before and after.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/ProgramEnd.h"
#include "tests/support/Hex.h"
#include "tests/support/Session.h"

namespace kalomer::test {

inline std::string Repeat(const std::string& keys, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += keys;
    return s;
}

// The fresh folder of an editor session, made before the session's program, so that the program
// takes the folder's own state folder and never the operator's real one.
struct SessionFolder {
    TempFolder folder;
};

// EVENT.7 holding `records`, with a known stamp, in a fresh folder; the session records every
// screen and opens node 7 at once.
class EditorSession : private SessionFolder, public Session {
public:
    explicit EditorSession(const std::vector<EventRecord>& records)
        : Session(25, true, true), path(folder / "EVENT.7") {
        WriteEventFile(path, records);
        SetModifiedTime(path, 1000000000, 123456789);
        before = ReadBytes(path);
        Type("7\r");
    }

    using SessionFolder::folder;
    std::string path;
    std::string before;

    // End leaves the node (saving a changed table); the empty answer at the node prompt ends.
    EditorSession& Leave() {
        Key(keys::End).Type("\r");
        return *this;
    }
    EditorSession& Type(const std::string& text) {
        Session::Type(text);
        return *this;
    }
    EditorSession& Key(kalomer::Key k) {
        Session::Key(k);
        return *this;
    }

    // The file kept its bytes and its modification time.
    bool FileUntouched() const {
        const timespec t = ModifiedTime(path);
        return ReadBytes(path) == before && t.tv_sec == 1000000000 && t.tv_nsec == 123456789;
    }
    // Event n (1-based) of the file as it is now.
    EventRecord Saved(int n) const {
        const std::string bytes = ReadBytes(path);
        return EventRecord::FromBytes(
            std::string_view(bytes).substr(static_cast<std::size_t>(RecordSize * n), RecordSize));
    }
    int SavedCount() const { return static_cast<int>(ReadBytes(path).size() / RecordSize) - 1; }
};

}  // namespace kalomer::test
