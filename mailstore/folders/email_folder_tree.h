// One node of the phone's folder tree: the node's folder and its children in document order.
// A node owns its children; destroying a node destroys its whole subtree. Built by
// EMailFolderParse and read by the host on its user-interface thread; no locking.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "mailstore/folders/email_folder.h"
#include "mailstore/folders/email_folder_list.h"

class EMailFolderTree {
public:
    EMailFolderTree() = default;
    virtual ~EMailFolderTree();
    EMailFolderTree(const EMailFolderTree&) = delete;
    EMailFolderTree& operator=(const EMailFolderTree&) = delete;

    // Read directly by the host.
    EMailFolder m_folder;
    std::vector<std::unique_ptr<EMailFolderTree>> m_children;

    // The last node at depth d is reached by taking the last child d times from this node.
    // Appends a new empty node to the children of the last node at depth - 1 (depth >= 1).
    // Returns 1; 0 when depth < 1 or the chain of last children ends early.
    int AddEMailFolder(int depth);
    // Copies `folder` into the last node at `depth` (0 = this node). 1, or 0 when the chain of
    // last children ends early.
    int AddEMailFolderContent(int depth, const EMailFolder& folder);
    // 1 when some node of the subtree (pre-order) has exactly this path and exactly this type.
    int FindPath(std::string_view path, int32_t type) const;
    // Appends a copy of the first node's folder (pre-order) whose type shares a bit with
    // `typeBits`; 1 when found, else 0. `unused` is accepted for the callers' shape.
    int FindDefaultEMFolder(EMailFolderList& list, int32_t typeBits, int unused = 0) const;
    // Diagnostic listing of the subtree to the debugger output, one line per node:
    // tabs for the indentation, then "Path:%s Name:%s  ACL:%d  ModifyDate:%s  Type:%d".
    // The indentation counter is shared by all trees; `reset` nonzero sets it to 0 first.
    void Print(int reset);

private:
    EMailFolderTree* lastAtDepth(int depth);
};
