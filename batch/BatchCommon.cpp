/*
 * Carries the steps the batch modes share: find the node's file, load it, read and check a JSON
 * text, save the events and write the output. TargetOf settles the path a LoadedNode is made for,
 * Load fills its table, and SaveEvents puts the new events in that table before Saved writes it.
 * Refusals are said on the error stream where they are found, and callers get a status or false;
 * file service failures travel as exceptions instead.
 */
#include "batch/BatchCommon.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>

#include "files/FileServices.h"

namespace kalomer::batch {

// Gives `status` back so that a caller can say the refusal and return in one statement.
int Refuse(std::ostream& err, std::string_view subject, std::string_view why, int status) {
    err << StatusLine(subject, why) << '\n';
    return status;
}

// ---- the node's file ----

LoadedNode::LoadedNode(const std::string& path, const FileFaults& faults, const StateFolder& state)
    : store_(table_, reporter_, faults, state) {
    store_.EventPath = path;
}

// Covers the ways out that skip CloseEventFile, such as an exception between loading and saving.
LoadedNode::~LoadedNode() { store_.CloseAllFiles(); }

bool LoadedNode::Load(std::ostream& err, Use use) {
    Open(use);
    // The file is already open when the count turns out too high, so it is closed before the
    // refusal. False means the refusal has been said; a failure to open leaves as an exception,
    // with nothing said here.
    if (store_.LoadEventTable() == FileStore::LoadResult::TooManyEvents) {
        store_.CloseEventFile();
        Refuse(err, store_.EventPath, reason::TooManyEvents, exitstatus::NotOpened);
        return false;
    }
    return true;
}

void LoadedNode::Open(Use use) {
    if (use == Use::Looking) {
        store_.OpenEventFileToRead();
        return;
    }
    try {
        store_.OpenEventFile();
    } catch (const FileServiceFailure& f) {
        // Only a refusal of permission or a write-protected medium is worth a second try for
        // reading, and only when the caller does not need to write. Other failures would not be
        // cured by it and go up unchanged.
        if (use == Use::Writing || (f.ecode != ECodeAccessDenied && f.ecode != ECodeWriteProtected)) throw;
        // Whatever the failed attempt left open is closed before the same path is opened again.
        store_.CloseAllFiles();
        store_.OpenEventFileToRead();
    }
}

std::vector<EventRecord> LoadedNode::Events() const {
    std::vector<EventRecord> events;
    // The table counts its entries from 1, so the event at index 0 of the result is entry 1.
    for (int i = 1; i <= table_.Count(); ++i) events.push_back(*table_.Entry(i));
    return events;
}

int WriteOut(std::ostream& out, std::ostream& err, const std::string& text) {
    // The flush comes before the test because a full disk or closed pipe may show only when the
    // buffered text is really written.
    out << text << std::flush;
    if (!out) return Refuse(err, "standard output", "cannot be written", exitstatus::NotOpened);
    return exitstatus::Done;
}

// ---- the JSON text ----

std::string JsonName(const std::string& json) { return json == "-" ? "standard input" : json; }

// Gives at most limit + 1 bytes: the extra byte is how a caller can tell a text that is too long
// from one that just fits. With a limit of 10, a longer stream gives 11 bytes and the loop stops.
std::string ReadBounded(std::istream& in, std::size_t limit) {
    std::string text;
    std::size_t chunk = 64 * 1024;
    // A stream that knows its length (a file, or standard input from one) is read in one go.
    std::streambuf* buffer = in.rdbuf();
    const auto here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    const auto end = here < 0 ? here : buffer->pubseekoff(0, std::ios::end, std::ios::in);
    // Measuring moved the position to the end, so it must be put back before reading. A 1000-byte
    // file then gets a chunk of 1001, and the one short read also meets the end. A pipe cannot
    // seek and keeps the 64 KiB chunk, doubled each round.
    if (end >= here && here >= 0 && buffer->pubseekpos(here, std::ios::in) == here)
        chunk = static_cast<std::size_t>(end - here) + 1;  // and one more, to see the end
    while (in && text.size() <= limit) {
        const std::size_t had = text.size();
        text.resize(std::min(had + chunk, limit + 1));
        in.read(text.data() + had, static_cast<std::streamsize>(text.size() - had));
        // A short read leaves unused zero bytes at the tail; they are cut off so that they do not
        // pass for text.
        text.resize(had + static_cast<std::size_t>(in.gcount()));
        chunk *= 2;
    }
    return text;
}

namespace {

// The JSON text of --import or --check; false after the refusal is said.
bool ReadJson(const std::string& json, std::istream& in, std::ostream& err, std::string& text) {
    if (json == "-") {
        text = ReadBounded(in, MaxJsonBytes);
        return true;
    }
    // Cleared so that a number left by an earlier call is not reported as the reason this open
    // failed.
    errno = 0;
    std::ifstream file(json, std::ios::binary);
    if (!file) {
        // The system's own reason: no such file, permission denied, a folder ...
        const int why = errno;
        Refuse(err, json,
               std::string("cannot be read: ") + (why ? std::strerror(why) : "it cannot be opened"),
               exitstatus::NotOpened);
        return false;
    }
    // A folder can be opened for reading without an error, and only the read fails; without this
    // test it would pass for an empty text.
    if (struct stat st{}; stat(json.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Refuse(err, json, std::string("cannot be read: ") + std::strerror(EISDIR), exitstatus::NotOpened);
        return false;
    }
    text = ReadBounded(file, MaxJsonBytes);
    return true;
}

}  // namespace

bool CheckedJson(const std::string& json, BatchStreams io, JsonEvents& read) {
    std::string text;
    if (!ReadJson(json, io.in, io.err, text)) return false;
    read = EventsFromJson(text);
    // Every problem gets its own line, not just the first. `read` is filled even when the answer
    // is false.
    for (const auto& p : read.problems) io.err << StatusLine(JsonName(json), ProblemText(p)) << '\n';
    return read.problems.empty();
}

// ---- the node ----

bool FolderUsable(const CommandLine& line, std::ostream& err) {
    if (line.folder.empty()) return true;
    const std::string why = FolderProblem(line.folder);
    if (why.empty()) return true;
    Refuse(err, line.folder, why, exitstatus::NotOpened);
    return false;
}

bool TargetOf(const CommandLine& line, const std::string& pathList, const std::string& operand,
              std::ostream& err, EventTarget& target, bool mayCreate) {
    target = ResolveTarget(operand, {line.folder, pathList});
    if (target.Found()) return true;
    // A bare node number without --dir has no folder of its own: the search would end in /.
    const bool folderKnown =
        !line.folder.empty() || operand.find_first_not_of("0123456789") != std::string::npos;
    // With `mayCreate`, a missing file is accepted by clearing its problem, so true does not
    // promise that the file exists. Operand 12 without --dir stays refused and gets the hint
    // below.
    if (mayCreate && target.problem == reason::NotFound && folderKnown) {
        target.problem.clear();
        return true;
    }
    // A node searched for along PATH is named as the operator named it, with every place looked in.
    if (target.problem == reason::NotFound && line.folder.empty() && AllDigits(operand)) {
        target.subject = "EVENT." + std::to_string(target.node);
        target.problem += " in " + SearchedPlaces(pathList);
    }
    // The places searched may have been added to the problem by now, so its beginning is compared,
    // not the whole text.
    const bool hint = mayCreate && target.problem.starts_with(reason::NotFound);
    Refuse(err, target.subject, target.problem + (hint ? " (name its folder with --dir to create it)" : ""),
           exitstatus::NotOpened);
    return false;
}

// ---- the save ----

std::string FileImageOf(const std::vector<EventRecord>& events) {
    // One record's length of zero bytes stands before the first event, so an empty list still
    // gives RecordSize bytes.
    std::string image(static_cast<std::size_t>(RecordSize), '\0');
    for (const auto& r : events) image += r.View();
    return image;
}

std::string FileImageOf(const std::vector<EditedEvent>& events) {
    std::string image(static_cast<std::size_t>(RecordSize), '\0');
    for (const auto& e : events) image += e.record.View();
    return image;
}

int Saved(FileStore& store, const std::string& path, std::ostream& err) {
    SaveOutcome saved = store.SaveEventTable();
    // No operator is there to be asked, so conflicts are settled at once, and the outcome of that
    // second step is the one judged below.
    if (saved.kind == SaveOutcome::Kind::Conflicts) saved = store.ResolveConflicts(true);
    // The save stands; its history, which could not be kept, is one line.
    if (!store.HistoryProblem().empty())
        err << StatusLine(path, "saved, but its history could not be kept (" + store.HistoryProblem() + ")")
            << '\n';
    switch (saved.kind) {
        case SaveOutcome::Kind::NotThrough:
            return Refuse(err, path,
                          "the name now leads elsewhere; the events went to " + saved.sidePath +
                              "; nothing was written through the name",
                          exitstatus::NothingSaved);
        case SaveOutcome::Kind::Merged:
            // A merge is worth a line but counts as success, unlike events that ended up in a side
            // file, which give status 3.
            return Refuse(err, path, "changed by another program meanwhile; both were merged",
                          exitstatus::Done);
        default: return exitstatus::Done;
    }
}

int SaveEvents(LoadedNode& node, const std::vector<EditedEvent>& events, const std::string& how,
               const HistoryLimit& keep, const std::string& path, std::ostream& err) {
    // The save takes no events of its own: it writes the node's table, so the table, `How` and
    // `Keep` must all be set before Saved is called.
    node.Table().Restore(events);
    node.Store().How = how;
    node.Store().Keep = keep;
    return Saved(node.Store(), path, err);
}

int SayChanges(BatchStreams io, const std::string& path, const std::vector<std::string>& lines, bool say) {
    if (say)
        for (const auto& l : lines) io.out << path << ": " << l << '\n';
    // Flushed and tested even when `say` is false, so that a failure of earlier output still
    // reaches the exit status.
    if (!io.out.flush()) return Refuse(io.err, "standard output", "cannot be written", exitstatus::NotOpened);
    return exitstatus::Done;
}

}  // namespace kalomer::batch
