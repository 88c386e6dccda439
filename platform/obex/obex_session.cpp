/*
 * Runs the client side of an OBEX session over a borrowed transport. Connect must come first: it
 * offers m_maxPacket, learns the peer's limit, and sets m_sendPacket and an optional
 * Connection-Id. Put and Get refuse to run until then. Each splits its object into
 * request/response exchanges made through send and receive, which encode, read and decode via
 * ObexPacket. m_abortRequested is polled between packets; when set, abortOperation sends an Abort
 * and the operation fails. Disconnect clears the connection state.
 */
#include "platform/obex/obex_session.h"

#include <algorithm>

#include "platform/text/hex.h"

namespace platform::obex {
namespace {

// Covers 0xA0 to 0xA6, with the final bit set; any other code, Continue included, is not a
// success.
bool isSuccess(uint8_t code) {
    return code >= kRspSuccess && code <= 0xA6;  // Success .. Partial Content
}

std::string codeText(uint8_t code) {
    return std::string("0x") + platform::text::HexDigit(code >> 4) + platform::text::HexDigit(code);
}

// "text/plain" becomes 11 bytes.
std::string typeHeader(std::string_view type) {
    std::string t(type);
    t.push_back('\0');  // the Type header is NUL-terminated ASCII
    return t;
}

}  // namespace

void ObexSession::SetMaxPacketSize(uint16_t size) {
    // Raised to at least 255, so a request of 100 sets 255. The value bounds what receive accepts
    // and is what the next Connect offers.
    m_maxPacket = std::max(size, kMinPacketSize);
}

// Callers add it straight after building the packet, so it comes before every other header.
void ObexSession::addConnectionId(ObexPacket& packet) const {
    if (m_hasConnectionId)
        packet.AddQuad(kHdrConnectionId, m_connectionId);  // first header of a request
}

platform::Status ObexSession::send(const ObexPacket& request) {
    if (m_transport == nullptr)
        return platform::Status::Error("no OBEX transport");
    // Before Connect nothing has been agreed, so the Connect request itself is not checked;
    // afterwards the limit is the smaller of the two sides' sizes.
    if (m_connected && request.EncodedSize() > m_sendPacket)
        return platform::Status::Error("an OBEX request of " + std::to_string(request.EncodedSize()) +
                                       " bytes does not fit the agreed packet size");
    const std::vector<uint8_t> bytes = request.Encode();
    if (m_transport->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0)
        return platform::Status::Error("the OBEX link failed while sending");
    return platform::Status::Ok();
}

platform::Status ObexSession::receive(PacketLayout layout, ObexPacket* response) {
    std::vector<uint8_t> packet;
    // Incoming packets are bounded by our own maximum, not by m_sendPacket.
    if (platform::Status read = ObexPacket::Read(*m_transport, m_maxPacket, &packet); !read)
        return read;
    if (platform::Status decoded = ObexPacket::Decode(packet, layout, response); !decoded)
        return decoded;
    m_lastResponse = response->code();
    return platform::Status::Ok();
}

platform::Status ObexSession::exchange(const ObexPacket& request, PacketLayout layout, ObexPacket* response) {
    if (platform::Status sent = send(request); !sent)
        return sent;
    return receive(layout, response);
}

platform::Status ObexSession::abortOperation(const std::string& why) {
    // The flag is cleared first so the next operation does not abort at once. The Abort response's
    // code is not examined, and the result is always an error that carries why.
    m_abortRequested.store(false);
    ObexPacket abort(kOpAbort);
    addConnectionId(abort);
    ObexPacket response;
    if (platform::Status s = exchange(abort, PacketLayout::kPlain, &response); !s)
        return platform::Status::Error(why + "; the Abort itself failed: " + s.reason());
    return platform::Status::Error(why);
}

platform::Status ObexSession::Connect(std::string_view target) {
    if (m_transport == nullptr)
        return platform::Status::Error("no OBEX transport");
    // Reset before the exchange, so a failed Connect leaves the session unconnected and without a
    // Connection-Id.
    m_connected = false;
    m_hasConnectionId = false;
    m_abortRequested.store(false);
    ObexPacket request(kOpConnect, PacketLayout::kConnect);
    request.maxPacketSize = m_maxPacket;
    if (!target.empty())
        request.AddBytes(kHdrTarget, target);
    ObexPacket response;
    if (platform::Status s = exchange(request, PacketLayout::kConnect, &response); !s)
        return s;
    if (response.code() != kRspSuccess)
        return platform::Status::Error("the peer refused the OBEX connection (" + codeText(response.code()) + ")");
    if (response.maxPacketSize < kMinPacketSize)
        return platform::Status::Error("the peer declares a maximum packet size of " +
                                       std::to_string(response.maxPacketSize) + " bytes (below 255)");
    // A Who header, if present, must echo the target. A Connection-Id is kept only when a target
    // was sent, and addConnectionId then puts it into later requests.
    if (!target.empty()) {
        const ObexHeader* who = response.Find(kHdrWho);
        if (who != nullptr && who->bytes != target)
            return platform::Status::Error("the peer answered the connection for another service");
        if (const ObexHeader* id = response.Find(kHdrConnectionId)) {
            m_hasConnectionId = true;
            m_connectionId = id->value;
        }
    }
    // If we offer 4096 and the peer 1024, requests are limited to 1024 bytes.
    m_sendPacket = std::min(m_maxPacket, response.maxPacketSize);
    m_connected = true;
    return platform::Status::Ok();
}

platform::Status ObexSession::Put(std::string_view name, std::string_view type, std::string_view body) {
    if (!m_connected)
        return platform::Status::Error("Put without an OBEX connection");
    ObexPacket packet(kOpPut);
    addConnectionId(packet);
    if (!name.empty())
        packet.AddText(kHdrName, name);
    if (!type.empty())
        packet.AddBytes(kHdrType, typeHeader(type));
    // A body of up to UINT32_MAX bytes gets a Length header; a larger one is sent without it.
    if (body.size() <= UINT32_MAX)
        packet.AddQuad(kHdrLength, static_cast<uint32_t>(body.size()));
    // The first packet must still have room for an empty End-of-Body header of 3 bytes.
    if (packet.EncodedSize() + kPacketPrefixSize > m_sendPacket)
        return platform::Status::Error("the object's name and type do not fit one OBEX packet");
    size_t sent = 0;
    bool first = true;
    for (;;) {
        // There is no abort before the first packet, since the peer has not yet seen the
        // operation; after that, an Abort replaces the next packet.
        if (!first && m_abortRequested.load())
            return abortOperation("the Put was aborted");
        // room is what a body header's value can take after its 3-byte prefix. With m_sendPacket
        // 255 and a 13-byte first packet (prefix, Connection-Id, Length), room is 239. A 500-byte
        // body then goes as 239 bytes, then 249 in a bare packet, then 12 in End-of-Body with the
        // final bit; an empty body is a single End-of-Body packet.
        const size_t room = m_sendPacket - packet.EncodedSize() - kPacketPrefixSize;
        const size_t left = body.size() - sent;
        const bool last = left <= room;
        const size_t chunk = last ? left : room;
        packet.AddBytes(last ? kHdrEndOfBody : kHdrBody, body.substr(sent, chunk));
        sent += chunk;
        if (last)
            packet.SetCode(static_cast<uint8_t>(kOpPut | kFinalBit));
        ObexPacket response;
        if (platform::Status s = exchange(packet, PacketLayout::kPlain, &response); !s)
            return s;
        if (last) {
            if (!isSuccess(response.code()))
                return platform::Status::Error("the peer refused the object (" + codeText(response.code()) + ")");
            return platform::Status::Ok();
        }
        if (response.code() != kRspContinue)
            return platform::Status::Error("the peer stopped the Put (" + codeText(response.code()) + ")");
        // Later packets carry only a body header; the Connection-Id, name and type go in the first
        // packet only.
        packet = ObexPacket(kOpPut);
        first = false;
    }
}

platform::Status ObexSession::Get(std::string_view name, std::string_view type, size_t maxBody, std::string* body) {
    // body is cleared here and on every failure, so a caller never sees a partial object.
    body->clear();
    if (!m_connected)
        return platform::Status::Error("Get without an OBEX connection");
    // Sent with the final bit because the whole request fits one packet; each later request only
    // asks for the next part.
    ObexPacket request(static_cast<uint8_t>(kOpGet | kFinalBit));
    addConnectionId(request);
    if (!name.empty())
        request.AddText(kHdrName, name);
    if (!type.empty())
        request.AddBytes(kHdrType, typeHeader(type));
    for (;;) {
        ObexPacket response;
        if (platform::Status s = exchange(request, PacketLayout::kPlain, &response); !s) {
            body->clear();
            return s;
        }
        for (const ObexHeader& h : response.headers()) {
            if (h.id == kHdrLength) {
                // The declared Length is checked before reserve, so the allocation stays within
                // maxBody.
                if (h.value > maxBody) {
                    body->clear();
                    return abortOperation("the peer declares an object of " + std::to_string(h.value) +
                                          " bytes (at most " + std::to_string(maxBody) + " taken)");
                }
                body->reserve(h.value);  // bounded by maxBody; one allocation instead of a growing one
            }
            if (h.id == kHdrBody || h.id == kHdrEndOfBody) {
                // body->size() never exceeds maxBody here, so this subtraction cannot wrap, and
                // the comparison needs no sum that could overflow.
                if (h.bytes.size() > maxBody - body->size()) {
                    body->clear();
                    return abortOperation("the peer sends an object larger than " + std::to_string(maxBody) +
                                          " bytes");
                }
                body->append(h.bytes);
            }
        }
        // Continue means more packets follow; the abort flag is checked only between packets.
        if (response.code() == kRspContinue) {
            if (m_abortRequested.load()) {
                body->clear();
                return abortOperation("the Get was aborted");
            }
            request = ObexPacket(static_cast<uint8_t>(kOpGet | kFinalBit));
            continue;
        }
        if (!isSuccess(response.code())) {
            body->clear();
            return platform::Status::Error("the peer refused the Get (" + codeText(response.code()) + ")");
        }
        // A Success ends the object, with or without an End-of-Body header.
        return platform::Status::Ok();
    }
}

platform::Status ObexSession::Disconnect() {
    if (!m_connected)
        return platform::Status::Ok();
    // Marked disconnected before the exchange, so even a failed Disconnect leaves the session
    // needing a new Connect.
    m_connected = false;
    ObexPacket request(kOpDisconnect);
    addConnectionId(request);
    m_hasConnectionId = false;
    // send() checks sizes against the agreed packet; a Disconnect is tiny.
    const std::vector<uint8_t> bytes = request.Encode();
    if (m_transport->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0)
        return platform::Status::Error("the OBEX link failed while disconnecting");
    ObexPacket response;
    if (platform::Status s = receive(PacketLayout::kPlain, &response); !s)
        return s;
    if (!isSuccess(response.code()))
        return platform::Status::Error("the peer refused the Disconnect (" + codeText(response.code()) + ")");
    return platform::Status::Ok();
}

// No Type header is sent: the object is fetched by name alone and capped at kMaxFolderInfoSize.
platform::Status GetFolderInfo(ObexSession& session, std::string* description) {
    return session.Get(kFolderInfoName, "", kMaxFolderInfoSize, description);
}

}  // namespace platform::obex
