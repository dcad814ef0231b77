/*
 * Keeps the events of a node as an array from entry 1 on, with a parallel array of the file slots
 * they came from; whatever moves an entry must move its origin too. Load fills both, the editing
 * methods rearrange them, and FileImage turns the entries back into file bytes. Changes raise
 * revision_, and those other than Load and EditEntry also set tableChanged_.
 */
#include "event/EventTable.h"

#include <algorithm>

#include "event/DateCodec.h"

namespace kalomer {

namespace {
constexpr int MinutesPerDay = 1440;
}

// The span begins at the first event, not at the header slot: event k is read from byte 105 * (k -
// 1). The count must not exceed MaxEvents, as the arrays are indexed without a check.
void EventTable::Load(std::span<const std::uint8_t> slots, int count) {
    for (int k = 1; k <= count; ++k) {
        EventRecord r;
        const auto from = slots.begin() + static_cast<long>(RecordSize) * (k - 1);
        std::copy(from, from + RecordSize, r.bytes.begin());
        entries_[k] = r;
        origins_[k] = static_cast<short>(k);
    }
    count_ = count;
    tableChanged_ = false;
    ++revision_;
}

std::size_t EventTable::FileImage(std::span<std::uint8_t> out) {
    // Entry 0 is blanked on each call, so the header goes out as zeros. With two events the result
    // is 3 * 105 = 315 bytes.
    entries_[0] = EventRecord{};
    std::size_t at = 0;
    for (int i = 0; i <= count_; ++i) {
        const auto& entry = entries_[i];
        if (!entry) continue;
        std::copy(entry->bytes.begin(), entry->bytes.end(), out.begin() + static_cast<long>(at));
        at += RecordSize;
    }
    return at;
}

void EventTable::Delete(int n) {
    // Deleting event 3 of 5 moves 4 to 3 and 5 to 4; the old last entry is then cleared so that no
    // duplicate stays above the count.
    for (int i = n; i < count_; ++i) {
        entries_[i] = entries_[i + 1];
        origins_[i] = origins_[i + 1];
    }
    entries_[count_].reset();
    origins_[count_] = 0;
    --count_;
    tableChanged_ = true;
    ++revision_;
}

bool EventTable::Append(const EventRecord& record) {
    if (Full()) return false;
    entries_[++count_] = record;
    origins_[count_] = 0;
    tableChanged_ = true;
    ++revision_;
    return true;
}

void EventTable::SortByTime() {
    // Placing by minute of the day keeps events of the same minute in their order.
    std::array<TableEntry, MaxEvents + 1> scratch{};
    std::array<short, MaxEvents + 1> minuteKey{};
    // A copy is needed because origins_ is overwritten while the loop below still looks up old
    // positions.
    const std::array<short, MaxEvents + 1> origins = origins_;
    for (int i = 1; i <= count_; ++i) {
        auto& entry = entries_[i];
        if (!entry) {
            minuteKey[i] = -1;
        } else {
            const TimeParts t = TimeOfDayToText(entry->LongAt(NextRunOffset + RunStampTimeOffset));
            // A next run at 13:05 gets key 785. Seconds play no part, so 13:05:50 stays ahead of
            // 13:05:10 if it stood first.
            minuteKey[i] = static_cast<short>(t.hours * 60 + t.minutes);
        }
        scratch[i] = entry;
        entry.reset();
    }
    int slot = 1;
    for (int minute = 0; minute < MinutesPerDay; ++minute)
        for (int i = 1; i <= count_; ++i)
            if (minuteKey[i] == minute) {
                origins_[slot] = origins[i];
                entries_[slot++] = scratch[i];
                scratch[i].reset();
            }
    tableChanged_ = true;
    ++revision_;
}

void EventTable::Restore(std::span<const EditedEvent> events) {
    // Events past the 200th are dropped. Unlike Load, the loop runs over all entries and empties
    // those above the new count.
    const int n = static_cast<int>(std::min<std::size_t>(events.size(), MaxEvents));
    for (int k = 1; k <= MaxEvents; ++k) {
        const bool held = k <= n;
        entries_[k] = held ? TableEntry(events[static_cast<std::size_t>(k - 1)].record) : TableEntry();
        origins_[k] =
            held ? static_cast<short>(events[static_cast<std::size_t>(k - 1)].loadedSlot) : short{0};
    }
    count_ = n;
    tableChanged_ = true;
    ++revision_;
}

// The revision rises before the caller stores anything, so each edit should fetch the reference
// anew; stores through a kept one go uncounted. tableChanged_ is left alone, which is why field
// edits also need MarkChanged.
EventRecord& EventTable::EditEntry(int i) {
    ++revision_;
    auto& entry = entries_.at(static_cast<std::size_t>(i));
    if (!entry) entry = EventRecord{};
    return *entry;
}

std::vector<EditedEvent> EventTable::Edited() const {
    std::vector<EditedEvent> edited;
    for (int i = 1; i <= count_; ++i)
        if (const auto& entry = Entry(i)) edited.push_back({*entry, LoadedSlot(i)});
    return edited;
}

}  // namespace kalomer
