/*
 * Splits one serial line between AT commands and OBEX packets. Whenever the current packet is used
 * up, Read calls nextPacket. nextPacket skips CR/LF and hands each line starting with "A" or "a"
 * to command, which builds its reply through answer and writes it with say. nextPacket then reads
 * the packet's three-byte prefix (opcode and a big-endian length) and sets how many bytes remain.
 * Read delivers the prefix from m_pending and the rest straight from the line, so the caller sees
 * only OBEX bytes. The echo setting and the mode changes persist from one command to the next.
 */
#include "tools/phonesim/at_command_front.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace phonesim {
namespace {

// Casting to unsigned char keeps toupper defined for bytes above 0x7F. This is what makes "atz"
// match "ATZ".
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Returns 1 only when all `length` bytes have been delivered. It returns 0 when the line fails,
// possibly after some bytes were already copied. One call can span packets: with 4 bytes left of a
// packet, a Read of 10 delivers those 4, fetches the next prefix, then delivers 6 more.
int AtCommandFront::Read(uint8_t* buffer, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
        if (m_remaining == 0) {
            if (!nextPacket())
                return 0;
            continue;
        }
        // Capping n at what the current packet still owes keeps the read from running into the
        // next packet's start, which might be an AT command.
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(length - done, m_remaining));
        if (!m_pending.empty()) {
            // The prefix is delivered first. A Read of 2 takes the opcode and the high length byte
            // and leaves one byte pending.
            n = std::min<uint32_t>(n, static_cast<uint32_t>(m_pending.size()));
            std::memcpy(buffer + done, m_pending.data(), n);
            m_pending.erase(m_pending.begin(), m_pending.begin() + n);
        } else if (m_line.Read(buffer + done, n) == 0) {
            return 0;
        }
        done += n;
        m_remaining -= n;
    }
    return 1;
}

bool AtCommandFront::nextPacket() {
    for (;;) {
        uint8_t first = 0;
        if (m_line.Read(&first, 1) == 0)
            return false;
        if (first == '\r' || first == '\n')
            continue;  // what a terminal sends after its CR
        if (first == 'A' || first == 'a') {
            if (!command(first))
                return false;
            continue;
        }
        uint8_t size[2] = {};
        if (m_line.Read(size, 2) == 0)
            return false;
        // For example, length bytes 0x00 0x1A give 26.
        const size_t declared = size_t{size[0]} << 8 | size[1];
        m_pending = {first, size[0], size[1]};
        // A length below the prefix itself is the server's to refuse: it gets the prefix alone.
        m_remaining = std::max<size_t>(declared, 3);
        return true;
    }
}

bool AtCommandFront::command(uint8_t first) {
    std::string line(1, static_cast<char>(first));
    bool tooLong = false;
    // The loop reads on to the CR/LF even after kMaxCommand bytes, so the tail of an overlong line
    // is never taken as OBEX.
    for (;;) {
        uint8_t c = 0;
        if (m_line.Read(&c, 1) == 0)
            return false;
        if (c == '\r' || c == '\n')
            break;
        if (line.size() < kMaxCommand)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    const std::string reply = tooLong ? "\r\nERROR\r\n" : answer(line);
    if (onCommand)
        onCommand(line, reply);
    // With echo on, the command and a CR go before the reply. A failed write returns false, which
    // ends nextPacket.
    return say((m_echo ? line + "\r" : std::string()) + reply);
}

std::string AtCommandFront::answer(const std::string& command) {
    const std::string ok = "\r\nOK\r\n";
    const std::string c = upper(command);
    if (c == "AT" || c == "ATZ")
        return ok;
    if (c == "ATE0" || c == "ATE1") {
        m_echo = c == "ATE1";
        return ok;
    }
    if (c == "AT+GMM" || c == "AT+CGMM")
        return "\r\n+GMM: " + m_identity.maker + " " + m_identity.model + "\r\n" + ok;
    if (c == "AT+GMI" || c == "AT+CGMI")
        return "\r\n" + m_identity.maker + "\r\n" + ok;
    // The text is cut from the original command rather than the upper-cased copy, so its case is
    // kept. "AT+CGTEMR=" is 10 characters long.
    if (c.rfind("AT+CGTEMR=", 0) == 0) {
        m_modeChanges.push_back(command.substr(10));
        return ok;
    }
    return "\r\nERROR\r\n";
}

bool AtCommandFront::say(const std::string& text) {
    return m_line.Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())) != 0;
}

}  // namespace phonesim
