// ObexSession: the client side of one OBEX 1.2 connection over a byte-stream IObexTransport:
// Connect (optionally to a target service, such as the SyncML sync target), Put and Get of
// objects with Name, Type, Length, Body / End-of-Body and Connection-Id headers split into packets
// no larger than the agreed maximum packet size, Abort of a running operation, Disconnect.
//
// Everything the peer sends is outside input: its packet lengths are bounded by the packet size
// we announced, every header length by its packet, a Get's body by the caller's limit (checked
// against a declared Length before the body arrives, and against the bytes as they arrive).
//
// Ownership: borrows the transport (SetTransport), which must outlive the session's use of it.
// Threads: one thread runs the operations; RequestAbort may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/obex/iobex_transport.h"
#include "platform/obex/obex_packet.h"
#include "platform/win/status.h"

namespace platform::obex {

class ObexSession {
public:
    ObexSession() = default;
    ObexSession(const ObexSession&) = delete;
    ObexSession& operator=(const ObexSession&) = delete;

    // The stream to speak over; borrowed. Set before Connect.
    void SetTransport(IObexTransport* transport) { m_transport = transport; }
    // The largest packet this side sends and accepts (the link's transmit unit, "TXMTU"),
    // clamped to 255..65535. Takes effect at the next Connect.
    void SetMaxPacketSize(uint16_t size);
    uint16_t MaxPacketSize() const { return m_maxPacket; }
    // The packet size both sides agreed at Connect (the smaller of the two).
    uint16_t AgreedPacketSize() const { return m_sendPacket; }

    // Connects; a non-empty `target` asks for that service (its Who and Connection-Id are then
    // kept and sent with every request). Fails unless the peer answers Success with a packet
    // size of at least 255.
    platform::Status Connect(std::string_view target);
    // Sends one object. Empty `name` or `type` leaves that header out. The body always ends
    // with an End-of-Body header (an empty one for an empty body).
    platform::Status Put(std::string_view name, std::string_view type, std::string_view body);
    // Fetches one object by name and/or type into *body. A body longer than `maxBody`, or a
    // declared Length above it, aborts the operation and fails; *body is then empty.
    platform::Status Get(std::string_view name, std::string_view type, size_t maxBody, std::string* body);
    // Disconnects; the session counts as disconnected afterwards whatever the peer answers.
    platform::Status Disconnect();

    // Asks the running (or next) Put or Get to stop: after the packet under way it sends an
    // OBEX Abort, and the operation fails. Thread-safe.
    void RequestAbort() { m_abortRequested.store(true); }

    bool connected() const { return m_connected; }
    uint32_t connectionId() const { return m_connectionId; }
    // The peer's last response code (0 before any).
    uint8_t lastResponse() const { return m_lastResponse; }

private:
    platform::Status send(const ObexPacket& request);
    platform::Status receive(PacketLayout layout, ObexPacket* response);
    platform::Status exchange(const ObexPacket& request, PacketLayout layout, ObexPacket* response);
    // Sends Abort for the operation under way and reads the answer; always returns a failure.
    platform::Status abortOperation(const std::string& why);
    void addConnectionId(ObexPacket& packet) const;

    IObexTransport* m_transport = nullptr;  // borrowed; see SetTransport
    uint16_t m_maxPacket = kMaxPacketSize;
    uint16_t m_sendPacket = kMinPacketSize;
    bool m_connected = false;
    bool m_hasConnectionId = false;
    uint32_t m_connectionId = 0;
    uint8_t m_lastResponse = 0;
    std::atomic<bool> m_abortRequested{false};
};

// The phone's folder description object ("Email-Folder Info for Sync"), fetched by name over a
// connected session. At most kMaxFolderInfoSize bytes are taken.
constexpr size_t kMaxFolderInfoSize = 1024 * 1024;
platform::Status GetFolderInfo(ObexSession& session, std::string* description);

}  // namespace platform::obex
