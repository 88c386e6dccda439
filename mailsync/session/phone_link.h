// How the view reaches the phones outside a sync session: the poll of timer 1 (the connected
// phones with their properties) and the phone's folder description for the folder-selection
// dialog (an OBEX Get over the phone's port). The program's is HostPhoneLink, over its own
// CmAdaptor; tests give their own.
//
// Threads: the user-interface thread (one link, one thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mailsync/core/connected_phone.h"
#include "platform/win/status.h"

namespace saltmarsh {

class IPhoneLink {
public:
    virtual ~IPhoneLink() = default;
    // Every connected phone with its identity string and the properties the view reads.
    virtual std::vector<PolledConnection> poll() = 0;
    // Only the connection ids (the worker's check after a failed session).
    virtual std::vector<int32_t> connectedIds() = 0;
    // The phone's "Email-Folder Info for Sync" object.
    [[nodiscard]] virtual platform::Status fetchFolderInfo(int32_t connectionId, std::string* description) = 0;
};

// Over a CmAdaptor of its own reaching the host's connection manager.
std::unique_ptr<IPhoneLink> MakeHostPhoneLink();

}  // namespace saltmarsh
