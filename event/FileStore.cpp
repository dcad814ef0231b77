#include "event/FileStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "files/SaveJournal.h"

namespace kalomer {

FileStore::~FileStore() {
    if (handle_ >= 0) close(handle_);
}

namespace {

// A descriptor closed when it goes out of scope (-1 holds none).
struct OwnedHandle {
    explicit OwnedHandle(int handle) : fd(handle) {}
    int fd;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (fd >= 0) close(fd);
    }
};

// The most of the node's file that is ever read: its header slot, 200 event slots and a trailing
// piece of one. A file that fills it holds more than 200 events, however large it is.
constexpr std::size_t NodeFileLimit = RecordSize * (MaxEvents + 2);

// How often End looks again, merges and writes before it leaves a file that other programs keep
// writing as they leave it, the table in a side file.
constexpr int MaxSaveRounds = 8;

// The name no longer leads to the file opened, nor to one renamed into its place.
bool LeadsElsewhere(NameNow now) {
    return now == NameNow::PlantedLink || now == NameNow::LinkElsewhere || now == NameNow::NotAFile;
}

// The fields of a file of `size` bytes, as the merge knows them: the header slot is one, and each
// event slot's fields are one each (the schedule's two stretches apart).
std::vector<ByteRange> FieldRanges(std::size_t size) {
    std::vector<ByteRange> fields = {{0, RecordSize}};
    for (std::size_t slot = RecordSize; slot < size; slot += RecordSize)
        for (const MergeField& f : MergeFields)
            for (const MergeField::Range& r : {f.first, f.second})
                if (r.width > 0)
                    fields.push_back(
                        {slot + static_cast<std::size_t>(r.offset), static_cast<std::size_t>(r.width)});
    return fields;
}

}  // namespace

void FileStore::Fail(int ecode) {
    reporter_.ReportECode(ecode);
    throw std::logic_error("ReportECode returned");
}

bool LocateEventPath(const std::string& nodeText, const EventSearch& search, std::string& path) {
    const std::string name = "EVENT." + nodeText;
    const std::string& folder = search.folder;
    if (!folder.empty()) {
        const std::string prefix = folder.back() == '/' ? folder : folder + "/";
        const auto entry = FindEntry(folder, name, false);
        path = prefix + entry.value_or(name);
        return entry && CountFiles(path) > 0;
    }
    if (auto here = FindEntry("", name, false); here && CountFiles(*here) > 0) {
        path = *here;
        return true;
    }
    PathHit hit;
    std::string directory = "/";
    std::string onDisk = name;
    if (FindOnPath(name, search.pathList.c_str(), hit) == ECodeOk) {
        directory = hit.directory;
        onDisk = hit.name;
        if (directory.empty() || directory.front() != '/') {
            std::string cwd;
            if (GetCurrentDir(cwd) == ECodeOk)
                directory = directory.empty() ? cwd : (cwd == "/" ? "" : cwd) + "/" + directory;
        }
        if (directory.back() != '/') directory += '/';
    }
    path = directory + onDisk;
    return CountFiles(path) > 0;
}

bool FileStore::LocateEventFile(const std::string& nodeText) {
    return LocateEventPath(nodeText, Search, EventPath);
}

void FileStore::OpenEventFile() {
    OpenAs(OpenMode::Open);
    AfterEditOpen();
}

int FileStore::OpenEventFileOrRead() {
    int handle = -1;
    const int ecode = OpenHandle(OpenMode::Open, handle);
    const int why = errno;
    if (ecode == ECodeOk) {
        Adopt(handle, OpenMode::Open);
        AfterEditOpen();
        return 0;
    }
    // Only a refusal to write: a file that cannot be read either fails as before, in the open
    // for reading.
    const bool writeRefused = why == EACCES || why == EPERM || why == EROFS;
    if (!writeRefused || ecode != ECodeOfErrno(why)) Fail(ecode);
    OpenEventFileToRead();
    return ecode;
}

