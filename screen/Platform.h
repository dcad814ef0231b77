// What the toolkit needs from the machine: keys, a clock, sound, and a place to show the
// screen model. The real terminal and the scripted console of the tests implement it.
// An interface only; uses the screen model.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kalomer {

class ScreenModel;

// A key as a PC BIOS delivers it: the character (0 for keys without one) and the scan code.
struct Key {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
    bool operator==(const Key&) const = default;
};

struct LocalTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

struct ToneStep {
    int frequency = 0;
    int ticks = 0;  // PC clock ticks of about 55 ms
};

inline constexpr double MillisecondsPerTick = 1000.0 / 18.2;

class Platform {
public:
    virtual ~Platform() = default;

    virtual int Rows() const = 0;  // rows of the screen, fixed at start-up
    virtual bool ColourDisplay() const = 0;

    virtual Key WaitKey() = 0;                 // blocks until a key arrives
    virtual std::optional<Key> TakeKey() = 0;  // a waiting key, without waiting
    // Waits until a key is waiting or the monotonic clock reaches `untilMs`; true for a key.
    virtual bool WaitForKey(std::int64_t untilMs) = 0;

    virtual std::int64_t MonotonicMs() = 0;
    virtual LocalTime Now() = 0;

    // One sound made of steps, lasting their total duration; typed keys stay queued meanwhile.
    virtual void Sound(const std::vector<ToneStep>& steps) = 0;

    // Brings the display up to date with the model.
    virtual void Show(const ScreenModel& screen) = 0;
};

}  // namespace kalomer
