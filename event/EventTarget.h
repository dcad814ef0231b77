// The event file that a NODE or FILE operand names, looked for as the node prompt looks for it:
// one search for the editor's first node and for every mode without a terminal. Owns nothing;
// uses the file store's search and the file services.
#pragma once

#include <string>
#include <string_view>

#include "event/FileStore.h"

namespace kalomer {

struct EventTarget {
    int node = -1;        // 0-250 once known
    std::string path;     // the file found, or the path tried last
    std::string subject;  // what a message names: the path, or the operand when there is none
    std::string problem;  // empty when the file is there to be opened; else why not, in words
    bool Found() const { return problem.empty(); }
};

// A NODE is decimal digits only, looked for as `search` says; anything else is a FILE whose name
// must be EVENT.n, any case. A relative FILE is taken inside the search's folder when one is
// given.
EventTarget ResolveTarget(std::string_view operand, const EventSearch& search);

// Every place the search for a node's file looks without --dir, in its order, for a message:
// "the current folder, /usr/bin, /bin and /" (PATH's folders up to an empty entry, which ends
// the search, then the root).
std::string SearchedPlaces(const std::string& pathList);

// Why `folder` cannot be searched, or empty when it can.
std::string FolderProblem(const std::string& folder);

// The node number that an EVENT.n file name (any case, no folder) carries, or -1 when the name
// is not of that form. Numbers above 250 are given as they are, for the caller to refuse.
int NodeOfFileName(std::string_view name);

// Whether `s` is one or more decimal digits: a NODE, not a FILE.
bool AllDigits(std::string_view s);

// The value of a run of digits, or HighestNode + 1 for anything larger than a node number.
int NodeValue(std::string_view digits);

}  // namespace kalomer