void FileStore::AfterEditOpen() {
    notes_.otherEditor = TakeNodeLock(handle_) == LockResult::HeldByAnother;
    {
        // Under the save lock no save is half-way: a journal or a temporary file of ours that is
        // there now was left by a save that was killed.
        SaveLock lock(identity_.target);
        Rollback what = Rollback::None;
        Check(RollBackJournal(handle_, identity_.target, state_, what, faults_));
        notes_.rolledBack = what == Rollback::RolledBack;
        if (!notes_.otherEditor) RemoveLeftoverTemps(identity_.target);
    }
    Check(FileStamp(handle_, StampMode::Get, openStamp_));
}

void FileStore::OpenEventFileToRead() {
    OpenAs(OpenMode::Read);
    if (JournalPending(identity_.target, state_)) Fail(ECodeAccessDenied);
    Check(FileStamp(handle_, StampMode::Get, openStamp_));
}

void FileStore::OpenAs(OpenMode mode) {
    int handle = -1;
    Check(OpenHandle(mode, handle));
    Adopt(handle, mode);
}

int FileStore::OpenHandle(OpenMode mode, int& handle) {
    if (mode == OpenMode::Open)
        if (const int err = faults_.Inject(FileStep::NodeOpen); err != 0) return ECodeOfErrno(err);
    errno = 0;
    return FileOpenClose(mode, EventPath, handle);
}

void FileStore::Adopt(int handle, OpenMode mode) {
    handle_ = handle;
    readOnly_ = mode == OpenMode::Read;
    keptAside_.clear();
    stateRefusal_.clear();
    notes_ = {};
    Check(TakeIdentity(EventPath, handle_, identity_));
    // Opened through a link: only one safe to follow, which still leads to the file opened (a
    // link changed between the check before the open and the open is caught here).
    if (identity_.viaLink && (!UnsafeLink(EventPath).empty() || !LeadsTo(EventPath, handle_))) {
        CloseAllFiles();
        Fail(ECodeAccessDenied);
    }
}

FileStore::LoadResult FileStore::LoadEventTable() {
    table_.ForgetChanges();  // also for a file refused below: the earlier node's flag means nothing here
    // One read of every event slot and one slot more than the table holds, which tells whether
    // the file fits at all; nothing beyond that is read.
    int count = static_cast<int>(slots_.size());
    Check(FileTransfer(handle_, TransferMode::Read, RecordSize, slots_.data(), count));
    const int complete = count / RecordSize;  // a trailing piece of a slot is no event
    if (complete > MaxEvents) return LoadResult::TooManyEvents;
    table_.Load(slots_, complete);
    // The whole file as loaded, to tell at End whether another program wrote it meanwhile.
    unsigned char header[RecordSize];
    int headerCount = RecordSize;
    Check(FileTransfer(handle_, TransferMode::Read, 0, header, headerCount));
    loaded_.assign(reinterpret_cast<const char*>(header), static_cast<std::size_t>(headerCount));
    loaded_.append(reinterpret_cast<const char*>(slots_.data()), static_cast<std::size_t>(count));
    return LoadResult::Loaded;
}

SaveOutcome FileStore::SaveEventTable() {
    if (!table_.TableChanged()) {
        CloseEventFile();
        return {};
    }
    if (readOnly_) Fail(ECodeAccessDenied);
    return WriteBack(Write::Merging);
}

SaveOutcome FileStore::ResolveConflicts(bool writeOver) {
    if (writeOver) return WriteBack(Write::Over);
    return KeepTableAside(SaveOutcome::Kind::KeptOnDisk);
}

