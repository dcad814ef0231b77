/*
 * Gives a test a folder and environment of its own, event files with known bytes and stamps, and a
 * program run over scripted keys. A TempFolder must be made first, as it points XDG_STATE_HOME at
 * a fresh folder and Session refuses to start elsewhere. Keys are queued before Run, which plays
 * them; the queries after it read the screens and sounds the platform kept. The environment and
 * current folder belong to the whole process, so TempFolders that overlap must end in reverse
 * order.
 */
#include "tests/support/Session.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <random>
#include <stdexcept>

#include "base/ProgramEnd.h"

namespace kalomer::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // The old folder and PATH are noted before the test can change them; the flag tells an unset
    // PATH from an empty one, so the destructor can unset it again.
    previous_ = fs::current_path();
    if (const char* p = std::getenv("PATH")) {
        hadPath_ = true;
        previousPath_ = p;
    }
    std::string pattern = (fs::temp_directory_path() / "kalomer-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in place, so the pattern is the real path from
    // here on.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // The operator's state folder of the test's own, beside the folder (which a test may make
    // refuse writes): journals and side files never reach the real one.
    std::string state = pattern + "-state-XXXXXX";
    if (!mkdtemp(state.data())) throw std::runtime_error("mkdtemp failed");
    state_ = state;
    chmod(state.c_str(), 0777);  // reachable by the ordinary user some tests act as
    if (const char* x = std::getenv("XDG_STATE_HOME")) {
        hadState_ = true;
        previousState_ = x;
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    fs::current_path(path_);
}

TempFolder::~TempFolder() {
    // Leaves the folder first, so that the process is not standing in a folder about to be
    // removed.
    fs::current_path(previous_);
    if (hadPath_) setenv("PATH", previousPath_.c_str(), 1);
    else unsetenv("PATH");
    std::error_code ec;
    // Tests may leave folders without write permission behind.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
         ++it)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The walk above visits what is under path_ but not path_ itself, and removing entries needs
    // write permission on the folder that holds them.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
    fs::remove_all(state_, ec);
    if (hadState_) setenv("XDG_STATE_HOME", previousState_.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
}

StateFolder EnvironmentState() {
    return StateFolder::FromEnvironment(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string EnvironmentPath() {
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty text, because a std::string must not be built from a null
    // pointer.
    return path ? path : "";
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Throws so that a file that cannot be opened is not mistaken for an empty one.
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string FileImage(const std::vector<EventRecord>& records) {
    // Slot 0 is a header of zeros, so event n, counted from 1, starts at n * RecordSize; two
    // records give three slots.
    std::string bytes(RecordSize, '\0');
    for (const auto& r : records) bytes += r.View();
    return bytes;
}

void WriteEventFile(const std::string& path, const std::vector<EventRecord>& records,
                    const std::string& header) {
    std::string bytes = header;
    for (const auto& r : records) bytes += r.View();
    WriteBytes(path, bytes);
}

timespec ModifiedTime(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    return st.st_mtim;
}

void SetModifiedTime(const std::string& path, long seconds, long nanoseconds) {
    // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot touch " + path);
}

std::vector<EventRecord> PatternRecords(int count, int first) {
    std::vector<EventRecord> records;
    for (int i = 0; i < count; ++i) records.push_back(PatternRecord(first + i));
    return records;
}

// The C++ standard fixes the output of mt19937, so one seed gives the same record on every system.
// Random bytes fill the whole record first and the decoded fields are then set over them, so that
// order matters. Seed 7 gives method 1, action 7 and an interval of 8 hours. Seeds are expected to
// be 0 or more, since a negative one would give negative remainders.
EventRecord PatternRecord(int seed) {
    EventRecord r;
    std::mt19937 gen(static_cast<unsigned>(seed));
    for (auto& b : r.bytes) b = static_cast<std::uint8_t>(gen());
    // Keep the fields the screens decode within their ranges.
    r.PutCodeByte(MethodOffset, seed % 3);
    r.PutCodeByte(ActionOffset, seed % 15);
    r.PutCodeByte(ParameterLengthOffset, 0);
    r.PutCodeByte(ScheduleKindOffset, HourlySchedule);
    // Stays within 1 to 23: seed 22 gives 23, and seed 23 starts again at 1.
    r.PutCodeByte(IntervalHoursOffset, 1 + seed % 23);
    r.PutCodeByte(DayOfMonthOffset, 0);
    r.PutCodeByte(MonthOffset, 0);
    SetStamp(r, NextRunOffset, "01/02/95", "03:04");
    SetStamp(r, LastRunOffset, "01/01/95", "03:04");
    return r;
}

EventRecord Toggled(EventRecord r) {
    // Any value other than 0 counts as enabled and becomes No. The record came by value, so the
    // caller's own is unchanged.
    r.PutCodeByte(EnabledOffset, r.CodeByte(EnabledOffset) != 0 ? No : Yes);
    return r;
}

// Sets a group of fields to fixed values and clears the unused end of the parameter area, so that
// records differing only there come out equal. The other fields, such as the action and the two
// run stamps, stay as they were.
EventRecord ToldByItsTexts(EventRecord r) {
    r.PutLong(MinBaudOffset, 0);
    r.PutCodeByte(EnabledOffset, Yes);
    r.PutCodeByte(TerminateOffset, Yes);
    r.PutCodeByte(MethodOffset, 0);
    r.PutCodeByte(DaysOffset, 0);
    r.PutCodeByte(ScheduleKindOffset, HourlySchedule);
    r.PutCodeByte(IntervalHoursOffset, 4);
    r.PutCodeByte(DayOfMonthOffset, 0);
    r.PutCodeByte(MonthOffset, 0);
    r.PutParameter(r.Parameter());  // a length past the area shows the area
    // Starts from the length that PutParameter has just stored, so it has to come after that call;
    // a length of 12 clears the area from its thirteenth byte on.
    for (int i = ParameterTextOffset + r.CodeByte(ParameterLengthOffset);
         i < ParameterTextOffset + ParameterAreaSize; ++i)
        r.PutCodeByte(i, 0);
    return r;
}

void SetStamp(EventRecord& r, int offset, const std::string& date, const std::string& time) {
    // A stamp is two fields: the day number at `offset`, and the time of day RunStampTimeOffset
    // bytes further on.
    r.PutDayNumber(offset, DateToDayNumber(date).value);
    r.PutLong(offset + RunStampTimeOffset, TimeToTimeOfDay(time).value);
}

void TypeText(ScriptedPlatform& p, const std::string& text) {
    // Read as unsigned char so that bytes from 0x80 up reach KeyOfChar as positive codes.
    for (unsigned char c : text) p.Type(KeyOfChar(c));
}

Session::Session(int rows, bool colour, bool record) : platform(rows, colour, record) {
    // A session's program keeps recovery copies and journals in its state folder: one that is
    // not a test folder's own would be the operator's real one.
    const char* state = std::getenv("XDG_STATE_HOME");
    // Checked before the program is built, so that no Program is ever given another state folder.
    if (!state || std::string(state).find("/kalomer-test-") == std::string::npos)
        throw std::logic_error("a session needs a TempFolder made before it");
    platform.clock = {2026, 12, 22, 16, 5, 0};
    program = std::make_unique<Program>(platform, faults, EnvironmentState(), zone);
}

bool Session::Run(NodeAccess access) {
    // The keys are used up and the recordings filled by the first run, so another needs a new
    // Session.
    if (ran_) throw std::logic_error("a session runs once");
    ran_ = true;
    // Read here and not in the constructor, so a test may still change PATH between making the
    // session and running it.
    program->store.Search.pathList = EnvironmentPath();  // as main reads it, before the run
    status = program->Run(std::nullopt, access);
    // True when the program ended by itself, false when it was still waiting for a key that the
    // script did not have.
    return !platform.Exhausted();
}

// Looks through the recorded screens from the oldest on and gives null when none has the text at
// that place. The answer points into platform.shown, so it must not outlive the session.
const ScreenModel* Session::FirstShowing(int row, int col, const std::string& text) const {
    for (const auto& s : platform.shown)
        if (s.Text(row, col, static_cast<int>(text.size())) == text) return &s;
    return nullptr;
}

// Counts recorded screens, not separate appearances: a text that stays up over three showings
// counts three times.
int Session::TimesShown(int row, int col, const std::string& text) const {
    int n = 0;
    for (const auto& s : platform.shown)
        if (s.Text(row, col, static_cast<int>(text.size())) == text) ++n;
    return n;
}

std::vector<std::string> Session::PromptsAtKeys(int row, int col, int length) const {
    std::vector<std::string> out;
    for (const auto& s : platform.atKey) {
        const std::string t = s.Text(row, col, length);
        // Drops repeats that follow each other but keeps a return to an earlier text: A, A, B, A
        // gives A, B, A.
        if (out.empty() || out.back() != t) out.push_back(t);
    }
    return out;
}

std::vector<int> Session::Tones() const {
    std::vector<int> out;
    // A sound is told by the frequency of its first step; one without steps gives 0, so the
    // positions still match platform.sounds.
    for (const auto& steps : platform.sounds) out.push_back(steps.empty() ? 0 : steps.front().frequency);
    return out;
}

}  // namespace kalomer::test
