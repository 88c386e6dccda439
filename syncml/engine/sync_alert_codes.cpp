#include "syncml/engine/sync_alert_codes.h"

namespace {

struct SyncTypeRow {
    int clientCode;
    int serverCode;
    const char* displayName;
};

// Indexed by SYNC_SYNC_TYPE - 1. Two-way and slow share the server-alerted code 206.
constexpr SyncTypeRow kRows[] = {
    {200, 206, "Normal"},         {201, 206, "Slow"},       {202, 207, "One Client"},
    {203, 208, "Refresh Client"}, {204, 209, "One Server"}, {205, 210, "Refresh Server"},
};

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

std::optional<SYNC_SYNC_TYPE> syncTypeFromAlertCode(int code) {
    if (code >= 200 && code <= 205)
        return static_cast<SYNC_SYNC_TYPE>(code - 199);
    // 206 stands for two-way (and slow); 207..210 map like their client codes 202..205.
    if (code == 206)
        return SYNC_TWO_WAY;
    if (code >= 207 && code <= 210)
        return static_cast<SYNC_SYNC_TYPE>(code - 204);
    return std::nullopt;
}

const char* syncTypeDisplayName(int type) {
    const SyncTypeRow* row = rowOf(type);
    return row != nullptr ? row->displayName : "";
}
