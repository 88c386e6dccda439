// ObexServer: the phone's OBEX server front. Over one byte stream it answers an OBEX client
// (the PC): Connect to the SyncML sync target "SYNCML-SYNC" (answered with Who and a
// Connection-Id), Put of a whole SyncML message (handed to the PhoneClient), Get of the
// client's answer by its SyncML Type, Get of the folder description "Email-Folder Info for
// Sync" by name, Abort of the operation under way, and Disconnect.
//
// Requests are outside input: a packet longer than the size we announced, a header overrunning
// its packet, an object beyond the size limit get OBEX's error answers (or end the link when the
// stream can no longer be followed), never a crash or an unbounded allocation.
//
// Ownership: borrows its backend, which must outlive the server.
// Threads: one thread serves; the backend is not used by anyone else meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/obex/iobex_transport.h"
#include "platform/obex/obex_packet.h"
#include "tools/phonesim/phone_client.h"

namespace phonesim {

// What stands behind the server's objects: the phone's SyncML client for the sync target, and
// the objects fetched by name. PhoneObexBackend (phone_obex_backend.h) is the phone's.
class IObexServerBackend {
public:
    virtual ~IObexServerBackend() = default;
    // One whole SyncML message Put to the sync target; on kReply *reply holds the answer that
    // the next Get of the SyncML type fetches.
    virtual ProcessOutcome ProcessSyncMessage(std::string_view message, std::string* reply) = 0;
    // The connection ended: a SyncML session left unfinished is broken off.
    virtual void EndSync() = 0;
    // The object of that name into *body; false when there is none.
    virtual bool GetNamedObject(std::string_view name, std::string* body) = 0;
};

struct ObexServerOptions {
    // The largest packet the phone takes and sends (announced at Connect).
    uint16_t maxPacketSize = 65535;
    // The largest object a Put may carry; more is refused with Request Entity Too Large.
    size_t maxObjectSize = 16u * 1024u * 1024u;
};

// Why Serve returned.
enum class ServeEnd {
    kDisconnected,   // the client disconnected
    kLinkClosed,     // the stream ended or failed
    kProtocolError,  // the client sent what cannot be followed (an impossible packet length)
};

class ObexServer {
public:
    // `backend` is borrowed and must outlive the server.
    explicit ObexServer(IObexServerBackend& backend, ObexServerOptions options = {});

    // Serves one OBEX connection on `link` until the client disconnects or the stream ends.
    // A SyncML session left unfinished is broken off (IObexServerBackend::EndSync).
    ServeEnd Serve(IObexTransport& link);

    // Why the last Serve ended, in words (empty after a Disconnect).
    const std::string& lastError() const { return m_lastError; }
    int packetsServed() const { return m_packets; }

private:
    enum class Operation { kIdle, kPut, kGetRequest, kGetResponse };

    // Handles one decoded request; returns false when the link cannot go on.
    bool handle(IObexTransport& link, const platform::obex::ObexPacket& request);
    bool handleConnect(IObexTransport& link, const platform::obex::ObexPacket& request);
    bool handlePut(IObexTransport& link, const platform::obex::ObexPacket& request);
    bool handleGet(IObexTransport& link, const platform::obex::ObexPacket& request);
    bool sendGetChunk(IObexTransport& link);
    bool respond(IObexTransport& link, const platform::obex::ObexPacket& response);
    bool respond(IObexTransport& link, uint8_t code);
    // A request on the sync connection must carry its Connection-Id when it has one.
    bool connectionIdMatches(const platform::obex::ObexPacket& request) const;
    void resetOperation();

    IObexServerBackend& m_backend;  // borrowed; outlives the server
    ObexServerOptions m_options;

    bool m_connected = false;
    bool m_syncTarget = false;
    uint32_t m_connectionId = 0;
    uint32_t m_nextConnectionId = 1;
    uint16_t m_sendPacket = platform::obex::kMinPacketSize;

    Operation m_operation = Operation::kIdle;
    std::string m_putBody;
    std::string m_getName;
    std::string m_getType;
    std::string m_getBody;  // the object being sent
    size_t m_getSent = 0;
    bool m_getFirst = true;

    std::string m_answer;  // the client's answer waiting for a Get
    bool m_hasAnswer = false;
    std::string m_lastError;
    int m_packets = 0;
};

}  // namespace phonesim
