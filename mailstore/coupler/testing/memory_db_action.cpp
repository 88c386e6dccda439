/*
 * An in-memory tree keyed by GUID stands in for a data store in tests. Each node holds its parent,
 * an ordered child list, a folder flag, a value, content and filtering values. Setup helpers
 * change the tree directly. The store operations read or change it and return status codes, and
 * most of them first take a queued scripted result for their operation, returning it instead of
 * doing anything else. Each insert or Touch takes the node's value from nextKey.
 */
#include "mailstore/coupler/testing/memory_db_action.h"

#include <algorithm>
#include <utility>

namespace {
constexpr const char* kFolderType = "application/vnd.omads-folder+xml";
}

// The root is the only node created without a parent entry; Delete refuses to remove it.
MemoryDbAction::MemoryDbAction(std::string rootGuid) : m_rootGuid(std::move(rootGuid)) {
    Node root;
    root.isFolder = 1;
    root.value = "root";
    m_nodes.emplace(m_rootGuid, std::move(root));
}

// One-shot: the queued result is erased as it is returned, so the next call of the same operation
// runs normally.
std::optional<int> MemoryDbAction::scripted(Op op) {
    auto it = m_failures.find(op);
    if (it == m_failures.end()) {
        return std::nullopt;
    }
    int result = it->second;
    m_failures.erase(it);
    return result;
}

// The parent must already exist, or at() throws. An existing node with the same guid is
// overwritten.
std::string MemoryDbAction::insert(const std::string& parentGuid, const std::string& guid, int isFolder,
                                   const std::string& content) {
    Node node;
    node.parent = parentGuid;
    node.isFolder = isFolder;
    node.value = nextKey();
    node.content = content;
    m_nodes[guid] = std::move(node);
    m_nodes.at(parentGuid).children.push_back(guid);
    return guid;
}

std::string MemoryDbAction::AddFolder(const std::string& parentGuid, const std::string& guid) {
    return insert(parentGuid, guid, 1, "<Folder><name>" + guid + "</name></Folder>");
}

std::string MemoryDbAction::AddMessage(const std::string& parentGuid, const std::string& guid,
                                       const std::string& content) {
    // Empty content is replaced with "message <guid>", so a message's content is never empty.
    return insert(parentGuid, guid, 0, content.empty() ? "message " + guid : content);
}

void MemoryDbAction::Touch(const std::string& guid, const std::optional<std::string>& content) {
    Node& node = m_nodes.at(guid);
    node.value = nextKey();
    if (content) {
        node.content = *content;
    }
}

// Only unlinks the node from its parent's child list. The node and its subtree stay in m_nodes
// until the caller re-links or erases them.
void MemoryDbAction::detach(const std::string& guid) {
    Node& node = m_nodes.at(guid);
    auto& siblings = m_nodes.at(node.parent).children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), guid), siblings.end());
}

// Erases the subtree depth-first with an explicit stack, skipping ids that are already gone.
void MemoryDbAction::Remove(const std::string& guid) {
    detach(guid);
    std::vector<std::string> pending{guid};
    while (!pending.empty()) {
        std::string id = pending.back();
        pending.pop_back();
        auto it = m_nodes.find(id);
        if (it == m_nodes.end()) {
            continue;
        }
        pending.insert(pending.end(), it->second.children.begin(), it->second.children.end());
        m_nodes.erase(it);
    }
}

void MemoryDbAction::Relocate(const std::string& guid, const std::string& newParentGuid) {
    detach(guid);
    m_nodes.at(guid).parent = newParentGuid;
    m_nodes.at(newParentGuid).children.push_back(guid);
}

void MemoryDbAction::SetFilteringValues(const std::string& guid, std::vector<CFilterCheckFieldData> values) {
    m_nodes.at(guid).filtering = std::move(values);
}

std::string MemoryDbAction::ParentOf(const std::string& guid) const {
    auto it = m_nodes.find(guid);
    return it == m_nodes.end() ? std::string() : it->second.parent;
}

std::string MemoryDbAction::ValueOf(const std::string& guid) const {
    auto it = m_nodes.find(guid);
    return it == m_nodes.end() ? std::string() : it->second.value;
}

std::string MemoryDbAction::ContentOf(const std::string& guid) const {
    auto it = m_nodes.find(guid);
    return it == m_nodes.end() ? std::string() : it->second.content;
}

std::vector<std::string> MemoryDbAction::ChildrenOf(const std::string& guid) const {
    auto it = m_nodes.find(guid);
    return it == m_nodes.end() ? std::vector<std::string>() : it->second.children;
}

int MemoryDbAction::GetRootItemInfo(DB_ITEM_INFO_* info) {
    if (auto result = scripted(Op::kGetRoot)) {
        return *result;
    }
    const Node& root = m_nodes.at(m_rootGuid);
    info->isFolder = 1;
    info->id = m_rootGuid;
    info->value = root.value;
    return 1;
}

