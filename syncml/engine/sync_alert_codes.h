// The SyncML alert codes of the sync types, both ways, and the anchor values of a session.
#pragma once

#include <optional>

#include "include/sync_types.h"
#include "platform/smllib/sml_codes.h"

// Anchor value stored after a failed session: the next two-way Alert mismatches and the
// session falls back to a slow sync.
inline constexpr const char* kResetAnchor = "00000000T000000Z";

// The alert code a client sends for `type` (200..205); 0 for a value outside 1..6.
int clientAlertCode(int type);
// The server-alerted code the PC sends for `type` (206..210); 0 for a value outside 1..6
// (the server Alert then goes without Data).
int serverAlertCode(int type);
// The sync type of a client (200..205) or server-alerted (206..210) code; nullopt otherwise.
std::optional<SYNC_SYNC_TYPE> syncTypeFromAlertCode(int code);
// The text shown to the user for `type` ("Normal", "Slow", ...); empty outside 1..6.
const char* syncTypeDisplayName(int type);
