#include "mailstore/coupler/insertion_ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> keysOf(const InsertionOrderedMap<int>& map) {
    std::vector<std::string> keys;
    map.forEach([&](const std::string& key, const int&) { keys.push_back(key); });
    return keys;
}

TEST(InsertionOrderedMap, IteratesInInsertionOrderAndKeepsPlaceOnReplace) {
    InsertionOrderedMap<int> map;
    for (const char* key : {"delta", "alpha", "charlie", "bravo"}) {
        map.set(key, 1);
    }
    int old = 0;
    map.set("alpha", 2, &old);
    EXPECT_EQ(old, 1);
    EXPECT_EQ(*map.find("alpha"), 2);
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"delta", "alpha", "charlie", "bravo"}));
}

TEST(InsertionOrderedMap, EraseKeepsTheOrderOfTheRestThroughCompaction) {
    InsertionOrderedMap<int> map;
    for (int i = 0; i < 100; ++i) {
        map.set("k" + std::to_string(i), i);
    }
    for (int i = 0; i < 100; ++i) {
        if (i % 10 != 3) {
            EXPECT_TRUE(map.erase("k" + std::to_string(i)));
        }
    }
    EXPECT_FALSE(map.erase("k0"));
    map.set("k0", 0);  // comes back at the end
    EXPECT_EQ(keysOf(map),
              (std::vector<std::string>{"k3", "k13", "k23", "k33", "k43", "k53", "k63", "k73", "k83", "k93", "k0"}));
    EXPECT_EQ(*map.find("k53"), 53);
    EXPECT_EQ(map.find("k54"), nullptr);
    EXPECT_EQ(map.size(), 11u);
}

}  // namespace