SaveOutcome FileStore::WriteBack(Write how) {
    SaveLock lock(identity_.target);
    historyProblem_.clear();
    // Each round looks at the file, merges and writes. A write that finds the file written by
    // another program since the look writes nothing, and the next round looks again, so that
    // write is merged (or asked about) like any other.
    for (int round = 0; round < MaxSaveRounds; ++round) {
        // A look that fails keeps the table aside, as a write that fails does.
        if (faults_.Inject(FileStep::NameLook)) KeepAsideAndFail(ECodeOfErrno(errno), TableImage());
        const NameCheck name = CheckName(EventPath, identity_);
        const OwnedHandle replacing{name.handle};
        Check(name.ecode);
        if (LeadsElsewhere(name.now)) return KeepTableAside(SaveOutcome::Kind::NotThrough);
        // A file renamed into place under the name is the file now: its content is merged, and
        // the new content goes into it. A name with nothing under it is written anew from the
        // table.
        const bool gone = name.now == NameNow::Gone;
        const int file = gone ? -1 : name.now == NameNow::Replaced ? name.handle : handle_;
        SaveOutcome outcome{SaveOutcome::Kind::Written, {}, {}};
        std::vector<std::uint8_t> image = TableImage();
        std::string disk;
        if (!gone && faults_.Inject(FileStep::FileLook)) KeepAsideAndFail(ECodeOfErrno(errno), image);
        if (!gone) Check(ReadAtMost(file, NodeFileLimit, disk));
        if (how == Write::Merging && !gone && disk != loaded_) {
            outcome = MergeWith(disk, image);
            if (outcome.kind == SaveOutcome::Kind::Conflicts) return outcome;
        }
        Look look = Look::Unchanged;
        bool inPlace = false;
        if (const int e = WriteImage(file, name.target, disk, image, look, inPlace); e != ECodeOk)
            KeepAsideAndFail(e, image);
        if (look == Look::ChangedMeanwhile) continue;
        // Written in place, and another file renamed over the name meanwhile: the write went to
        // the file that was there, and the next round merges into the one there now.
        if (inPlace && !LeadsTo(name.target, file)) continue;
        // The file it replaced goes into the node's history, still under the save lock; a history
        // that cannot be written leaves the save as it is, and the caller tells the operator.
        if (Keep.saves > 0) {
            std::vector<int> slots = SlotsOf(disk, image);
            historyProblem_ = KeepSave(
                name.target,
                {How, std::move(disk), std::string(reinterpret_cast<const char*>(image.data()), image.size()),
                 std::move(slots)},
                Keep, faults_);
        }
        CloseEventFile();
        return outcome;
    }
    // Written meanwhile round after round: the file stays as the others leave it, the table beside.
    return KeepTableAside(SaveOutcome::Kind::KeptOnDisk);
}

SaveOutcome FileStore::MergeWith(const std::string& disk, std::vector<std::uint8_t>& image) {
    MergeResult merged = MergeTables(EventsOfImage(loaded_), EventsOfImage(disk), table_.Edited(), MaxEvents);
    if (!merged.Clean()) return {SaveOutcome::Kind::Conflicts, std::move(merged.conflicts), {}};
    image.assign(RecordSize, 0);
    for (const auto& r : merged.merged) image.insert(image.end(), r.bytes.begin(), r.bytes.end());
    return {SaveOutcome::Kind::Merged, {}, {}};
}

int FileStore::WriteImage(int handle, const std::string& target, const std::string& expected,
                          const std::vector<std::uint8_t>& image, Look& look, bool& inPlace) {
    // A file that may not be written is not replaced or rewritten either: a rename over it, or
    // a write through the handle opened before, would get round its read-only mode, which the
    // open only checked at the start. A file pulled away meanwhile has nothing left to protect
    // and is written anew from the table.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return ECodeOfErrno(errno);
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    inPlace = false;
    stateRefusal_.clear();
    if (handle < 0) return ReplaceWhole({target, -1, handle_}, {}, bytes, faults_, look);
    // The replace keeps the file what it was only where this process may give the new file its
    // owner, its folder lets it, and no other name or attribute hangs on the old one; otherwise
    // the file is rewritten in place, behind a journal. So is a file whose folder has no room
    // for the new file beside it, and one that another process holds open (or opens during the
    // replace), which would go on writing into the old file once it was swapped out.
    if (ReplaceKeepsIdentity(handle, target)) {
        const int e = ReplaceWhole({target, handle, handle}, expected, bytes, faults_, look);
        if (e != ECodeDiskFull && !(e == ECodeOk && look == Look::HeldOpen)) return e;
        look = Look::Unchanged;
    }
    inPlace = true;
    // A file larger than any node (written so meanwhile) is more than a journal holds.
    if (expected.size() >= NodeFileLimit) return ECodeOfErrno(EFBIG);
    // Field by field: a field that changed is written whole, and nothing else is written, so the
    // board's write of another field (or event) in the meantime stays.
    const std::vector<ByteRange> fields = FieldRanges(std::max(expected.size(), bytes.size()));
    return RewriteInPlace(handle, target, expected, bytes, state_, faults_, look, fields, &stateRefusal_);
}

