// The sink of per-item results of a SyncML session (the host's counters and progress view).
// The host owns it; the engine borrows it while SyncProcess runs and calls it on that thread.
#pragma once

#include <string>

// Values of ReportItem's `direction`.
constexpr int kSyncDirectionPcToPhone = 0;
constexpr int kSyncDirectionPhoneToPc = 1;

// Values of ReportItem's `result`. 3 and above: a conflict was found and resolved by the
// engine's conflict policy p, reported as p + 3.
constexpr int kSyncResultSuccess = 0;
constexpr int kSyncResultDeviceFull = 1;
constexpr int kSyncResultFailure = 2;
constexpr int kSyncResultConflictBase = 3;

class ISyncResult {
public:
    virtual ~ISyncResult() = default;

    // One item operation finished. `storeIndex` is the store's registration index, `direction`
    // kSyncDirectionPcToPhone or kSyncDirectionPhoneToPc, `changeType` a SYNC_CHANGELOG_TYPE_
    // value (0 add, 1 replace, 2 delete, 3 move), `itemId` the item's GUID (PC to phone) or the
    // phone's LUID (phone to PC), UTF-8; `result` one of the values above.
    virtual void ReportItem(int storeIndex, int direction, int changeType, std::string itemId, int result) = 0;
};
