// Test support for the browser: a whole program on a scripted console that keeps a copy of the
// screen whenever the program shows it (before each key, pause and sound), so that notices a
// later redraw covers can still be read, and that lets a test act right before a key is taken.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ProgramEnd.h"
#include "tests/support/Session.h"

namespace kalomer::test {

class WatchingPlatform : public ScriptedPlatform {
public:
    using ScriptedPlatform::ScriptedPlatform;

    std::vector<ScreenModel> shown;  // every screen shown, in order
    std::vector<ScreenModel> atKey;  // the screen each time the program waited for a key
    std::vector<std::int64_t> keyTimes;  // the virtual time of each of those waits
    // Runs right before key number n (0-based) is taken, after the screen has been noted.
    std::function<void(int n)> beforeKey;

    void Show(const ScreenModel& screen) override {
        ScriptedPlatform::Show(screen);
        shown.push_back(screen);
    }
    Key WaitKey() override {
        if (LastShown()) atKey.push_back(*LastShown());
        keyTimes.push_back(virtualMs);
        if (beforeKey) beforeKey(keysTaken_);
        ++keysTaken_;
        return ScriptedPlatform::WaitKey();
    }

private:
    int keysTaken_ = 0;
};

class WatchedSession {
public:
    explicit WatchedSession(int rows = 25, bool colour = true) : platform(rows, colour) {
        platform.clock = {2026, 12, 22, 16, 5, 0};
        program = std::make_unique<Program>(platform);
    }

    WatchingPlatform platform;
    std::unique_ptr<Program> program;

    WatchedSession& Type(const std::string& text) {
        TypeText(platform, text);
        return *this;
    }
    WatchedSession& Key(kalomer::Key k) {
        platform.Type(k);
        return *this;
    }
    WatchedSession& Keys(kalomer::Key k, int times) {
        for (int i = 0; i < times; ++i) platform.Type(k);
        return *this;
    }
    // Runs until the program ends (true) or the keys run out (false).
    bool Run() {
        try {
            status = program->Run();
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    int status = -1;

    const ScreenModel& Screen() const { return program->tk.screen; }
    std::string Text(int row, int col, int length) const { return Screen().Text(row, col, length); }
    std::string Row(int row) const { return Screen().RowText(row); }
    int Fore(int row, int col) const { return Attribute::Fore(Screen().At(row, col).attr); }
    int Back(int row, int col) const { return Attribute::Back(Screen().At(row, col).attr); }

    // The screen as the program waited for key n (0-based).
    const ScreenModel& AtKey(std::size_t n) const { return platform.atKey.at(n); }

    // Whether some shown screen held `text` at (row, col).
    bool Showed(int row, int col, const std::string& text) const {
        for (const auto& s : platform.shown)
            if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
        return false;
    }
    // The first shown screen that held `text` at (row, col), or none.
    const ScreenModel* FirstShowing(int row, int col, const std::string& text) const {
        for (const auto& s : platform.shown)
            if (s.Text(row, col, static_cast<int>(text.size())) == text) return &s;
        return nullptr;
    }
};

// Columns 2-78 of a row on a screen: the inside of the frame.
inline std::string Inside(const ScreenModel& s, int row) { return s.Text(row, 2, 77); }
inline const std::string Blank77(77, ' ');

}  // namespace kalomer::test
