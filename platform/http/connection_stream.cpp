/*
 * Implements the bounded connection stream. Every blocking step goes through waitFor, which polls
 * the socket together with the stop event and never waits past the earlier of the phase deadline
 * and the per-call limit. read serves bytes from a buffer that one recv at a time refills, and
 * counts them against the allowance that beginPhase or allowMore set. waitForRequest and
 * is_readable check the buffer first, because buffered bytes never show up as socket readiness.
 */
#include "platform/http/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::http {
namespace {

// Families other than IPv4 and IPv6 leave port untouched and set ip to an empty string.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        (void)::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);  // empty text on failure
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        (void)::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int socket, int stopEvent, std::chrono::milliseconds readWait)
    : m_socket(socket), m_stopEvent(stopEvent), m_readWait(readWait), m_deadline(Clock::now()) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, m_remoteIp, m_remotePort);
    // getpeername overwrote length with the peer address's size, so it is reset before
    // getsockname.
    length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, m_localIp, m_localPort);
}

void ConnectionStream::beginPhase(Clock::time_point deadline, size_t byteLimit) {
    m_deadline = deadline;
    m_consumed = 0;
    m_limit = byteLimit;
    m_overrun = false;
}

void ConnectionStream::allowMore(size_t bytes) {
    // The allowance counts from what is already consumed: with 300 bytes consumed, allowMore(100)
    // sets the limit to 400, whatever the old limit was.
    m_limit = m_consumed + bytes;
}

ConnectionStream::Wait ConnectionStream::waitFor(short events, Clock::time_point limit) const {
    for (;;) {
        const auto now = Clock::now();
        const auto until = std::min(limit, m_deadline);
        if (now >= until)
            return Wait::kTimeout;
        // The +1 rounds up, so 0.4 ms left waits 1 ms instead of polling with 0 and spinning. The
        // one-hour cap keeps the value within int, and the loop re-checks the time afterwards.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        pollfd fds[2] = {{m_socket, events, 0}, {m_stopEvent, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 60 * 60 * 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Wait::kTimeout;  // cannot wait: treated as a client that took too long
        // The stop event is checked first, so a stop wins when the socket is ready at the same
        // time.
        if ((fds[1].revents & POLLIN) != 0)
            return Wait::kStopped;
        if (fds[0].revents != 0)
            return Wait::kReady;  // readable/writable, or an error or hang-up the next call reports
    }
}

bool ConnectionStream::waitForRequest(std::chrono::milliseconds idle) {
    if (m_begin < m_end)
        return true;
    // waitFor never waits past m_deadline, so the idle deadline replaces it for this wait and the
    // phase's deadline is then restored.
    const auto saved = m_deadline;
    m_deadline = Clock::now() + idle;
    const Wait wait = waitFor(POLLIN, m_deadline);
    m_deadline = saved;
    if (wait != Wait::kReady)
        return false;
    // Readable may also mean the client closed: look without taking anything.
    char byte = 0;
    ssize_t n = 0;
    do {
        n = ::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // A peek result of 0 means the client closed, and -1 means nothing is readable or an error
    // occurred. Only a waiting byte counts as a request.
    return n > 0;
}

bool ConnectionStream::is_readable() const {
    if (m_begin < m_end)
        return true;
    return waitFor(POLLIN, Clock::now() + m_readWait) == Wait::kReady;
}

bool ConnectionStream::is_writable() const {
    return waitFor(POLLOUT, Clock::now() + m_readWait) == Wait::kReady;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (m_consumed >= m_limit) {
        // Marks the failure so exhausted() tells a used-up allowance apart from a timeout or stop.
        m_overrun = true;
        return -1;
    }
    // With a limit of 1000, 900 consumed and a size of 4096, at most 100 bytes are handed out.
    size = std::min(size, m_limit - m_consumed);
    if (m_begin == m_end) {
        if (waitFor(POLLIN, Clock::now() + m_readWait) != Wait::kReady)
            return -1;
        ssize_t n = 0;
        do {
            // recv may buffer bytes past the allowance. Only bytes copied out count toward
            // m_consumed, so the rest stay buffered for a later phase.
            n = ::recv(m_socket, m_buffer, sizeof m_buffer, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return n < 0 ? -1 : 0;
        m_begin = 0;
        m_end = static_cast<size_t>(n);
    }
    const size_t count = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer + m_begin, count);
    m_begin += count;
    m_consumed += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    size_t written = 0;
    while (written < size) {
        if (waitFor(POLLOUT, Clock::now() + m_readWait) != Wait::kReady)
            return -1;
        // Each send follows a wait for writability. A short send leaves the remainder for the next
        // pass of the loop.
        const ssize_t n = ::send(m_socket, ptr + written, size - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(written);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = m_remoteIp;
    port = m_remotePort;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = m_localIp;
    port = m_localPort;
}

}  // namespace platform::http
