/*
 * Opens a HostPhoneLink. It checks that the host's connection manager is reachable, picks a
 * connection (the given one or the first e-mail phone listed), binds to it, and sets up the OBEX
 * session's packet size and transport. The link goes to the caller only on success, so *out is
 * untouched on every error.
 */
#include "tools/zelsync/host_phone_link.h"

#include <cstdlib>
#include <vector>

namespace zelsync {

platform::Status HostPhoneLink::Open(int32_t connectionId, std::unique_ptr<HostPhoneLink>* out,
                                     platform::suite::CmAdaptorOptions adaptorOptions) {
    std::unique_ptr<HostPhoneLink> link(new HostPhoneLink(adaptorOptions));
    platform::suite::CmAdaptor& adaptor = link->m_adaptor;
    if (!adaptor.usable())
        return platform::Status::Error("no connection manager: is zelwork running on this session bus?");
    if (connectionId < 0) {
        std::vector<int32_t> ids;
        if (adaptor.GetConnectionIds(&ids) == 0)
            return platform::Status::Error("the connection manager does not list its phones");
        for (int32_t id : ids) {
            std::string identity;
            std::string sync;
            std::string syncType;
            // Each call returns nonzero on success, and the && chain stops at the first failure.
            // The two properties are read from the connection Bind has just selected.
            if (adaptor.GetIdentity(id, &identity) != 0 && adaptor.Bind(id) != 0 &&
                adaptor.GetProperty("Application.EmailSync", &sync) != 0 &&
                adaptor.GetProperty("Application.EmailSyncType", &syncType) != 0 && sync == "true" &&
                syncType == identity) {
                connectionId = id;
                break;
            }
        }
        if (connectionId < 0)
            return platform::Status::Error("the host has no phone for e-mail synchronisation");
    }
    // Binds again so the adaptor is on the chosen connection, whether the caller gave it or the
    // search found it.
    if (adaptor.Bind(connectionId) == 0)
        return platform::Status::Error("the host has no connection " + std::to_string(connectionId));
    std::string txmtu;
    (void)adaptor.GetProperty("TXMTU", &txmtu);  // missing: the smallest packets, which every phone takes
    link->m_session.SetMaxPacketSize(PacketSizeOf(txmtu));
    link->m_session.SetTransport(&adaptor);
    link->m_connectionId = connectionId;
    *out = std::move(link);
    return platform::Status::Ok();
}

}  // namespace zelsync
