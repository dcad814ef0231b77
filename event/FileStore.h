// The node's EventFile: found, opened, loaded into the event table, and on leaving either
// replaced by the table (when anything changed) or closed with the stamp it had.
// Owns the open file, EventPath and the share mode; fills and writes the event table it is
// given, and reports every file-service failure to the ECodeReporter it is given. Uses the
// console's file services.
#pragma once

#include <array>
#include <string>

#include "console/FileServices.h"
#include "console/ProgramEnd.h"
#include "event/EventTable.h"

namespace kalomer {

// Where the EventFile of node `nodeText` is: in `folder` only when one is given, otherwise the
// current directory, then the PATH entries, then the root. `path` receives the file found, or
// the path tried last; the answer says whether anything is there.
bool LocateEventPath(const std::string& nodeText, const std::string& folder, std::string& path);

class FileStore {
public:
    FileStore(EventTable& table, ECodeReporter& reporter) : table_(table), reporter_(reporter) {}
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    std::string EventPath;
    std::string Folder;  // the one folder searched, when the operator named one
    int ShareMode = 0;

    void ChooseShareMode();                          // from DosVersion, once at start-up
    bool LocateEventFile(const std::string& nodeText);
    void OpenEventFile();                            // read-write, and reads OpenStamp
    enum class LoadResult { Loaded, TooManyEvents };
    LoadResult LoadEventTable();
    void SaveEventTable();
    void CloseEventFile();
    void CloseAllFiles();                            // as the fatal paths do: no stamp, no save
    bool FileIsOpen() const { return handle_ >= 0; }

private:
    [[noreturn]] void Fail(int ecode);
    void Check(int ecode) {
        if (ecode != ECodeOk) Fail(ecode);
    }

    EventTable& table_;
    ECodeReporter& reporter_;
    int handle_ = -1;
    FileTime openStamp_{};
    // The file's slots as they are read at loading and written at saving.
    std::array<unsigned char, RecordSize*(MaxEvents + 1)> slots_{};
};

}  // namespace kalomer
