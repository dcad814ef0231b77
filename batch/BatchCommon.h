// What the modes without a terminal share, and nothing outside batch/ includes: the one-line
// refusal, the node's file opened and loaded for the length of a mode, a file-service failure
// turned into its line and status, the JSON text read within its bound and checked, the node an
// operand names, and End's save of a changed table with the lines of what changed.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/Outcome.h"
#include "base/ProgramEnd.h"
#include "event/EventJson.h"
#include "event/EventRecord.h"
#include "event/EventTable.h"
#include "event/EventTarget.h"
#include "event/FileStore.h"
#include "event/SaveHistory.h"
#include "event/TableMerge.h"
#include "files/FileFaults.h"
#include "files/StateFolder.h"

#include "batch/Batch.h"
#include "batch/CommandLine.h"

namespace kalomer::batch {

using Mode = CommandLine::Mode;

// Says "subject: why" on `err` and gives `status`.
int Refuse(std::ostream& err, std::string_view subject, std::string_view why, int status);

// The node's file, open and loaded, for the length of one mode.
class LoadedNode {
public:
    LoadedNode(const std::string& path, const FileFaults& faults, const StateFolder& state);
    ~LoadedNode();
    LoadedNode(const LoadedNode&) = delete;
    LoadedNode& operator=(const LoadedNode&) = delete;

    // Opens and loads; false (after the refusal is said) for a file of more than 200 events.
    // Reading: a file the operator may read but not write is read as it is. Looking (-R): the
    // file is only ever read, whoever may write it: no lock, no journal rolled back, no stamp put
    // back, and a journal still pending refuses the open, as it refuses the screen's -R.
    enum class Use { Looking, Reading, Writing };
    bool Load(std::ostream& err, Use use);
    void Open(Use use);
    std::vector<EventRecord> Events() const;
    EventTable& Table() { return table_; }
    FileStore& Store() { return store_; }

private:
    EventTable table_;
    ThrowingECodeReporter reporter_;  // a failure unwinds to the mode that called the store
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

// `text` on the output, flushed; the status, after the refusal when it cannot be written.
int WriteOut(std::ostream& out, std::ostream& err, const std::string& text);

// ---- the JSON text ----

// The JSON operand as its lines name it: "-" is "standard input".
std::string JsonName(const std::string& json);

// Up to `limit` + 1 bytes of `in`: a longer stream is cut there, so that the reader refuses it
// for its length without this reading on to its end.
std::string ReadBounded(std::istream& in, std::size_t limit);

// The events of the JSON text `json`, of one node or of several, every one checked; false after
// each fault is said.
bool CheckedJson(const std::string& json, BatchStreams io, JsonEvents& read);

// ---- the node ----

// The folder of --dir, when one is named, can be searched; false after the refusal is said.
bool FolderUsable(const CommandLine& line, std::ostream& err);

// The file a NODE or FILE operand names; for an import also one that is not there yet, when its
// folder is known (--dir, or a FILE path), since the import then creates it. False after the
// refusal is said.
bool TargetOf(const CommandLine& line, const std::string& pathList, const std::string& operand,
              std::ostream& err, EventTarget& target, bool mayCreate);

// ---- the save ----

// What End writes for these events: the header slot of zeros, then each event.
std::string FileImageOf(const std::vector<EventRecord>& events);
std::string FileImageOf(const std::vector<EditedEvent>& events);

// End's save of the changed table. What another program wrote since the load is merged as End
// merges it; where both changed the same thing, the mode's answer is its own table.
int Saved(FileStore& store, const std::string& path, std::ostream& err);

// `events` made the node's table and saved as Saved saves it, the history naming the write
// `how` and keeping what `keep` allows.
int SaveEvents(LoadedNode& node, const std::vector<EditedEvent>& events, const std::string& how,
               const HistoryLimit& keep, const std::string& path, std::ostream& err);

// When `say`, each line of what changed after the file's path; then the output flushed, and the
// status.
int SayChanges(BatchStreams io, const std::string& path, const std::vector<std::string>& lines, bool say);

}  // namespace kalomer::batch
