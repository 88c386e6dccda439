/*
 * Keeps the phone's folder tree as nodes that own their children and are addressed by depth along
 * the chain of last children, so a streaming parser can always extend the folder it is currently
 * inside. AddEMailFolder and AddEMailFolderContent both reach their target through lastAtDepth.
 * FindPath and FindDefaultEMFolder search the subtree in pre-order and stop at the first match.
 * Print writes one indented line per node, keeping the indentation in a counter shared by every
 * tree.
 */
#include "mailstore/folders/email_folder_tree.h"

#include <algorithm>
#include <atomic>

#include "platform/win/debug_out.h"

namespace {
// Print raises this counter before visiting the children and lowers it afterwards, so a child's
// line gets one more tab than its parent's line.
std::atomic<int> g_printIndent{0};
}

EMailFolderTree::~EMailFolderTree() = default;

// Depth 0 is this node. Depth 2 is m_children.back()->m_children.back(). Null comes back when some
// node on the way has no children.
EMailFolderTree* EMailFolderTree::lastAtDepth(int depth) {
    EMailFolderTree* node = this;
    for (int d = 0; d < depth; ++d) {
        if (node->m_children.empty()) {
            return nullptr;
        }
        node = node->m_children.back().get();
    }
    return node;
}

int EMailFolderTree::AddEMailFolder(int depth) {
    if (depth < 1) {
        return 0;
    }
    // The new node goes under the last node one level up, so depth 1 appends a child of this node.
    EMailFolderTree* parent = lastAtDepth(depth - 1);
    if (parent == nullptr) {
        return 0;
    }
    parent->m_children.push_back(std::make_unique<EMailFolderTree>());
    return 1;
}

int EMailFolderTree::AddEMailFolderContent(int depth, const EMailFolder& folder) {
    if (depth < 0) {
        return 0;
    }
    EMailFolderTree* node = lastAtDepth(depth);
    if (node == nullptr) {
        return 0;
    }
    node->m_folder = folder;
    return 1;
}

int EMailFolderTree::FindPath(std::string_view path, int32_t type) const {
    if (m_folder.path == path && m_folder.type == type) {
        return 1;
    }
    for (const auto& child : m_children) {
        if (child->FindPath(path, type) != 0) {
            return 1;
        }
    }
    return 0;
}

int EMailFolderTree::FindDefaultEMFolder(EMailFolderList& list, int32_t typeBits, int /*unused*/) const {
    // The node's own type is tested before its children, so the match nearest the top in document
    // order wins and only one copy is appended.
    if ((m_folder.type & typeBits) != 0) {
        list.Add(std::make_unique<EMailFolder>(m_folder));
        return 1;
    }
    for (const auto& child : m_children) {
        if (child->FindDefaultEMFolder(list, typeBits) != 0) {
            return 1;
        }
    }
    return 0;
}

void EMailFolderTree::Print(int reset) {
    if (reset != 0) {
        g_printIndent = 0;
    }
    // std::max keeps the tab count from going negative.
    const std::string tabs(static_cast<size_t>(std::max(0, g_printIndent.load())), '\t');
    platform::DebugOutF("%sPath:%s Name:%s  ACL:%d  ModifyDate:%s  Type:%d\n", tabs.c_str(), m_folder.path.c_str(),
                        m_folder.name.c_str(), m_folder.ACL, m_folder.modified.c_str(), m_folder.type);
    ++g_printIndent;
    for (const auto& child : m_children) {
        child->Print(0);
    }
    --g_printIndent;
}
