#include "platform/http/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <utility>

namespace platform::http {

namespace {

// How long Start waits for the accept loop to come up before it gives up.
constexpr auto kStartupWait = std::chrono::seconds(10);

}  // namespace

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() {
    Stop();
}

Status HttpServer::Start(const std::string& host, uint16_t port, PostHandler handler, const HttpServerOptions& options,
                         std::unique_ptr<HttpServer>* server) {
    server->reset();
    std::unique_ptr<HttpServer> self(new HttpServer());
    self->m_server = std::make_unique<httplib::Server>();
    httplib::Server& http = *self->m_server;
    const size_t workers = options.workerThreads == 0 ? 1 : options.workerThreads;
    http.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    http.set_payload_max_length(options.maxBodyBytes);
    http.set_read_timeout(options.readTimeoutSeconds, 0);
    http.set_write_timeout(options.readTimeoutSeconds, 0);
    http.set_keep_alive_timeout(options.keepAliveSeconds);
    // The library's default also sets SO_REUSEPORT, which would let a second server share a
    // port that is taken; keep only SO_REUSEADDR (a restart may bind at once).
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        (void)::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // best effort
    });

    http.Post(".*", [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        HttpRequest request;
        request.path = req.path;
        request.contentType = req.get_header_value("Content-Type");
        request.body = req.body;
        request.remoteAddr = req.remote_addr;
        HttpResponse response = handler(request);
        res.status = response.status;
        res.set_content(std::move(response.body),
                        response.contentType.empty() ? "application/octet-stream" : response.contentType.c_str());
    });
    // Everything but POST: SyncML over HTTP has no use for it.
    const auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
        res.status = 405;
        res.set_header("Allow", "POST");
    };
    http.Get(".*", notAllowed);
    http.Put(".*", notAllowed);
    http.Delete(".*", notAllowed);

    int bound = -1;
    if (port == 0) {
        bound = http.bind_to_any_port(host);
    } else if (http.bind_to_port(host, port)) {
        bound = port;
    }
    if (bound <= 0)
        return Status::Error("cannot listen on " + host + ":" + std::to_string(port));
    self->m_port = static_cast<uint16_t>(bound);

    HttpServer* raw = self.get();
    self->m_thread = std::thread([raw, &http] {
        (void)http.listen_after_bind();  // false only when it could not serve; Stop ends it either way
        raw->m_loopEnded = true;
    });
    // Start returns once the loop serves (connections made before wait in the backlog).
    const auto deadline = std::chrono::steady_clock::now() + kStartupWait;
    while (!http.is_running()) {
        if (raw->m_loopEnded || std::chrono::steady_clock::now() > deadline) {
            self->Stop();
            return Status::Error("the HTTP server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    *server = std::move(self);
    return Status::Ok();
}

void HttpServer::Stop() {
    if (m_server == nullptr)
        return;
    // stop() only reaches a loop that is already running; a loop that is about to start would
    // miss it, so ask again until the loop has ended.
    if (m_thread.joinable()) {
        while (!m_loopEnded) {
            m_server->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_thread.join();
    }
}

}  // namespace platform::http
