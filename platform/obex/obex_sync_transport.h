// ObexSyncTransport: the engine's ISyncTransport over an OBEX session, following the SyncML
// OBEX binding with the PC as the OBEX client: Open connects to the "SYNCML-SYNC" target, Send
// puts one whole SyncML message (Type application/vnd.syncml+wbxml, or +xml for an XML
// message), Receive gets the phone's answer with the same Type, Close disconnects.
//
// Ownership: borrows the session, which must outlive the transport; the host owns both and
// registers the transport with the engine for one SyncProcess.
// Threads: the engine's session thread; Abort may come from the thread that stops the session.
#pragma once

#include <cstdint>
#include <string>

#include "platform/obex/obex_session.h"
#include "platform/transport/isync_transport.h"

namespace platform::obex {

class ObexSyncTransport : public ISyncTransport {
public:
    // `session` is borrowed; it has its transport and packet size set before Open.
    explicit ObexSyncTransport(ObexSession& session) : m_session(session) {}

    int Open() override;
    int Send(const uint8_t* data, uint32_t length) override;
    // A message larger than bufferSize fails (the Get is aborted), never truncates.
    int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override;
    // Breaks the connection off: a running operation is aborted, then the session disconnects,
    // so the phone ends its unfinished session.
    void Abort() override;
    void Close() override;

    // Why the last failing call failed, in words; empty after success.
    const std::string& lastError() const { return m_lastError; }

private:
    int fail(const platform::Status& status);

    ObexSession& m_session;  // borrowed; outlives the transport
    std::string m_type = kSyncMLWbxmlType;  // the Type of the last message sent
    std::string m_lastError;
};

}  // namespace platform::obex
