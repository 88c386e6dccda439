/*
 * Implements the tree operations with explicit stacks instead of recursion, so a tree's depth
 * never bounds the call stack. The searches and the walk push children in reverse so they pop in
 * array order, giving a pre-order depth-first visit; destruction runs through ClearChildren, which
 * flattens the subtree onto a work list.
 */
#include "mailstore/coupler/db_tree_item.h"

#include <utility>

CDbTreeItem::~CDbTreeItem() {
    ClearChildren();
}

CDbTreeItem* CDbTreeItem::AppendChild(std::unique_ptr<CDbTreeItem> child) {
    children.push_back(std::move(child));
    return children.back().get();
}

void CDbTreeItem::ClearChildren() {
    // Detach grandchildren onto a work list before each node dies, so no destructor recurses.
    std::vector<std::unique_ptr<CDbTreeItem>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<CDbTreeItem> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children) {
            pending.push_back(std::move(child));
        }
        // With its children moved out, `node` frees nothing further when it is destroyed at the
        // end of this pass.
        node->children.clear();
    }
}

CDbTreeItem* CDbTreeItem::FindById(const std::string& guid) {
    if (id == guid) {
        return this;
    }
    CDbTreeItem* found = nullptr;
    std::vector<CDbTreeItem*> stack{this};
    // Stops at the first match in pre-order, so with duplicate ids the one earliest in the walk
    // wins.
    while (!stack.empty() && found == nullptr) {
        CDbTreeItem* node = stack.back();
        stack.pop_back();
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(it->get());
        }
        if (node != this && node->id == guid) {
            found = node;
        }
    }
    return found;
}

CDbTreeItem* CDbTreeItem::FindParentOf(const std::string& guid) {
    std::vector<CDbTreeItem*> stack{this};
    while (!stack.empty()) {
        CDbTreeItem* node = stack.back();
        stack.pop_back();
        // A node's direct children are checked before any deeper node, so the parent found is the
        // first in pre-order that holds `guid`.
        for (const auto& child : node->children) {
            if (child->id == guid) {
                return node;
            }
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return nullptr;
}

void CDbTreeItem::ForEachDescendant(const std::function<void(CDbTreeItem&)>& fn) {
    std::vector<CDbTreeItem*> stack;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        stack.push_back(it->get());
    }
    while (!stack.empty()) {
        CDbTreeItem* node = stack.back();
        stack.pop_back();
        fn(*node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
}
