// What F1 shows before a node opens: at the node prompt, and at the question of the edits a run
// left behind. One constant table per screen; the lines every screen shares are added by the
// toolkit. Every table is checked here to fit the smallest screen. Owns the words only; uses the
// screen layer's ScreenHelp.
#pragma once

#include "screen/Help.h"

namespace kalomer::help {

inline constexpr HelpLine NodePromptLines[] = {
    {"Digits", "the node number, 0 to 250 (the keypad's digits too);\nonly the first three characters count"},
    {"Backspace", "erases the last character"},
    {"Enter", "opens that node's EVENT file; with nothing typed, ends\nthe program"},
    {"Esc", "ignored, as are the cursor and function keys"},
};
inline constexpr ScreenHelp NodePrompt{"Keys of the node prompt", NodePromptLines};

inline constexpr HelpLine ReadOnlyRunLines[] = {
    {"Read-only", "every node of this run opens for looking only"},
};

inline constexpr HelpLine RecoveryQuestionLines[] = {
    {"R", "restores the edits that were kept; End then merges them\nwith what was written to the file since"},
    {"Others", "drop them (Esc, Enter ...)"},
    {"", "the kept copy is removed either way"},
    {"",
     "several copies are asked one by one, the newest first;\nafter R the older ones wait for the next open"},
};
inline constexpr ScreenHelp RecoveryQuestion{"Keys of the question of kept edits", RecoveryQuestionLines};

// Every table fits the smallest screen, with what may be added to it.
static_assert(HelpFits(WithMore(NodePrompt, ReadOnlyRunLines)) && HelpFits(RecoveryQuestion));

}  // namespace kalomer::help
