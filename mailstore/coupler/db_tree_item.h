// One node of the coupler's trees: a folder or an item of the data source, as it is now (the
// current tree) or as it was at the end of the last completed session (the state tree).
//
// Ownership: a node owns its children and so its whole subtree. Destroying a node frees the
// subtree without recursion, so a deep tree read from a damaged file cannot exhaust the stack.
// Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDbTreeItem {
public:
    CDbTreeItem() = default;
    CDbTreeItem(std::string id, std::string value, int isFolder)
        : id(std::move(id)), value(std::move(value)), isFolder(isFolder) {}
    ~CDbTreeItem();
    CDbTreeItem(const CDbTreeItem&) = delete;
    CDbTreeItem& operator=(const CDbTreeItem&) = delete;

    // Appends `child` (owned from now on) and returns it.
    CDbTreeItem* AppendChild(std::unique_ptr<CDbTreeItem> child);
    // Frees every child and its subtree.
    void ClearChildren();

    // Depth-first search, this node first, children in array order. Null when no node has `guid`.
    // The pointer lives as long as the node stays in this tree.
    CDbTreeItem* FindById(const std::string& guid);
    // The first node (depth-first) that has a direct child with `guid`; null when none.
    CDbTreeItem* FindParentOf(const std::string& guid);
    // Calls fn for every node below this one (not this node), depth-first, in array order.
    void ForEachDescendant(const std::function<void(CDbTreeItem&)>& fn);

    std::string id;     // the GUID
    std::string value;  // the change key
    int isFolder = 0;   // only folders have children
    std::vector<std::unique_ptr<CDbTreeItem>> children;
};

// Starts loading `node` (id, value and flag) into the cache. Walks over big trees go to main
// memory for every node; prefetching a few nodes ahead overlaps those waits.
inline void PrefetchNode(const CDbTreeItem* node) {
    __builtin_prefetch(node);
    __builtin_prefetch(&node->isFolder);  // the flag lies on the node's second cache line
}
