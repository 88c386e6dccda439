// BoundedServer: the HTTP library's server with connections run our way. Each accepted socket
// becomes a ConnectionStream (deadline per request, byte allowance per phase, the stop event)
// and its requests are read through it; one client address holds a bounded number of
// connections. HttpServer puts its routes on top.
//
// Ownership: owns the stop event (an eventfd) and the table of connections per client.
// Threads: connections run on the library's worker threads; stopConnections, current and
// refusal may be called from any thread (current answers for the calling thread).
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "platform/http/connection_stream.h"
#include "platform/http/http_server.h"

namespace platform::http {

class BoundedServer final : public httplib::Server {
public:
    explicit BoundedServer(const HttpServerOptions& options);
    ~BoundedServer() override;
    BoundedServer(const BoundedServer&) = delete;
    BoundedServer& operator=(const BoundedServer&) = delete;

    // False when the stop event could not be made (the server must not start then).
    bool ok() const { return m_stopEvent >= 0; }
    // Ends every connection's waits at once, now and later: what is being read fails, no
    // further request is read.
    void stopConnections();

    // The connection whose request the calling worker thread handles; null on other threads.
    static ConnectionStream* current();

    // What a request's head says about it: 0 when its body may be read, else the status that
    // refuses it (405 method, 411 no length, 413 too large, 415 encoded or multipart, 400/501
    // malformed or unknown framing).
    int refusal(const httplib::Request& request) const;

    const HttpServerOptions& options() const { return m_options; }

private:
    bool process_and_close_socket(socket_t sock) override;
    bool enterClient(const std::string& ip);
    void leaveClient(const std::string& ip);

    HttpServerOptions m_options;
    int m_stopEvent = -1;
    std::atomic<bool> m_stopping{false};
    std::mutex m_clientsMutex;
    std::map<std::string, size_t> m_clients;  // open connections per client address
};

}  // namespace platform::http
