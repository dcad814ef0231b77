// Test support: temporary folders with fixture files written by the test, records built in code,
// and whole program sessions on the scripted console.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "event/DateCodec.h"
#include "event/EventRecord.h"
#include "files/StateFolder.h"
#include "program/Program.h"
#include "screen/KeyTable.h"
#include "tests/support/ScriptedPlatform.h"

namespace kalomer::test {

// A fresh folder that is the current directory for the test's lifetime, with an operator's
// state folder of its own ($XDG_STATE_HOME) beside it; PATH and XDG_STATE_HOME are put back.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Where journals and side files go when the file's folder cannot be written.
    std::string StateKalomer() const { return (state_ / "kalomer").string(); }
    StateFolder State() const { return StateFolder(StateKalomer()); }

private:
    std::filesystem::path path_;
    std::filesystem::path state_;
    std::string previousState_;
    bool hadState_ = false;
    std::filesystem::path previous_;
    std::string previousPath_;
    bool hadPath_ = false;
};

// The state folder the environment names, read as main reads it: a TempFolder's while one lives.
StateFolder EnvironmentState();
// PATH's value as main reads it (empty when unset), for the search of a node's EVENT.n.
std::string EnvironmentPath();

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
// The record with its Enabled byte turned over, as the Enabled editor's TAB and ENTER leave it.
EventRecord Toggled(EventRecord r);
// The record with every byte that no text of the JSON form tells set as its texts read back
// (MinBaud 0, Enabled and Terminate 255, Method 0, no weekdays, every 4 hours, the Parameter's
// area zero past its text), so that an export of its texts alone carries no stored value beside
// them but MinBaud, which has no text.
EventRecord ToldByItsTexts(EventRecord r);
// `count` pattern records of the seeds first, first + 1, ...
std::vector<EventRecord> PatternRecords(int count, int first = 1);
// Stamps from texts: "mm/dd/yy" and "hh:mm" or "hh:mm:ss".
void SetStamp(EventRecord& r, int offset, const std::string& date, const std::string& time);

// Keys of a text, typed one by one when the program waits for them.
void TypeText(ScriptedPlatform& p, const std::string& text);

// A scripted console that can keep a copy of every screen shown (before each key, pause and
// sound) and of the screen at each key wait, so that notices a later redraw covers can still be
// read; and that lets a test act right before a key is taken.
class RecordingPlatform : public ScriptedPlatform {
public:
    RecordingPlatform(int rows, bool colour, bool record) : ScriptedPlatform(rows, colour), record_(record) {}

    std::vector<ScreenModel> shown;      // every screen shown, in order (when recording)
    std::vector<ScreenModel> atKey;      // the screen at each wait for a key (when recording)
    std::vector<std::int64_t> keyTimes;  // the virtual time of each of those waits
    // Runs right before key number n (0-based) is taken, after the screen has been noted.
    std::function<void(int n)> beforeKey;

    void Show(const ScreenModel& screen) override {
        ScriptedPlatform::Show(screen);
        if (record_) shown.push_back(screen);
    }
    kalomer::Key WaitKey() override {
        if (record_ && LastShown()) atKey.push_back(*LastShown());
        keyTimes.push_back(virtualMs);
        if (beforeKey) beforeKey(keysTaken_);
        ++keysTaken_;
        return ScriptedPlatform::WaitKey();
    }

private:
    bool record_;
    int keysTaken_ = 0;
};

// A whole program on a scripted console of `rows` rows, the clock at Tuesday 12/22/26 16:05.
class Session {
public:
    explicit Session(int rows = 25, bool colour = true, bool record = false);
    RecordingPlatform platform;
    // The operator's zone: UTC, so that a day has 24 hours whatever the machine's TZ.
    LocalZone zone{"UTC"};
    // The file services' fault seam: none until a test puts its own here before Run.
    FileFaults faults;
    std::unique_ptr<Program> program;

    Session& Type(const std::string& text) {
        TypeText(platform, text);
        return *this;
    }
    Session& Key(kalomer::Key k) {
        platform.Type(k);
        return *this;
    }
    Session& Keys(kalomer::Key k, int times) {
        for (int i = 0; i < times; ++i) platform.Type(k);
        return *this;
    }
    // Runs until the program ends (true) or the keys run out (false). Once only: a program
    // stopped by running out of keys cannot be taken up again. LookOnly runs as -R does.
    bool Run(NodeAccess access = NodeAccess::Edit);
    int Status() const { return status; }
    int status = -1;

    const ScreenModel& Screen() const { return program->tk.screen; }
    std::string Text(int row, int col, int length) const { return Screen().Text(row, col, length); }
    std::string Row(int row) const { return Screen().RowText(row); }
    Cell At(int row, int col) const { return Screen().At(row, col); }
    int Fore(int row, int col) const { return Attribute::Fore(At(row, col).attr); }
    int Back(int row, int col) const { return Attribute::Back(At(row, col).attr); }

    // With recording: the screen as the program waited for key n (0-based).
    const ScreenModel& AtKey(std::size_t n) const { return platform.atKey.at(n); }
    // The first shown screen that held `text` at (row, col), or none.
    const ScreenModel* FirstShowing(int row, int col, const std::string& text) const;
    bool Showed(int row, int col, const std::string& text) const {
        return FirstShowing(row, col, text) != nullptr;
    }
    // How many shown screens held `text` at (row, col).
    int TimesShown(int row, int col, const std::string& text) const;
    // The texts at (row, col) on the screens that waited for keys, repeats in a row counted once:
    // the order in which prompts came up.
    std::vector<std::string> PromptsAtKeys(int row, int col, int length) const;
    // The frequencies of the sounds made, one entry per tone or per alarm (its first step).
    std::vector<int> Tones() const;

private:
    bool ran_ = false;
};

// The keys of a save: node 7 opened, event 1's Enabled turned over, End (key number
// `ToggleEndKey`), and the empty answer that ends the program.
inline constexpr int ToggleEndKey = 7;
inline void ToggleFirstAndEnd(Session& s) {
    s.Type("7\r")
        .Key(keys::Home)
        .Type("e")
        .Key(keys::Tab)
        .Key(keys::Enter)
        .Type("q")
        .Key(keys::End)
        .Type("\r");
}

}  // namespace kalomer::test
