// Writes the fuzzers' starting inputs into a folder, all built from records made in code:
// EventFiles of every shape the program meets; recovery copies of a few tables; JSON texts of
// events (exports of the smaller of those files, with their texts alone and their stored values
// alone, and texts written by hand) and beside the folder a dictionary of the field names;
// terminal input for the key decoder; save journals; or histories of saves, with a dictionary of
// their words.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "event/EventJson.h"
#include "event/EventTable.h"
#include "event/JsonFields.h"
#include "event/RecoveryCopy.h"
#include "event/SaveHistory.h"
#include "files/FileFaults.h"
#include "files/FileServices.h"
#include "files/JournalFormat.h"
#include "files/SaveJournal.h"
#include "tests/support/SeedFiles.h"
#include "tests/support/Session.h"

namespace {

using namespace kalomer;

// Recovery copies of a few tables: empty, edited, added to, emptied.
std::vector<std::string> SeedRecoveryCopies() {
    std::vector<std::string> out;
    const std::vector<EventRecord> loaded = test::PatternRecords(4);
    const std::vector<std::vector<EditedEvent>> tables = {
        {},
        {{loaded[1], 2}, {test::Toggled(loaded[0]), 1}},
        {{loaded[0], 1}, {loaded[1], 2}, {loaded[2], 3}, {loaded[3], 4}, {test::PatternRecord(9), 0}},
    };
    for (const auto& edited : tables) {
        RecoveryContent c;
        c.target = "/srv/bbs/EVENT.7";
        c.device = 2049;
        c.inode = 77;
        c.madeAt = "2026-12-25 00:40:07";
        c.pid = 4242;
        c.bootId = "0b8a7c6e-0000-4000-8000-000000000001";
        c.base = test::FileImage(loaded);
        c.edited = edited;
        out.push_back(EncodeRecovery(c));
    }
    return out;
}

// The events of an EventFile as the loader takes them: every complete slot after the first.
std::vector<EventRecord> EventsOf(const std::string& file) {
    std::vector<EventRecord> events;
    for (std::size_t at = RecordSize; at + RecordSize <= file.size(); at += RecordSize)
        events.push_back(EventRecord::FromBytes(std::string_view(file).substr(at, RecordSize)));
    return events;
}

std::vector<std::string> JsonSeeds() {
    std::vector<std::string> seeds = {
        R"({"Events": []})",
        R"({"Format": "KALOMER events 1", "Events": [{}]})",
        R"({"Events": [{"ActionText": "Bell on", "ScheduleText": "Every 6 hours"}]})",
        R"({"Events": [{"MethodText": "Hard", "EnabledText": "YES", "TerminateText": "Shell", "Action": 2,)"
        R"( "NextRun": {"Text": "07/04/93 12:34"}, "LastRun": {"ISO": null}, "DaysText": ["Sun", "Sat"],)"
        R"( "Parameter": {"Text": "C:\\BBS\\NIGHTLY.BAT"}, "ScheduleText": "Daily"}]})",
        R"({"Events": [{"ScheduleText": "Yearly, on the 4th of July"}, {"ScheduleText": "Monthly, on the 3rd"}]})",
        R"({"Events": [{"Method": 1, "MethodText": "Flex"}, {"NextRun": {"Day": 65536}}, {"Colour": 1}]})",
        R"({"Events": [{"Method": 1, "Method": 2}], "Zzz": [[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]})",
        R"({"Events": [{"Parameter": {"Length": 3, "Area": "41", "Text": "5 \u20ac"}}]})",
    };
    for (const std::string& file : test::SeedEventFiles()) {
        const auto events = EventsOf(file);
        if (events.empty() || events.size() > 12) continue;
        seeds.push_back(EventsToJson(events));
        seeds.push_back(EventsToJson(events, JsonShape::Texts));
        seeds.push_back(EventsToJson(events, JsonShape::Values));
        seeds.push_back(NodesToJson({{7, events}, {3, events}}, JsonShape::Texts));
    }
    return seeds;
}

// libFuzzer's dictionary: every field and part name, quoted as the text has them.
std::string Dictionary() {
    std::string dict;
    std::vector<std::string> words = {
        "Format", "Events", "Nodes", "Node", std::string(EventsFormat), std::string(NodesFormat)};
    for (const JsonField& f : EventJsonFields()) {
        words.emplace_back(f.Part());
        if (!f.Group().empty()) words.emplace_back(f.Group());
    }
    for (const auto& w : words) dict += "kw=\"\\\"" + w + "\\\"\"\n";
    return dict;
}

// Terminal input for the key decoder, in its fuzzer's form: a description, the settings, then
// pieces of (gap in tens of milliseconds, length, bytes).
std::vector<std::string> KeySeeds() {
    struct Piece {
        int gap;
        std::string bytes;
    };
    const auto input = [](int description, int settings, std::vector<Piece> pieces) {
        std::string out{static_cast<char>(description), static_cast<char>(settings)};
        for (const auto& p : pieces)
            out += std::string{static_cast<char>(p.gap), static_cast<char>(p.bytes.size())} + p.bytes;
        return out;
    };
    return {
        input(1, 2, {{0, "\033[6~\033OH\033[1;5H\033Op\033Oq\033On"}}),  // keys at once
        input(1, 2, {{0, "\033"}, {8, "[6~"}}),                          // PgDn split 80 ms apart
        input(2, 2, {{0, "\033"}, {30, "[6~"}, {5, "x"}}),               // the tail of a lone Escape
        input(3, 2, {{0, "\033A\033P\033?p\033x"}}),                     // a VT52's own forms
        input(4, 2, {{0, "\033[[A\033\t\x0c\x1a"}}),                     // the Linux console, Ctrl-L, Ctrl-Z
        input(0, 2,
              {{0,
                "\033]11;rgb:0000/0000/0000\x07"
                "a\033P>|x\033\\b\033[200~c\033[201~"}}),
        input(0, 1, {{0, "\xc3\xa9\xe2\x96"}, {2, "\x91\033\033[7~"}}),  // UTF-8 split, Alt-Home
        input(0, 6, {{0, "\xe9\x82z"}}),                                 // a narrow character set
    };
}

// Save journals of a few files, their paths holding a newline and other bytes, and one of the
// first format.
std::vector<std::string> JournalSeeds() {
    const std::vector<std::string> files = test::SeedEventFiles();
    const std::string identity = "8:1 1234:5 1700000000.5";
    std::vector<std::string> seeds;
    for (std::size_t i = 0; i + 1 < files.size() && seeds.size() < 6; i += 2)
        seeds.push_back(
            kalomer::EncodeJournal({"/srv/bbs/node " + std::to_string(i) + "\n/EVENT.7", identity,
                                    files[i].substr(0, 8000), files[i + 1].substr(0, 8000), std::nullopt}));
    seeds.push_back(kalomer::EncodeJournal({"/srv/\x01\xff\r/EVENT.7", identity, "", "", std::nullopt}));
    // The third format: the stretches a rewrite in place writes, between two seed files.
    for (std::size_t i = 0; i + 1 < files.size() && i < 6; i += 2) {
        const std::string a = files[i].substr(0, 8000), b = files[i + 1].substr(0, 8000);
        seeds.push_back(kalomer::EncodeJournal(
            {"/srv/EVENT.7", identity, "", std::nullopt, kalomer::RangesToWrite(a, b, {})}));
    }
    const std::string old(315, 'o');
    seeds.push_back("KALOMER journal 1\n/srv/EVENT.7\n" + identity + " 315 " + kalomer::SumText(old) + "\n" +
                    old);
    return seeds;
}

// Histories of saves, in the history fuzzer's form (a byte choosing the files, then their bytes),
// each written by the history itself: of one save, of ten, of one save alone without its closing
// line as the history was first kept, and of ten split over two files.
std::vector<std::string> HistorySeeds() {
    const auto kept = [](int saves) {
        const test::TempFolder folder;
        test::WriteEventFile("EVENT.7", test::PatternRecords(3));
        std::string target;
        if (ResolveLinks("EVENT.7", target) != ECodeOk) return std::string();
        for (int n = 0; n < saves; ++n) {
            const auto old = test::PatternRecords(3 + n % 2, n + 1),
                       now = test::PatternRecords(3 + (n + 1) % 2, n + 2);
            SaveRecord save{n % 3 ? "set" : "screen", test::FileImage(old), test::FileImage(now), {}};
            for (std::size_t i = 0; i < now.size(); ++i)
                save.slots.push_back(i + 1 < old.size() ? static_cast<int>(i) + 2 : 0);
            test::WriteBytes("EVENT.7", save.after);
            if (!KeepSave(target, save, HistoryLimit{1000, 1u << 30}, FileFaults{}).empty())
                return std::string();
        }
        return test::ReadBytes(HistoryFolderOf(target) + "/000001.saves");
    };
    const std::string one = kept(1), ten = kept(10);
    const std::string close = "End of save 0000000001\n";
    const std::string legacy = one.ends_with(close) ? one.substr(0, one.size() - close.size()) : one;
    return {std::string(1, '\0') + one, std::string(1, '\x80') + ten, std::string(1, '\2') + legacy,
            std::string(1, '\3') + '\x80' + ten, std::string(1, '\7') + '\x10' + one + legacy};
}

// The history fuzzer's dictionary: the words of an entry's head and its closing line.
std::string HistoryDictionary() {
    std::string dict;
    for (const char* w :
         {"KALOMER history entry\n", "\nSave: ", "\nUTC: ", "\nLocal: ", "\nUser: ", "\nHow: ",
          "\nEvents changed: ", "\nFields changed: ", "\nSlots: ", "\nReplaced bytes: ", "\nWritten bytes: ",
          "\nCRC-32: ", "\nCheck: ", "\n\n", "End of save ", "2147483647", "0000000001\n"}) {
        dict += "kw=\"";
        for (const char* c = w; *c; ++c) dict += *c == '\n' ? std::string("\\x0A") : std::string(1, *c);
        dict += "\"\n";
    }
    return dict;
}

}  // namespace

