// An in-memory data source for the coupler: folders and items with GUIDs, change keys and wire
// data, in a tree under one root folder. Tests and tools change it directly (the PC-side
// changes of a session) and script failures of single operations.
//
// Change keys: every new or changed item gets "k<n>" from a counter, so any change is visible
// to the coupler. New GUIDs from Add are "new<n>"; a move keeps the GUID unless
// renumberOnMove is set ("<guid>.m<n>").
// Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mailstore/coupler/idb_action.h"

class MemoryDbAction : public IDbAction {
public:
    // Operations whose result can be scripted.
    enum class Op { kGetRoot, kGetSubItems, kGetItem, kAdd, kReplace, kDelete, kMove };

    explicit MemoryDbAction(std::string rootGuid = "ROOT");

    // --- Building and changing the data (the PC side). Each returns the item's GUID. ---
    std::string AddFolder(const std::string& parentGuid, const std::string& guid);
    std::string AddMessage(const std::string& parentGuid, const std::string& guid, const std::string& content = "");
    // New change key (and, when given, new content) for an existing item.
    void Touch(const std::string& guid, const std::optional<std::string>& content = std::nullopt);
    // Sets the change key of an existing item (as if its content came back to an earlier state).
    void SetValue(const std::string& guid, const std::string& value) { m_nodes.at(guid).value = value; }
    // Removes the item with everything below it.
    void Remove(const std::string& guid);
    // Moves the item into another folder, keeping GUID and change key.
    void Relocate(const std::string& guid, const std::string& newParentGuid);
    // The filter values GetFilteringValue reports for `guid`.
    void SetFilteringValues(const std::string& guid, std::vector<CFilterCheckFieldData> values);

    // --- Looking at it. ---
    bool Has(const std::string& guid) const { return m_nodes.count(guid) != 0; }
    std::string ParentOf(const std::string& guid) const;
    std::string ValueOf(const std::string& guid) const;
    std::string ContentOf(const std::string& guid) const;
    std::vector<std::string> ChildrenOf(const std::string& guid) const;
    const std::string& RootGuid() const { return m_rootGuid; }

    // --- Scripting. ---
    // The next call of `op` returns `result` (a status, or 0 for the nonzero/zero operations)
    // without doing anything. One-shot.
    void FailNext(Op op, int result) { m_failures[op] = result; }
    // Moves give the item a new GUID, as a store that renumbers moved items does.
    bool renumberOnMove = false;

    // --- What the coupler did. ---
    void* lastConfig = nullptr;
    int deleteAllCalls = 0;
    int getItemCalls = 0;
    int subItemCalls = 0;

    // --- IDbAction. ---
    void SetItemConfig(void* config) override { lastConfig = config; }
    int GetRootItemInfo(DB_ITEM_INFO_* info) override;
    int GetSubItemInfo(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                       CFilterInterface* filter) override;
    int GetItem(const std::string& guid, std::vector<uint8_t>* data, int isFolder) override;
    int Add(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
            std::string* newGuid, std::string* value) override;
    int Replace(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                const uint8_t* data, size_t size, std::string* value) override;
    int Delete(const std::string& parentGuid, int isFolder, const std::string& guid) override;
    std::string GetMimeType() override { return "application/vnd.omads-email+xml"; }
    int IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                         std::string* guid, std::string* value) override;
    int Move(const std::string& oldParentGuid, const std::string& newParentGuid, int isFolder, const std::string& guid,
             std::string* newGuid, std::string* newValue) override;
    void DeleteAllItem() override;
    int GetFilteringValue(const std::string& guid, std::vector<CFilterCheckFieldData>* values) override;

private:
    struct Node {
        std::string parent;
        int isFolder = 0;
        std::string value;
        std::string content;
        std::vector<std::string> children;
        std::vector<CFilterCheckFieldData> filtering;
    };
    std::optional<int> scripted(Op op);
    std::string nextKey() { return "k" + std::to_string(++m_counter); }
    std::string insert(const std::string& parentGuid, const std::string& guid, int isFolder,
                       const std::string& content);
    void detach(const std::string& guid);

    std::string m_rootGuid;
    std::map<std::string, Node> m_nodes;
    std::map<Op, int> m_failures;
    unsigned m_counter = 0;
};
