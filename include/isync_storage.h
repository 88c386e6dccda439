// The storage side of a SyncML session: one ISyncStorage per synchronised database. The host
// creates the storage, registers it with the engine (CKeelson12::RegisterSyncItem) and destroys
// it after the session; the engine borrows it and calls it only on the thread that runs
// SyncProcess.
//
// Text is UTF-8 std::string. "guid" is the PC-side identifier of an item, "luid" the phone's;
// the root folder is "/" in both directions. Results named "status" are SyncML status codes
// (200, 201, 208, 211, 404, 500, ...); the others are 1 for success and 0 for failure unless
// stated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "include/sync_types.h"

struct sml_filter_s;  // the toolkit's Filter element (platform/smllib/sml_elements.h)

// One pending PC-side change, as GetChangelog hands it to the engine.
struct ChangeLogItem12_ {
    std::string mimeType;  // content type of the item
    SYNC_CHANGELOG_TYPE_ changeType = SYNC_CHANGELOG_NONE;
    std::string parentGuid;  // folder that holds the item ("/" = root)
    std::string guid;
    std::string luid;           // empty until the phone mapped the item
    std::string value;          // change key
    std::string oldParentGuid;  // moves: the folder the item came from
    std::vector<uint8_t> data;  // wire data of an Add or Replace; owned
};

// One change-log entry of a storage. The storage owns it; a pointer handed out by DoesConflict
// or DoesMoveReplConflict stays valid until the next call that changes the change log. The
// engine closes a conflicting PC change by setting `type` to SYNC_CHANGELOG_NONE.
class CChangelogItem {
public:
    std::string parentGuid;  // folder that holds the item now
    std::string guid;
    std::string luid;   // empty until mapped
    std::string value;  // change key
    SYNC_CHANGELOG_TYPE_ type = SYNC_CHANGELOG_NONE;
    int status = 0;
    int isFolder = 0;
    std::string oldParentGuid;  // set only for moves; never stored
};

// Reserved for progress reports of a storage. The engine keeps the registered pointer and
// calls nothing on it.
class IStorageProgress {
public:
    virtual ~IStorageProgress() = default;
};

// The operations are declared in their fixed slot order (0..28).
class ISyncStorage {
public:
    // 0: prepares the storage for a session of `syncType` (loads the current data). 1 on success.
    virtual int Initialize(SYNC_SYNC_TYPE syncType) = 0;
    // 1: ends the storage's part of the session. 1 on success.
    virtual int Finalize() = 0;
    // 2: the phone's device identifier (its SyncHdr Source LocURI).
    virtual void SetDeviceID(const std::string& deviceId) = 0;
    // 3: builds the change log for `syncType` (the type may have fallen back to slow). 1 on success.
    virtual int InitializeChangelogMap(SYNC_SYNC_TYPE syncType) = 0;
    // 4: fills *item with pending change number `index` (0-based, below GetChangelogCount), data
    // included for an Add or Replace. 0 when there is no such change or its data cannot be read.
    virtual int GetChangelog(long index, ChangeLogItem12_* item) = 0;
    // 5: merges one change into the change log; *moved becomes 1 when the merge turned it into a
    // move. Returns the number of change-log entries.
    virtual int AddChangelog(const std::string& parentGuid, const std::string& guid, SYNC_CHANGELOG_TYPE_ type,
                             const std::string& value, int isFolder, int* moved) = 0;
    // 6: sets the type of the entry of `guid` (SYNC_CHANGELOG_DELETE removes the entry). 0 when
    // there is none.
    virtual int UpdateChangelogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) = 0;
    // 7: the same for the replace that travels with a move. 0 when there is none.
    virtual int UpdateSubReplChangeLogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) = 0;
    // 8: records a carried-out change in the state of the last session. Returns 1.
    virtual int UpdateDBStatus(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                               const std::string& value, SYNC_CHANGELOG_TYPE_ type, const std::string& oldParentGuid,
                               const std::string& oldGuid) = 0;
    // 9: 1 when the PC has a pending change (other than an add) for `guid`; *item is the entry
    // or null (borrowed, see CChangelogItem).
    virtual int DoesConflict(const std::string& guid, CChangelogItem** item) = 0;
    // 10: the same for a pending replace that travels with a move.
    virtual int DoesMoveReplConflict(const std::string& guid, CChangelogItem** item) = 0;
    // 11: builds the list of pending changes and returns its length.
    virtual int GetChangelogCount() = 0;
    // 12: the phone's anchors did not match: the session falls back to a slow sync.
    virtual void Set508Status() = 0;
    // 13: the phone's id of `guid`; empty when unknown ("/" gives "/").
    virtual std::string GetLuidFromGuid(const std::string& guid) = 0;
    // 14: the PC's id of `luid`; empty when unknown ("/" gives "/").
    virtual std::string GetGuidFromLuid(const std::string& luid) = 0;
    // 15: the wire data of `guid` into *data. 1 on success.
    virtual int GetDataFromGuid(const std::string& guid, std::vector<uint8_t>* data) = 0;
    // 16: records that the phone knows `guid` as `luid`. 0 when `guid` has no entry.
    virtual int SetMap(const std::string& luid, const std::string& guid) = 0;
    // 17: forgets `guid` (and, for a folder, everything below it). 0 when there is no entry.
    virtual int DeleteMap(const std::string& guid) = 0;
    // 18: the server and client anchors of the last completed session.
    virtual void LoadAnchor(std::string* serverAnchor, std::string* clientAnchor) = 0;
    // 19: keeps the anchors of this session and saves the storage's state.
    virtual void SaveAnchor(const std::string& serverAnchor, const std::string& clientAnchor) = 0;
    // 20: adds the phone's item (`size` bytes at `data`, borrowed for the call) under
    // `parentGuid`; *newGuid receives its PC id. Returns a status (200 or 201 when added).
    virtual int AddItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                        std::string* newGuid) = 0;
    // 21: replaces the content of `guid`. Returns a status (200 when replaced).
    virtual int ReplaceItem(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                            const uint8_t* data, size_t size) = 0;
    // 22: deletes `guid`. Returns a status (200 when deleted, 211 when unknown).
    virtual int DeleteItem(const std::string& guid) = 0;
    // 23: moves `guid` under `newParentGuid`. Returns a status (200 when moved, 404 when unknown).
    virtual int MoveItem(const std::string& newParentGuid, const std::string& mimeType, const std::string& guid) = 0;
    // 24: nonzero when an equal item already lies in `parentGuid`; then *guid and *value are its
    // id and change key.
    virtual int IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data,
                                 size_t size, std::string* guid, std::string* value) = 0;
    // 25, 26: what the storage's filter can test.
    virtual void RegisterRecordKeyword(FILTER_DATA_TYPE type, const std::string& keyword) = 0;
    virtual void RegisterProperty(FILTER_DATA_TYPE type, const std::string& property) = 0;
    // 27: applies the phone's filter (borrowed for the call). 0 when accepted, else the status
    // the phone's Alert is answered with (415, 422).
    virtual int ApplyFilter(sml_filter_s* filter) = 0;
    // 28: makes every item change carried out so far survive a crash or a power loss. The
    // engine calls it before each message it sends, so no Status tells the phone an item is
    // stored before it is; once called, a storage may let later changes wait for the next call
    // (one flush for a message's items instead of one per item). 1 on success; 0 ends the
    // session unconfirmed. A storage whose every change is durable at once keeps this one.
    virtual int CommitItems() { return 1; }

    virtual ~ISyncStorage() = default;
};
