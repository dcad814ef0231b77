// Lists of nodes as an operator writes them: every form taken, every fault named, and the list
// written back as ranges.
#include <gtest/gtest.h>

#include "event/NodeList.h"

namespace kalomer {

TEST(NodeList, ReadsNumbersAndRangesInAnyOrderEachNodeOnce) {
    // Blanks around numbers, commas and hyphens are skipped, and leading zeros do not matter. In
    // "9,3,3,2-4" node 3 is named three times and listed once, and the result is in ascending
    // order.
    const struct {
        const char* text;
        std::vector<int> nodes;
    } cases[] = {
        {"7", {7}},
        {"2-5", {2, 3, 4, 5}},
        {"2-4,35", {2, 3, 4, 35}},
        {" 35 , 2 - 3 ", {2, 3, 35}},
        {"9,3,3,2-4", {2, 3, 4, 9}},
        {"0,250", {0, 250}},
        {"007,0250", {7, 250}},
        {"5-5", {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const NodeList list = ParseNodeList(c.text);
        EXPECT_TRUE(list.Read()) << list.problem;
        EXPECT_EQ(list.nodes, c.nodes);
    }
    // Both ends of a range belong to it, so 0 to 250 makes 251 nodes.
    const NodeList all = ParseNodeList("0-250");
    ASSERT_EQ(all.nodes.size(), 251u);
    EXPECT_EQ(all.nodes.back(), 250);
}

TEST(NodeList, SaysWhyATextIsNoList) {
    // The problem quotes the part at fault: "2-1000" names 1000, not the range. Twenty nines
    // exceed a 64-bit integer and must still come back as typed. A hyphen makes an item a range,
    // so "-5" is a faulty range while "+7" is a faulty number.
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "no node named"},
        {"   ", "no node named"},
        {"251", "251 is not a node number from 0 to 250"},
        {"2-1000", "1000 is not a node number from 0 to 250"},
        {"99999999999999999999", "99999999999999999999 is not a node number from 0 to 250"},
        {"30-2", "the range 30-2 runs downwards"},
        {"2,,3", "an empty item between commas"},
        {"2,", "an empty item between commas"},
        {"x", "\"x\" is not a node number"},
        {"2 3", "\"2 3\" is not a node number"},
        {"-5", "\"-5\" is not a range of nodes"},
        {"2-", "\"2-\" is not a range of nodes"},
        {"2-3-4", "\"2-3-4\" is not a range of nodes"},
        {"+7", "\"+7\" is not a node number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const NodeList list = ParseNodeList(c.text);
        EXPECT_FALSE(list.Read());
        EXPECT_EQ(list.problem, c.problem);
        // One fault empties the whole list: "2,,3" does not leave node 2 behind, so a caller
        // cannot act on half a list.
        EXPECT_TRUE(list.nodes.empty());
    }
}

TEST(NodeList, WritesNodesBackAsRanges) {
    // Two neighbours are enough for a range: 5 and 6 become "5-6", while 1 and 3 stand alone.
    EXPECT_EQ(NodeListText({}), "");
    EXPECT_EQ(NodeListText({7}), "7");
    EXPECT_EQ(NodeListText({2, 3, 4, 9}), "2-4, 9");
    EXPECT_EQ(NodeListText({1, 3, 5, 6}), "1, 3, 5-6");
    // The written form, with its blank after each comma, must be readable again.
    EXPECT_EQ(ParseNodeList(NodeListText({0, 1, 2, 40, 41, 250})).nodes,
              (std::vector<int>{0, 1, 2, 40, 41, 250}));
}

}  // namespace kalomer
