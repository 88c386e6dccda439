// The data source under a CDbCoupler: the folders and items of one database (for e-mail, the
// message store's folders and messages), each known by its GUID and a change key that changes
// whenever the item does. The coupler knows nothing else about the data.
//
// Ownership: the host creates the data source and the coupler, hands the coupler a borrowed
// pointer (CDbCoupler::SetDbAction) and destroys the data source after the coupler.
// Threads: the coupler calls it only on the session's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "syncml/filter/filter_check_field_data.h"

class CFilterInterface;  // the data source's own listing filter (the e-mail folder filter)

// What a data source reports for one folder or item.
struct DB_ITEM_INFO_ {
    int isFolder = 0;   // nonzero for a folder
    std::string id;     // the GUID
    std::string value;  // the change key
};

// Operations in their fixed slot order (0..12). Results named "status" are SyncML status codes.
class IDbAction {
public:
    virtual ~IDbAction() = default;

    // 0: the session's configuration (the host's CDeviceProfile*, borrowed for the session).
    virtual void SetItemConfig(void* config) = 0;
    // 1: the root folder. Nonzero on success.
    virtual int GetRootItemInfo(DB_ITEM_INFO_* info) = 0;
    // 2: appends the direct children of `parentGuid` to *items. `filter` is m_pFilterInterface,
    // handed back unchanged (may be null). Nonzero on success.
    virtual int GetSubItemInfo(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                               CFilterInterface* filter) = 0;
    // 3: the wire data of `guid` into *data (replacing its content). Nonzero on success.
    virtual int GetItem(const std::string& guid, std::vector<uint8_t>* data, int isFolder) = 0;
    // 4: adds the item (`size` bytes at `data`, borrowed for the call) under `parentGuid`;
    // *newGuid and *value receive its GUID and change key. Status 200 or 201 when added.
    virtual int Add(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                    std::string* newGuid, std::string* value) = 0;
    // 5: replaces the content of `guid`; *value receives the new change key. Status 200 when done.
    virtual int Replace(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                        const uint8_t* data, size_t size, std::string* value) = 0;
    // 6: deletes `guid` (a folder with everything in it). Status 200 when done.
    virtual int Delete(const std::string& parentGuid, int isFolder, const std::string& guid) = 0;
    // 7: content type of the non-folder items.
    virtual std::string GetMimeType() = 0;
    // 8: nonzero when an equal item already lies in `parentGuid`; then *guid and *value are its
    // GUID and change key.
    virtual int IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data,
                                 size_t size, std::string* guid, std::string* value) = 0;
    // 9: moves `guid` from `oldParentGuid` to `newParentGuid`; *newGuid and *newValue receive its
    // GUID and change key afterwards (a store may renumber a moved item). Status 200 when done.
    virtual int Move(const std::string& oldParentGuid, const std::string& newParentGuid, int isFolder,
                     const std::string& guid, std::string* newGuid, std::string* newValue) = 0;
    // 10: removes every item of the database.
    virtual void DeleteAllItem() = 0;
    // 11: appends the values the filter tests for `guid` to *values. Nonzero on success.
    virtual int GetFilteringValue(const std::string& guid, std::vector<CFilterCheckFieldData>* values) = 0;
    // 12: makes every Add, Replace, Delete and Move so far durable; once called, the data source
    // may let later ones wait for the next call. Nonzero on success. A data source whose every
    // change is durable at once keeps this one.
    virtual int CommitItems() { return 1; }

    // Handed back to GetSubItemInfo; owned by whoever set it (the host), may stay null.
    CFilterInterface* m_pFilterInterface = nullptr;
    // Written by the coupler before it lists the tree: 1 when the session is a slow sync.
    int m_nSlowSync = 0;
};
