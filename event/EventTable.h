// The event table of the open node: entries 1 .. Count() are its events in file order, entry 0
// stands for the header slot, and TableChanged tells whether leaving must write the file. Every
// change of the table (delete, append, sort, and the edits of the shown event) goes through this
// type; its own operations raise TableChanged, and MarkChanged is the one other way to. Uses the record layout and the codec only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "event/EventRecord.h"
#include "event/TableMerge.h"

namespace kalomer {

inline constexpr int MaxEvents = 200;

class EventTable {
public:
    int Count() const { return count_; }
    bool Full() const { return count_ >= MaxEvents; }
    // Entry i (0-200); entries above Count() hold nothing of meaning.
    const TableEntry& Entry(int i) const { return entries_.at(static_cast<std::size_t>(i)); }
    // The file slot (1..) event i was loaded from, which it keeps through sorts and deletes;
    // 0 for an event added since the load.
    int LoadedSlot(int i) const { return origins_.at(static_cast<std::size_t>(i)); }

    // Whether leaving must write the file. The table's own changes below raise it; an edit of
    // the shown event's fields raises it through MarkChanged, the one call from outside that does.
    bool TableChanged() const { return tableChanged_; }
    void MarkChanged() {
        tableChanged_ = true;
        ++revision_;
    }
    // The table no longer stands for changes to write: the operator dropped them, or they turned
    // out to leave the file as it is.
    void ForgetChanges() { tableChanged_ = false; }
    // Counts every change of any entry (those that raise TableChanged and the shown event's
    // stores alike), so that a copy of the table can tell whether it is behind.
    std::uint64_t Revision() const { return revision_; }

    // The events of a file: `count` records of RecordSize bytes each from `slots`; the flag is
    // cleared. Entries above the new count keep whatever they held.
    void Load(std::span<const std::uint8_t> slots, int count);
    // The file the table stands for: the header slot of zeros, then every event in table order.
    // `out` holds (MaxEvents + 1) slots; gives the number of bytes written.
    std::size_t FileImage(std::span<std::uint8_t> out);

    // The events in table order, each with the slot it was loaded from (0 for one added).
    std::vector<EditedEvent> Edited() const;

    // The table as it was edited elsewhere: `events` in their order, each with the file slot it
    // was loaded from (0 for one added); TableChanged is raised.
    void Restore(std::span<const EditedEvent> events);
    // Event n (1 .. Count()) taken out; the later ones move up.
    void Delete(int n);
    // A new event after the last; false when the table is full.
    bool Append(const EventRecord& record);
    // Events ordered by the minute of the day of their next run; events of the same minute keep
    // their order.
    void SortByTime();

private:
    friend class ShownEvent;  // the editors' stores into the shown event's entry
    EventRecord& EditEntry(int i);

    std::array<TableEntry, MaxEvents + 1> entries_{};
    std::array<short, MaxEvents + 1> origins_{};
    int count_ = 0;
    bool tableChanged_ = false;
    std::uint64_t revision_ = 0;
};

}  // namespace kalomer
