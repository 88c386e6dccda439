// PhoneLine: the byte stream to one phone, as the connection manager holds it: a Unix socket
// (a `phonesim serve --socket` phone), or a serial line -- a pseudo-terminal (`phonesim serve
// --pty`) or a device node such as /dev/ttyACM0, the node a USB phone's modem port gets on
// Linux -- set to raw 8-bit mode.
//
// A phone on a socket closes its end when an OBEX connection ends; the line then connects
// again before the next write, as a cable stays plugged in between sessions.
//
// Threads: Write and Read on one thread at a time (the phone's worker); Shutdown from any
// thread, which makes blocked and later calls fail at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/status.h"

namespace zelwork {

enum class LineKind {
    kUnixSocket,
    kSerial,  // a pseudo-terminal or a device node
};

struct LineSpec {
    LineKind kind = LineKind::kUnixSocket;
    std::string path;
};

// "socket:PATH", "serial:PATH" (or "pty:PATH"), or a bare PATH whose kind is looked up.
platform::Status ParseLineSpec(const std::string& text, LineSpec* spec);

class PhoneLine {
public:
    enum class ReadEnd { kData, kTimedOut, kClosed };

    static platform::Status Open(const LineSpec& spec, std::unique_ptr<PhoneLine>* out);
    ~PhoneLine();
    PhoneLine(const PhoneLine&) = delete;
    PhoneLine& operator=(const PhoneLine&) = delete;

    // Writes all `length` bytes, waiting up to `timeoutMs` in all.
    platform::Status Write(const uint8_t* data, size_t length, int timeoutMs);
    // Reads 1 to `max` bytes into *out, waiting up to `timeoutMs` for the first.
    ReadEnd Read(size_t max, int timeoutMs, std::vector<uint8_t>* out);
    // Breaks the line off for good. Any thread.
    void Shutdown();

    const LineSpec& spec() const { return m_spec; }

private:
    PhoneLine(LineSpec spec, int fd, int wake) : m_spec(std::move(spec)), m_fd(fd), m_wake(wake) {}
    // Waits for `events` on the line; false on timeout, shutdown or error.
    bool waitFor(short events, int timeoutMs, short* revents);
    // A socket whose phone hung up is connected anew.
    platform::Status reconnectIfHungUp();

    LineSpec m_spec;
    int m_fd;
    int m_wake;  // eventfd: Shutdown wakes a waiting call
    std::atomic<bool> m_shutdown{false};
};

}  // namespace zelwork
