// What F1 shows in the event editor: the field menu and every field's editor, one constant table
// per screen, each listing that screen's keys and what they do, the ones its own help lines leave
// out included (Escape and what it drops, the keypad). The lines every screen shares (Ctrl-L,
// Ctrl-Z, F1) are added by the toolkit. Every table is checked here to fit the smallest screen,
// with either of the lines of what an Escape leads to. Owns the words only; uses the screen
// layer's ScreenHelp.
#pragma once

#include "screen/Help.h"

namespace kalomer::help {

// ---- the field menu ----

inline constexpr HelpLine FieldMenuLines[] = {
    {"A", "the action"},
    {"E", "enabled or not"},
    {"T, F", "terminate or shell; the file name (batch and wcCODE events)"},
    {"M", "the method: Flex, Soft or Hard"},
    {"B", "the lowest baud rate (lowest baud rate events)"},
    {"H", "the hub name, or the file that lists the hubs"},
    {"S", "the schedule"},
    {"L, N", "the date and time of the last run, of the next run"},
    {"Q", "back to the main screen; End there writes the edits"},
    {"Esc",
     "leaves the program at once WITHOUT SAVING: every edit of\nthis node since it was opened is dropped, "
     "the file stays"},
    {"Others", "ignored; letters work in either case"},
};
// FieldMenu hands this page to ReadKey as it stands, without EscapeHelp, so its Esc line must tell
// the whole outcome itself. The letters repeat MenuKeys in words only; a letter added there needs
// a line here too.
inline constexpr ScreenHelp FieldMenu{"Keys of the field menu", FieldMenuLines};

// What an Escape in an editor leads to, by how the editor was reached: from the field menu, or
// as a step of a new event. Added after the editor's own Esc line.
inline constexpr HelpLine FromFieldMenuLines[] = {
    {"",
     "back at the field menu the program ends WITHOUT SAVING:\nevery edit of this node since it was opened "
     "is dropped"},
};
// EscapeHelp picks these lines while command_ is AddEvent. For example, Escape at the method
// choice followed by an hourly schedule is forgotten at the interval entry, while the same Escape
// followed by a daily schedule is still pending when the days are stored.
inline constexpr HelpLine InNewEventLines[] = {
    {"",
     "the program ends WITHOUT SAVING when the schedule is\nstored, unless a typed entry comes first (a file "
     "name, a\nhub, an hourly, monthly or yearly number): it forgets it"},
};

// ---- the choice editors ----

inline constexpr HelpLine ActionChoiceLines[] = {
    {"Tab", "shows the next action"},
    {"Enter", "keeps the action shown"},
    {"Others", "ignored"},
    {"Esc", "keeps the action shown, as Enter does; and"},
};
// The Esc text of this page stops at "and" because the lines chosen by EscapeHelp finish the
// sentence. Esc must therefore stay the last entry, and the page reads as broken off if it is
// shown without them.
inline constexpr ScreenHelp ActionChoice{"Keys of the action choice", ActionChoiceLines};

// Esc keeps a value already turned over: Tab from YES to NO and then Esc leaves NO, it does not
// bring YES back.
inline constexpr HelpLine EnabledChoiceLines[] = {
    {"Tab", "turns it over: YES or NO"},
    {"Enter", "keeps what is shown"},
    {"Others", "ignored"},
    {"Esc", "keeps what is shown, as Enter does; and"},
};
inline constexpr ScreenHelp EnabledChoice{"Keys of the enabled choice", EnabledChoiceLines};

inline constexpr HelpLine TerminateChoiceLines[] = {
    {"Tab", "turns it over: Terminate or Shell"},
    {"Enter", "keeps what is shown"},
    {"Others", "ignored"},
    {"Esc", "keeps what is shown, as Enter does; and"},
};
inline constexpr ScreenHelp TerminateChoice{"Keys of the terminate or shell choice", TerminateChoiceLines};

// The names and their order are fixed text here, so a change to the methods offered has to be made
// in this line as well.
inline constexpr HelpLine MethodChoiceLines[] = {
    {"Tab", "shows the next method: Flex, Soft, Hard"},
    {"Enter", "keeps the method shown"},
    {"Others", "ignored"},
    {"Esc", "keeps the method shown, as Enter does; and"},
};
inline constexpr ScreenHelp MethodChoice{"Keys of the method choice", MethodChoiceLines};

// The two rates are only quoted here; the choice itself steps through BaudRates. If the first or
// last entry of that table changes, this text must follow.
inline constexpr HelpLine BaudChoiceLines[] = {
    {"Tab", "shows the next rate, from 300 to 115200"},
    {"Enter", "keeps the rate shown"},
    {"Others", "ignored"},
    {"Esc", "keeps the rate shown, as Enter does; and"},
};
inline constexpr ScreenHelp BaudChoice{"Keys of the minimum baud rate", BaudChoiceLines};

// ---- the file name and the hub ----

inline constexpr HelpLine EraseLine{
    "Backspace", "erases the last character; so do Del, Left and, with\nNum Lock on, the keypad's 4 and ."};

// The 60 repeats MaxParameter and the capitals repeat the UpperCase request in EditFileName.
// Nothing ties the words to those values when compiling, so they have to be changed together.
inline constexpr HelpLine FileNameEntryLines[] = {
    {"Characters", "the path and name, in capitals, at most 60 characters"},
    EraseLine,
    {"Enter",
     "stores the name, blanks around it dropped; a name with\na blank inside is refused; nothing typed "
     "changes nothing"},
    {"Esc", "changes nothing; and"},
};
inline constexpr ScreenHelp FileNameEntry{"Keys of the file name entry", FileNameEntryLines};

// Esc counts as L because EditHub tests only for "S" and takes every other answer as a list. The
// Esc line is complete in itself, as EnterLine sets the pending flag afresh straight after the
// question, so this page needs nothing from EscapeHelp.
inline constexpr HelpLine HubQuestionLines[] = {
    {"S", "a single hub name"},
    {"L", "a file that lists the hubs"},
    {"Esc", "counts as L; the entry that follows forgets the Escape"},
    {"Others", "ignored; either case works"},
};
inline constexpr ScreenHelp HubQuestion{"Keys of the hub question", HubQuestionLines};

// One page serves both answers to the hub question, so its lines describe a hub name and a list
// file side by side. Only the list file is put in capitals and refused for a blank inside.
inline constexpr HelpLine HubEntryLines[] = {
    {"Characters", "the hub name as typed, or the list file's name in\ncapitals; at most 60 characters"},
    EraseLine,
    {"Enter",
     "stores it, blanks around it dropped; a list file name\nwith a blank inside is refused; nothing typed "
     "changes\nnothing"},
    {"Esc", "changes nothing; and"},
};
inline constexpr ScreenHelp HubEntry{"Keys of the hub entry", HubEntryLines};

// ---- the schedule ----

inline constexpr HelpLine ScheduleKindLines[] = {
    {"H", "hourly: every so many hours"},
    {"D", "daily: on the weekdays marked"},
    {"M", "monthly: on a day of the month"},
    {"Y", "yearly: on a day of one month"},
    {"Esc", "back to the field menu; the schedule stays as it was"},
    {"Others", "ignored; either case works"},
};
// ScheduleKindLines is also read by position just below: entries 0 to 3 and 5 are reused and entry
// 4, Esc, is replaced. Inserting or moving a line here changes the new event's page as well.
inline constexpr ScreenHelp ScheduleKind{"Keys of the schedule question", ScheduleKindLines};

// A new event must have a schedule: there Escape goes on as H does.
inline constexpr HelpLine NewScheduleKindLines[] = {
    ScheduleKindLines[0],
    ScheduleKindLines[1],
    ScheduleKindLines[2],
    ScheduleKindLines[3],
    {"Esc", "counts as H; the interval entry forgets the Escape"},
    ScheduleKindLines[5],
};
inline constexpr ScreenHelp NewScheduleKind{"Keys of the schedule question", NewScheduleKindLines};

// Shared by the typed number entries. To enter 14, the 4 has to come from the main keyboard, since
// the keypad's 4 takes back the 1 even with Num Lock on.
inline constexpr HelpLine NumberKeypadLine{
    "Keypad", "digits with Num Lock on, but 4 and . erase (they are Left\nand Del)"};
// Shorter than EraseLine because NumberKeypadLine already names the keypad's erasing keys; a page
// that uses this line needs that one beside it.
inline constexpr HelpLine NumberEraseLine{"Backspace", "erases the last digit; so do Del and Left"};

// Both ends count: 1 and 23 are stored, 0 and 24 ask again. Esc needs no word on leaving the
// program, because the entry asked again forgets it.
inline constexpr HelpLine IntervalEntryLines[] = {
    {"Digits", "the hours between runs, 1 to 23"},
    NumberKeypadLine,
    NumberEraseLine,
    {"Enter", "stores it; NUMBER OUT OF RANGE asks again"},
    {"Esc", "as nothing typed: NUMBER OUT OF RANGE, asked again"},
};
inline constexpr ScreenHelp IntervalEntry{"Keys of the hourly interval", IntervalEntryLines};

// Esc does not end this editor, unlike the choice editors: the days can still be changed, and the
// Escape takes effect only at Enter. The outcome is the same from the menu and in a new event, so
// it is written out here in full.
inline constexpr HelpLine DaysEntryLines[] = {
    {"1-7", "turns a day over: 1 is Sunday, 7 Saturday (the keypad's\ndigits too)"},
    {"C", "clears every day"},
    {"S", "sets every day"},
    {"Enter", "stores the days marked"},
    {"Esc",
     "changes nothing, but when Enter stores the days the\nprogram ends WITHOUT SAVING: every edit of this "
     "node is\ndropped"},
    {"Others", "ignored"},
};
inline constexpr ScreenHelp DaysEntry{"Keys of the days of a daily schedule", DaysEntryLines};

// Of the number entries this is the one where Esc ends the program at once instead of asking
// again, the case that RangedNumber marks with escapeAbandons.
inline constexpr HelpLine MonthlyDayEntryLines[] = {
    {"Digits", "the day of the month, 1 to 31"},
    NumberKeypadLine,
    NumberEraseLine,
    {"Enter", "stores it; NUMBER OUT OF RANGE asks again"},
    {"Esc",
     "ends the program at once WITHOUT SAVING: every edit of\nthis node since it was opened is dropped"},
};
inline constexpr ScreenHelp MonthlyDayEntry{"Keys of the day of a monthly schedule", MonthlyDayEntryLines};

// A wrong month, 13 for example, is asked again without the NUMBER OUT OF RANGE notice that the
// day entry gives, so the Enter line does not mention one.
inline constexpr HelpLine YearlyMonthEntryLines[] = {
    {"Digits", "the month, 1 to 12; another number asks again"},
    NumberKeypadLine,
    NumberEraseLine,
    {"Enter", "goes on to the day"},
    {"Esc", "as nothing typed: the month is asked again"},
};
inline constexpr ScreenHelp YearlyMonthEntry{"Keys of the month of a yearly schedule", YearlyMonthEntryLines};

// The upper limit depends on the month entered before: 31 is refused for month 4 and taken for
// month 5. A refusal goes back to the month, not just to the day, so both numbers are typed again.
inline constexpr HelpLine YearlyDayEntryLines[] = {
    {"Digits", "the day, 1 to the length of the month (29 in February)"},
    NumberKeypadLine,
    NumberEraseLine,
    {"Enter", "stores the schedule; NUMBER OUT OF RANGE asks the month\nagain"},
    {"Esc", "as nothing typed: NUMBER OUT OF RANGE, the month again"},
};
inline constexpr ScreenHelp YearlyDayEntry{"Keys of the day of a yearly schedule", YearlyDayEntryLines};

// ---- the run stamps ----

inline constexpr HelpLine MaskedEraseLine{"Backspace", "takes back the last digit"};

// DateField splits the six digits into pairs, so 070493 becomes 07/04/93. With fewer digits Enter
// is ignored, and with six a further digit is, because ReadFieldKey swaps the keys it accepts once
// the field is full.
inline constexpr HelpLine DateEntryLines[] = {
    {"Digits", "month, day and year, two digits each: 070493 (the keypad's\ndigits too)"},
    MaskedEraseLine,
    {"Enter", "with six digits: stores the date, or DATE OUT OF RANGE\nand the date is asked again"},
    {"Esc", "ignored, as are letters and the other keys"},
};
inline constexpr ScreenHelp DateEntry{"Keys of the date entry", DateEntryLines};

// 1234 becomes 12:34. A refused time repeats only the time; the date accepted before it is kept,
// and EditRunStamp stores the two together at the end.
inline constexpr HelpLine TimeEntryLines[] = {
    {"Digits", "hours and minutes, two digits each: 1234 (the keypad's\ndigits too)"},
    MaskedEraseLine,
    {"Enter", "with four digits: stores the time, or TIME OUT OF RANGE\nand the time is asked again"},
    {"Esc", "ignored, as are letters and the other keys"},
};
inline constexpr ScreenHelp TimeEntry{"Keys of the time entry", TimeEntryLines};

// ---- every table fits the smallest screen, with what may be added to it ----

static_assert(HelpFits(FieldMenu));
// These pages are checked alone because their Esc lines are complete and take nothing from
// EscapeHelp. A text that grows too long stops the build instead of running off the screen.
static_assert(HelpFits(ScheduleKind) && HelpFits(NewScheduleKind) && HelpFits(IntervalEntry) &&
              HelpFits(DaysEntry) && HelpFits(MonthlyDayEntry) && HelpFits(YearlyMonthEntry) &&
              HelpFits(YearlyDayEntry) && HelpFits(DateEntry) && HelpFits(TimeEntry) &&
              HelpFits(HubQuestion));
// The same editor can be reached from the field menu and from a new event, so a page must have
// room for the longer of the two endings. Being constexpr lets the static_assert below call it.
constexpr bool FitsEitherWay(const ScreenHelp& page) {
    return HelpFits(WithMore(page, FromFieldMenuLines)) && HelpFits(WithMore(page, InNewEventLines));
}
// These are the pages whose Esc line ends in "and". A new page of that kind belongs in this check,
// since HelpFits on the page alone would not count the added lines.
static_assert(FitsEitherWay(ActionChoice) && FitsEitherWay(EnabledChoice) && FitsEitherWay(TerminateChoice) &&
              FitsEitherWay(MethodChoice) && FitsEitherWay(BaudChoice) && FitsEitherWay(FileNameEntry) &&
              FitsEitherWay(HubEntry));

}  // namespace kalomer::help
