/*
 * Plays queued keys to the program and keeps time by a counter, so that waits and sounds cost no
 * real time. Keys leave the queue from the front; waits and sounds move virtualMs on, and Now adds
 * it to the clock the test set.
 */
#include "tests/support/ScriptedPlatform.h"

#include <ctime>

#include "base/ProgramEnd.h"
#include "screen/KeyTable.h"

namespace kalomer {

void ScriptedPlatform::Type(std::string_view text) {
    for (char c : text) Type(KeyOfChar(static_cast<unsigned char>(c)));
}

Key ScriptedPlatform::WaitKey() {
    if (keys_.empty()) {
        // Set before the throw, so that it still tells after the run has unwound.
        exhausted_ = true;
        throw ScriptExhausted{};
    }
    const Key k = keys_.front().key;
    keys_.pop_front();
    virtualMs += 1;  // typing takes a moment
    return k;
}

std::optional<Key> ScriptedPlatform::TakeKey() {
    // An ordinary key at the front hides typed-ahead keys behind it, which keeps the script's
    // order.
    if (keys_.empty() || !keys_.front().typedAhead) return std::nullopt;
    const Key k = keys_.front().key;
    keys_.pop_front();
    return k;
}

bool ScriptedPlatform::WaitForKey(std::int64_t untilMs) {
    if (!keys_.empty() && keys_.front().typedAhead) return true;
    // A deadline already past leaves the time alone, so the clock does not run backwards.
    if (untilMs > virtualMs) virtualMs = untilMs;
    return false;
}

LocalTime ScriptedPlatform::Now() {
    std::tm t{};
    t.tm_year = clock.year - 1900;
    t.tm_mon = clock.month - 1;
    t.tm_mday = clock.day;
    t.tm_hour = clock.hour;
    t.tm_min = clock.minute;
    // May pass 59: 16:05:00 with virtualMs 125000 gives 125 seconds, which timegm turns into
    // 16:07:05.
    t.tm_sec = clock.second + static_cast<int>(virtualMs / 1000);
    t.tm_isdst = 0;
    timegm(&t);  // normalises the fields
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

void ScriptedPlatform::Sound(const std::vector<ToneStep>& steps) {
    sounds.push_back(steps);
    double ms = 0;
    for (const auto& s : steps) ms += s.ticks * MillisecondsPerTick;
    virtualMs += static_cast<std::int64_t>(ms);
}

}  // namespace kalomer
