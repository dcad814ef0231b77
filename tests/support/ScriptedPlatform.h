// The console that tests drive: keys queued in advance, a virtual clock, every cell readable.
// Owns the queued keys, the virtual clock and the sounds made; uses the platform interface.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/ProgramEnd.h"
#include "screen/Platform.h"
#include "screen/ScreenModel.h"

namespace kalomer {

// The script has no more keys to give: the run ends here as an EndProgram would end it, and the
// platform remembers that its keys ran out (Exhausted), so a session can tell the two apart.
struct ScriptExhausted : ProgramEnd {};

class ScriptedPlatform : public Platform {
public:
    explicit ScriptedPlatform(int rows = 25, bool colour = true) : rows_(rows), colour_(colour) {}

    // A queued key is typed when the program next waits for one. A key typed ahead is already
    // in the keyboard buffer: a flush discards it and a pause is cut short by it.
    void Type(Key key, bool typedAhead = false) { keys_.push_back({key, typedAhead}); }
    void Type(std::string_view text);  // printable characters with their scan codes
    void TypeAhead(Key key) { Type(key, true); }

    LocalTime clock;                            // the local date and time at virtual time 0
    std::vector<std::vector<ToneStep>> sounds;  // every sound made, in order
    std::int64_t virtualMs = 0;
    int shows = 0;

    std::size_t KeysLeft() const { return keys_.size(); }
    bool Exhausted() const { return exhausted_; }  // a wait found no key left
    const ScreenModel* LastShown() const { return lastShown_; }

    int Rows() const override { return rows_; }
    bool ColourDisplay() const override { return colour_; }
    Key WaitKey() override;
    std::optional<Key> TakeKey() override;
    bool WaitForKey(std::int64_t untilMs) override;
    std::int64_t MonotonicMs() override { return virtualMs; }
    LocalTime Now() override;
    void Sound(const std::vector<ToneStep>& steps) override;
    void Show(const ScreenModel& screen) override {
        ++shows;
        lastShown_ = &screen;
    }

private:
    bool exhausted_ = false;
    struct QueuedKey {
        Key key;
        bool typedAhead;
    };
    int rows_;
    bool colour_;
    std::deque<QueuedKey> keys_;
    const ScreenModel* lastShown_ = nullptr;
};

}  // namespace kalomer
