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

bool FileStore::LocateEventFile(const std::string& nodeText) {
    const std::string name = "EVENT." + nodeText;
    if (auto here = FindEntry("", name, false); here && CountFiles(*here) > 0) {
        EventPath = *here;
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
    EventPath = directory + onDisk;
    return CountFiles(EventPath) > 0;
}

void FileStore::OpenEventFile() {
    int handle = -1;
    Check(FileOpenClose(OpenMode::Open, EventPath, handle));
    handle_ = handle;
    Check(FileStamp(handle_, StampMode::Get, openStamp_));
}

int FileStore::ReadSlot(int k) {
    recordBuffer_.fill(' ');
    int count = RecordSize;
    Check(FileTransfer(handle_, TransferMode::Read, static_cast<long>(RecordSize) * k,
                       recordBuffer_.data(), count));
    return count;
}

FileStore::LoadResult FileStore::LoadEventTable() {
    TableChanged = false;  // also for a file refused below: the earlier node's flag means nothing here
    int k = 1;
    // One slot more than the table holds tells whether the file fits at all.
    for (; k <= MaxEvents + 1; ++k) {
        if (ReadSlot(k) < RecordSize) break;
        if (k > MaxEvents) return LoadResult::TooManyEvents;
        EventRecord r;
        std::copy(recordBuffer_.begin(), recordBuffer_.end(), r.bytes.begin());
        EventTable[k] = r;
    }
    EventCount = k - 1;
    return LoadResult::Loaded;
}

void FileStore::SaveEventTable() {
    if (!TableChanged) {
        CloseEventFile();
        return;
    }
    // The new content goes to a file beside the old one, which is replaced only once the new
    // one is complete and on disk: a failure at any step leaves the old file as it was.
    std::array<unsigned char, RecordSize*(MaxEvents + 1)> image{};
    EventTable[0] = EventRecord{};
    int slots = 0;
    for (int i = 0; i <= EventCount; ++i) {
        if (!EventTable[i]) continue;
        std::copy(EventTable[i]->bytes.begin(), EventTable[i]->bytes.end(),
                  image.begin() + RecordSize * slots);
        ++slots;
    }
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
    int count = RecordSize * slots;
    if (int e = FileTransfer(temp, TransferMode::Write, 0, image.data(), count); e != ECodeOk) abandonTemp(e);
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
    if (!TableChanged) Check(FileStamp(handle_, StampMode::Set, openStamp_));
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
