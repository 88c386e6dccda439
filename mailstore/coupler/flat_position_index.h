// An open-addressing hash table from keys to positions (uint32_t) in a container its owner
// keeps. The table stores only a 32-bit hash and the position of each key, eight bytes an entry
// in one contiguous array, so a look-up touches one or two cache lines of the table and the
// owner's key only when the hashes agree. The keys themselves stay with the owner, which
// answers "is the key at this position the one looked for" through a callback.
//
// Linear probing; the table is kept at most half full (erased entries count until the next
// rehash), so a missing key ends its probe after a couple of entries on average.
//
// Ownership: owns only its table. Positions mean whatever the owner says; when they shift, the
// owner clears the index and inserts them again. Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

class FlatPositionIndex {
public:
    // "No position": the result of a find that found nothing.
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    // The largest position the index can hold.
    static constexpr uint32_t kMaxPosition = kNone - 2;

    // The hash the index expects for a text key.
    static size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    // The first position inserted under `hash` (and not erased) for which isKey(position) is
    // true; kNone when there is none.
    template <typename IsKey>
    uint32_t find(size_t hash, IsKey&& isKey) const {
        if (m_entries.empty()) {
            return kNone;
        }
        const uint32_t tag = static_cast<uint32_t>(hash);
        for (size_t i = tag & m_mask;; i = (i + 1) & m_mask) {
            const Entry& entry = m_entries[i];
            if (entry.position == kEmpty) {
                return kNone;
            }
            if (entry.position != kErased && entry.tag == tag && isKey(entry.position)) {
                return entry.position;
            }
        }
    }

    // Starts loading the table line a look-up of `hash` reads first. Look-ups in a big table go
    // to main memory; a caller that knows its next keys hides that wait behind its other work.
    void prefetch(size_t hash) const {
        if (!m_entries.empty()) {
            __builtin_prefetch(&m_entries[static_cast<uint32_t>(hash) & m_mask]);
        }
    }

    // Files `position` under `hash`. REQUIRES: position <= kMaxPosition.
    void insert(size_t hash, uint32_t position);
    // Removes the entry of `position` filed under `hash`; false when there is none.
    bool erase(size_t hash, uint32_t position);
    // Makes room for `count` entries in all, so that inserting them rehashes nothing.
    void reserve(size_t count);
    // Forgets every entry and keeps the table's memory.
    void clear();

    size_t size() const { return m_live; }

private:
    struct Entry {
        uint32_t tag;       // the low 32 bits of the key's hash
        uint32_t position;  // kEmpty, kErased or the owner's position
    };
    static constexpr uint32_t kEmpty = kNone;
    static constexpr uint32_t kErased = kNone - 1;
    static_assert(kMaxPosition < kErased);

    void rehash(size_t capacity);
    static size_t capacityFor(size_t count);

    std::vector<Entry> m_entries;  // size 0 or a power of two
    size_t m_mask = 0;
    size_t m_live = 0;
    size_t m_erased = 0;  // entries marked kErased, cleared by the next rehash
};
