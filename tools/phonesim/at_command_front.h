// AtCommandFront: the phone's modem port, where AT commands and OBEX share one line, as on a USB
// phone: a program probes the phone with AT commands (ATZ, AT+GMM for the model, AT+CGTEMR to
// switch it into PC-connection mode), then speaks OBEX on the same line.
//
// It sits between the line and the OBEX server: between OBEX packets, a line starting with "A"
// or "a" is an AT command, answered here, and never reaches the server (no OBEX request starts
// with either byte: every opcode is 0x00..0x07, 0x80..0x87 or 0xFF); blank CR/LF between
// commands is skipped; anything else starts an OBEX packet, passed through whole by its
// declared length.
//
// Answers, without echo (as after ATE0; ATE1 turns the echo on):
//   AT, ATZ, ATE0, ATE1     "\r\nOK\r\n"
//   AT+GMM, AT+CGMM         "\r\n+GMM: <maker> <model>\r\n\r\nOK\r\n"
//   AT+GMI, AT+CGMI         "\r\n<maker>\r\n\r\nOK\r\n"
//   AT+CGTEMR=<text>        "\r\nOK\r\n" (the request is kept: modeChanges())
//   anything else           "\r\nERROR\r\n"
// A command line longer than kMaxCommand bytes is answered ERROR once its end arrives.
//
// Ownership: borrows the line. Threads: the serving thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/obex/iobex_transport.h"

namespace phonesim {

struct AtIdentity {
    std::string maker = "ORVANE";
    std::string model = "ZX-1";
};

class AtCommandFront : public IObexTransport {
public:
    static constexpr size_t kMaxCommand = 512;

    // `line` is borrowed and must outlive the front.
    AtCommandFront(IObexTransport& line, AtIdentity identity) : m_line(line), m_identity(std::move(identity)) {}

    int Write(const uint8_t* data, uint32_t length) override { return m_line.Write(data, length); }
    // Delivers OBEX bytes only; AT commands met on the way are answered first.
    int Read(uint8_t* buffer, uint32_t length) override;

    // Called with each command line answered (without its CR), for the serving program's log.
    std::function<void(const std::string& command, const std::string& answer)> onCommand;
    // The AT+CGTEMR requests received, their text after "=".
    const std::vector<std::string>& modeChanges() const { return m_modeChanges; }

private:
    // Reads up to the start of the next OBEX packet, answering AT commands; false when the
    // line fails.
    bool nextPacket();
    bool command(uint8_t first);
    std::string answer(const std::string& command);
    bool say(const std::string& text);

    IObexTransport& m_line;  // borrowed
    AtIdentity m_identity;
    bool m_echo = false;
    std::vector<uint8_t> m_pending;  // read ahead from the current packet, not yet delivered
    size_t m_remaining = 0;          // bytes of the current packet not yet delivered
    std::vector<std::string> m_modeChanges;
};

}  // namespace phonesim
