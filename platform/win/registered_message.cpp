/*
 * Keeps one process-wide table behind a mutex. A name is upper-cased into its lookup key, and each
 * new key takes the next number counting up from kFirstRegisteredMessage. The name's first
 * spelling is stored at the matching index for the reverse lookup.
 */
#include "platform/win/registered_message.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

// Folds byte by byte with std::toupper, so "Foo" and "FOO" share one key.
std::string foldCase(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

struct Table {
    std::mutex mutex;
    std::unordered_map<std::string, UINT> byName;  // case-folded name -> number
    std::vector<std::string> names;                // number - 0xC000 -> first spelling
};

Table& table() {
    static Table* t = new Table;  // never destroyed: windows may still ask during exit
    return *t;
}

}  // namespace

UINT RegisterWindowMessage(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::string key = foldCase(name);
    if (auto it = t.byName.find(key); it != t.byName.end()) {
        return it->second;
    }
    // The table is full when it holds one name for every number from first to last. With 0x4000
    // numbers, the 0x4001st new name gets 0.
    if (t.names.size() > kLastRegisteredMessage - kFirstRegisteredMessage) {
        return 0;
    }
    // Example: the third new name gets kFirstRegisteredMessage + 2, and its spelling sits at index
    // 2.
    const UINT number = kFirstRegisteredMessage + static_cast<UINT>(t.names.size());
    t.names.emplace_back(name);
    t.byName.emplace(std::move(key), number);
    return number;
}

std::string RegisteredMessageName(UINT message) {
    if (message < kFirstRegisteredMessage || message > kLastRegisteredMessage) {
        return {};
    }
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const size_t index = message - kFirstRegisteredMessage;
    // A number inside the range that has not been handed out yet gives an empty name.
    return index < t.names.size() ? t.names[index] : std::string();
}

}  // namespace platform
