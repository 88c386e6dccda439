// InProcessTransport: the engine's ISyncTransport wired straight to a PhoneClient, so that a
// whole session runs in one process on one thread with no sockets. Send hands the PC's
// message to the client; Receive returns the client's answer to it. With ZEL_SML_TRACE_DIR set,
// every message both ways is also kept there (smllib::MessageTrace).
//
// Ownership: borrows the client, which must outlive the transport. The host owns the
// transport and registers it with the engine for one SyncProcess.
// Threads: the engine's session thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/transport/isync_transport.h"
#include "tools/phonesim/phone_client.h"

namespace phonesim {

class InProcessTransport : public ISyncTransport {
public:
    // `client` is borrowed and must outlive the transport.
    explicit InProcessTransport(PhoneClient& client);

    // Always succeeds; drops any answer left from an earlier session.
    int Open() override;
    // Hands the message to the client. 0 when the client could not process it (the session has
    // failed on the phone side); the answer, if any, waits for Receive.
    int Send(const uint8_t* data, uint32_t length) override;
    // Copies the waiting answer. 0 when there is none or it does not fit bufferSize.
    int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override;
    // Tells the client the session broke off (PhoneClient::Abort).
    void Abort() override;
    // Ends the connection; an unfinished session of the client is aborted.
    void Close() override;

    // Test hook: called before each message reaches the client with the 1-based count of the
    // PC's messages so far. Returning false drops the message as a broken cable would (Send
    // then fails).
    std::function<bool(int messageNumber)> beforeDelivery;

    int messagesDelivered() const { return m_delivered; }

private:
    PhoneClient& m_client;  // borrowed; outlives the transport
    std::string m_answer;
    bool m_hasAnswer = false;
    int m_delivered = 0;
};

}  // namespace phonesim
