#include <array>

#include "browser/Program.h"
#include "event/DateCodec.h"

namespace kalomer {

namespace {
constexpr int MinutesPerDay = 1440;
}

void Browser::SortByTime() {
    auto& tk = p_.tk;
    auto& store = p_.store;
    tk.ClearBand(21, 24);
    tk.ApplyColours(Highlight);
    tk.Locate(22, 1);
    if (store.EventCount < 2) {
        tk.ShowCentred("Not enough events to sort");
        tk.Pause(2);
    } else {
        tk.ShowCentred("Sorting events by execution time");
        // Placing by minute of the day keeps events of the same minute in their order.
        std::array<TableEntry, MaxEvents + 1> scratch{};
        std::array<short, MaxEvents + 1> minuteKey{};
        for (int i = 1; i <= store.EventCount; ++i) {
            auto& entry = store.EventTable[i];
            if (!entry) {
                minuteKey[i] = -1;
            } else {
                const TimeParts t = TimeOfDayToText(entry->LongAt(NextRunOffset + RunStampTimeOffset));
                minuteKey[i] = static_cast<short>(t.hours * 60 + t.minutes);
            }
            scratch[i] = entry;
            entry.reset();
        }
        int slot = 1;
        for (int minute = 0; minute < MinutesPerDay; ++minute)
            for (int i = 1; i <= store.EventCount; ++i)
                if (minuteKey[i] == minute) {
                    store.EventTable[slot++] = scratch[i];
                    scratch[i].reset();
                }
        tk.Pause(1);
    }
    p_.CurrentEvent = 1;
    store.TableChanged = true;
    p_.detail.ShowEvent();
}

}  // namespace kalomer
