// Test and benchmark helper: what the engine does with a storage's pending changes when the phone accepts
// every command — fetch each change, then per change its Status 200 bookkeeping and, for an
// add, the phone's Map.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "include/isync_storage.h"

// LUID the phone gives a GUID it received in an Add.
using LuidFor = std::function<std::string(const std::string& guid)>;

inline std::vector<ChangeLogItem12_> SendAndConfirmAll(
    ISyncStorage& storage, const LuidFor& luidFor = [](const std::string& guid) { return "L" + guid; }) {
    std::vector<ChangeLogItem12_> sent;
    const int count = storage.GetChangelogCount();
    for (int i = 0; i < count; ++i) {
        ChangeLogItem12_ item;
        if (!storage.GetChangelog(i, &item)) {
            break;  // the engine treats the store as complete
        }
        if (item.changeType == SYNC_CHANGELOG_NONE) {
            continue;  // skipped: closed since the list was built
        }
        sent.push_back(item);
    }
    for (const ChangeLogItem12_& item : sent) {
        if (item.changeType == SYNC_CHANGELOG_REPLACE) {
            storage.UpdateSubReplChangeLogStatus(item.guid, SYNC_CHANGELOG_NONE);
        }
        storage.UpdateChangelogStatus(
            item.guid, item.changeType == SYNC_CHANGELOG_DELETE ? SYNC_CHANGELOG_DELETE : SYNC_CHANGELOG_NONE);
        storage.UpdateDBStatus(item.parentGuid, item.mimeType, item.guid, item.value, item.changeType,
                               item.oldParentGuid, item.guid);
    }
    for (const ChangeLogItem12_& item : sent) {
        if (item.changeType == SYNC_CHANGELOG_ADD) {
            storage.SetMap(luidFor(item.guid), item.guid);
        }
    }
    return sent;
}
