#include "batch/ChangePlan.h"

#include <algorithm>
#include <ostream>

#include "base/Outcome.h"

#include "batch/BatchCommon.h"

namespace kalomer::batch {

namespace {

using Kind = CommandLine::Change::Kind;

// ---- the plan ----

// The events of a JSON of one node's events; false after each fault is said.
bool CheckedEvents(const std::string& json, BatchStreams io, std::vector<EventRecord>& events) {
    JsonEvents read;
    if (!CheckedJson(json, io, read)) return false;
    if (read.ofNodes) {
        Refuse(io.err, JsonName(json), "holds several nodes; --append takes the events of one",
               exitstatus::NotOpened);
        return false;
    }
    events = std::move(read.events);
    return true;
}

// The JSON of --import or --check, which may leave a node empty only when asked to.
bool ReadImport(const CommandLine& line, BatchStreams io, Plan& plan) {
    plan.replaces = true;
    plan.keepRunStamps = line.keepRunStamps;
    JsonEvents read;
    if (!CheckedJson(line.json, io, read)) return false;
    plan.ofNodes = read.ofNodes;
    plan.imported = std::move(read.events);
    plan.importedNodes = std::move(read.nodes);
    bool empty = !plan.ofNodes && plan.imported.empty();
    for (const JsonNodeEvents& n : plan.importedNodes)
        if (n.events.empty() && !line.allowEmpty) {
            Refuse(io.err, JsonName(line.json),
                   "node " + std::to_string(n.node) +
                       " holds no events; an import would leave that node empty (--allow-empty does that)",
                   exitstatus::NotOpened);
            empty = true;
        }
    if (empty && !line.allowEmpty) {
        if (!plan.ofNodes)
            Refuse(io.err, JsonName(line.json),
                   "holds no events; an import would leave the node empty (--allow-empty does that)",
                   exitstatus::NotOpened);
        return false;
    }
    return true;
}

// One --set, --delete or --append; false after the faults of its JSON are said.
bool StepOf(const CommandLine::Change& c, BatchStreams io, Plan::Step& step) {
    step.kind = c.kind;
    step.argument = c.argument;
    std::string why;  // the command line was checked: the arguments parse
    if (c.kind == Kind::Set)
        if (auto setting = ParseFieldSetting(c.argument, why)) step.setting = std::move(*setting);
    if (c.kind == Kind::Delete)
        if (auto pick = ParseEventPick(c.argument, why)) step.pick = std::move(*pick);
    return c.kind != Kind::Append || CheckedEvents(c.argument, io, step.appended);
}

// ---- the plan run on one node ----

std::string CountOf(std::size_t n) { return std::to_string(n) + (n == 1 ? " event" : " events"); }

// The node's events as the steps change them, and the faults said on the way.
struct Planning {
    std::vector<EditedEvent> events;
    const std::string& path;
    std::ostream& err;
    bool faulty = false;
    bool deletes = false;

    void Fault(int event, const std::string& field, const std::string& message) {
        err << StatusLine(path, ProblemText({event, field, message})) << '\n';
        faulty = true;
    }
    std::vector<EventRecord> Records() const {
        std::vector<EventRecord> now;
        for (const EditedEvent& e : events) now.push_back(e.record);
        return now;
    }
};

// The events the steps start from: the imported ones, or the node's own.
std::vector<EditedEvent> StartingEvents(const Plan& plan, const std::vector<EventRecord>& imported,
                                        const std::vector<EventRecord>& loaded) {
    std::vector<EditedEvent> events;
    const auto& start = plan.replaces ? imported : loaded;
    for (std::size_t i = 0; i < start.size(); ++i) {
        events.push_back({start[i], plan.replaces && i >= loaded.size() ? 0 : static_cast<int>(i) + 1});
        if (plan.keepRunStamps && i < loaded.size()) {
            // The board moves the run stamps of every node itself: the node's own stay.
            auto& bytes = events.back().record.bytes;
            for (const int stamp : {NextRunOffset, LastRunOffset})
                std::copy_n(loaded[i].bytes.begin() + stamp, RunStampSize, bytes.begin() + stamp);
        }
    }
    return events;
}

// --append: the events of its JSON after the node's, within the most a node holds.
void Append(Planning& p, const Plan::Step& step) {
    if (p.events.size() + step.appended.size() > static_cast<std::size_t>(MaxEvents)) {
        p.Fault(0, "",
                "holds " + CountOf(p.events.size()) + "; with the " + CountOf(step.appended.size()) + " of " +
                    JsonName(step.argument) + " that is more than " + std::to_string(MaxEvents));
        return;
    }
    for (const EventRecord& r : step.appended) p.events.push_back({r, 0});
}

// --set or --delete of the events its pick names.
void SetOrDelete(Planning& p, const Plan::Step& step) {
    int missing = 0;
    std::string why;
    const EventPick& pick = step.kind == Kind::Set ? step.setting.events : step.pick;
    const auto numbers = PickedEvents(pick, p.Records(), missing, why);
    const std::string field = step.kind == Kind::Set ? step.setting.name : std::string();
    if (!numbers) {
        if (pick.match) p.Fault(0, pick.match->name, why);
        else p.Fault(missing, field, "no such event; the node holds " + CountOf(p.events.size()));
        return;
    }
    if (step.kind == Kind::Delete) {
        p.deletes = true;
        for (auto n = numbers->rbegin(); n != numbers->rend(); ++n)
            p.events.erase(p.events.begin() + (*n - 1));
        return;
    }
    for (const int n : *numbers) {
        EventRecord& record = p.events[static_cast<std::size_t>(n - 1)].record;
        const auto set = ApplySetting(step.setting, record, why);
        if (!set) {
            p.Fault(n, field, why);
            continue;
        }
        record = *set;
    }
}

}  // namespace

bool MakePlan(const CommandLine& line, BatchStreams io, Plan& plan) {
    plan.allowEmpty = line.allowEmpty;
    if ((line.mode == Mode::Import || line.mode == Mode::Check) && !ReadImport(line, io, plan)) return false;
    for (const CommandLine::Change& c : line.changes) {
        Plan::Step step;
        if (!StepOf(c, io, step)) return false;
        plan.steps.push_back(std::move(step));
    }
    return true;
}

std::optional<std::vector<EditedEvent>> Planned(const Plan& plan, const std::vector<EventRecord>& imported,
                                                const std::vector<EventRecord>& loaded,
                                                const std::string& path, std::ostream& err) {
    Planning p{StartingEvents(plan, imported, loaded), path, err};
    for (const Plan::Step& step : plan.steps) {
        if (step.kind == Kind::Append) Append(p, step);
        else SetOrDelete(p, step);
    }
    // As an import of no events, a delete that leaves the node empty is asked for by name.
    if (p.deletes && p.events.empty() && !loaded.empty() && !plan.allowEmpty)
        p.Fault(
            0, "",
            "the events deleted are all it holds; the node would be left empty (--allow-empty does that)");
    if (p.faulty) return std::nullopt;
    return std::move(p.events);
}

}  // namespace kalomer::batch
