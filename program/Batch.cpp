#include "program/Batch.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "screen/Cp437.h"
#include "event/EventJson.h"
#include "event/EventText.h"
#include "event/FileStore.h"
#include "program/Outcome.h"

namespace kalomer {

namespace {

using Mode = CommandLine::Mode;

// A file service failed: the store's report unwinds to the mode that called it.
struct FileServiceFailure {
    int ecode;
};

class ThrowingReporter : public ECodeReporter {
public:
    [[noreturn]] void ReportECode(int ecode) override { throw FileServiceFailure{ecode}; }
};

int Refuse(std::ostream& err, std::string_view subject, std::string_view why, int status) {
    err << StatusLine(subject, why) << '\n';
    return status;
}

// The node's file, open and loaded, for the length of one mode.
class LoadedNode {
public:
    LoadedNode(const std::string& path, const FileFaults& faults) : store_(table_, reporter_, faults) {
        store_.EventPath = path;
    }
    ~LoadedNode() { store_.CloseAllFiles(); }

    // Opens and loads; false (after the refusal is said) for a file of more than 200 events.
    // Only reading: a file the operator may read but not write is read as it is.
    enum class Use { Reading, Writing };
    bool Load(std::ostream& err, Use use) {
        Open(use);
        if (store_.LoadEventTable() == FileStore::LoadResult::TooManyEvents) {
            store_.CloseEventFile();
            Refuse(err, store_.EventPath, reason::TooManyEvents, exitstatus::NotOpened);
            return false;
        }
        return true;
    }
    void Open(Use use) {
        try {
            store_.OpenEventFile();
        } catch (const FileServiceFailure& f) {
            if (use == Use::Writing || (f.ecode != ECodeAccessDenied && f.ecode != ECodeWriteProtected)) throw;
            store_.CloseAllFiles();
            store_.OpenEventFileToRead();
        }
    }
    std::vector<EventRecord> Events() const {
        std::vector<EventRecord> events;
        for (int i = 1; i <= table_.Count(); ++i) events.push_back(*table_.Entry(i));
        return events;
    }
    EventTable& Table() { return table_; }
    FileStore& Store() { return store_; }

private:
    EventTable table_;
    ThrowingReporter reporter_;
    FileStore store_;
};

// Runs `body` on the file, turning a file-service failure into its line and status 3; a failed
// import says that nothing was saved.
template <typename Body>
int OnFile(const std::string& path, std::ostream& err, bool writes, Body body) {
    try {
        return body();
    } catch (const FileServiceFailure& f) {
        if (!writes) return Refuse(err, path, ECodeWords(f.ecode), exitstatus::NothingSaved);
        const Outcome o = FailureOutcome(path, f.ecode, 0);
        err << o.line << '\n';
        return o.status;
    }
}

int WriteOut(std::ostream& out, std::ostream& err, const std::string& text) {
    out << text << std::flush;
    if (!out) return Refuse(err, "standard output", "cannot be written", exitstatus::NotOpened);
    return exitstatus::Done;
}

// ---- the JSON text ----

std::string JsonName(const std::string& json) { return json == "-" ? "standard input" : json; }

// Up to `limit` + 1 bytes of `in`: a longer stream is cut there, so that the reader refuses it
// for its length without this reading on to its end.
std::string ReadBounded(std::istream& in, std::size_t limit) {
    std::string text;
    std::size_t chunk = 64 * 1024;
    while (in && text.size() <= limit) {
        const std::size_t had = text.size();
        text.resize(std::min(had + chunk, limit + 1));
        in.read(text.data() + had, static_cast<std::streamsize>(text.size() - had));
        text.resize(had + static_cast<std::size_t>(in.gcount()));
        chunk *= 2;
    }
    return text;
}

// The JSON text of --import or --check; false after the refusal is said.
bool ReadJson(const std::string& json, std::istream& in, std::ostream& err, std::string& text) {
    if (json == "-") {
        text = ReadBounded(in, MaxJsonBytes);
        return true;
    }
    std::ifstream file(json, std::ios::binary);
    if (!file) {
        Refuse(err, json, "cannot be read", exitstatus::NotOpened);
        return false;
    }
    text = ReadBounded(file, MaxJsonBytes);
    return true;
}

// The events of the JSON text, every one checked; false after each fault is said.
bool CheckedEvents(const CommandLine& line, BatchStreams io, std::vector<EventRecord>& events) {
    std::string text;
    if (!ReadJson(line.json, io.in, io.err, text)) return false;
    JsonEvents read = EventsFromJson(text);
    for (const auto& p : read.problems) io.err << StatusLine(JsonName(line.json), ProblemText(p)) << '\n';
    events = std::move(read.events);
    return read.problems.empty();
}

// ---- the modes ----

// The file a NODE or FILE operand names; for an import also one that is not there yet, when its
// folder is known (--dir, or a FILE path), since the import then creates it.
bool TargetOf(const CommandLine& line, std::ostream& err, EventTarget& target, bool mayCreate) {
    if (!line.folder.empty())
        if (const std::string why = FolderProblem(line.folder); !why.empty()) {
            Refuse(err, line.folder, why, exitstatus::NotOpened);
            return false;
        }
    const std::string& operand = line.operands.front();
    target = ResolveTarget(operand, line.folder);
    if (target.Found()) return true;
    // A bare node number without --dir has no folder of its own: the search would end in /.
    const bool folderKnown = !line.folder.empty() || operand.find_first_not_of("0123456789") != std::string::npos;
    if (mayCreate && target.problem == reason::NotFound && folderKnown) {
        target.problem.clear();
        return true;
    }
    const bool hint = mayCreate && target.problem == reason::NotFound;
    Refuse(err, target.subject, target.problem + (hint ? " (name its folder with --dir to create it)" : ""),
           exitstatus::NotOpened);
    return false;
}

int ListOrExport(const CommandLine& line, BatchStreams io, const FileFaults& faults) {
    EventTarget target;
    if (!TargetOf(line, io.err, target, false)) return exitstatus::NotOpened;
    return OnFile(target.path, io.err, false, [&] {
        LoadedNode node(target.path, faults);
        if (!node.Load(io.err, LoadedNode::Use::Reading)) return exitstatus::NotOpened;
        const std::vector<EventRecord> events = node.Events();
        node.Store().CloseEventFile();  // unchanged: the file keeps its time stamp
        return WriteOut(io.out, io.err, line.mode == Mode::List ? ListText(events) : EventsToJson(events));
    });
}

// The bytes a file holds now, or none when it cannot be read.
std::string BytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// End's save of the imported table. What another program wrote since the load is merged as End
// merges it; where both changed the same thing, the import's answer is its own table.
int Saved(FileStore& store, const std::string& path, std::ostream& err) {
    SaveOutcome saved = store.SaveEventTable();
    if (saved.kind == SaveOutcome::Kind::Conflicts) saved = store.ResolveConflicts(true);
    switch (saved.kind) {
        case SaveOutcome::Kind::NotThrough:
            return Refuse(err, path, "the name now leads elsewhere; the events went to " + saved.sidePath +
                                         "; nothing was written through the name", exitstatus::NothingSaved);
        case SaveOutcome::Kind::Merged:
            return Refuse(err, path, "changed by another program meanwhile; both were merged", exitstatus::Done);
        default:
            return exitstatus::Done;
    }
}

int Import(const CommandLine& line, BatchStreams io, const FileFaults& faults) {
    EventTarget target;
    if (!TargetOf(line, io.err, target, true)) return exitstatus::NotOpened;
    std::vector<EventRecord> events;
    if (!CheckedEvents(line, io, events)) return exitstatus::NotOpened;
    // A file size limit must fail the write, not kill the program halfway through the save.
    std::signal(SIGXFSZ, SIG_IGN);
    return OnFile(target.path, io.err, true, [&] {
        LoadedNode node(target.path, faults);
        const bool exists = CountFiles(target.path) > 0;
        if (exists && !node.Load(io.err, LoadedNode::Use::Writing)) return exitstatus::NotOpened;
        const std::string before = exists ? BytesOf(target.path) : std::string();
        node.Table().ReplaceAll(events);
        std::vector<std::uint8_t> image(static_cast<std::size_t>(RecordSize) * (MaxEvents + 1));
        image.resize(node.Table().FileImage(image));
        // A file that holds these very bytes is left alone, as End leaves an unchanged node.
        if (exists && before == std::string(image.begin(), image.end())) node.Table().ForgetChanges();
        return Saved(node.Store(), target.path, io.err);
    });
}

int Check(const CommandLine& line, BatchStreams io) {
    std::vector<EventRecord> events;
    return CheckedEvents(line, io, events) ? exitstatus::Done : exitstatus::NotOpened;
}

}  // namespace

std::string ListText(std::span<const EventRecord> events) {
    const auto line = [](std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return Cp437ToUtf8(text) + "\n";
    };
    std::string text = line(std::string(ReviewRowIndent, ' ') + std::string(ReviewHeading));
    for (std::size_t i = 0; i < events.size(); ++i) text += line(ReviewRow(static_cast<int>(i) + 1, events[i]));
    return text;
}

int RunBatch(const CommandLine& line, BatchStreams io, const FileFaults& faults) {
    switch (line.mode) {
        case Mode::List:
        case Mode::Export: return ListOrExport(line, io, faults);
        case Mode::Import: return Import(line, io, faults);
        case Mode::Check: return Check(line, io);
        default: return exitstatus::Usage;
    }
}

}  // namespace kalomer
