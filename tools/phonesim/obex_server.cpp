/*
 * Implements the phone's OBEX server over one transport at a time. Serve reads each packet,
 * filters its operation code and decodes it, then dispatches to handleConnect, handlePut or
 * handleGet. These keep at most one operation in progress in m_operation, along with that
 * operation's buffers. A Put gathers body chunks until the final bit, passes the whole SyncML
 * message to the backend and keeps any reply in m_answer. A later Get of a SyncML type returns
 * that reply; a Get with a Name asks the backend instead. In both cases sendGetChunk splits the
 * body into packets that fit the size agreed at Connect.
 */
#include "tools/phonesim/obex_server.h"

#include <algorithm>
#include <vector>

#include "platform/obex/obex_protocol.h"

namespace phonesim {

using namespace platform::obex;

namespace {

// The operations the phone serves. Abort always carries the final bit on the wire, but
// libopenobex's client sends it as 0x7F, so that counts as Abort too.
bool isServedOperation(uint8_t code) {
    // Put and Get are accepted with or without the final bit, because that bit marks their last
    // request packet.
    switch (code) {
        case kOpConnect:
        case kOpDisconnect:
        case kOpPut:
        case kOpPut | kFinalBit:
        case kOpGet:
        case kOpGet | kFinalBit:
        case kOpAbort:
        case kOpAbort & ~kFinalBit:
            return true;
        default:
            return false;
    }
}

}  // namespace

ObexServer::ObexServer(IObexServerBackend& backend, ObexServerOptions options)
    : m_backend(backend), m_options(options) {
    // The offered packet size never drops below kMinPacketSize, whatever the options ask for.
    m_options.maxPacketSize = std::max(m_options.maxPacketSize, kMinPacketSize);
}

// Drops the operation in progress. It runs on every refusal and after each finished Put or Get, so
// the next packet starts a fresh operation. m_answer and the connection state are left alone,
// which lets a Put's reply wait for the following Get.
void ObexServer::resetOperation() {
    m_operation = Operation::kIdle;
    m_putBody.clear();
    m_getName.clear();
    m_getType.clear();
    m_getBody.clear();
    m_getSent = 0;
    m_getFirst = true;
}

ServeEnd ObexServer::Serve(IObexTransport& link) {
    // Each Serve starts unconnected with no waiting answer. m_packets and m_nextConnectionId are
    // not reset, so connection IDs keep rising from one connection to the next.
    m_lastError.clear();
    m_connected = false;
    m_syncTarget = false;
    m_hasAnswer = false;
    m_answer.clear();
    resetOperation();
    ServeEnd end = ServeEnd::kLinkClosed;
    std::vector<uint8_t> bytes;
    for (;;) {
        if (platform::Status read = ObexPacket::Read(link, m_options.maxPacketSize, &bytes); !read) {
            m_lastError = read.reason();
            // When the read stopped right after the prefix, its second and third bytes hold the
            // declared big-endian length: 0x01 0x00 means 256. A length below the prefix size or
            // above the maximum gets Bad Request and ends as a protocol error. Any other read
            // failure ends as kLinkClosed.
            const bool prefixRead = bytes.size() == kPacketPrefixSize;
            const size_t declared = prefixRead ? (size_t{bytes[1]} << 8 | bytes[2]) : 0;
            if (prefixRead && (declared < kPacketPrefixSize || declared > m_options.maxPacketSize)) {
                // The stream cannot be followed past a packet we will not read: say so and stop.
                (void)respond(link, kRspBadRequest);
                end = ServeEnd::kProtocolError;
            }
            break;
        }
        ++m_packets;
        // bytes[0] is the operation code. Unserved operations are answered before decoding, since
        // their bytes would not decode as headers.
        if (!isServedOperation(bytes[0])) {
            // SetPath, Session and the rest: not offered here, and their fields are not headers.
            resetOperation();
            if (!respond(link, kRspNotImplemented))
                break;
            continue;
        }
        // A Connect packet carries its fixed fields, including the maximum packet size, before its
        // headers, so it decodes with its own layout.
        const PacketLayout layout = bytes[0] == kOpConnect ? PacketLayout::kConnect : PacketLayout::kPlain;
        ObexPacket request;
        if (platform::Status decoded = ObexPacket::Decode(bytes, layout, &request); !decoded) {
            // The packet was read whole, so the stream stays in step: refuse it and go on.
            m_lastError = decoded.reason();
            resetOperation();
            if (!respond(link, kRspBadRequest))
                break;
            continue;
        }
        if (request.code() == kOpDisconnect) {
            (void)respond(link, kRspSuccess);  // the client may already be gone
            m_lastError.clear();
            end = ServeEnd::kDisconnected;
            break;
        }
        if (!handle(link, request))
            break;
    }
    // However the loop ended, the backend's EndSync is called and the operation and connection
    // state are cleared.
    m_backend.EndSync();
    m_connected = false;
    resetOperation();
    return end;
}

bool ObexServer::respond(IObexTransport& link, const ObexPacket& response) {
    const std::vector<uint8_t> bytes = response.Encode();
    // A Write result of 0 counts as failure. The false return makes each caller's path end Serve's
    // loop.
    if (link.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0) {
        m_lastError = "the OBEX link failed while answering";
        return false;
    }
    return true;
}

bool ObexServer::respond(IObexTransport& link, uint8_t code) {
    return respond(link, ObexPacket(code));
}

bool ObexServer::connectionIdMatches(const ObexPacket& request) const {
    const ObexHeader* id = request.Find(kHdrConnectionId);
    // A request without a Connection ID header is accepted; only an ID that is present and
    // different is refused.
    return id == nullptr || id->value == m_connectionId;
}

bool ObexServer::handle(IObexTransport& link, const ObexPacket& request) {
    switch (request.code()) {
        case kOpConnect:
            return handleConnect(link, request);
        case kOpPut:
        case kOpPut | kFinalBit:
            return handlePut(link, request);
        case kOpGet:
        case kOpGet | kFinalBit:
            return handleGet(link, request);
        case kOpAbort:
        case kOpAbort & ~kFinalBit:
            resetOperation();
            return respond(link, kRspSuccess);
        default:
            resetOperation();
            return respond(link, kRspNotImplemented);  // not reached: filtered before decoding
    }
}

bool ObexServer::handleConnect(IObexTransport& link, const ObexPacket& request) {
    resetOperation();
    ObexPacket response(kRspSuccess, PacketLayout::kConnect);
    response.maxPacketSize = m_options.maxPacketSize;
    // The response still carries this server's maximum size even when it refuses.
    if (request.maxPacketSize < kMinPacketSize) {
        response.SetCode(kRspBadRequest);
        return respond(link, response);
    }
    const ObexHeader* target = request.Find(kHdrTarget);
    // A connection without a Target is a plain one, which can still fetch named objects. A SyncML
    // Target gets a Connection ID and a Who header.
    if (target != nullptr && target->bytes != kSyncMLTarget) {
        response.SetCode(kRspServiceUnavailable);  // the phone offers no other service here
        return respond(link, response);
    }
    m_connected = true;
    m_syncTarget = target != nullptr;
    // For example, a server limit of 4096 and a client limit of 1024 make every response at most
    // 1024 bytes.
    m_sendPacket = std::min(m_options.maxPacketSize, request.maxPacketSize);
    if (m_syncTarget) {
        m_connectionId = m_nextConnectionId++;
        response.AddQuad(kHdrConnectionId, m_connectionId);
        response.AddBytes(kHdrWho, kSyncMLTarget);
    }
    return respond(link, response);
}

bool ObexServer::handlePut(IObexTransport& link, const ObexPacket& request) {
    // The checks run only on the first packet of a Put; continuation packets go straight to
    // collecting their body.
    if (m_operation != Operation::kPut) {
        resetOperation();
        if (!m_connected || !m_syncTarget)
            return respond(link, kRspForbidden);  // SyncML messages go to the sync target only
        if (!connectionIdMatches(request))
            return respond(link, kRspServiceUnavailable);
        if (const ObexHeader* type = request.Find(kHdrType)) {
            const std::string text = TypeText(*type);
            if (text != kSyncMLWbxmlType && text != kSyncMLXmlType)
                return respond(link, kRspNotAcceptable);
        }
        m_operation = Operation::kPut;
    }
    for (const ObexHeader& h : request.headers()) {
        if (h.id == kHdrLength) {
            // The announced Length is checked against maxObjectSize before reserving, so the
            // reservation stays bounded.
            if (h.value > m_options.maxObjectSize) {
                resetOperation();
                return respond(link, kRspEntityTooLarge);
            }
            m_putBody.reserve(h.value);  // bounded above; one allocation instead of a growing one
        }
        if (h.id == kHdrBody || h.id == kHdrEndOfBody) {
            // Writing the test as a subtraction avoids overflow. It cannot underflow, because
            // every earlier append passed this same check, which keeps m_putBody.size() at or
            // below maxObjectSize.
            if (h.bytes.size() > m_options.maxObjectSize - m_putBody.size()) {
                resetOperation();
                return respond(link, kRspEntityTooLarge);
            }
            m_putBody.append(h.bytes);
        }
    }
    // Body chunks from a non-final packet are kept, and the client is asked to continue.
    if ((request.code() & kFinalBit) == 0)
        return respond(link, kRspContinue);

    // A completed message replaces any answer that was never fetched.
    m_answer.clear();
    m_hasAnswer = false;
    // The message buffer keeps its room for the next message (resetOperation only clears it).
    const ProcessOutcome outcome = m_backend.ProcessSyncMessage(m_putBody, &m_answer);
    resetOperation();
    switch (outcome) {
        case ProcessOutcome::kReply:
            m_hasAnswer = true;
            return respond(link, kRspSuccess);
        case ProcessOutcome::kNoReply:
            return respond(link, kRspSuccess);
        case ProcessOutcome::kError:
            break;
    }
    return respond(link, kRspInternalError);  // the phone could not take it: its session has failed
}

bool ObexServer::handleGet(IObexTransport& link, const ObexPacket& request) {
    // Once the response phase has begun, every further request must carry the final bit, and each
    // such request returns the next chunk.
    if (m_operation == Operation::kGetResponse) {
        if ((request.code() & kFinalBit) == 0) {
            resetOperation();
            return respond(link, kRspBadRequest);
        }
        return sendGetChunk(link);
    }
    // A new Get needs only a connection. Whether this is a sync connection matters only for the
    // answer path below.
    if (m_operation != Operation::kGetRequest) {
        resetOperation();
        if (!m_connected)
            return respond(link, kRspForbidden);
        if (!connectionIdMatches(request))
            return respond(link, kRspServiceUnavailable);
        m_operation = Operation::kGetRequest;
    }
    // Headers of the request phase, up to the packet with the final bit.
    for (const ObexHeader& h : request.headers()) {
        if (h.id == kHdrName)
            m_getName = h.bytes;
        else if (h.id == kHdrType)
            m_getType = TypeText(h);
    }
    if ((request.code() & kFinalBit) == 0)
        return respond(link, kRspContinue);

    // A Name takes precedence over a Type. Without a Name, only a sync connection asking for a
    // SyncML type gets the waiting answer, and it gets it just once.
    if (!m_getName.empty()) {
        if (!m_backend.GetNamedObject(m_getName, &m_getBody)) {
            resetOperation();
            return respond(link, kRspNotFound);
        }
    } else if (m_syncTarget && (m_getType == kSyncMLWbxmlType || m_getType == kSyncMLXmlType)) {
        if (!m_hasAnswer) {
            resetOperation();
            return respond(link, kRspNotFound);  // no answer waiting (the last message ended the session)
        }
        m_getBody = std::move(m_answer);
        // The answer is cleared after the move, so a second Get finds nothing and gets Not Found.
        m_answer.clear();
        m_hasAnswer = false;
    } else {
        resetOperation();
        return respond(link, kRspNotFound);
    }
    m_operation = Operation::kGetResponse;
    m_getSent = 0;
    m_getFirst = true;
    return sendGetChunk(link);
}

bool ObexServer::sendGetChunk(IObexTransport& link) {
    ObexPacket response(kRspContinue);
    // Only the first response packet carries the total Length.
    if (m_getFirst)
        response.AddQuad(kHdrLength, static_cast<uint32_t>(m_getBody.size()));
    m_getFirst = false;
    // room is the body data that fits in m_sendPacket after the headers encoded so far and the
    // body header's own kPacketPrefixSize bytes. For example, with EncodedSize() at 8 and a prefix
    // size of 3, a 1024-byte limit leaves 1013 bytes.
    const size_t room = m_sendPacket - response.EncodedSize() - kPacketPrefixSize;
    const size_t left = m_getBody.size() - m_getSent;
    // If the rest fits, it goes out as End-of-Body with Success and the operation ends; an empty
    // body also ends here. Otherwise exactly room bytes go out as Body with Continue, and the
    // client's next final Get fetches more.
    if (left <= room) {
        response.SetCode(kRspSuccess);
        response.AddBytes(kHdrEndOfBody, std::string_view(m_getBody).substr(m_getSent));
        resetOperation();
        return respond(link, response);
    }
    response.AddBytes(kHdrBody, std::string_view(m_getBody).substr(m_getSent, room));
    m_getSent += room;
    return respond(link, response);
}

}  // namespace phonesim
