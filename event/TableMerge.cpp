/*
 * Merges three versions of an event table by asking, for each field, which side moved away from
 * the version first loaded. The operator's events come first, in their own order, and are merged
 * field by field where their slot can still be matched; slots the disk has beyond the loaded ones
 * follow. Conflicts are listed beside the merged table and do not stop the merge.
 */
#include "event/TableMerge.h"

#include <algorithm>

namespace kalomer {

// A length byte and its text area form one field, so a merge cannot pair one side's length with
// the other side's text. The schedule needs a second range because its weekday byte lies apart;
// elsewhere that range has width 0, which compares equal and copies nothing.
const std::vector<MergeField> MergeFields = {
    {"Method", {MethodOffset, 1}},
    {"Action", {ActionOffset, 1}},
    {"Lowest baud", {MinBaudOffset, 4}},
    {"Enabled", {EnabledOffset, 1}},
    {"Next run", {NextRunOffset, RunStampSize}},
    {"Last run", {LastRunOffset, RunStampSize}},
    {"Terminate", {TerminateOffset, 1}},
    {"File/Hub", {ParameterLengthOffset, 1 + ParameterAreaSize}},
    {"Schedule", {ScheduleKindOffset, RecordSize - ScheduleKindOffset}, {DaysOffset, 1}},
};

namespace {

bool SameIn(const EventRecord& a, const EventRecord& b, const MergeField& f) {
    for (const auto& r : {f.first, f.second})
        if (!std::equal(a.bytes.begin() + r.offset, a.bytes.begin() + r.offset + r.width,
                        b.bytes.begin() + r.offset))
            return false;
    return true;
}

void CopyField(EventRecord& to, const EventRecord& from, const MergeField& f) {
    for (const auto& r : {f.first, f.second})
        std::copy(from.bytes.begin() + r.offset, from.bytes.begin() + r.offset + r.width,
                  to.bytes.begin() + r.offset);
}

}  // namespace

MergeResult MergeTables(const std::vector<EventRecord>& loaded, const std::vector<EventRecord>& onDisk,
                        const std::vector<EditedEvent>& edited, int maxEvents) {
    MergeResult result;
    const int loadedCount = static_cast<int>(loaded.size());
    const int diskCount = static_cast<int>(onDisk.size());
    // Slots are known by position only: once some are gone, which event sits where on disk
    // cannot be told, so nothing of the disk's events is merged field by field.
    const bool vanished = diskCount < loadedCount;
    if (vanished)
        result.conflicts.push_back({MergeConflict::Kind::SlotsVanished, 0, {}, loadedCount - diskCount});

    // One element more than there are slots lets the slot number, counted from 1, be the index.
    std::vector<bool> seen(static_cast<std::size_t>(loadedCount) + 1, false);
    for (const auto& e : edited) {
        EventRecord mine = e.record;
        const int s = e.loadedSlot;
        // A slot that is out of range or already taken by another entry counts as a new event.
        if (s < 1 || s > loadedCount || seen[s] || vanished) {
            if (s >= 1 && s <= loadedCount) seen[s] = true;
            result.merged.push_back(mine);
            continue;
        }
        seen[s] = true;
        const EventRecord& base = loaded[s - 1];
        const EventRecord& theirs = onDisk[s - 1];
        for (const auto& f : MergeFields) {
            const bool mineChanged = !SameIn(mine, base, f);
            const bool theirsChanged = !SameIn(theirs, base, f);
            if (!theirsChanged) continue;
            // With 2 loaded and 3 on disk, an operator's 2 becomes 3, a 5 stays 5 and is listed as
            // a conflict, and a 3 is agreement.
            if (!mineChanged) CopyField(mine, theirs, f);
            else if (!SameIn(mine, theirs, f))
                result.conflicts.push_back({MergeConflict::Kind::FieldDiffers, s, f.name, 0});
        }
        result.merged.push_back(mine);
    }
    // Does nothing when slots have vanished, as the disk count is then below the loaded count.
    for (int k = loadedCount; k < diskCount; ++k) result.merged.push_back(onDisk[k]);
    const int total = static_cast<int>(result.merged.size());
    if (total > maxEvents) result.conflicts.push_back({MergeConflict::Kind::TooManyEvents, 0, {}, total});
    return result;
}

}  // namespace kalomer