void FileStore::KeepAsideAndFail(int ecode, const std::vector<std::uint8_t>& image) {
    // The file stays old; the operator's table is not lost with the write that failed.
    std::string side, refusal;
    if (WriteSideFile(EventPath, {reinterpret_cast<const char*>(image.data()), image.size()}, state_, side,
                      faults_, &refusal) == ECodeOk)
        keptAside_ = side;
    else if (!refusal.empty()) stateRefusal_ = refusal;
    Fail(ecode);
}

SaveOutcome FileStore::KeepTableAside(SaveOutcome::Kind kind) {
    const std::vector<std::uint8_t> image = TableImage();
    SaveOutcome outcome{kind, {}, {}};
    Check(WriteSideFile(EventPath, {reinterpret_cast<const char*>(image.data()), image.size()}, state_,
                        outcome.sidePath, faults_, &stateRefusal_));
    Forget();
    return outcome;
}

std::vector<int> FileStore::SlotsOf(const std::string& disk, const std::vector<std::uint8_t>& image) const {
    const int onDisk = disk.size() < RecordSize ? 0 : static_cast<int>(disk.size() / RecordSize) - 1;
    const int written = image.size() < RecordSize ? 0 : static_cast<int>(image.size() / RecordSize) - 1;
    std::vector<int> slots;
    std::vector<bool> seen(static_cast<std::size_t>(onDisk) + 1, false);
    for (int i = 1; i <= table_.Count() && static_cast<int>(slots.size()) < written; ++i) {
        if (!table_.Entry(i)) continue;
        const int s = table_.LoadedSlot(i);
        const bool from = s >= 1 && s <= onDisk && !seen[static_cast<std::size_t>(s)];
        if (from) seen[static_cast<std::size_t>(s)] = true;
        slots.push_back(from ? s : 0);
    }
    // A merge puts the events the other program appended after the table's own.
    const int appended = written - static_cast<int>(slots.size());
    for (int k = 0; k < appended; ++k) slots.push_back(std::max(0, onDisk - appended + 1 + k));
    return slots;
}

std::vector<std::uint8_t> FileStore::TableImage() {
    const std::size_t size = table_.FileImage(slots_);
    return {slots_.begin(), slots_.begin() + static_cast<long>(size)};
}

void FileStore::PutStampBack() {
    FileTime now;
    Check(FileStamp(handle_, StampMode::Get, now));
    // A stamp that is already right is left alone: setting a stamp is for the file's owner, and
    // an operator of the board's group may write the file without owning it.
    if (now.modified.tv_sec == openStamp_.modified.tv_sec &&
        now.modified.tv_nsec == openStamp_.modified.tv_nsec)
        return;
    // The stamp goes back only over the content that was loaded: after another program's write
    // it is that program's stamp.
    if (!StillAsLoaded()) return;
    const int e = FileStamp(handle_, StampMode::Set, openStamp_);
    // Nothing was written: a stamp the system will not let this user set stays as it is.
    if (e == ECodeAccessDenied || e == ECodeWriteProtected) return;
    Check(e);
}

bool FileStore::StillAsLoaded() {
    const NameCheck name = CheckName(EventPath, identity_);
    const OwnedHandle replacing{name.handle};
    if (name.ecode != ECodeOk || name.now != NameNow::Same) return false;
    std::string now;
    return ReadAtMost(handle_, NodeFileLimit, now) == ECodeOk && now == loaded_;
}

void FileStore::CloseEventFile() {
    if (handle_ < 0) return;
    if (!readOnly_ && !table_.TableChanged()) PutStampBack();
    const int handle = handle_;
    handle_ = -1;
    Check(FileClose(handle));
}

void FileStore::Forget() {
    const int handle = handle_;
    handle_ = -1;
    Check(FileClose(handle));
}

void FileStore::CloseAllFiles() {
    if (handle_ < 0) return;
    close(handle_);
    handle_ = -1;
}

}  // namespace kalomer