// FOLDER [recovery | json | keys | journal | history]: the EventFile seeds, the recovery copy seeds,
// the JSON seeds and their dictionary FOLDER.dict, the key decoder's seeds, the journal seeds, or
// the history seeds and their dictionary FOLDER.dict.
int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[2] : "";
    if ((argc != 2 && argc != 3) || (argc == 3 && kind != "recovery" && kind != "json" && kind != "keys" &&
                                     kind != "journal" && kind != "history")) {
        std::fprintf(stderr, "usage: %s FOLDER [recovery | json | keys | journal | history]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const auto files = kind == "recovery"  ? SeedRecoveryCopies()
                       : kind == "json"    ? JsonSeeds()
                       : kind == "keys"    ? KeySeeds()
                       : kind == "journal" ? JournalSeeds()
                       : kind == "history" ? HistorySeeds()
                                           : test::SeedEventFiles();
    for (std::size_t n = 0; n < files.size(); ++n)
        test::WriteBytes((dir / ("seed-" + std::to_string(n))).string(), files[n]);
    if (kind == "json") test::WriteBytes(dir.string() + ".dict", Dictionary());
    if (kind == "history") test::WriteBytes(dir.string() + ".dict", HistoryDictionary());
    std::printf("%zu seeds in %s\n", files.size(), dir.string().c_str());
    return 0;
}
