// What F1 shows on the main screen and on the screens it leads to (the delete question, the review
// table, the copy to other nodes, the day of the nodes, End's write-over question): one constant table per screen,
// each listing that screen's keys and what they do, the ones its own help lines leave out
// included. The lines every screen shares (Ctrl-L, Ctrl-Z, F1) are added by the toolkit. Every
// table is checked here to fit the smallest screen. Owns the words only; uses the screen layer's
// ScreenHelp.
#pragma once

#include "screen/Help.h"

namespace kalomer::help {

inline constexpr HelpLine MainScreenLines[] = {
    {"PgUp, PgDn", "the next event (the next higher number), the one before"},
    {"Home", "edits this event: the field menu"},
    {"End", "writes the node if anything changed, asks for the next one"},
    {"Ins", "adds an event at the end and asks for each of its fields"},
    {"Del", "deletes this event: Enter deletes it, Esc keeps it"},
    {"S", "sorts the events by the time of day of their next run"},
    {"R, D", "reviews ten events a page; D: one day of every node"},
    {"C", "copies this event to other nodes, such as 2-30,35"},
    {"Keypad",
     "with Num Lock on, 9 3 7 1 0 . are PgUp PgDn Home End Ins Del\n(xterm sends digits then: turn Num Lock "
     "off there)"},
    {"Esc, others", "show this event again; nothing is dropped"},
};
// H, for a node open to edit: the read-only page puts its own lines in their place (H still lists
// the saves there, but undoes nothing).
inline constexpr HelpLine HistoryKeyLines[] = {
    {"H", "lists this node's last saves; U there undoes the last one"},
};
inline constexpr ScreenHelp MainScreen{"Keys on the main screen", MainScreenLines, HistoryKeyLines};

// Added to the main screen's help when the node is open for looking only.
inline constexpr HelpLine ReadOnlyLines[] = {
    {"Read-only", "no edits, no writes: this node is open for looking only"},
};

inline constexpr HelpLine DayScreenLines[] = {
    {"The rows",
     "a node each, the one on screen marked; 00-24 hours across,\n20 minutes a column; F S H a run Flex, "
     "Soft, Hard (the\nstrongest of the 20 minutes), as --agenda projects them"},
    {"Left, Right", "the cursor 20 minutes earlier, later; the band names\nthe runs under it"},
    {"PgUp, PgDn", "the next day, the day before"},
    {"Up, Down", "the nodes below, above, when more than 12"},
    {"Others", "back to the main screen as it was"},
};
inline constexpr ScreenHelp DayScreen{"Keys of the day on every node", DayScreenLines};

inline constexpr HelpLine DeleteQuestionLines[] = {
    {"Enter", "deletes this event; the file is written only at End"},
    {"Esc", "keeps the event: nothing is done"},
    {"Others", "ignored"},
};
inline constexpr ScreenHelp DeleteQuestion{"Keys of the delete question", DeleteQuestionLines};

inline constexpr HelpLine ReviewTableLines[] = {
    {"PgUp", "the next ten events"},
    {"PgDn", "the ten events before"},
    {"Keypad", "with Num Lock on, 9 and 3 are PgUp and PgDn"},
    {"Others", "back to the main screen, on event 1 (Home, Esc, Enter...)"},
};
inline constexpr ScreenHelp ReviewTable{"Keys of the review table", ReviewTableLines};

inline constexpr HelpLine CopyNodesLines[] = {
    {"Digits , -", "the nodes: numbers and ranges, such as 2-30,35"},
    {"Backspace", "erases the last character; so do Del, Left and, with\nNum Lock on, the keypad's 4 and ."},
    {"Enter",
     "appends this event to each node's file, saved as End\nsaves it there; nothing typed copies nothing"},
    {"Esc", "copies nothing"},
};
inline constexpr ScreenHelp CopyNodes{"Keys of the copy question", CopyNodesLines};

inline constexpr HelpLine HistoryListLines[] = {
    {"U",
     "undoes the last save, after a question: its fields put\nback, what was written since kept, the node "
     "written"},
    {"Others", "back to the main screen; nothing is done"},
};
inline constexpr ScreenHelp HistoryList{"Keys of the list of saves", HistoryListLines};

inline constexpr HelpLine UndoQuestionLines[] = {
    {"Y", "undoes the save and writes the node now, as End writes it"},
    {"N, Esc", "undoes nothing"},
};
inline constexpr ScreenHelp UndoQuestion{"Keys of the undo question", UndoQuestionLines};

inline constexpr HelpLine WriteOverQuestionLines[] = {
    {"W", "writes your table over the file as it is now"},
    {"K", "keeps the file; your table goes to a side file beside it"},
    {"Esc", "as K: nothing is lost either way"},
    {"Others", "ignored"},
};
inline constexpr ScreenHelp WriteOverQuestion{"Keys of the write-over question", WriteOverQuestionLines};

// Every table fits the smallest screen, with what may be added to it.
static_assert(HelpFits(MainScreen) && HelpFits(WithMore(MainScreen, ReadOnlyLines)));
static_assert(HelpFits(DeleteQuestion) && HelpFits(ReviewTable) && HelpFits(CopyNodes) &&
              HelpFits(WriteOverQuestion) && HelpFits(DayScreen) && HelpFits(HistoryList) &&
              HelpFits(UndoQuestion));

}  // namespace kalomer::help
