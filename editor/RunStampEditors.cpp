#include "base/Calendar.h"
#include "editor/Editor.h"
#include "editor/EditorHelp.h"
#include "event/DateCodec.h"
#include "screen/KeyTable.h"

namespace kalomer {

namespace {

constexpr const char* Digits = "0123456789";
const std::string EraseKeys = {CharOf(keys::Backspace), CharOf(keys::Rubout)};

// Types `digits` into a mask of groups of two, `group` columns apart, as the field shows them.
void ShowDigits(Toolkit& tk, int row, int col, const std::string& digits, int groups) {
    for (int g = 0; g < groups; ++g) {
        std::string two = "  ";
        for (int i = 0; i < 2; ++i)
            if (static_cast<std::size_t>(2 * g + i) < digits.size()) two[i] = digits[2 * g + i];
        tk.PrintAt(row, col + 3 * g, two);
    }
    tk.Locate(row, col + 3 * groups - 1);
}

}  // namespace

// Reads one key of a masked field: digits (while `digitsWanted`), the erase keys, and Enter
// once the field is full. Escape changes nothing and leaves no Escape pending.
char Editor::ReadFieldKey(bool digitsWanted, const ScreenHelp& help) {
    for (;;) {
        const KeyAnswer answer = tk_.ReadKey(
            {.ValidKeys = digitsWanted ? std::string(Digits) + EraseKeys : EraseKeys + CharOf(keys::Enter),
             .NoEcho = true,
             .Help = help});
        if (!answer.Cancelled) return answer.Char();
        escapePending_ = false;
    }
}

// The masked entry shared by the date and the time: digits fill the groups, the erase keys
// take the last one back, Enter ends a full field.
std::string Editor::MaskedEntry(int row, int col, const char* mask, int groups, const ScreenHelp& help) {
    auto& tk = tk_;
    const std::size_t full = static_cast<std::size_t>(2 * groups);
    std::string digits;
    const auto start = [&] {
        tk.PrintAt(row, col, mask);
        digits.clear();
        tk.Locate(row, col);
    };
    start();
    for (;;) {
        const char k = ReadFieldKey(digits.size() < full, help);
        if (k == CharOf(keys::Enter)) return digits;
        if (k == CharOf(keys::Backspace) || k == CharOf(keys::Rubout)) {
            if (digits.size() < 2) {
                start();
                continue;
            }
            digits.pop_back();
        } else {
            digits.push_back(k);
        }
        ShowDigits(tk, row, col, digits, groups);
    }
}

namespace {

// An answer out of range: the band from `top` down cleared, the notice on `row`, the alarm.
void OutOfRange(Toolkit& tk, int top, int row, const char* notice) {
    tk.ClearBand(top, BandBottom);
    tk.ApplyColours(Highlight);
    tk.Locate(row, 1);
    tk.ShowCentred(notice);
    tk.Alarm();
    // Keys pressed while the alarm sounded were typed for the field as it was, not for the
    // field asked again: dropped, as a notice's pause drops them.
    tk.KbdFlush();
}

}  // namespace

std::optional<std::string> Editor::DateField(int row, int col) {
    const std::string d = MaskedEntry(row, col, "  /  /  ", 3, help::DateEntry);
    if (!DateInRange(TwoDigitValue(d, 0), TwoDigitValue(d, 2), TwoDigitValue(d, 4))) {
        OutOfRange(tk_, BandTop, HelpRow, "DATE OUT OF RANGE");
        return std::nullopt;
    }
    return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2);
}

std::optional<std::string> Editor::TimeField(int row, int col) {
    const std::string d = MaskedEntry(row, col, "  :  ", 2, help::TimeEntry);
    if (!TimeInRange(TwoDigitValue(d, 0), TwoDigitValue(d, 2))) {
        OutOfRange(tk_, HelpRow, BandBottom, "TIME OUT OF RANGE");
        return std::nullopt;
    }
    return d.substr(0, 2) + ":" + d.substr(2, 2);
}

void Editor::EditLastRun() { EditRunStamp(false); }
void Editor::EditNextRun() { EditRunStamp(true); }

void Editor::EditRunStamp(bool next) {
    auto& tk = tk_;
    const char* whose = next ? "next run: " : "previous run: ";
    const int col = next ? 42 : 46;
    const DetailField line = next ? DetailField::NextRun : DetailField::LastRun;
    const int offset = next ? NextRunOffset : LastRunOffset;
    std::optional<std::string> date;
    do {
        tk.ClearMessageBand();
        tk.ApplyColours(Highlight);
        if (next) detail_.ShowSystemLine('-');
        tk.PrintAt(NoticeRow, 5, std::string("Enter new date for event's ") + whose);
        date = DateField(NoticeRow, col);
    } while (!date);
    std::optional<std::string> time;
    do {
        tk.PrintAt(HelpRow, 5, std::string("Enter new time for event's ") + whose);
        time = TimeField(HelpRow, col);
    } while (!time);
    detail_.ShowEnteredStamp(line, WeekdayNameOf(*date).substr(0, 3), *date, *time);
    shown_.StoreDayNumber(offset, DateToDayNumber(*date).value);
    shown_.StoreLong(offset + RunStampTimeOffset, TimeToTimeOfDay(*time).value);
    table_.MarkChanged();
}

}  // namespace kalomer
