/*
 * Implements the table's changes: insertion by linear probing into the first empty or erased slot,
 * erasure by marking the slot kErased so probes keep running past it, and rehashing, which drops
 * those marks. The half-full check on insert counts erased slots too, so many erasures bring on a
 * rehash that clears them.
 */
#include "mailstore/coupler/flat_position_index.h"

#include <algorithm>
#include <bit>

// Example: 100 entries give bit_ceil(202) = 256; 0 entries give 16.
size_t FlatPositionIndex::capacityFor(size_t count) {
    // At most half full, and never smaller than a few cache lines' worth.
    return std::bit_ceil(std::max<size_t>(16, count * 2 + 2));
}

void FlatPositionIndex::insert(size_t hash, uint32_t position) {
    // Also sizes an empty table: the first insert sees 2 > 0 and rehashes to 16, so probing always
    // has an empty slot to stop at.
    if ((m_live + m_erased + 1) * 2 > m_entries.size()) {
        rehash(capacityFor(m_live + 1));
    }
    const uint32_t tag = static_cast<uint32_t>(hash);
    size_t i = tag & m_mask;
    // No check for the same position already filed: inserting it twice files it twice.
    while (m_entries[i].position != kEmpty && m_entries[i].position != kErased) {
        i = (i + 1) & m_mask;
    }
    if (m_entries[i].position == kErased) {
        --m_erased;
    }
    m_entries[i] = Entry{tag, position};
    ++m_live;
}

bool FlatPositionIndex::erase(size_t hash, uint32_t position) {
    if (m_entries.empty()) {
        return false;
    }
    const uint32_t tag = static_cast<uint32_t>(hash);
    for (size_t i = tag & m_mask;; i = (i + 1) & m_mask) {
        Entry& entry = m_entries[i];
        if (entry.position == kEmpty) {
            return false;
        }
        if (entry.position == position && entry.tag == tag) {
            entry.position = kErased;
            --m_live;
            ++m_erased;
            return true;
        }
    }
}

void FlatPositionIndex::reserve(size_t count) {
    if (capacityFor(count) > m_entries.size()) {
        rehash(capacityFor(count));
    }
}

void FlatPositionIndex::clear() {
    for (Entry& entry : m_entries) {
        entry.position = kEmpty;
    }
    m_live = 0;
    m_erased = 0;
}

void FlatPositionIndex::rehash(size_t capacity) {
    std::vector<Entry> old(capacity, Entry{0, kEmpty});
    old.swap(m_entries);
    m_mask = capacity - 1;
    m_live = 0;
    m_erased = 0;
    // The stored tag is all of the hash the table ever uses, for placing and for finding.
    for (const Entry& entry : old) {
        if (entry.position != kEmpty && entry.position != kErased) {
            insert(entry.tag, entry.position);
        }
    }
}
