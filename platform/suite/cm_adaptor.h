// CmAdaptor: one phone connection of the suite's connection manager as the byte stream under
// an OBEX session (IObexTransport). The chain of a sync session: engine -> ObexSyncTransport ->
// ObexSession -> CmAdaptor -> the connection manager's port -> the phone.
//
// It lives here, beside the connection manager's client, rather than in platform/obex: it is
// the e-mail program's one piece that speaks to the main program's components, and keeping it
// here leaves the OBEX layer free of the session bus and Qt.
//
// Every Write and Read takes the port for itself (acquire with a 5000 ms wait, which is what
// serialises the programs' access to one phone), does its work and gives the port back. Every
// failure is 0, as IObexTransport says; nothing is shown at this level.
//
// Ownership: holds the client and the bound port, releasing the port first, then the client.
// Threads: one thread at a time (the sync worker, or the user-interface thread for the view's
// adaptor).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/obex/iobex_transport.h"
#include "platform/suite/connection_manager.h"

namespace platform::suite {

struct CmAdaptorOptions {
    // How long Write and Read wait for another program to give the phone back.
    uint32_t acquireTimeoutMs = 5000;
    // How long a port write, and a port read for its next chunk, may take.
    uint32_t transferTimeoutMs = 5000;
};

class CmAdaptor : public IObexTransport {
public:
    // Reaches the host's connection manager on the session bus (suite_client.h) and asks it for
    // this process's client. Without a host the adaptor is unusable: Bind fails, Write and Read
    // return 0.
    explicit CmAdaptor(CmAdaptorOptions options = {});
    // The same with a given manager, borrowed for the constructor only (tests, other hosts).
    explicit CmAdaptor(IConnectionManager* manager, CmAdaptorOptions options = {});
    ~CmAdaptor() override;
    CmAdaptor(const CmAdaptor&) = delete;
    CmAdaptor& operator=(const CmAdaptor&) = delete;

    // Gives up the previous port and takes the port of `connectionId`; 1 on success, else 0
    // (the adaptor then has no port).
    int Bind(int32_t connectionId);

    // Slot 0: writes the bytes through the port; 1 on success, 0 on any failure.
    int Write(const uint8_t* data, uint32_t length) override;
    // Slot 4: reads exactly `length` bytes; 1 on success, 0 on any failure (a chunk that would
    // go past `length` fails the read; nothing is written past `length`).
    int Read(uint8_t* buffer, uint32_t length) override;

    // The bound connection's property (port method 26); 1 and *value on success, else 0.
    int GetProperty(const std::string& name, std::string* value);
    // Polling: the connected phones' ids (client 22) and a connection's identity string
    // (client 30); 1 on success, else 0.
    int GetConnectionIds(std::vector<int32_t>* ids);
    int GetIdentity(int32_t connectionId, std::string* identity);

    bool usable() const { return m_client != nullptr; }
    bool bound() const { return m_port != nullptr; }

private:
    void makeClient(IConnectionManager* manager);

    CmAdaptorOptions m_options;
    std::unique_ptr<ICmClient> m_client;
    std::unique_ptr<ICmPort> m_port;  // released before m_client
};

// A connection's "TXMTU" property as an OBEX packet size: decimal text, clamped to 255..65535
// (an empty or unreadable value gives the smallest).
uint16_t PacketSizeOf(const std::string& txmtu);

}  // namespace platform::suite
