// The phone's modem port: AT commands between OBEX packets are answered on the line, and the
// OBEX server sees only whole OBEX packets, whatever sizes it reads them in.
#include "tools/phonesim/at_command_front.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using phonesim::AtCommandFront;

// A line whose incoming bytes are given and whose outgoing bytes are kept.
class ScriptedLine : public IObexTransport {
public:
    explicit ScriptedLine(std::string in) : m_in(std::move(in)) {}
    int Write(const uint8_t* data, uint32_t length) override {
        out.append(reinterpret_cast<const char*>(data), length);
        return 1;
    }
    int Read(uint8_t* buffer, uint32_t length) override {
        if (m_in.size() - m_at < length)
            return 0;
        m_in.copy(reinterpret_cast<char*>(buffer), length, m_at);
        m_at += length;
        return 1;
    }
    std::string out;

private:
    std::string m_in;
    size_t m_at = 0;
};

const std::string kConnect("\x80\x00\x07\x10\x00\x20\x00", 7);
const std::string kDisconnect("\x81\x00\x03", 3);

std::string readAll(AtCommandFront& front, const std::vector<uint32_t>& sizes) {
    std::string got;
    for (uint32_t n : sizes) {
        std::string chunk(n, '\0');
        if (front.Read(reinterpret_cast<uint8_t*>(chunk.data()), n) == 0)
            return got + "<end>";
        got += chunk;
    }
    return got;
}

TEST(AtCommandFrontTest, ProbesThenOBEXOnOneLine) {
    struct Case {
        const char* name;
        std::string in;
        std::vector<uint32_t> reads;
        std::string obex;
        std::string answers;
    };
    const std::string ok = "\r\nOK\r\n";
    const Case cases[] = {
        {"an agent's probe, then a session",
         "ATZ\r\nAT+GMM\r" + kConnect + "AT+CGTEMR=Zelwork,1.4 AIF\r\n" + kDisconnect,
         {3, 4, 3},
         kConnect + kDisconnect,
         ok + "\r\n+GMM: ORVANE ZX-1\r\n" + ok + ok},
        {"packets read a byte at a time",
         kConnect + "at\r" + kDisconnect,
         {1, 1, 1, 1, 1, 1, 1, 3},
         kConnect + kDisconnect,
         ok},
        {"unknown commands", "AT+FOO\rATD123\r" + kDisconnect, {3}, kDisconnect, "\r\nERROR\r\n\r\nERROR\r\n"},
        {"echo on", "ATE1\rAT+GMI\r" + kDisconnect, {3}, kDisconnect, "ATE1\r" + ok + "AT+GMI\r\r\nORVANE\r\n" + ok},
        {"an endless command", "AT" + std::string(5000, 'X') + "\r" + kDisconnect, {3}, kDisconnect, "\r\nERROR\r\n"},
        {"a line that ends inside a command", "ATZ\rAT+GM", {3}, "<end>", ok},
        {"a line that ends inside a packet", kConnect.substr(0, 5), {3, 4}, kConnect.substr(0, 3) + "<end>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line(c.in);
        AtCommandFront front(line, {});
        EXPECT_EQ(readAll(front, c.reads), c.obex);
        EXPECT_EQ(line.out, c.answers);
    }
}

TEST(AtCommandFrontTest, KeepsTheModeChangeRequestsAndTellsEachCommand) {
    ScriptedLine line("AT+CGTEMR=Zelwork,1.4 AIF\r\nat+cgtemr=x\r" + kDisconnect);
    AtCommandFront front(line, {"ORVANE", "ZX-1/B"});
    std::vector<std::string> told;
    front.onCommand = [&](const std::string& command, const std::string&) { told.push_back(command); };
    EXPECT_EQ(readAll(front, {3}), kDisconnect);
    EXPECT_EQ(front.modeChanges(), (std::vector<std::string>{"Zelwork,1.4 AIF", "x"}));
    EXPECT_EQ(told, (std::vector<std::string>{"AT+CGTEMR=Zelwork,1.4 AIF", "at+cgtemr=x"}));
}

// A packet whose declared length is below its own prefix reaches the server as the prefix
// alone, for it to refuse; the front does not wait for bytes that will never come.
TEST(AtCommandFrontTest, AnImpossibleLengthGivesTheServerJustThePrefix) {
    ScriptedLine line(std::string("\x80\x00\x01", 3));
    AtCommandFront front(line, {});
    EXPECT_EQ(readAll(front, {3}), std::string("\x80\x00\x01", 3));
}

}  // namespace
