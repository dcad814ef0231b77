// The agenda: every run of the events of many nodes inside a window, in time order, as a table
// for people, tab-separated lines for awk, or JSON under the export's field names. The time
// left to each run is told as systemctl list-timers tells it ("5h 3min", "2 days"). The clock
// and the zone come in as arguments. Uses the runs a schedule gives, the screens' texts of a
// record, the code page and the JSON form's layout (EventJson).
#pragma once

#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "event/LocalZone.h"
#include "event/NodeEvents.h"
#include "event/RunProjection.h"

namespace kalomer {

struct AgendaRun {
    std::size_t node;  // index into the nodes given
    int event;         // counted from 1
    ProjectedRun run;
};

// The runs of the events inside `window`, stored next runs before it included (overdue); the
// disabled events' runs only when `disabled`. Ordered by instant, then node, then event.
std::vector<AgendaRun> AgendaRuns(std::span<const NodeEvents> nodes, const LocalZone& zone, RunWindow window,
                                  bool disabled);

// The time from `now` to `at` as list-timers' LEFT ("45s", "5min 3s", "5h 3min", "7h",
// "1 day 3h", "2 days", "1 weeks 2 days", "3 months 2 days"); "now" at the very second; a time
// passed is "overdue" and that span ("overdue 2h 5min").
std::string LeftText(std::time_t now, std::time_t at);

// "Sun 2027-01-03 18:00".
std::string AgendaWhen(WallTime wall);

enum class AgendaForm { Table, Tabs, Json };
std::string AgendaText(std::span<const NodeEvents> nodes, std::span<const AgendaRun> runs, std::time_t now,
                       AgendaForm form);

}  // namespace kalomer
