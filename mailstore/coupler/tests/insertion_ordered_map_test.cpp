/*
 * Tests an InsertionOrderedMap<int> keyed by strings through set, erase, find, size and forEach.
 * set can report the value it replaced through an out pointer, and erase reports whether the key
 * was there and can hand back the removed value. Order is checked through keysOf, which collects
 * keys as forEach visits them. Two fixed scenarios show that replacing keeps a key's place and
 * that erasing most keys keeps the survivors' order. A randomized run compares the map with a
 * vector kept in insertion order after every step.
 */
#include "mailstore/coupler/insertion_ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects keys in the order forEach visits them and ignores values, so comparisons built on it
// check order and membership only.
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
    // Replacing an existing key writes the previous value, 1, into old and must leave alpha in
    // second place rather than moving it to the end.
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
    // Erases 90 of the 100 keys and keeps only those whose number ends in 3 (k3, k13 … k93), so
    // most of the map's slots are freed in one pass.
    for (int i = 0; i < 100; ++i) {
        if (i % 10 != 3) {
            EXPECT_TRUE(map.erase("k" + std::to_string(i)));
        }
    }
    // k0 is already gone, so a second erase of it must report false.
    EXPECT_FALSE(map.erase("k0"));
    map.set("k0", 0);  // comes back at the end
    EXPECT_EQ(keysOf(map),
              (std::vector<std::string>{"k3", "k13", "k23", "k33", "k43", "k53", "k63", "k73", "k83", "k93", "k0"}));
    // Lookups still work after the shrink: k53 kept its value, and the erased k54 gives nullptr.
    EXPECT_EQ(*map.find("k53"), 53);
    EXPECT_EQ(map.find("k54"), nullptr);
    EXPECT_EQ(map.size(), 11u);
}

// Many sets, replaces and erases over a small key space, checked against a plain model after
// every step: exercises the index's erased entries, its rehashes and the slot compaction.
TEST(InsertionOrderedMap, RandomChangesMatchAPlainModel) {
    // The seed is fresh each run, and every failure message carries it, so a failing sequence can
    // be replayed by fixing the seed.
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    InsertionOrderedMap<int> map;
    // The reference model is searched linearly, and an erased key is removed from it, so setting
    // that key again appends it at the end, as the map must do.
    std::vector<std::pair<std::string, int>> model;  // insertion order
    for (int step = 0; step < 20000; ++step) {
        // Only 300 keys over 20000 steps, so each key is erased and set again many times.
        const std::string key = "key" + std::to_string(rng() % 300);
        auto it = std::find_if(model.begin(), model.end(), [&](const auto& entry) { return entry.first == key; });
        // About one step in three erases; the others set the key to the step number, so every
        // stored value is distinct and a stale value would show.
        if (rng() % 3 == 0) {
            int removed = -1;
            // erase must return true exactly when the model holds the key, and in that case hand
            // back the current value through removed.
            ASSERT_EQ(map.erase(key, &removed), it != model.end()) << "seed " << seed << " step " << step;
            if (it != model.end()) {
                ASSERT_EQ(removed, it->second) << "seed " << seed;
                model.erase(it);
            }
        } else {
            map.set(key, step);
            if (it != model.end()) {
                it->second = step;
            } else {
                model.emplace_back(key, step);
            }
        }
        ASSERT_EQ(map.size(), model.size()) << "seed " << seed << " step " << step;
        const int* found = map.find(key);
        ASSERT_EQ(found != nullptr,
                  std::any_of(model.begin(), model.end(), [&](const auto& entry) { return entry.first == key; }))
            << "seed " << seed << " step " << step;
    }
    std::vector<std::pair<std::string, int>> seen;
    map.forEach([&](const std::string& key, const int& value) { seen.emplace_back(key, value); });
    // Only here is the full order compared; each step checks just the size and whether the touched
    // key is present.
    EXPECT_EQ(seen, model) << "seed " << seed;
}

}  // namespace
