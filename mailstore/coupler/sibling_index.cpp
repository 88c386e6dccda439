/*
 * Indexes a folder's children by id in two structures. m_firstById maps an id's hash to the first
 * position holding that id, and m_next links each position to the next one with the same id. find
 * therefore walks only the same-id children, looking for a matching folder flag.
 */
#include "mailstore/coupler/sibling_index.h"

#include <stdexcept>

SiblingIndex::SiblingIndex(const std::vector<std::unique_ptr<CDbTreeItem>>& children)
    : m_children(children), m_next(children.size(), kEnd) {
    if (children.size() > FlatPositionIndex::kMaxPosition) {
        throw std::length_error("SiblingIndex: folder too large");
    }
    m_firstById.reserve(children.size());
    // Backwards, each child goes in front of its id's chain: chains end up in array order.
    constexpr size_t kLookahead = 8;
    // Walking from the end, each child displaces the head of its id's chain. For ids b,a,b at
    // positions 0,1,2, the head of b ends as 0 and m_next[0] = 2.
    for (size_t j = children.size(); j-- > 0;) {
        if (j >= kLookahead) {
            PrefetchNode(children[j - kLookahead].get());
        }
        const std::string_view id = children[j]->id;
        const size_t hash = FlatPositionIndex::hashOf(id);
        const uint32_t head = m_firstById.find(hash, [&](uint32_t at) { return m_children[at]->id == id; });
        if (head != FlatPositionIndex::kNone) {
            (void)m_firstById.erase(hash, head);  // found just now: always there
            m_next[j] = head;
        }
        m_firstById.insert(hash, static_cast<uint32_t>(j));
    }
}

size_t SiblingIndex::find(std::string_view id, int isFolder) const {
    uint32_t at = m_firstById.find(FlatPositionIndex::hashOf(id), [&](uint32_t j) { return m_children[j]->id == id; });
    for (; at != kEnd; at = m_next[at]) {
        if (m_children[at]->isFolder == isFolder) {
            return at;
        }
    }
    return kNone;
}