// The call is counted before the scripted check, so scripted failures count as calls too. Children
// are appended to `items`, which is not cleared first. An unknown parent gives 0.
int MemoryDbAction::GetSubItemInfo(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                                   CFilterInterface* /*filter*/) {
    ++subItemCalls;
    if (auto result = scripted(Op::kGetSubItems)) {
        return *result;
    }
    auto it = m_nodes.find(parentGuid);
    if (it == m_nodes.end()) {
        return 0;
    }
    for (const std::string& child : it->second.children) {
        const Node& node = m_nodes.at(child);
        items->push_back(DB_ITEM_INFO_{node.isFolder, child, node.value});
    }
    return 1;
}

int MemoryDbAction::GetItem(const std::string& guid, std::vector<uint8_t>* data, int /*isFolder*/) {
    ++getItemCalls;
    if (auto result = scripted(Op::kGetItem)) {
        return *result;
    }
    auto it = m_nodes.find(guid);
    if (it == m_nodes.end()) {
        return 0;
    }
    data->assign(it->second.content.begin(), it->second.content.end());
    return 1;
}

// A missing or non-folder parent gives 500. New guids are "new" plus the counter that Move
// renumbering also uses, so the first call gives "new1". Only the exact folder mime type makes a
// folder.
int MemoryDbAction::Add(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                        std::string* newGuid, std::string* value) {
    if (auto result = scripted(Op::kAdd)) {
        return *result;
    }
    if (m_nodes.count(parentGuid) == 0 || !m_nodes.at(parentGuid).isFolder) {
        return 500;
    }
    std::string guid = "new" + std::to_string(++m_counter);
    insert(parentGuid, guid, mimeType == kFolderType ? 1 : 0, std::string(reinterpret_cast<const char*>(data), size));
    *newGuid = guid;
    *value = m_nodes.at(guid).value;
    return 201;
}

// An unknown guid gives 500. Otherwise Touch stores the new content and a new value, which is
// returned with 200.
int MemoryDbAction::Replace(const std::string& /*parentGuid*/, const std::string& /*mimeType*/, const std::string& guid,
                            const uint8_t* data, size_t size, std::string* value) {
    if (auto result = scripted(Op::kReplace)) {
        return *result;
    }
    if (m_nodes.count(guid) == 0) {
        return 500;
    }
    Touch(guid, std::string(reinterpret_cast<const char*>(data), size));
    *value = m_nodes.at(guid).value;
    return 200;
}

// An unknown guid and the root both give 500; otherwise the whole subtree is removed.
int MemoryDbAction::Delete(const std::string& /*parentGuid*/, int /*isFolder*/, const std::string& guid) {
    if (auto result = scripted(Op::kDelete)) {
        return *result;
    }
    if (m_nodes.count(guid) == 0 || guid == m_rootGuid) {
        return 500;
    }
    Remove(guid);
    return 200;
}

// Returns 1 with the first child whose content matches the data byte for byte. There is no
// scripted result here.
int MemoryDbAction::IsDuplicatedItem(const std::string& /*mimeType*/, const std::string& parentGuid,
                                     const uint8_t* data, size_t size, std::string* guid, std::string* value) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    for (const std::string& child : ChildrenOf(parentGuid)) {
        const Node& node = m_nodes.at(child);
        if (node.content == content) {
            *guid = child;
            *value = node.value;
            return 1;
        }
    }
    return 0;
}

// With renumberOnMove set, the node is re-keyed as "<guid>.m<n>"; for example, "f" with counter 3
// becomes "f.m4". Its children's parent fields and its entry in the new parent's list are
// rewritten to match. Without the flag, the guid stays the same.
int MemoryDbAction::Move(const std::string& /*oldParentGuid*/, const std::string& newParentGuid, int /*isFolder*/,
                         const std::string& guid, std::string* newGuid, std::string* newValue) {
    if (auto result = scripted(Op::kMove)) {
        return *result;
    }
    if (m_nodes.count(guid) == 0 || m_nodes.count(newParentGuid) == 0 || !m_nodes.at(newParentGuid).isFolder) {
        return 500;
    }
    Relocate(guid, newParentGuid);
    std::string id = guid;
    if (renumberOnMove) {
        id = guid + ".m" + std::to_string(++m_counter);
        // The node is moved out before its entry is erased, because erasing the entry would
        // destroy it.
        Node node = std::move(m_nodes.at(guid));
        m_nodes.erase(guid);
        for (const std::string& child : node.children) {
            m_nodes.at(child).parent = id;
        }
        auto& siblings = m_nodes.at(newParentGuid).children;
        std::replace(siblings.begin(), siblings.end(), guid, id);
        m_nodes.emplace(id, std::move(node));
    }
    *newGuid = id;
    *newValue = m_nodes.at(id).value;
    return 200;
}

// ChildrenOf returns a copy, so Remove changing the root's child list does not disturb this loop.
void MemoryDbAction::DeleteAllItem() {
    ++deleteAllCalls;
    for (const std::string& child : ChildrenOf(m_rootGuid)) {
        Remove(child);
    }
}

// Appends to `values` without clearing it; an unknown guid gives 0.
int MemoryDbAction::GetFilteringValue(const std::string& guid, std::vector<CFilterCheckFieldData>* values) {
    auto it = m_nodes.find(guid);
    if (it == m_nodes.end()) {
        return 0;
    }
    values->insert(values->end(), it->second.filtering.begin(), it->second.filtering.end());
    return 1;
}
