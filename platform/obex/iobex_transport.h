// IObexTransport: the byte stream under an OBEX session. The session writes whole packets and
// reads exact byte counts; the transport knows nothing of OBEX. Today a file descriptor (a
// socket, a pseudo-terminal, a serial device node) implements it; an adaptor over the suite's
// connection manager port implements the same six slots.
//
// Results: nonzero = success, 0 = failure (the link is then to be treated as broken).
// Ownership: the session borrows its transport; the owner keeps it alive while the session
// uses it. Threads: one thread at a time.
#pragma once

#include <cstdint>

class IObexTransport {
public:
    virtual ~IObexTransport() = default;

    // Slot 0: writes all `length` bytes at `data` (borrowed for the call).
    virtual int Write(const uint8_t* data, uint32_t length) = 0;
    // Slots 1, 2 and 3: link control the session does not need from a stream; an adaptor that
    // has nothing to do returns 1.
    virtual int Open() { return 1; }
    virtual int Close() { return 1; }
    virtual int Control(int /*code*/, int /*value*/) { return 1; }
    // Slot 4: reads exactly `length` bytes into `buffer`; 0 when fewer arrive (the stream
    // closed, a timeout, an error). Nothing is written past `length`.
    virtual int Read(uint8_t* buffer, uint32_t length) = 0;
    // Slot 5: see slots 1 to 3.
    virtual int Flush() { return 1; }
};
