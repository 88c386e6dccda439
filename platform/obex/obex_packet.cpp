/*
 * Builds, encodes and decodes OBEX packets and reads them from a transport. The Add methods append
 * headers and grow m_size by exactly what Encode will write, so a caller can check EncodedSize
 * against the peer's limit before encoding. Encode writes the prefix, the Connect fields for that
 * layout, then each header in the form its id's top two bits select. Decode rebuilds a packet from
 * received bytes and checks every declared length. Read fetches one packet's bytes in two
 * transport reads: the prefix, then the remainder.
 */
#include "platform/obex/obex_packet.h"

#include <cstring>

#include "platform/text/hex.h"
#include "platform/win/text_codec.h"

namespace platform::obex {
namespace {

// Big-endian, as every OBEX length and four-byte value is.
void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

uint16_t getU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t getU32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

std::string hex(uint8_t v) {
    return std::string("0x") + platform::text::HexDigit(v >> 4) + platform::text::HexDigit(v);
}

}  // namespace

// m_size counts what Encode will write for this header. The text "ab" is 2 code units plus the
// terminator, so it adds 3 + 2 * 3 = 9 bytes. A character outside the Basic Multilingual Plane
// counts as two code units.
void ObexPacket::AddText(uint8_t id, std::string_view utf8) {
    ObexHeader h;
    h.id = id;
    h.bytes = std::string(utf8);
    // UTF-16 code units plus the terminator, two bytes each.
    m_size += 3 + 2 * (platform::Utf8ToUtf16(utf8).size() + 1);
    m_headers.push_back(std::move(h));
}

void ObexPacket::AddBytes(uint8_t id, std::string_view bytes) {
    ObexHeader h;
    h.id = id;
    h.bytes = std::string(bytes);
    m_size += 3 + bytes.size();
    m_headers.push_back(std::move(h));
}

void ObexPacket::AddByte(uint8_t id, uint8_t value) {
    // Id plus one value byte.
    m_headers.push_back(ObexHeader{id, {}, value});
    m_size += 2;
}

void ObexPacket::AddQuad(uint8_t id, uint32_t value) {
    m_headers.push_back(ObexHeader{id, {}, value});
    // Id plus four value bytes.
    m_size += 5;
}

// Scans in insertion order, so when an id repeats the earliest header wins.
const ObexHeader* ObexPacket::Find(uint8_t id) const {
    for (const ObexHeader& h : m_headers) {
        if (h.id == id)
            return &h;
    }
    return nullptr;
}

std::vector<uint8_t> ObexPacket::Encode() const {
    std::vector<uint8_t> out;
    out.reserve(EncodedSize());
    out.push_back(m_code);
    // The length field counts the whole packet, Connect fields included, which EncodedSize adds
    // back on top of m_size.
    putU16(out, static_cast<uint16_t>(EncodedSize()));
    if (m_layout == PacketLayout::kConnect) {
        out.push_back(version);
        out.push_back(flags);
        putU16(out, maxPacketSize);
    }
    for (const ObexHeader& h : m_headers) {
        out.push_back(h.id);
        // The top two bits of the id pick the encoding; the default branch handles kHdrKindQuad,
        // the only mask value left.
        switch (h.id & kHdrKindMask) {
            case kHdrKindUnicode: {
                const std::u16string text = platform::Utf8ToUtf16(h.bytes);
                // Uses the same arithmetic AddText added to m_size, so the header lengths agree
                // with the packet length.
                putU16(out, static_cast<uint16_t>(3 + 2 * (text.size() + 1)));
                for (char16_t c : text)
                    putU16(out, static_cast<uint16_t>(c));
                putU16(out, 0);
                break;
            }
            case kHdrKindBytes:
                putU16(out, static_cast<uint16_t>(3 + h.bytes.size()));
                out.insert(out.end(), h.bytes.begin(), h.bytes.end());
                break;
            case kHdrKindByte:
                out.push_back(static_cast<uint8_t>(h.value));
                break;
            default:
                putU32(out, h.value);
                break;
        }
    }
    return out;
}

platform::Status ObexPacket::Decode(std::span<const uint8_t> packet, PacketLayout layout, ObexPacket* out) {
    *out = ObexPacket(0, layout);
    if (packet.size() < kPacketPrefixSize)
        return platform::Status::Error("an OBEX packet shorter than its 3-byte prefix");
    const uint16_t declared = getU16(packet.data() + 1);
    // The caller passes exactly one whole packet, so a shortfall or trailing bytes are both
    // errors.
    if (declared != packet.size())
        return platform::Status::Error("an OBEX packet declares " + std::to_string(declared) + " bytes but has " +
                                       std::to_string(packet.size()));
    out->m_code = packet[0];
    size_t pos = kPacketPrefixSize;
    if (layout == PacketLayout::kConnect) {
        if (packet.size() < pos + kConnectFieldsSize)
            return platform::Status::Error("a Connect packet without its version, flags and packet size");
        out->version = packet[pos];
        out->flags = packet[pos + 1];
        out->maxPacketSize = getU16(packet.data() + pos + 2);
        pos += kConnectFieldsSize;
    }
    while (pos < packet.size()) {
        const uint8_t id = packet[pos];
        const size_t left = packet.size() - pos;
        ObexHeader h;
        h.id = id;
        switch (id & kHdrKindMask) {
            case kHdrKindUnicode:
            case kHdrKindBytes: {
                if (left < 3)
                    return platform::Status::Error("header " + hex(id) + " cut short");
                const uint16_t len = getU16(packet.data() + pos + 1);
                // len counts the 3-byte prefix. Below 3 is impossible, and a len of 0 would leave
                // pos where it is and loop for ever; above left, it would read past the packet. A
                // Body header declaring 10 bytes with 8 left fails here.
                if (len < 3 || len > left)
                    return platform::Status::Error("header " + hex(id) + " declares " + std::to_string(len) +
                                                   " bytes, " + std::to_string(left) + " are left in the packet");
                const uint8_t* value = packet.data() + pos + 3;
                const size_t valueLen = len - 3u;
                if ((id & kHdrKindMask) == kHdrKindBytes) {
                    h.bytes.assign(reinterpret_cast<const char*>(value), valueLen);
                } else {
                    if (valueLen % 2 != 0)
                        return platform::Status::Error("Unicode header " + hex(id) + " of odd length");
                    std::u16string text;
                    text.reserve(valueLen / 2);
                    for (size_t i = 0; i < valueLen; i += 2)
                        text.push_back(static_cast<char16_t>(getU16(value + i)));
                    // Removes every trailing zero unit: 00 41 00 00 decodes to "A". A length-5
                    // header holding only the terminator, or a length-3 header, gives an empty
                    // string.
                    while (!text.empty() && text.back() == u'\0')
                        text.pop_back();  // the terminator (an empty name is just the terminator)
                    h.bytes = platform::Utf16ToUtf8(text);
                }
                pos += len;
                break;
            }
            case kHdrKindByte:
                if (left < 2)
                    return platform::Status::Error("header " + hex(id) + " cut short");
                h.value = packet[pos + 1];
                pos += 2;
                break;
            default:
                if (left < 5)
                    return platform::Status::Error("header " + hex(id) + " cut short");
                h.value = getU32(packet.data() + pos + 1);
                pos += 5;
                break;
        }
        out->m_headers.push_back(std::move(h));
    }
    // Keep EncodedSize() meaningful for a decoded packet too.
    out->m_size = packet.size() - (layout == PacketLayout::kConnect ? kConnectFieldsSize : 0);
    return platform::Status::Ok();
}

platform::Status ObexPacket::Read(IObexTransport& transport, uint16_t maxSize, std::vector<uint8_t>* packet) {
    // The prefix comes first because the length it declares decides how much more to read.
    packet->assign(kPacketPrefixSize, 0);
    if (transport.Read(packet->data(), kPacketPrefixSize) == 0) {
        packet->clear();
        return platform::Status::Error("the OBEX link closed or failed before a packet");
    }
    const uint16_t declared = getU16(packet->data() + 1);
    // Checked before resize, so a peer cannot make this allocate more than maxSize bytes.
    if (declared < kPacketPrefixSize || declared > maxSize)
        return platform::Status::Error("the peer declares an OBEX packet of " + std::to_string(declared) +
                                       " bytes (at most " + std::to_string(maxSize) + " agreed)");
    packet->resize(declared);
    // A 3-byte packet has nothing after its prefix to read.
    if (declared > kPacketPrefixSize &&
        transport.Read(packet->data() + kPacketPrefixSize, declared - kPacketPrefixSize) == 0)
        return platform::Status::Error("the OBEX link closed or failed in the middle of a packet");
    return platform::Status::Ok();
}

std::string TypeText(const ObexHeader& header) {
    // The bytes "text/x\0" give "text/x"; with no NUL, the whole value is returned.
    const size_t nul = header.bytes.find('\0');
    return nul == std::string::npos ? header.bytes : header.bytes.substr(0, nul);
}

}  // namespace platform::obex
