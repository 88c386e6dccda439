// HttpServer: a small HTTP/1.1 server for SyncML over HTTP. It listens on one address and hands
// the body of every POST, whatever its path, to one handler; the handler's answer becomes the
// response. Other methods are answered 405.
//
// Every request is bounded before the handler sees it, since anyone may connect: the head
// (request line and headers) and the body have size limits, chunked bodies included; a body
// announced larger than the limit is refused at once, unread; the whole request must arrive
// within a deadline however slowly its bytes come; one client address holds a bounded number
// of connections; bodies that would need decoding (Content-Encoding, multipart) are refused.
// A refused request closes its connection. Stop ends every connection at once.
//
// Ownership: the server owns its listening socket and its worker threads. The handler is
// copied in and must stay callable until Stop() returns.
// Threads: the handler runs on the server's worker threads, several at once when several
// clients post at the same time; it must be thread-safe. Start, Port and Stop may be called
// from any one thread; Stop must not be called from inside the handler.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/status.h"

namespace platform::http {

class BoundedServer;

// One POST as it arrived.
struct HttpRequest {
    std::string path;         // the request target's path, query removed
    std::string contentType;  // the Content-Type header, empty when absent
    std::string query;        // the request target's query, without '?' (empty when none)
    std::string body;         // raw bytes
    std::string remoteAddr;   // the client's address, for logging
};

// The answer to one POST.
struct HttpResponse {
    int status = 200;
    std::string contentType;  // sent as Content-Type when not empty
    std::string body;         // raw bytes
    std::vector<std::pair<std::string, std::string>> headers = {};  // more header lines (Retry-After)
};

using PostHandler = std::function<HttpResponse(const HttpRequest&)>;

struct HttpServerOptions {
    // Bodies larger than this are refused with 413 before the handler sees them.
    size_t maxBodyBytes = 4 * 1024 * 1024;
    // Worker threads, i.e. how many requests are handled at the same time.
    size_t workerThreads = 8;
    // A client that sends nothing for this long is disconnected.
    int readTimeoutSeconds = 30;
    // A request's head and body must have arrived this long after its first byte, and its
    // response must have been taken this long after the handler answered.
    int requestDeadlineSeconds = 60;
    // Request line and headers together; a longer head fails the request.
    size_t maxHeaderBytes = 16 * 1024;
    // Connections one client address may hold at once; one more is answered 503 and closed.
    size_t maxConnectionsPerClient = 4;
    // An idle kept-alive connection is closed after this long; Stop waits for it at most this
    // long.
    int keepAliveSeconds = 2;
};

class HttpServer {
public:
    // Binds `host`:`port` (port 0 picks a free one) and starts serving on a thread of its own.
    // On failure (bad address, port taken) the result holds the reason and *server is unset.
    [[nodiscard]] static Status Start(const std::string& host, uint16_t port, PostHandler handler,
                                      const HttpServerOptions& options, std::unique_ptr<HttpServer>* server);

    // Stops listening, waits for the requests in progress and the serving thread. Idempotent.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The bound port (the real one when 0 was asked for).
    uint16_t Port() const { return m_port; }
    // Ends serving: no new connection is accepted; returns when the serving thread has ended.
    void Stop();

private:
    HttpServer();

    std::unique_ptr<BoundedServer> m_server;
    std::thread m_thread;  // runs the accept loop until Stop
    std::atomic<bool> m_loopEnded{false};
    uint16_t m_port = 0;
};

}  // namespace platform::http
