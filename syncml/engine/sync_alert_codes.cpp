/*
 * Maps the sync types 1..6 to the alert code a client sends, to the code a server-alerted session
 * uses, and to a display name, and maps either kind of code back to its type. One table row per
 * type holds all three values. rowOf guards the range, so a type outside it yields 0 or an empty
 * name instead of reading past the table.
 */
#include "syncml/engine/sync_alert_codes.h"

namespace {

struct SyncTypeRow {
    int clientCode;
    int serverCode;
    const char* displayName;
};

// Indexed by SYNC_SYNC_TYPE - 1. Two-way and slow share the server-alerted code 206.
constexpr SyncTypeRow kRows[] = {
    {kAlertTwoWay, kAlertTwoWayByServer, "Normal"},
    {kAlertSlowSync, kAlertTwoWayByServer, "Slow"},
    {kAlertOneWayFromClient, kAlertOneWayFromClientByServer, "One Client"},
    {kAlertRefreshFromClient, kAlertRefreshFromClientByServer, "Refresh Client"},
    {kAlertOneWayFromServer, kAlertOneWayFromServerByServer, "One Server"},
    {kAlertRefreshFromServer, kAlertRefreshFromServerByServer, "Refresh Server"},
};

// Returns null for any type outside SYNC_TWO_WAY..SYNC_REFRESH_FROM_SERVER; otherwise the row at
// index type - 1, as the table's indexing requires.
const SyncTypeRow* rowOf(int type) {
    if (type < SYNC_TWO_WAY || type > SYNC_REFRESH_FROM_SERVER)
        return nullptr;
    return &kRows[type - 1];
}

}  // namespace

int clientAlertCode(int type) {
    const SyncTypeRow* row = rowOf(type);
    return row != nullptr ? row->clientCode : 0;
}

int serverAlertCode(int type) {
    const SyncTypeRow* row = rowOf(type);
    return row != nullptr ? row->serverCode : 0;
}

// Client codes map by offset from kAlertTwoWay: 203 gives SYNC_TWO_WAY + 3. The 206 test runs
// before the server range, so 206 always yields two-way and never slow. 208 gives
// SYNC_ONE_WAY_FROM_CLIENT + 1.
std::optional<SYNC_SYNC_TYPE> syncTypeFromAlertCode(int code) {
    if (isClientSyncAlert(code))
        return static_cast<SYNC_SYNC_TYPE>(SYNC_TWO_WAY + (code - kAlertTwoWay));
    // 206 stands for two-way (and slow); 207..210 map like their client codes 202..205.
    if (code == kAlertTwoWayByServer)
        return SYNC_TWO_WAY;
    if (isServerAlertedSync(code))
        return static_cast<SYNC_SYNC_TYPE>(SYNC_ONE_WAY_FROM_CLIENT + (code - kAlertOneWayFromClientByServer));
    return std::nullopt;
}

const char* syncTypeDisplayName(int type) {
    const SyncTypeRow* row = rowOf(type);
    return row != nullptr ? row->displayName : "";
}
