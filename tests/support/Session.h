// Test support: temporary folders with fixture files written by the test, records built in code,
// and whole program sessions on the scripted console.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "browser/Program.h"
#include "console/KeyTable.h"
#include "console/ScriptedPlatform.h"
#include "event/DateCodec.h"
#include "event/EventRecord.h"

namespace kalomer::test {

// A fresh folder that is the current directory for the test's lifetime; PATH is kept and put back.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    std::string previousPath_;
    bool hadPath_ = false;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// A header slot (zeros unless given) followed by the records.
void WriteEventFile(const std::string& path, const std::vector<EventRecord>& records,
                    const std::string& header = std::string(RecordSize, '\0'));
std::string FileImage(const std::vector<EventRecord>& records);  // the bytes a save writes
timespec ModifiedTime(const std::string& path);
void SetModifiedTime(const std::string& path, long seconds, long nanoseconds);

// A record with every byte distinct-ish, so that a test sees which bytes an edit touched.
EventRecord PatternRecord(int seed);
// Stamps from texts: "mm/dd/yy" and "hh:mm" or "hh:mm:ss".
void SetStamp(EventRecord& r, int offset, const std::string& date, const std::string& time);

// Keys of a text, typed one by one when the program waits for them.
void TypeText(ScriptedPlatform& p, const std::string& text);

// A whole program on a scripted console of `rows` rows.
class Session {
public:
    explicit Session(int rows = 25, bool colour = true);
    ScriptedPlatform platform;
    std::unique_ptr<Program> program;

    Session& Type(const std::string& text) {
        TypeText(platform, text);
        return *this;
    }
    Session& Key(kalomer::Key k) {
        platform.Type(k);
        return *this;
    }
    // Runs until the program ends (true) or the keys run out (false).
    bool Run();
    int Status() const { return status_; }

    std::string Text(int row, int col, int length) const { return program->tk.screen.Text(row, col, length); }
    std::string Row(int row) const { return program->tk.screen.RowText(row); }
    Cell At(int row, int col) const { return program->tk.screen.At(row, col); }
    int Fore(int row, int col) const { return Attribute::Fore(At(row, col).attr); }
    int Back(int row, int col) const { return Attribute::Back(At(row, col).attr); }

private:
    int status_ = -1;
};

}  // namespace kalomer::test
