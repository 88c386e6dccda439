// ObexPacket: one OBEX packet as a value: its opcode or response code, the Connect fields when
// the packet has them, and its headers in order. Encode writes the wire form; Decode reads one
// whole packet received from a peer (outside input: every length it declares is checked against
// the bytes actually there, and a bad packet is a failure with a reason, never a crash).
//
// Threads: a plain value; no shared state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/obex/iobex_transport.h"
#include "platform/obex/obex_protocol.h"
#include "platform/win/status.h"

namespace platform::obex {

struct ObexHeader {
    uint8_t id = 0;
    // Unicode headers: the text as UTF-8 (terminator removed). Byte-sequence headers: the bytes.
    std::string bytes;
    // One-byte and four-byte headers: the value.
    uint32_t value = 0;
};

// Whether a packet carries the Connect fields (version, flags, maximum packet length) after its
// length: the Connect request and the response to it do.
enum class PacketLayout { kPlain, kConnect };

class ObexPacket {
public:
    ObexPacket() = default;
    explicit ObexPacket(uint8_t code, PacketLayout layout = PacketLayout::kPlain) : m_code(code), m_layout(layout) {}

    uint8_t code() const { return m_code; }
    void SetCode(uint8_t code) { m_code = code; }
    PacketLayout layout() const { return m_layout; }

    // Connect fields (meaningful with PacketLayout::kConnect).
    uint8_t version = kVersion;
    uint8_t flags = 0;
    uint16_t maxPacketSize = 0;

    void AddText(uint8_t id, std::string_view utf8);  // Unicode header (Name)
    void AddBytes(uint8_t id, std::string_view bytes);  // byte-sequence header (Type, Body, Target)
    void AddByte(uint8_t id, uint8_t value);
    void AddQuad(uint8_t id, uint32_t value);  // four-byte header (Length, Connection-Id)

    const std::vector<ObexHeader>& headers() const { return m_headers; }
    // The first header with this id; null when there is none.
    const ObexHeader* Find(uint8_t id) const;

    // The byte count Encode gives (what counts against the peer's maximum packet size).
    size_t EncodedSize() const { return m_size + (m_layout == PacketLayout::kConnect ? 4 : 0); }
    // The wire form. The caller keeps EncodedSize() within 65535.
    std::vector<uint8_t> Encode() const;

    // Decodes one whole packet (its 3-byte prefix included; the declared length must equal
    // packet.size()). Fails with a reason on any header that overruns the packet, a Unicode
    // header of odd length, a fixed-size header cut short, or missing Connect fields.
    static platform::Status Decode(std::span<const uint8_t> packet, PacketLayout layout, ObexPacket* out);

    // Reads one packet from the stream into *packet: the 3-byte prefix, then the rest. A peer
    // that declares fewer than 3 bytes or more than `maxSize` fails before anything more is
    // read or allocated; a stream that ends mid-packet fails.
    static platform::Status Read(IObexTransport& transport, uint16_t maxSize, std::vector<uint8_t>* packet);

private:
    uint8_t m_code = 0;
    PacketLayout m_layout = PacketLayout::kPlain;
    std::vector<ObexHeader> m_headers;
    size_t m_size = 3;  // prefix + headers, without the Connect fields
};

// The Type header's text: the bytes up to the first NUL (peers terminate it).
std::string TypeText(const ObexHeader& header);

}  // namespace platform::obex
