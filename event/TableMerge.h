// The merge of the operator's table with a node file that another program changed while it was
// open: by record and by field, from three tables (as loaded, as on disk now, as edited), with
// no guess where the two changes meet. Uses the record layout only; reads no file.
#pragma once

#include <string_view>
#include <vector>

#include "event/EventRecord.h"

namespace kalomer {

// One field of a record as the merge sees it: the byte ranges that change together. The
// schedule is one field (its kind, interval, day, month and weekdays only make sense together).
struct MergeField {
    std::string_view name;
    struct Range {
        int offset;
        int width;
    };
    Range first;
    Range second{0, 0};
};
extern const std::vector<MergeField> MergeFields;

// An event of the operator's table and the slot of the file it was loaded from; 0 for an event
// the operator added.
struct EditedEvent {
    EventRecord record;
    int loadedSlot = 0;
    bool operator==(const EditedEvent&) const = default;
};

struct MergeConflict {
    enum class Kind {
        FieldDiffers,   // both changed `field` of the event loaded from `slot`, differently
        SlotsVanished,  // the file on disk has `count` fewer slots than were loaded
        TooManyEvents,  // the merged table would hold `count` events
    };
    Kind kind;
    int slot = 0;
    std::string_view field;
    int count = 0;
    bool operator==(const MergeConflict&) const = default;
};

struct MergeResult {
    std::vector<EventRecord> merged;  // the operator's events in table order, then the appended ones
    std::vector<MergeConflict> conflicts;
    bool Clean() const { return conflicts.empty(); }
};

// `loaded` and `onDisk` hold the event slots 1.. of the file (index 0 is slot 1). A field the
// operator changed keeps the operator's value; one only the other program changed takes its
// value; events the other program appended come after the operator's; events the operator
// deleted stay deleted. Pure: the result depends on the three tables only.
MergeResult MergeTables(const std::vector<EventRecord>& loaded, const std::vector<EventRecord>& onDisk,
                        const std::vector<EditedEvent>& edited, int maxEvents);

}  // namespace kalomer
