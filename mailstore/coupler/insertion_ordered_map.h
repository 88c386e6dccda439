// A map from text keys to values that iterates in insertion order, so everything derived from
// it (the change-log file, the pending list) comes out the same on every run.
//
// Lookup, insertion and erasure are O(1) on average. Erasure leaves a hole that iteration skips;
// holes are compacted away once they outnumber the live entries, so iteration stays linear in
// the number of live entries. Replacing the value of an existing key keeps its position.
//
// Threads: one thread at a time. References and iterators are invalidated by insert and erase.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename V>
class InsertionOrderedMap {
public:
    // Null when `key` is absent. The pointer lives until the next insert or erase.
    V* find(const std::string& key) {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &*m_slots[it->second].value;
    }
    const V* find(const std::string& key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &*m_slots[it->second].value;
    }

    // Files `value` under `key`. An existing entry keeps its position; its old value is moved
    // out into *replaced when that is given (else destroyed).
    void set(const std::string& key, V value, V* replaced = nullptr) {
        auto [it, inserted] = m_index.try_emplace(key, m_slots.size());
        if (inserted) {
            m_slots.push_back(Slot{key, std::move(value)});
            return;
        }
        V& slot = *m_slots[it->second].value;
        if (replaced != nullptr) {
            *replaced = std::move(slot);
        }
        slot = std::move(value);
    }

    // Makes room for `count` entries in all, so that filling a big map rehashes nothing.
    void reserve(size_t count) {
        m_index.reserve(count);
        m_slots.reserve(count);
    }

    // Removes `key`; its value is moved into *removed when given. False when absent.
    bool erase(const std::string& key, V* removed = nullptr) {
        auto it = m_index.find(key);
        if (it == m_index.end()) {
            return false;
        }
        Slot& slot = m_slots[it->second];
        if (removed != nullptr) {
            *removed = std::move(*slot.value);
        }
        slot.value.reset();
        m_index.erase(it);
        ++m_holes;
        if (m_holes > 16 && m_holes > m_index.size()) {
            compact();
        }
        return true;
    }

    void clear() {
        m_index.clear();
        m_slots.clear();
        m_holes = 0;
    }

    size_t size() const { return m_index.size(); }
    bool empty() const { return m_index.empty(); }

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

    void compact() {
        std::vector<Slot> live;
        live.reserve(m_index.size());
        for (Slot& slot : m_slots) {
            if (slot.value) {
                m_index[slot.key] = live.size();
                live.push_back(std::move(slot));
            }
        }
        m_slots = std::move(live);
        m_holes = 0;
    }

    std::unordered_map<std::string, size_t> m_index;  // key -> position in m_slots
    std::vector<Slot> m_slots;
    size_t m_holes = 0;
};
