// ConnectionStream: one accepted connection of the HTTP server, as the stream the HTTP library
// reads requests from and writes responses to, with the bounds a hostile client cannot escape:
//   - every wait ends at the current phase's deadline (the whole request, or the whole
//     response), not only after a quiet spell per read: a client that sends one byte every few
//     seconds is cut off all the same;
//   - a phase reads at most a set number of bytes (headers, then the body's allowance), so no
//     header or body grows without bound, chunked or not;
//   - the server's stop event ends every wait at once, so stopping never waits for clients.
//
// Ownership: the stream borrows the socket (the server closes it) and the stop event (an
// eventfd the server owns and keeps open while any connection runs).
// Threads: one worker thread at a time; requestClose may be called from that thread only.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace platform::http {

class ConnectionStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // `readWait` bounds each single wait as well (a phase's deadline bounds all of them).
    ConnectionStream(int socket, int stopEvent, std::chrono::milliseconds readWait);

    // Starts a phase: waits end at `deadline`; at most `byteLimit` more bytes are read.
    void beginPhase(Clock::time_point deadline, size_t byteLimit);
    // Lets the current phase read `bytes` more than it has read so far.
    void allowMore(size_t bytes);
    // True when a read of this phase failed because its byte allowance was used up.
    bool exhausted() const { return m_overrun; }

    // Waits up to `idle` for the first byte of another request (bytes already buffered count).
    // False on timeout, end of stream, error or stop.
    bool waitForRequest(std::chrono::milliseconds idle);

    // The connection is to end after the response being written (the rest of a refused body
    // is never read).
    void requestClose() { m_closeRequested = true; }
    bool closeRequested() const { return m_closeRequested; }

    const std::string& remoteIp() const { return m_remoteIp; }

    // --- httplib::Stream ---
    bool is_readable() const override;
    bool is_writable() const override;
    // Bytes read (at most `size`), 0 at the end of the stream, -1 on error, deadline, stop or
    // a used-up allowance.
    ssize_t read(char* ptr, size_t size) override;
    // All `size` bytes, or -1.
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_socket; }

private:
    enum class Wait { kReady, kTimeout, kStopped };
    // Waits for `events` on the socket until the phase's deadline (or `limit`, if earlier).
    Wait waitFor(short events, Clock::time_point limit) const;

    int m_socket;
    int m_stopEvent;
    std::chrono::milliseconds m_readWait;
    std::string m_remoteIp;
    int m_remotePort = 0;
    std::string m_localIp;
    int m_localPort = 0;

    Clock::time_point m_deadline;
    size_t m_limit = 0;      // bytes the phase may read
    size_t m_consumed = 0;   // bytes the phase has read
    bool m_overrun = false;  // a read of the phase went past m_limit
    bool m_closeRequested = false;

    char m_buffer[4096];
    size_t m_begin = 0;  // unread bytes are m_buffer[m_begin, m_end)
    size_t m_end = 0;
};

}  // namespace platform::http
