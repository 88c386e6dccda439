// A map from text keys to values that iterates in insertion order, so everything derived from
// it (the change-log file, the pending list) comes out the same on every run.
//
// The entries live in one vector in insertion order; a flat hash index (FlatPositionIndex)
// finds a key's place in it, so a map of many entries is a few large blocks rather than a heap
// node per entry. Lookup, insertion and erasure are O(1) on average. Erasure leaves a hole that
// iteration skips; holes are compacted away once they outnumber the live entries, so iteration
// stays linear in the number of live entries. Replacing the value of an existing key keeps its
// position.
//
// Threads: one thread at a time. References and iterators are invalidated by insert and erase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mailstore/coupler/flat_position_index.h"

template <typename V>
class InsertionOrderedMap {
public:
    // Null when `key` is absent. The pointer lives until the next insert or erase.
    V* find(std::string_view key) {
        const uint32_t at = positionOf(key, FlatPositionIndex::hashOf(key));
        return at == FlatPositionIndex::kNone ? nullptr : &*m_slots[at].value;
    }
    const V* find(std::string_view key) const {
        const uint32_t at = positionOf(key, FlatPositionIndex::hashOf(key));
        return at == FlatPositionIndex::kNone ? nullptr : &*m_slots[at].value;
    }

    // A hint that `key` is looked up or set soon: its place in the index starts loading.
    void prefetch(std::string_view key) const { m_index.prefetch(FlatPositionIndex::hashOf(key)); }

    // Files `value` under `key`. An existing entry keeps its position; its old value is moved
    // out into *replaced when that is given (else destroyed).
    void set(std::string_view key, V value, V* replaced = nullptr) {
        const size_t hash = FlatPositionIndex::hashOf(key);
        if (const uint32_t at = positionOf(key, hash); at != FlatPositionIndex::kNone) {
            V& slot = *m_slots[at].value;
            if (replaced != nullptr) {
                *replaced = std::move(slot);
            }
            slot = std::move(value);
            return;
        }
        if (m_slots.size() > FlatPositionIndex::kMaxPosition) {
            throw std::length_error("InsertionOrderedMap: too many entries");
        }
        m_index.insert(hash, static_cast<uint32_t>(m_slots.size()));
        m_slots.push_back(Slot{std::string(key), std::move(value)});
    }

    // Makes room for `count` entries in all, so that filling a big map rehashes nothing.
    void reserve(size_t count) {
        m_index.reserve(count);
        m_slots.reserve(count);
    }

    // Removes `key`; its value is moved into *removed when given. False when absent.
    bool erase(std::string_view key, V* removed = nullptr) {
        const size_t hash = FlatPositionIndex::hashOf(key);
        const uint32_t at = positionOf(key, hash);
        if (at == FlatPositionIndex::kNone) {
            return false;
        }
        (void)m_index.erase(hash, at);  // found just now: always there
        Slot& slot = m_slots[at];
        if (removed != nullptr) {
            *removed = std::move(*slot.value);
        }
        slot.value.reset();
        slot.key = std::string();  // a hole holds no memory
        ++m_holes;
        if (m_holes > 16 && m_holes > size()) {
            compact();
        }
        return true;
    }

    void clear() {
        m_index.clear();
        m_slots.clear();
        m_holes = 0;
    }

    size_t size() const { return m_slots.size() - m_holes; }
    bool empty() const { return size() == 0; }

    // Calls fn(key, value) for every live entry in insertion order. `fn` must not insert or
    // erase.
    template <typename Fn>
    void forEach(Fn&& fn) {
        for (Slot& slot : m_slots) {
            if (slot.value) {
                fn(static_cast<const std::string&>(slot.key), *slot.value);
            }
        }
    }
    template <typename Fn>
    void forEach(Fn&& fn) const {
        for (const Slot& slot : m_slots) {
            if (slot.value) {
                fn(slot.key, *slot.value);
            }
        }
    }

private:
    struct Slot {
        std::string key;
        std::optional<V> value;  // empty: erased
    };

    uint32_t positionOf(std::string_view key, size_t hash) const {
        return m_index.find(hash, [&](uint32_t at) { return m_slots[at].key == key; });
    }

    void compact() {
        std::vector<Slot> live;
        live.reserve(size());
        m_index.clear();
        for (Slot& slot : m_slots) {
            if (slot.value) {
                m_index.insert(FlatPositionIndex::hashOf(slot.key), static_cast<uint32_t>(live.size()));
                live.push_back(std::move(slot));
            }
        }
        m_slots = std::move(live);
        m_holes = 0;
    }

    FlatPositionIndex m_index;  // key -> position in m_slots (live entries only)
    std::vector<Slot> m_slots;  // insertion order, holes included
    size_t m_holes = 0;
};
