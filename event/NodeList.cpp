/*
 * Turns a text such as "1-3, 7" into ascending node numbers without duplicates, and numbers back
 * into such text. The parse cuts at commas, then at an item's first dash, and stops at the first
 * faulty item with an empty list and a problem text.
 */
#include "event/NodeList.h"

#include <algorithm>

namespace kalomer {

namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool AllDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The node number of a run of digits, or -1 after `problem` says it is none.
int NodeNumber(std::string_view digits, std::string& problem) {
    // Keeps the last digit even when all are zeros: for "000" the search gives npos, so size() - 1
    // = 2 is cut and "0" stays. The digits must not be empty, which AllDigits ensures beforehand.
    const std::string_view value = digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // The length is tested first, so stoi never meets a number too large for int, which would
    // throw.
    if (value.size() > 3 || std::stoi(std::string(value)) > HighestNode) {
        problem = std::string(digits) + " is not a node number from 0 to " + std::to_string(HighestNode);
        return -1;
    }
    return std::stoi(std::string(value));
}

}  // namespace

NodeList ParseNodeList(std::string_view text) {
    if (Trimmed(text).empty()) return {{}, "no node named"};
    NodeList list;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            Trimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (item.empty()) return {{}, "an empty item between commas"};
        const std::size_t dash = item.find('-');
        // Without a dash, npos takes the whole item. "3-5-7" leaves "5-7" as the upper end, which
        // AllDigits refuses.
        const std::string_view from = Trimmed(item.substr(0, dash));
        const std::string_view to = dash == std::string_view::npos ? from : Trimmed(item.substr(dash + 1));
        if (!AllDigits(from) || !AllDigits(to))
            return {{},
                    std::string(1, '"').append(item).append(dash == std::string_view::npos
                                                                ? "\" is not a node number"
                                                                : "\" is not a range of nodes")};
        const int first = NodeNumber(from, list.problem);
        const int last = NodeNumber(to, list.problem);
        if (first < 0 || last < 0) return {{}, list.problem};
        if (first > last) return {{}, "the range " + std::string(item) + " runs downwards"};
        for (int n = first; n <= last; ++n) list.nodes.push_back(n);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // unique drops only equal neighbours, hence the sort first: "5,1-3,2" ends as 1, 2, 3, 5.
    std::sort(list.nodes.begin(), list.nodes.end());
    list.nodes.erase(std::unique(list.nodes.begin(), list.nodes.end()), list.nodes.end());
    return list;
}

std::string NodeListText(const std::vector<int>& nodes) {
    std::string text;
    for (std::size_t i = 0; i < nodes.size();) {
        // j moves to the end of the consecutive run: 1, 2, 3, 7 gives "1-3, 7". Numbers must be
        // ascending for runs to be joined.
        std::size_t j = i;
        while (j + 1 < nodes.size() && nodes[j + 1] == nodes[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(nodes[i]);
        if (j > i) text.append(1, '-').append(std::to_string(nodes[j]));
        i = j + 1;
    }
    return text;
}

}  // namespace kalomer
