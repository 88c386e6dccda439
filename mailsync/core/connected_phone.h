// The phones the program lists: connected phones whose connection says they take e-mail
// synchronisation of this kind. Each poll of the connection manager gives a fresh list; the
// view keeps its own and rebuilds only when the phones differ, keeping each known phone's
// check state.
//
// Plain values; the user-interface thread owns the list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace saltmarsh {

struct ConnectedPhoneInfo {
    std::string modelName;  // the phone's "Model Name" property
    std::string imei;       // its "IMEI" property
    std::string identity;   // the connection's identity string (the third one)
    int32_t connectionId = 0;
    bool checked = true;  // the phone's check box in the view
};

// What a poll reads of one connection.
struct PolledConnection {
    int32_t connectionId = 0;
    std::string identity;
    std::map<std::string, std::string> properties;  // "IMEI", "Model Name", "Application.EmailSync", ...
};

// Whether the phone behind a connection is listed: "Application.EmailSync" is exactly "true"
// and "Application.EmailSyncType" equals the connection's identity string.
bool IsEmailSyncPhone(const PolledConnection& connection);

// Replaces `phones` by the listed phones of `polled` when they differ from it (element by
// element on model name and IMEI, or on connection id, which changes when a phone is plugged
// in again); a phone known before keeps its check state. True when the list changed.
bool UpdatePhoneList(std::vector<ConnectedPhoneInfo>& phones, const std::vector<PolledConnection>& polled);

}  // namespace saltmarsh
