// Lists of nodes as an operator writes them, "2-30,35": node numbers and ranges of them,
// separated by commas. One reader for the screen's copy question and the command line alike.
// Owns the highest node number of a board; uses only the standard library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalomer {

// The highest node number a board has (nodes run from 0).
inline constexpr int HighestNode = 250;

struct NodeList {
    std::vector<int> nodes;  // ascending, each once
    std::string problem;     // why the text is not a list, in words; empty when it is one
    bool Read() const { return problem.empty(); }
};

// Items "n" or "n-m" (n up to m) of 0 to HighestNode, separated by commas, blanks around each
// number taken as nothing. A node named twice counts once.
NodeList ParseNodeList(std::string_view text);

// The nodes as ranges again, in the same form: {2, 3, 4, 9} gives "2-4, 9".
std::string NodeListText(const std::vector<int>& nodes);

}  // namespace kalomer
