/*
 * Keeps one object's properties in two places, chosen by isLarge: small values sit in a vector
 * sorted by property id and found by binary search, and large ones (bodies, attachment data) sit
 * in shared stream targets keyed by id. get, has and set all send a tag through isLarge first, so
 * a large property is never looked for in the vector. The bag counts as dirty if its own flag is
 * set or any stream target's flag is, so bytes written through an open stream count even though
 * they never pass through set.
 */
#include "platform/mapi/prop_bag.h"

#include <algorithm>

namespace mapi::detail {

// Only ids are compared, so a property is large whatever type its tag carries; PR_BODY asked for
// as binary still goes to the streams.
bool PropBag::isLarge(PropTag tag) {
    const uint16_t id = PROP_ID(tag);
    return id == PROP_ID(PR_BODY) || id == PROP_ID(PR_BODY_HTML) || id == PROP_ID(PR_ATTACH_DATA_BIN);
}

std::optional<PropValue> PropBag::get(PropTag tag) const {
    if (isLarge(tag)) {
        const auto it = m_streams.find(PROP_ID(tag));
        if (it == m_streams.end()) {
            return std::nullopt;
        }
        // The type comes from the tag asked for, not from anything stored: the same stream bytes
        // come back as PT_BINARY or as PT_STRING8, depending on how the caller asks.
        return PROP_TYPE(tag) == PT_BINARY ? PropValue::Binary(tag, it->second->bytes)
                                           : PropValue::String(tag, it->second->bytes);
    }
    const auto it = findValue(PROP_ID(tag));
    // When the id is absent, lower_bound lands on the next larger id, so equal ids must be checked
    // as well.
    if (it == m_values.end() || it->first != PROP_ID(tag)) {
        return std::nullopt;
    }
    return it->second;
}

PropBag::Values::iterator PropBag::findValue(uint16_t id) {
    return std::lower_bound(m_values.begin(), m_values.end(), id,
                            [](const Values::value_type& v, uint16_t wanted) { return v.first < wanted; });
}

PropBag::Values::const_iterator PropBag::findValue(uint16_t id) const {
    return std::lower_bound(m_values.begin(), m_values.end(), id,
                            [](const Values::value_type& v, uint16_t wanted) { return v.first < wanted; });
}

bool PropBag::has(PropTag tag) const {
    if (isLarge(tag)) {
        return m_streams.count(PROP_ID(tag)) != 0;
    }
    const auto it = findValue(PROP_ID(tag));
    return it != m_values.end() && it->first == PROP_ID(tag);
}

void PropBag::set(const PropValue& value, bool byCaller) {
    if (isLarge(value.tag())) {
        auto target = stream(value.tag(), true);
        target->bytes = value.asString();
        // The stream's flag is overwritten, not or-ed, so a load (byCaller false) clears a
        // caller's earlier change to that stream.
        target->dirty = byCaller;
    } else {
        if (m_values.empty()) {
            m_values.reserve(16);
        }
        const uint16_t id = PROP_ID(value.tag());
        const auto it = findValue(id);
        if (it != m_values.end() && it->first == id) {
            it->second = value;
        } else {
            // Inserting at the lower_bound position keeps the vector sorted by id; the later
            // entries shift up by one.
            m_values.emplace(it, id, value);
        }
    }
    // Or-ed in, so a load never clears a flag that a caller's set raised.
    m_dirty = m_dirty || byCaller;
}

std::shared_ptr<Stream::Target> PropBag::stream(PropTag tag, bool create) {
    auto it = m_streams.find(PROP_ID(tag));
    if (it == m_streams.end()) {
        // With create false, an absent stream gives nullptr rather than an empty target.
        if (!create) {
            return nullptr;
        }
        it = m_streams.emplace(PROP_ID(tag), std::make_shared<Stream::Target>()).first;
    }
    return it->second;
}

bool PropBag::dirty() const {
    // A stream written after the last clearDirty makes the whole bag dirty, even if set was never
    // called.
    return m_dirty || std::any_of(m_streams.begin(), m_streams.end(), [](const auto& s) { return s.second->dirty; });
}

void PropBag::clearDirty() {
    m_dirty = false;
    for (auto& [id, target] : m_streams) {
        target->dirty = false;
    }
}

}  // namespace mapi::detail
