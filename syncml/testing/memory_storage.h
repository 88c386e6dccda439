// MemoryStorage: an ISyncStorage held in memory for engine tests. It answers from fields the
// test sets up (pending changes, LUID map, anchors, statuses, conflicts) and records every call
// in `calls`, one text per call: "Name(arg,arg,...)".
//
// Threads: the engine's thread only. Not owned by the engine; keep it alive for the session.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "include/isync_storage.h"
#include "platform/smllib/sml_codes.h"

namespace keelson::testing {

class MemoryStorage : public ISyncStorage {
public:
    struct StoredItem {
        std::string parentGuid;
        std::string mimeType;
        std::vector<uint8_t> data;
    };

    // --- what the storage answers (set by the test) ---
    int initializeResult = 1;
    int initializeChangelogMapResult = 1;
    std::vector<ChangeLogItem12_> changes;          // the pending PC changes, in order
    std::vector<long> unreadable;                   // indexes whose GetChangelog fails (data unreadable)
    std::map<std::string, std::string> luidOfGuid;  // the LUID map
    std::string serverAnchor = "00000000T000000Z";  // what LoadAnchor returns
    std::string clientAnchor = "00000000T000000Z";
    int addStatus = kStatusItemAdded;  // AddItem's answer; on 200/201 a new GUID "g<n>" is made
    int replaceStatus = kStatusOk;
    int deleteStatus = kStatusOk;
    int moveStatus = kStatusOk;
    int setMapResult = 1;
    int filterResult = 0;
    std::map<std::string, CChangelogItem> conflicts;               // DoesConflict entries by GUID
    std::map<std::string, CChangelogItem> moveReplConflicts;       // DoesMoveReplConflict entries
    std::optional<std::pair<std::string, std::string>> duplicate;  // IsDuplicatedItem: guid, value

    // --- what happened ---
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> savedAnchors;  // SaveAnchor arguments
    std::map<std::string, StoredItem> stored;                       // items added or replaced
    std::string deviceId;

    // Number of recorded calls whose text starts with `prefix` (e.g. "SetMap(").
    int count(std::string_view prefix) const;
    bool called(std::string_view prefix) const { return count(prefix) > 0; }
    // The first recorded call starting with `prefix`, or empty.
    std::string first(std::string_view prefix) const;

    // Convenience for tests: a pending change with `dataSize` bytes of data (Add/Replace).
    static ChangeLogItem12_ change(SYNC_CHANGELOG_TYPE_ type, const std::string& guid, size_t dataSize = 0,
                                   const std::string& parentGuid = "/", const std::string& luid = {});

    // ISyncStorage.
    int Initialize(SYNC_SYNC_TYPE syncType) override;
    int Finalize() override;
    void SetDeviceID(const std::string& id) override;
    int InitializeChangelogMap(SYNC_SYNC_TYPE syncType) override;
    int GetChangelog(long index, ChangeLogItem12_* item) override;
    int AddChangelog(const std::string& parentGuid, const std::string& guid, SYNC_CHANGELOG_TYPE_ type,
                     const std::string& value, int isFolder, int* moved) override;
    int UpdateChangelogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) override;
    int UpdateSubReplChangeLogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) override;
    int UpdateDBStatus(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                       const std::string& value, SYNC_CHANGELOG_TYPE_ type, const std::string& oldParentGuid,
                       const std::string& oldGuid) override;
    int DoesConflict(const std::string& guid, CChangelogItem** item) override;
    int DoesMoveReplConflict(const std::string& guid, CChangelogItem** item) override;
    int GetChangelogCount() override;
    void Set508Status() override;
    std::string GetLuidFromGuid(const std::string& guid) override;
    std::string GetGuidFromLuid(const std::string& luid) override;
    int GetDataFromGuid(const std::string& guid, std::vector<uint8_t>* data) override;
    int SetMap(const std::string& luid, const std::string& guid) override;
    int DeleteMap(const std::string& guid) override;
    void LoadAnchor(std::string* server, std::string* client) override;
    void SaveAnchor(const std::string& server, const std::string& client) override;
    int AddItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                std::string* newGuid) override;
    int ReplaceItem(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                    const uint8_t* data, size_t size) override;
    int DeleteItem(const std::string& guid) override;
    int MoveItem(const std::string& newParentGuid, const std::string& mimeType, const std::string& guid) override;
    int IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                         std::string* guid, std::string* value) override;
    void RegisterRecordKeyword(FILTER_DATA_TYPE type, const std::string& keyword) override;
    void RegisterProperty(FILTER_DATA_TYPE type, const std::string& property) override;
    int ApplyFilter(sml_filter_s* filter) override;

private:
    void record(std::string text) { calls.push_back(std::move(text)); }
    int m_nextGuid = 1;
};

}  // namespace keelson::testing
