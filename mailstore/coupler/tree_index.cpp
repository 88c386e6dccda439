/*
 * Keeps an id-to-hit map for one tree. find rebuilds it when invalid. added, removing and renamed
 * patch it in place only where the preorder-first answer provably stays the same; in every other
 * case they invalidate.
 */
#include "mailstore/coupler/tree_index.h"

#include <vector>

TreeIndex::Hit TreeIndex::find(CDbTreeItem& root, const std::string& id) {
    if (!m_valid) {
        rebuild(root);
    }
    auto it = m_byId.find(id);
    return it == m_byId.end() ? Hit{} : it->second;
}

void TreeIndex::invalidate() {
    m_byId.clear();
    m_valid = false;
    m_duplicates = false;
}

void TreeIndex::insert(CDbTreeItem* parent, CDbTreeItem* node) {
    // emplace keeps the entry already there, so the earlier node in preorder stays the answer and
    // the later one only sets m_duplicates.
    if (!m_byId.emplace(node->id, Hit{node, parent}).second) {
        m_duplicates = true;
    }
}

void TreeIndex::rebuild(CDbTreeItem& root) {
    m_byId.clear();
    m_duplicates = false;
    // Preorder, children in array order: the first node of an id wins, as in a search.
    std::vector<Hit> stack{{&root, nullptr}};
    while (!stack.empty()) {
        Hit visit = stack.back();
        stack.pop_back();
        insert(visit.parent, visit.node);
        // Children are pushed in reverse so the first child is popped first: for children a and b,
        // b is pushed before a, so a is visited first.
        for (auto it = visit.node->children.rbegin(); it != visit.node->children.rend(); ++it) {
            stack.push_back({it->get(), visit.node});
        }
    }
    m_valid = true;
}

void TreeIndex::added(CDbTreeItem* parent, CDbTreeItem* node) {
    if (!m_valid) {
        return;
    }
    // Only a childless node whose id is new is patched, because it cannot displace any node found
    // earlier in preorder.
    if (m_duplicates || m_byId.count(node->id) != 0 || !node->children.empty()) {
        invalidate();  // the new node may come before an existing one of its id in preorder
        return;
    }
    insert(parent, node);
}

void TreeIndex::removing(CDbTreeItem* node) {
    if (!m_valid) {
        return;
    }
    if (m_duplicates) {
        invalidate();
        return;
    }
    m_byId.erase(node->id);
    // With no duplicates, each erased id belonged only to this subtree, so no other node loses its
    // entry.
    node->ForEachDescendant([this](CDbTreeItem& below) { m_byId.erase(below.id); });
}

void TreeIndex::renamed(const std::string& oldId, CDbTreeItem* parent, CDbTreeItem* node) {
    if (!m_valid) {
        return;
    }
    if (m_duplicates) {
        invalidate();
        return;
    }
    // The old entry is erased only when it maps to this very node.
    if (auto it = m_byId.find(oldId); it != m_byId.end() && it->second.node == node) {
        m_byId.erase(it);
    }
    // If another node already holds the new id, which of the two comes first depends on preorder,
    // so the map is rebuilt instead.
    if (!m_byId.emplace(node->id, Hit{node, parent}).second) {
        invalidate();
    }
}
