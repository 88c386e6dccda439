// HostPhoneLink: the phone reached as the e-mail program reaches it: through the main program's
// connection manager (the host, `zelwork`, on the session bus), one connection's port, CmAdaptor,
// an OBEX session whose packet size is the connection's "TXMTU", and the SyncML sync transport
// on top. The engine gets transport().
//
// Needs a QCoreApplication (the session bus). Ownership: owns the adaptor and the OBEX objects.
// Threads: the session's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/obex/obex_session.h"
#include "platform/obex/obex_sync_transport.h"
#include "platform/suite/cm_adaptor.h"
#include "platform/transport/isync_transport.h"
#include "platform/win/status.h"

namespace zelsync {

class HostPhoneLink {
public:
    // Binds to connection `connectionId`, or, when it is negative, to the first phone the host
    // lists for e-mail ("Application.EmailSync" is "true" and "Application.EmailSyncType" is
    // the connection's identity string), as the e-mail program lists phones.
    static platform::Status Open(int32_t connectionId, std::unique_ptr<HostPhoneLink>* out,
                                 platform::suite::CmAdaptorOptions adaptorOptions = {});
    HostPhoneLink(const HostPhoneLink&) = delete;
    HostPhoneLink& operator=(const HostPhoneLink&) = delete;

    ISyncTransport& transport() { return m_counting; }
    int32_t connectionId() const { return m_connectionId; }
    uint16_t packetSize() const { return m_session.MaxPacketSize(); }
    // Test hook: called before each of the PC's messages is sent, with its 1-based number (a
    // test pulls the phone's cable there through the host).
    std::function<void(int messageNumber)> beforeSend;

private:
    class CountingTransport : public ISyncTransport {
    public:
        explicit CountingTransport(HostPhoneLink& link) : m_link(link) {}
        int Open() override { return m_link.m_sync.Open(); }
        int Send(const uint8_t* data, uint32_t length) override {
            if (m_link.beforeSend)
                m_link.beforeSend(++m_sent);
            return m_link.m_sync.Send(data, length);
        }
        int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override {
            return m_link.m_sync.Receive(buffer, bufferSize, length);
        }
        void Abort() override { m_link.m_sync.Abort(); }
        void Close() override { m_link.m_sync.Close(); }

    private:
        HostPhoneLink& m_link;  // the owner
        int m_sent = 0;
    };

    explicit HostPhoneLink(platform::suite::CmAdaptorOptions options) : m_adaptor(options) {}

    platform::suite::CmAdaptor m_adaptor;
    platform::obex::ObexSession m_session;
    platform::obex::ObexSyncTransport m_sync{m_session};
    CountingTransport m_counting{*this};
    int32_t m_connectionId = -1;
};

using platform::suite::PacketSizeOf;

}  // namespace zelsync
