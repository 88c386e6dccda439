// Finds the nodes of one CDbTreeItem tree by id in constant time, with the answer a depth-first
// search would give: the first node of that id in preorder, and its parent. The tree's owner
// reports every change it makes (added, removing, renamed) or invalidates the index, which is
// then rebuilt by the next lookup. While a tree holds an id twice (damaged data), every change
// invalidates, so answers stay exactly those of the search.
//
// Ownership: borrows the nodes of the tree it indexes; the owner must report or invalidate
// before a node is freed. Threads: one thread at a time.
#pragma once

#include <string>
#include <unordered_map>

#include "mailstore/coupler/db_tree_item.h"

class TreeIndex {
public:
    struct Hit {
        CDbTreeItem* node = nullptr;    // null: no node has the id
        CDbTreeItem* parent = nullptr;  // null for the root
    };

    // The node of `id` in the tree under `root` (the same root every time until invalidate()).
    Hit find(CDbTreeItem& root, const std::string& id);

    void invalidate();
    // `node` (with its subtree) was appended to `parent`.
    void added(CDbTreeItem* parent, CDbTreeItem* node);
    // `node` and its subtree are about to leave the tree.
    void removing(CDbTreeItem* node);
    // `node` now lies under `parent` and has the id node->id, which was `oldId` (a move).
    void renamed(const std::string& oldId, CDbTreeItem* parent, CDbTreeItem* node);

private:
    void rebuild(CDbTreeItem& root);
    void insert(CDbTreeItem* parent, CDbTreeItem* node);

    std::unordered_map<std::string, Hit> m_byId;
    bool m_valid = false;
    bool m_duplicates = false;  // some id is held by more than one node
};
