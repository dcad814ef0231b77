// The node's EventFile: found, opened, loaded into the event table, and on leaving either
// replaced by the table (when anything changed) or closed with the stamp it had.
#pragma once

#include <array>
#include <string>

#include "console/FileServices.h"
#include "event/EventRecord.h"

namespace kalomer {

inline constexpr int MaxEvents = 200;

// Ends the program with a file-service failure; implemented by the toolkit.
class ECodeReporter {
public:
    virtual ~ECodeReporter() = default;
    [[noreturn]] virtual void ReportECode(int ecode) = 0;
};

class FileStore {
public:
    explicit FileStore(ECodeReporter& reporter) : reporter_(reporter) {}
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // Entries 1 .. EventCount are the events; entry 0 stands for the header slot while saving.
    std::array<TableEntry, MaxEvents + 1> EventTable{};
    int EventCount = 0;
    bool TableChanged = false;
    std::string EventPath;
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

    ECodeReporter& reporter_;
    int handle_ = -1;
    FileTime openStamp_{};
    // The file's slots as they are read at loading and written at saving.
    std::array<unsigned char, RecordSize*(MaxEvents + 1)> slots_{};
};

}  // namespace kalomer
