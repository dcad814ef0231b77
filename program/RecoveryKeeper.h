// Keeps the recovery copy of the open node current while the operator edits. It stands between
// the toolkit and the platform: each time the program shows the screen or is about to wait for
// a key, a table that changed since the last copy is copied first, so that whatever ends the program next (a hangup,
// a signal, a kill, a power cut) loses at most the field being typed. The program discards the
// copy when the operator ends the node (End, or Escape at the field menu) and keeps it on every
// other way out. A copy that cannot be written (a full disk, a state folder that fails its
// check) is said once in the band, "edits are not being kept: REASON", and again at the next
// change that still cannot be kept; the edit itself goes on.
// Owns the copy of this process; uses the platform it wraps, the event table and the file store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "event/EventTable.h"
#include "event/FileStore.h"
#include "event/RecoveryCopy.h"
#include "screen/Platform.h"

namespace kalomer {

class RecoveryKeeper : public Platform {
public:
    RecoveryKeeper(Platform& inner, const EventTable& table, const FileStore& store)
        : inner_(inner), table_(table), store_(store) {}

    // The node is open for editing: its copy is kept from now on.
    void Begin();
    // Copies the table now when it changed since the last copy.
    void Keep();
    // The operator ended the node: its copy goes.
    void Discard();
    // Whether a copy of this process's edits is on disk, and whether it holds the table as it
    // is now.
    bool Holding() const { return holding_; }
    bool Current() const {
        return !copies_ || !table_.TableChanged() || (holding_ && copied_ == table_.Revision());
    }
    // Why the last copy could not be written; empty while copies are written.
    const std::string& Failure() const { return failure_; }
    // Puts a line in the band of the screen about to be shown: set by the composition root,
    // which owns the toolkit above this layer.
    std::function<void(const std::string& line)> SayInBand;

    int Rows() const override { return inner_.Rows(); }
    bool ColourDisplay() const override { return inner_.ColourDisplay(); }
    Key WaitKey() override {
        Keep();
        return inner_.WaitKey();
    }
    std::optional<Key> TakeKey() override { return inner_.TakeKey(); }
    bool WaitForKey(std::int64_t untilMs) override {
        Keep();
        return inner_.WaitForKey(untilMs);
    }
    std::int64_t MonotonicMs() override { return inner_.MonotonicMs(); }
    LocalTime Now() override { return inner_.Now(); }
    void Sound(const std::vector<ToneStep>& steps) override { inner_.Sound(steps); }
    // What the operator sees of an edit is in the copy before it reaches the screen.
    // A copy that could not be written is said on the screen before it is shown.
    void Show(const ScreenModel& screen) override {
        Keep();
        if (toSay_ && SayInBand) SayInBand("edits are not being kept: " + failure_);
        toSay_ = false;
        inner_.Show(screen);
    }

private:
    Platform& inner_;
    const EventTable& table_;
    const FileStore& store_;
    std::optional<RecoveryCopies> copies_;  // while a node is open for editing
    std::uint64_t copied_ = 0;              // the table's revision in the copy
    bool holding_ = false;
    std::uint64_t startTime_ = 0;  // of this process, which the copy names
    std::string failure_;
    std::optional<std::uint64_t> saidAt_;  // the revision whose failure the band last said
    bool toSay_ = false;
};

}  // namespace kalomer
