// The client session against a scripted peer: what a hostile or broken phone can send.
#include "platform/obex/obex_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/obex/obex_sync_transport.h"

namespace platform::obex {
namespace {

// Serves reads from a fixed script of the peer's bytes (then behaves as a closed stream) and
// keeps every byte written.
class ScriptedTransport : public IObexTransport {
public:
    // Every session test reads only from the script, so a case can end the peer's bytes anywhere
    // to simulate a link that drops.
    explicit ScriptedTransport(std::vector<uint8_t> script) : m_script(std::move(script)) {}
    // Each call is kept as its own entry, so checks that decode written[0] as the Connect or read
    // the first byte of written.back() rely on a whole packet arriving in one Write.
    int Write(const uint8_t* data, uint32_t length) override {
        written.emplace_back(data, data + length);
        return 1;
    }
    // All or nothing: when fewer than `length` bytes remain, it returns 0 and consumes none. m_pos
    // only advances by at most what remains, so the subtraction never wraps.
    int Read(uint8_t* buffer, uint32_t length) override {
        if (m_script.size() - m_pos < length)
            return 0;
        std::memcpy(buffer, m_script.data() + m_pos, length);
        m_pos += length;
        return 1;
    }
    std::vector<std::vector<uint8_t>> written;

private:
    std::vector<uint8_t> m_script;
    size_t m_pos = 0;
};

// A Success Connect reply announcing `maxPacket`, with Connection-Id 7 and a Who equal to the sync
// target, which is what Connect needs to succeed and keep the id.
std::vector<uint8_t> connectAnswer(uint16_t maxPacket) {
    ObexPacket answer(kRspSuccess, PacketLayout::kConnect);
    answer.maxPacketSize = maxPacket;
    answer.AddQuad(kHdrConnectionId, 7);
    answer.AddBytes(kHdrWho, kSyncMLTarget);
    return answer.Encode();
}

std::vector<uint8_t> join(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The header's kind decides the encoding: a four-byte header takes the text as a number, so
// "4294967295" becomes a Length of 0xFFFFFFFF, while every other kind carries the text as bytes.
std::vector<uint8_t> packetWith(uint8_t code, uint8_t header, std::string value) {
    ObexPacket p(code);
    if ((header & kHdrKindMask) == kHdrKindQuad)
        p.AddQuad(header, static_cast<uint32_t>(std::stoul(value)));
    else
        p.AddBytes(header, value);
    return p.Encode();
}

// The session announces 4096 and the peer 512, so the agreed size is min(4096, 512) = 512. The
// Connect that was sent must still announce 4096.
TEST(ObexSessionTest, ConnectKeepsConnectionIdAndAgreesOnTheSmallerPacketSize) {
    ScriptedTransport link(connectAnswer(512));
    ObexSession session;
    session.SetTransport(&link);
    session.SetMaxPacketSize(4096);
    ASSERT_TRUE(session.Connect(kSyncMLTarget).ok());
    EXPECT_EQ(session.connectionId(), 7u);
    EXPECT_EQ(session.AgreedPacketSize(), 512);
    ObexPacket sent;
    ASSERT_TRUE(ObexPacket::Decode(link.written.at(0), PacketLayout::kConnect, &sent).ok());
    EXPECT_EQ(sent.maxPacketSize, 4096);
    EXPECT_EQ(sent.Find(kHdrTarget)->bytes, "SYNCML-SYNC");
}

struct HostilePeer {
    const char* what;
    std::vector<uint8_t> script;  // the peer's bytes from Connect on
    bool abortExpected;           // the client must tell the peer it gives the object up
};

// Each script is a valid Connect reply for 1024, then a broken Get reply. 0xFFFF exceeds the
// announced 1024, and 0x0001 is below the 3-byte prefix. 0x0040 promises 64 bytes but only 7
// follow, so Read returns 0. A header length of 0x7FFF overruns a 6-byte packet. In the two abort
// cases, the trailing 3-byte packet answers the Abort. The second case gives 60 + 60 = 120 body
// bytes against a limit of 100.
TEST(ObexSessionTest, GetFailsOnEveryLengthThePeerCannotBackUp) {
    const HostilePeer cases[] = {
        {"packet longer than we announced", join({connectAnswer(1024), {0xA0, 0xFF, 0xFF, 0x49}}), false},
        {"packet declaring fewer bytes than its prefix", join({connectAnswer(1024), {0xA0, 0x00, 0x01}}), false},
        {"stream closes mid-packet", join({connectAnswer(1024), {0xA0, 0x00, 0x40, 0x49, 0x00, 0x3D, 'a'}}), false},
        {"header overruns its packet", join({connectAnswer(1024), {0xA0, 0x00, 0x06, 0x49, 0x7F, 0xFF}}), false},
        {"declared Length above the limit",
         join({connectAnswer(1024), packetWith(kRspContinue, kHdrLength, "4294967295"), {0xA0, 0x00, 0x03}}), true},
        {"body beyond the limit",
         join({connectAnswer(1024), packetWith(kRspContinue, kHdrBody, std::string(60, 'x')),
               packetWith(kRspContinue, kHdrBody, std::string(60, 'y')), {0xA0, 0x00, 0x03}}),
         true},
        {"refusal", join({connectAnswer(1024), {0xC4, 0x00, 0x03}}), false},
    };
    for (const HostilePeer& c : cases) {
        ScriptedTransport link(c.script);
        ObexSession session;
        session.SetTransport(&link);
        session.SetMaxPacketSize(1024);
        ASSERT_TRUE(session.Connect(kSyncMLTarget).ok()) << c.what;
        // Pre-filling the body shows that a failed Get leaves it empty rather than holding partial
        // or earlier data.
        std::string body = "left over";
        const platform::Status s = session.Get("", kSyncMLWbxmlType, 100, &body);
        EXPECT_FALSE(s.ok()) << c.what;
        EXPECT_TRUE(body.empty()) << c.what;
        // The last packet written tells whether the session gave the object up with an Abort or
        // just stopped reading.
        const bool aborted = link.written.back().at(0) == kOpAbort;
        EXPECT_EQ(aborted, c.abortExpected) << c.what;
    }
}

// 254 is one below the 255 minimum that Connect requires.
TEST(ObexSessionTest, ConnectRefusesAPeerPacketSizeBelowTheMinimum) {
    ScriptedTransport link(connectAnswer(254));
    ObexSession session;
    session.SetTransport(&link);
    EXPECT_FALSE(session.Connect(kSyncMLTarget).ok());
    EXPECT_FALSE(session.connected());
}

// Receive passes its buffer size as the Get's limit, so a 200-byte answer against a 199-byte
// buffer must fail, not be cut to 199. The trailing 3-byte packet answers the resulting Abort.
TEST(ObexSessionTest, SyncTransportReceiveNeverTruncates) {
    ObexPacket answer(kRspSuccess);
    answer.AddBytes(kHdrEndOfBody, std::string(200, 'm'));
    ScriptedTransport link(join({connectAnswer(1024), answer.Encode(), {0xA0, 0x00, 0x03}}));
    ObexSession session;
    session.SetTransport(&link);
    ObexSyncTransport transport(session);
    ASSERT_EQ(transport.Open(), 1);
    std::vector<uint8_t> buffer(199);
    uint32_t length = 12345;
    EXPECT_EQ(transport.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()), &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(transport.lastError().empty());
}

}  // namespace
}  // namespace platform::obex
