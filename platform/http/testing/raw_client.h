// Test fixture piece: a TCP client that writes exactly the bytes it is given, from a chosen
// loopback address (127.0.0.0/8 is all loopback on Linux, so one test can be many "clients"),
// for talking to an HTTP server the way hostile or broken clients do. Every wait is bounded.
//
// Ownership: owns its socket, closed when the object goes. Threads: one thread at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::http::testing {

class RawClient {
public:
    explicit RawClient(uint16_t port, const char* fromAddress = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, fromAddress, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                      ::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }

    // False once the server has closed the connection (or the send fails otherwise).
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Everything the server sends until it closes the connection or `wait` passes.
    std::string receiveUntilClosed(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        std::string all;
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!m_closed && std::chrono::steady_clock::now() < end) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            all.append(buffer, static_cast<size_t>(n));
        }
        return all;
    }
    // True when the server closed the connection (seen by receiveUntilClosed).
    bool closed() const { return m_closed; }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

// The status code of an HTTP response's first line, 0 when there is none.
inline int StatusOf(const std::string& response) {
    if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12)
        return 0;
    return std::stoi(response.substr(9, 3));
}

}  // namespace platform::http::testing
