#include "mailstore/coupler/parent_first_order.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

void OrderParentsFirst(std::vector<CChangelogItem*>& folders) {
    const size_t count = folders.size();
    std::unordered_map<std::string_view, size_t> byGuid;
    byGuid.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        byGuid.emplace(folders[i]->guid, i);  // a GUID listed twice: its first place counts
    }

    enum : uint8_t { kWaiting, kOnChain, kPlaced };
    std::vector<uint8_t> state(count, kWaiting);
    std::vector<CChangelogItem*> ordered;
    ordered.reserve(count);
    std::vector<size_t> chain;
    for (size_t i = 0; i < count; ++i) {
        if (state[i] == kPlaced) {
            continue;
        }
        // Climb from the folder to its outermost listed ancestor not placed yet.
        chain.assign(1, i);
        state[i] = kOnChain;
        for (size_t current = i;;) {
            auto parent = byGuid.find(folders[current]->parentGuid);
            if (parent == byGuid.end() || state[parent->second] != kWaiting) {
                break;  // no listed parent, already placed, or a loop closing on the chain
            }
            current = parent->second;
            state[current] = kOnChain;
            chain.push_back(current);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            state[*it] = kPlaced;
            ordered.push_back(folders[*it]);
        }
    }
    folders.swap(ordered);
}
