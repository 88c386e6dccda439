/*
 * Checks ObexPacket's wire form in three ways. A packet carrying every header kind must encode to
 * a buffer whose prefix holds the opcode, the big-endian total length and the version, then decode
 * back to equal headers and the same bytes. A Name header is checked byte by byte. Each malformed
 * packet in a table must fail to decode and give a reason.
 */
#include "platform/obex/obex_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::obex {
namespace {

TEST(ObexPacketTest, EncodesAndDecodesEveryHeaderKind) {
    ObexPacket packet(kOpConnect, PacketLayout::kConnect);
    packet.maxPacketSize = 4096;
    // The Name is given as UTF-8 and compared as UTF-8 after decoding, so AddText and Decode must
    // convert to UTF-16 and back without loss.
    packet.AddText(kHdrName, "Email-Folder Info for Sync \xC3\xA9\xF0\x9F\x93\xA7");  // é and a surrogate pair
    // The Type goes on the wire with its terminating NUL (29 bytes), while TypeText returns the 28
    // characters without it.
    packet.AddBytes(kHdrType, std::string("application/vnd.syncml+wbxml\0", 29));
    // A NUL and 0xFF inside the Body show that byte-sequence headers are carried as raw bytes.
    packet.AddBytes(kHdrBody, std::string("\0\x01\xFF", 3));
    packet.AddByte(0x97, 0x42);
    packet.AddQuad(kHdrConnectionId, 0xDEADBEEF);
    const std::vector<uint8_t> wire = packet.Encode();
    ASSERT_EQ(wire.size(), packet.EncodedSize());
    EXPECT_EQ(wire[0], kOpConnect);
    // Bytes 1 and 2 hold the big-endian length of the whole packet, its own prefix included.
    EXPECT_EQ((wire[1] << 8) | wire[2], static_cast<int>(wire.size()));
    EXPECT_EQ(wire[3], kVersion);

    ObexPacket decoded;
    ASSERT_TRUE(ObexPacket::Decode(wire, PacketLayout::kConnect, &decoded).ok());
    EXPECT_EQ(decoded.maxPacketSize, 4096);
    ASSERT_EQ(decoded.headers().size(), 5u);
    EXPECT_EQ(decoded.Find(kHdrName)->bytes, "Email-Folder Info for Sync \xC3\xA9\xF0\x9F\x93\xA7");
    EXPECT_EQ(TypeText(*decoded.Find(kHdrType)), "application/vnd.syncml+wbxml");
    EXPECT_EQ(decoded.Find(kHdrBody)->bytes, std::string("\0\x01\xFF", 3));
    EXPECT_EQ(decoded.Find(0x97)->value, 0x42u);
    EXPECT_EQ(decoded.Find(kHdrConnectionId)->value, 0xDEADBEEFu);
    // Re-encoding the decoded packet must give the wire bytes back, so Decode keeps header order
    // and values.
    EXPECT_EQ(decoded.Encode(), wire);
}

TEST(ObexPacketTest, NameIsUtf16BigEndianWithTerminator) {
    ObexPacket packet(kOpGet | kFinalBit);
    packet.AddText(kHdrName, "Ab");
    // Worked example: the header is id 0x01 plus length 9 (its 3-byte prefix and 6 bytes for 'A',
    // 'b' and the terminator, two bytes each, high byte first), and the packet is 3 + 9 = 12
    // bytes.
    EXPECT_EQ(packet.Encode(), (std::vector<uint8_t>{0x83, 0x00, 0x0C, 0x01, 0x00, 0x09, 0x00, 'A', 0x00, 'b', 0x00,
                                                     0x00}));
}

struct BadPacket {
    const char* what;
    std::vector<uint8_t> bytes;
    PacketLayout layout;
};

// Each case breaks one length rule. For example, a header declaring length 2 is shorter than its
// own 3-byte prefix, and a Unicode header of length 4 leaves 1 content byte, which cannot be
// UTF-16.
TEST(ObexPacketTest, RefusesPacketsWhoseLengthsDoNotAddUp) {
    const BadPacket cases[] = {
        {"shorter than its prefix", {0xA0, 0x00}, PacketLayout::kPlain},
        {"declared length differs", {0xA0, 0x00, 0x09, 0xCB, 0, 0, 0, 1}, PacketLayout::kPlain},
        {"header overruns the packet", {0xA0, 0x00, 0x08, 0x48, 0xFF, 0xFF, 'x', 'y'}, PacketLayout::kPlain},
        {"header length below its prefix", {0xA0, 0x00, 0x06, 0x48, 0x00, 0x02}, PacketLayout::kPlain},
        {"header cut inside its prefix", {0xA0, 0x00, 0x05, 0x48, 0x00}, PacketLayout::kPlain},
        {"Unicode header of odd length", {0x83, 0x00, 0x07, 0x01, 0x00, 0x04, 'A'}, PacketLayout::kPlain},
        {"four-byte header cut short", {0xA0, 0x00, 0x06, 0xCB, 0x00, 0x01}, PacketLayout::kPlain},
        {"one-byte header cut short", {0xA0, 0x00, 0x04, 0x97}, PacketLayout::kPlain},
        {"Connect without its fields", {0xA0, 0x00, 0x05, 0x10, 0x00}, PacketLayout::kConnect},
    };
    for (const BadPacket& c : cases) {
        ObexPacket out;
        const platform::Status s = ObexPacket::Decode(c.bytes, c.layout, &out);
        EXPECT_FALSE(s.ok()) << c.what;
        EXPECT_FALSE(s.reason().empty()) << c.what;
    }
}

}  // namespace
}  // namespace platform::obex
