/*
 * HostPhoneLink implements IPhoneLink over one CmAdaptor. Property reads apply to whichever
 * connection was bound last, so poll and fetchFolderInfo bind before reading. fetchFolderInfo runs
 * one OBEX connect, folder-info Get and disconnect over that same adaptor.
 */
#include "mailsync/session/phone_link.h"

#include <cstdlib>

#include "platform/obex/obex_session.h"
#include "platform/suite/cm_adaptor.h"

namespace saltmarsh {
namespace {

constexpr const char* kPolledProperties[] = {"IMEI", "Model Name", "Application.EmailSync",
                                             "Application.EmailSyncType"};

class HostPhoneLink : public IPhoneLink {
public:
    std::vector<PolledConnection> poll() override {
        std::vector<PolledConnection> polled;
        std::vector<int32_t> ids;
        // A zero return counts as failure and gives an empty poll.
        if (m_adaptor.GetConnectionIds(&ids) == 0) {
            return polled;
        }
        for (int32_t id : ids) {
            PolledConnection connection;
            connection.connectionId = id;
            // A phone whose identity or binding fails is left out instead of failing the whole
            // poll.
            if (m_adaptor.GetIdentity(id, &connection.identity) == 0 || m_adaptor.Bind(id) == 0) {
                continue;  // gone between the two calls
            }
            for (const char* name : kPolledProperties) {
                std::string value;
                // Properties the phone lacks are simply absent from the map.
                if (m_adaptor.GetProperty(name, &value) != 0) {
                    connection.properties[name] = value;
                }
            }
            polled.push_back(std::move(connection));
        }
        return polled;
    }

    std::vector<int32_t> connectedIds() override {
        std::vector<int32_t> ids;
        (void)m_adaptor.GetConnectionIds(&ids);
        return ids;
    }

    platform::Status fetchFolderInfo(int32_t connectionId, std::string* description) override {
        if (m_adaptor.Bind(connectionId) == 0) {
            return platform::Status::Error("the phone's connection cannot be reached");
        }
        platform::obex::ObexSession obex;
        std::string txmtu;
        // Without a TXMTU property the OBEX session keeps its own packet size.
        if (m_adaptor.GetProperty("TXMTU", &txmtu) != 0) {
            obex.SetMaxPacketSize(platform::suite::PacketSizeOf(txmtu));
        }
        obex.SetTransport(&m_adaptor);
        platform::Status status = obex.Connect({});
        // Disconnect runs only after a successful connect, and its status is ignored, so the Get's
        // status is what is returned.
        if (status) {
            status = platform::obex::GetFolderInfo(obex, description);
            (void)obex.Disconnect();
        }
        return status;
    }

private:
    platform::suite::CmAdaptor m_adaptor;
};

}  // namespace

std::unique_ptr<IPhoneLink> MakeHostPhoneLink() {
    return std::make_unique<HostPhoneLink>();
}

}  // namespace saltmarsh
