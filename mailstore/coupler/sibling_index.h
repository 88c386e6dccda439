// The children of one folder of a CDbTreeItem tree by id, for matching the children of a folder
// in the state tree against the same folder in the current tree in linear time. Built once per
// folder from its children array: one flat hash index and one chain array for the whole folder,
// no allocation per child.
//
// Ownership: borrows the folder's children; they must stay in place (no child added, removed or
// renamed) while the index is in use. Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "mailstore/coupler/db_tree_item.h"
#include "mailstore/coupler/flat_position_index.h"

class SiblingIndex {
public:
    explicit SiblingIndex(const std::vector<std::unique_ptr<CDbTreeItem>>& children);

    // The position (in the children array) of the first child with `id` and the folder flag
    // `isFolder`; kNone when no child has both.
    size_t find(std::string_view id, int isFolder) const;

    static constexpr size_t kNone = static_cast<size_t>(-1);

private:
    const std::vector<std::unique_ptr<CDbTreeItem>>& m_children;
    FlatPositionIndex m_firstById;  // id -> position of its first child
    std::vector<uint32_t> m_next;   // position -> next position of the same id, or kEnd
    static constexpr uint32_t kEnd = FlatPositionIndex::kNone;
};
