// The node's EventFile: found, opened, loaded into the event table, and on leaving either
// written from the table (when anything changed) or closed with the stamp it had. The file is
// shared with a running bulletin board and with other editors, so the save first looks again:
// it never writes through a name that no longer leads to the file opened, merges with what
// another program wrote meanwhile, and keeps the file's owner, mode and links.
// Owns the open file and EventPath; fills and writes the event table it is
// given, and reports every file-service failure to the ECodeReporter it is given; writes through
// the fault seam it is given. Uses the files layer's services and the table merge.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/ProgramEnd.h"
#include "event/EventTable.h"
#include "event/SaveHistory.h"
#include "event/TableMerge.h"
#include "files/FileFaults.h"
#include "files/FileIdentity.h"
#include "files/FileServices.h"
#include "files/SaveJournal.h"
#include "files/StateFolder.h"

namespace kalomer {

// Where the EventFiles are looked for: the folder the operator named, or else the current
// directory, then the entries of PATH, then the root. PATH is read from the environment once, by
// main, and handed down here.
struct EventSearch {
    std::string folder;    // the one folder searched, when the operator named one
    std::string pathList;  // PATH's value as main read it; empty when it is unset
};

// Where the EventFile of node `nodeText` is, searched as `search` says. `path` receives the file
// found, or the path tried last; the answer says whether anything is there.
bool LocateEventPath(const std::string& nodeText, const EventSearch& search, std::string& path);

// What the open found beside the file, for the operator to be told.
struct OpenNotes {
    bool rolledBack = false;   // a save killed half-way was undone: the file is as before it
    bool otherEditor = false;  // another editor has this node open too
};

// What End did.
struct SaveOutcome {
    enum class Kind {
        Closed,      // nothing changed: the file was closed as it was
        Written,     // the table was written
        Merged,      // another program had changed the file: both were merged and written
        Conflicts,   // both changed the same things: nothing written yet, the operator decides
        NotThrough,  // the name no longer leads to the file opened: the table went to a side file
        KeptOnDisk,  // the operator kept the file as on disk: the table went to a side file
    };
    Kind kind = Kind::Closed;
    std::vector<MergeConflict> conflicts;
    std::string sidePath;
};

class FileStore {
public:
    // `faults` is the seam every write of a save goes through: the real one, or a test's.
    // `state` is the operator's state folder, for journals and side files the file's folder
    // refuses.
    FileStore(EventTable& table, ECodeReporter& reporter, const FileFaults& faults, StateFolder state)
        : table_(table), reporter_(reporter), faults_(faults), state_(std::move(state)) {}
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    std::string EventPath;
    EventSearch Search;  // where LocateEventFile looks, the copy to other nodes and the day screen
    // Every save that writes the file keeps the file it replaces in the node's history, with
    // how it was written (screen, copy, import, set, delete, append, edit, undo), within `Keep`.
    std::string How = "screen";
    HistoryLimit Keep;

    bool LocateEventFile(const std::string& nodeText);
    // Read-write; rolls back a journal a killed save left, then reads OpenStamp.
    void OpenEventFile();
    // As OpenEventFile; but where the system refuses the file to writing (no write permission, a
    // read-only file system) it is opened as OpenEventFileToRead opens it, and the answer is the
    // ECode of that refusal. 0 when the file is open to edit.
    int OpenEventFileOrRead();
    // For reading only, by someone who may not write the file: no lock is taken and nothing is
    // rolled back, so a file with a journal pending is refused (ECodeAccessDenied) rather than
    // read torn. Such a file can be loaded but never saved.
    void OpenEventFileToRead();
    const OpenNotes& Notes() const { return notes_; }
    const FileIdentity& Identity() const { return identity_; }
    const FileFaults& Faults() const { return faults_; }  // for another node's store beside this one
    const StateFolder& State() const { return state_; }
    bool OpenToRead() const { return readOnly_; }
    // The whole file as loaded: what End compares the file on disk with, and the base it merges
    // the operator's table against. A restored recovery copy gives its own base instead.
    const std::string& LoadedImage() const { return loaded_; }
    void AdoptBase(std::string base) { loaded_ = std::move(base); }
    // The events of that image, in its slots' order.
    std::vector<EventRecord> LoadedEvents() const { return EventsOfImage(loaded_); }
    enum class LoadResult { Loaded, TooManyEvents };
    LoadResult LoadEventTable();
    SaveOutcome SaveEventTable();
    // After Conflicts, the operator's answer: the table written over the file as it is now, or
    // the file kept and the table written to a side file. The file is closed afterwards.
    SaveOutcome ResolveConflicts(bool writeOver);
    void CloseEventFile();
    void CloseAllFiles();  // as the fatal paths do: no stamp, no save
    bool FileIsOpen() const { return handle_ >= 0; }
    // After a save that failed: the side file that holds the table it could not write (the file
    // itself is as it was), or empty when that could not be written either.
    const std::string& KeptAside() const { return keptAside_; }
    // After a save that failed because the file's folder and the state folder both refused a
    // journal or side file: why the state folder did, in words; empty otherwise.
    const std::string& StateRefusal() const { return stateRefusal_; }
    // After a save that wrote the file: why its history could not be kept, or empty. The save
    // stands all the same.
    const std::string& HistoryProblem() const { return historyProblem_; }

private:
    [[noreturn]] void Fail(int ecode);
    // The file opened as `mode` and its identity taken; the state of an earlier open forgotten.
    void OpenAs(OpenMode mode);
    // The open itself, through the fault seam: an ECode, errno telling the system's reason.
    int OpenHandle(OpenMode mode, int& handle);
    void Adopt(int handle, OpenMode mode);
    void AfterEditOpen();  // the lock, the rollback and the stamp of a read-write open
    void Check(int ecode) {
        if (ecode != ECodeOk) Fail(ecode);
    }

    enum class Write { Merging, Over };
    SaveOutcome WriteBack(Write how);
    // The image to write after a look at `disk`, or the conflicts that stop it.
    SaveOutcome MergeWith(const std::string& disk, std::vector<std::uint8_t>& image);
    // Writes `image` over the file open as `handle` (-1: nothing is under the name), which held
    // `expected`; `look` tells whether it was written meanwhile, `inPlace` how it was written.
    int WriteImage(int handle, const std::string& target, const std::string& expected,
                   const std::vector<std::uint8_t>& image, Look& look, bool& inPlace);
    [[noreturn]] void KeepAsideAndFail(int ecode, const std::vector<std::uint8_t>& image);
    SaveOutcome KeepTableAside(SaveOutcome::Kind kind);
    std::vector<std::uint8_t> TableImage();
    bool StillAsLoaded();
    void PutStampBack();  // the stamp the file had at the open, where it changed since
    void Forget();

    EventTable& table_;
    ECodeReporter& reporter_;
    const FileFaults& faults_;
    const StateFolder state_;
    int handle_ = -1;
    bool readOnly_ = false;
    // For each event of `image`, the slot of `disk` it came from, 0 for one added.
    std::vector<int> SlotsOf(const std::string& disk, const std::vector<std::uint8_t>& image) const;

    std::string historyProblem_;
    std::string keptAside_;  // opened to read only: nothing is put back or written through it
    std::string stateRefusal_;
    FileTime openStamp_{};
    FileIdentity identity_;
    OpenNotes notes_;
    std::string loaded_;  // the whole file as it was loaded
    // The file's slots as they are read at loading and written at saving.
    std::array<unsigned char, RecordSize*(MaxEvents + 1)> slots_{};
};

}  // namespace kalomer
