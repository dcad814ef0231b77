// Test support for the event editor: a whole program on a scripted console that keeps a copy of
// the screen whenever the program shows it (before each key, pause and sound), so notices that a
// later command wipes can still be checked, and the node file's bytes and stamp before and after.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/ProgramEnd.h"
#include "tests/support/Session.h"

namespace kalomer::test {

class RecordingPlatform : public ScriptedPlatform {
public:
    using ScriptedPlatform::ScriptedPlatform;
    std::vector<ScreenModel> shown;  // every screen the program showed, in order
    std::vector<ScreenModel> atKey;  // the screen each time the program waited for a key

    void Show(const ScreenModel& screen) override {
        ScriptedPlatform::Show(screen);
        shown.push_back(screen);
    }
    Key WaitKey() override {
        if (LastShown()) atKey.push_back(*LastShown());
        return ScriptedPlatform::WaitKey();
    }
};

inline std::string Hex(std::string_view bytes) {
    std::string s;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}
inline std::string Hex(const EventRecord& r) { return Hex(r.View()); }
inline std::string Hex(const EventRecord& r, int offset, int length) {
    return Hex(r.View().substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

inline std::string Repeat(const std::string& keys, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += keys;
    return s;
}

// EVENT.7 holding `records`, with a known stamp; the session opens node 7 at once.
class EditorSession {
public:
    explicit EditorSession(const std::vector<EventRecord>& records) : path(folder / "EVENT.7") {
        WriteEventFile(path, records);
        SetModifiedTime(path, 1000000000, 123456789);
        before = ReadBytes(path);
        platform.clock = {2026, 12, 22, 16, 5, 0};
        program = std::make_unique<Program>(platform);
        Type("7\r");
    }

    TempFolder folder;
    std::string path;
    std::string before;
    RecordingPlatform platform{25, true};
    std::unique_ptr<Program> program;

    EditorSession& Type(const std::string& text) {
        TypeText(platform, text);
        return *this;
    }
    EditorSession& Key(kalomer::Key k) {
        platform.Type(k);
        return *this;
    }
    // End leaves the node (saving a changed table); the empty answer at the node prompt ends.
    EditorSession& Leave() { return Key(keys::End).Type("\r"); }

    // Once only: a program stopped by running out of keys cannot be taken up again.
    bool Run() {
        if (ran_) throw std::logic_error("a session runs once");
        ran_ = true;
        try {
            status = program->Run();
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    int status = -1;

private:
    bool ran_ = false;

public:

    std::string Text(int row, int col, int length) const { return program->tk.screen.Text(row, col, length); }
    int Fore(int row, int col) const { return Attribute::Fore(program->tk.screen.At(row, col).attr); }
    int Back(int row, int col) const { return Attribute::Back(program->tk.screen.At(row, col).attr); }

    // The file kept its bytes and its modification time.
    bool FileUntouched() const {
        const timespec t = ModifiedTime(path);
        return ReadBytes(path) == before && t.tv_sec == 1000000000 && t.tv_nsec == 123456789;
    }
    // Event n (1-based) of the file as it is now.
    EventRecord Saved(int n) const {
        const std::string bytes = ReadBytes(path);
        return EventRecord::FromBytes(std::string_view(bytes).substr(static_cast<std::size_t>(RecordSize * n), RecordSize));
    }
    int SavedCount() const { return static_cast<int>(ReadBytes(path).size() / RecordSize) - 1; }

    // How many shown screens held `text` at (row, col).
    int TimesShown(int row, int col, const std::string& text) const {
        int n = 0;
        for (const auto& s : platform.shown)
            if (s.Text(row, col, static_cast<int>(text.size())) == text) ++n;
        return n;
    }
    // The texts at (row, col) on the screens that waited for keys, repeats of the same text
    // in a row counted once: the order in which prompts came up.
    std::vector<std::string> PromptsAtKeys(int row, int col, int length) const {
        std::vector<std::string> out;
        for (const auto& s : platform.atKey) {
            const std::string t = s.Text(row, col, length);
            if (out.empty() || out.back() != t) out.push_back(t);
        }
        return out;
    }
    // The frequencies of the sounds made, one entry per tone or per alarm (its first step).
    std::vector<int> Tones() const {
        std::vector<int> out;
        for (const auto& steps : platform.sounds) out.push_back(steps.empty() ? 0 : steps.front().frequency);
        return out;
    }
};

}  // namespace kalomer::test
