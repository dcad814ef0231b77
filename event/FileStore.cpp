#include "event/FileStore.h"

#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <stdexcept>

namespace kalomer {

FileStore::~FileStore() {
    if (handle_ >= 0) close(handle_);
}

void FileStore::Fail(int ecode) {
    reporter_.ReportECode(ecode);
    throw std::logic_error("ReportECode returned");
}

void FileStore::ChooseShareMode() { ShareMode = DosVersion() > 299 ? 64 : 0; }

bool LocateEventPath(const std::string& nodeText, const std::string& folder, std::string& path) {
    const std::string name = "EVENT." + nodeText;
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
    if (FindOnPath(name, std::getenv("PATH"), hit) == ECodeOk) {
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

bool FileStore::LocateEventFile(const std::string& nodeText) { return LocateEventPath(nodeText, Folder, EventPath); }

void FileStore::OpenEventFile() {
    int handle = -1;
    Check(FileOpenClose(OpenMode::Open, EventPath, handle));
    handle_ = handle;
    Check(FileStamp(handle_, StampMode::Get, openStamp_));
}

FileStore::LoadResult FileStore::LoadEventTable() {
    table_.TableChanged = false;  // also for a file refused below: the earlier node's flag means nothing here
    // One read of every event slot and one slot more than the table holds, which tells whether
    // the file fits at all; nothing beyond that is read.
    int count = static_cast<int>(slots_.size());
    Check(FileTransfer(handle_, TransferMode::Read, RecordSize, slots_.data(), count));
    const int complete = count / RecordSize;  // a trailing piece of a slot is no event
    if (complete > MaxEvents) return LoadResult::TooManyEvents;
    table_.Load(slots_, complete);
    return LoadResult::Loaded;
}

void FileStore::SaveEventTable() {
    if (!table_.TableChanged) {
        CloseEventFile();
        return;
    }
    // The new content goes to a file beside the old one, which is replaced only once the new
    // one is complete and on disk: a failure at any step leaves the old file as it was.
    int count = static_cast<int>(table_.FileImage(slots_));
    std::string target;
    Check(ResolveLinks(EventPath, target));
    int temp = -1;
    std::string tempPath;
    Check(CreateTempBeside(target, temp, tempPath));
    const auto abandonTemp = [&](int ecode) {
        close(temp);
        unlink(tempPath.c_str());
        Fail(ecode);
    };
    if (int e = FileTransfer(temp, TransferMode::Write, 0, slots_.data(), count); e != ECodeOk) abandonTemp(e);
    if (int e = FlushAndMatchMode(temp, target); e != ECodeOk) abandonTemp(e);
    if (close(temp) != 0) {
        temp = -1;
        unlink(tempPath.c_str());
        Fail(ECodeOfErrno(errno));
    }
    if (int e = ReplaceWith(tempPath, target); e != ECodeOk) {
        unlink(tempPath.c_str());
        Fail(e);
    }
    CloseEventFile();
}

void FileStore::CloseEventFile() {
    if (handle_ < 0) return;
    if (!table_.TableChanged) Check(FileStamp(handle_, StampMode::Set, openStamp_));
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
