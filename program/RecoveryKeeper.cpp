#include "program/RecoveryKeeper.h"

#include <unistd.h>

#include <cstdio>

namespace kalomer {

namespace {

std::string TimeText(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

}  // namespace

void RecoveryKeeper::Begin() {
    copies_.emplace(store_.Identity().target, store_.State());
    copied_ = table_.Revision();
    holding_ = false;
    startTime_ = StartTimeOf(static_cast<std::int32_t>(getpid()));
    failure_.clear();
    saidAt_.reset();
    toSay_ = false;
}

void RecoveryKeeper::Keep() {
    if (!copies_ || !table_.TableChanged() || table_.Revision() == copied_) return;
    RecoveryContent content;
    content.target = store_.Identity().target;
    content.device = store_.Identity().device;
    content.inode = store_.Identity().inode;
    content.madeAt = TimeText(inner_.Now());
    content.pid = static_cast<std::int32_t>(getpid());
    content.startTime = startTime_;
    content.bootId = BootId();
    content.base = store_.LoadedImage();
    for (int i = 1; i <= table_.Count(); ++i)
        if (const TableEntry& entry = table_.Entry(i))
            content.edited.push_back({*entry, table_.LoadedSlot(i)});
    // A copy that cannot be written (a full disk, say) is tried again at the next wait; the edit
    // itself goes on, and End's save does not depend on the copy. The band says so once for each
    // change that cannot be kept.
    if (copies_->Write(content, store_.Faults(), failure_) != 0) {
        if (saidAt_ != table_.Revision()) toSay_ = true;
        saidAt_ = table_.Revision();
        return;
    }
    failure_.clear();
    saidAt_.reset();
    copied_ = table_.Revision();
    holding_ = true;
}

void RecoveryKeeper::Discard() {
    if (copies_) copies_->RemoveOwn();
    copies_.reset();
    holding_ = false;
    failure_.clear();
    toSay_ = false;
}

}  // namespace kalomer
