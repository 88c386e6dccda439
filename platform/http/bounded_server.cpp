#include "platform/http/bounded_server.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>

namespace platform::http {
namespace {

// Requests one connection may carry before it is closed.
constexpr int kMaxRequestsPerConnection = 100;

thread_local ConnectionStream* t_current = nullptr;

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A decimal Content-Length with nothing around it (false for signs, spaces, several values);
// a length too long for 64 bits reads as the largest one.
bool parseLength(const std::string& text, uint64_t* value) {
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        v = v > (UINT64_MAX - digit) / 10 ? UINT64_MAX : v * 10 + digit;
    }
    *value = v;
    return true;
}

// Best effort, never blocking: the client is refused before anything of its request is read.
void refuseConnection(int sock) {
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 5\r\nContent-Length: 0\r\n\r\n";
    (void)::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);  // a full buffer drops it
}

}  // namespace

BoundedServer::BoundedServer(const HttpServerOptions& options)
    : m_options(options), m_stopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    set_keep_alive_max_count(kMaxRequestsPerConnection);  // what the Keep-Alive header announces
    // An answer leaves in two writes (head, then body): with Nagle's algorithm the body would wait
    // for the client's delayed ACK of the head, some 40 ms per message of a session.
    set_tcp_nodelay(true);
}

BoundedServer::~BoundedServer() {
    if (m_stopEvent >= 0)
        ::close(m_stopEvent);
}

void BoundedServer::stopConnections() {
    m_stopping = true;
    const uint64_t one = 1;
    // The event stays readable from now on, so every wait of every connection ends.
    (void)!::write(m_stopEvent, &one, sizeof one);
}

ConnectionStream* BoundedServer::current() {
    return t_current;
}

int BoundedServer::refusal(const httplib::Request& request) const {
    if (request.method != "POST")
        return 405;
    const size_t lengths = request.get_header_value_count("Content-Length");
    const size_t encodings = request.get_header_value_count("Transfer-Encoding");
    if (lengths > 1 || encodings > 1 || (lengths == 1 && encodings == 1))
        return 400;  // ambiguous framing: how a request is smuggled past a proxy
    if (encodings == 1 && lowerCase(request.get_header_value("Transfer-Encoding")) != "chunked")
        return 501;
    if (lengths == 1) {
        uint64_t length = 0;
        if (!parseLength(request.get_header_value("Content-Length"), &length))
            return 400;
        if (length > m_options.maxBodyBytes)
            return 413;
    } else if (encodings == 0) {
        return 411;
    }
    // The library would inflate these without bound, or hand them to a multipart parser.
    if (request.has_header("Content-Encoding") && lowerCase(request.get_header_value("Content-Encoding")) != "identity")
        return 415;
    if (lowerCase(request.get_header_value("Content-Type")).rfind("multipart/", 0) == 0)
        return 415;
    return 0;
}

bool BoundedServer::enterClient(const std::string& ip) {
    std::lock_guard lock(m_clientsMutex);
    size_t& open = m_clients[ip];
    if (open >= m_options.maxConnectionsPerClient) {
        if (open == 0)
            m_clients.erase(ip);
        return false;
    }
    ++open;
    return true;
}

void BoundedServer::leaveClient(const std::string& ip) {
    std::lock_guard lock(m_clientsMutex);
    auto it = m_clients.find(ip);
    if (it != m_clients.end() && --it->second == 0)
        m_clients.erase(it);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    using Clock = ConnectionStream::Clock;
    const auto readWait = std::chrono::seconds(std::max(1, m_options.readTimeoutSeconds));
    const auto deadline = std::chrono::seconds(std::max(1, m_options.requestDeadlineSeconds));
    const auto keepAlive = std::chrono::seconds(std::max(0, m_options.keepAliveSeconds));
    ConnectionStream stream(sock, m_stopEvent, readWait);
    const std::string ip = stream.remoteIp();
    if (m_stopping || !enterClient(ip)) {
        refuseConnection(sock);
    } else {
        t_current = &stream;
        for (int n = 0; n < kMaxRequestsPerConnection && !m_stopping; ++n) {
            if (n > 0 && !stream.waitForRequest(keepAlive))
                break;
            stream.beginPhase(Clock::now() + deadline, m_options.maxHeaderBytes);
            bool closed = false;
            const bool last = n + 1 == kMaxRequestsPerConnection;
            const bool answered = process_request(stream, last, closed, [&](httplib::Request&) {
                // The head is in: the body may take its own allowance (chunk framing included;
                // the handler's reader counts the body itself).
                stream.allowMore(m_options.maxBodyBytes + m_options.maxBodyBytes / 2 + 64 * 1024);
            });
            if (!answered || closed || stream.closeRequested() || stream.exhausted())
                break;
        }
        t_current = nullptr;
        leaveClient(ip);
    }
    (void)::shutdown(sock, SHUT_RDWR);  // the client may already be gone
    ::close(sock);
    return true;
}

}  // namespace platform::http
