#include "platform/http/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/http/bounded_server.h"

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
    self->m_server = std::make_unique<BoundedServer>(options);
    BoundedServer& http = *self->m_server;
    if (!http.ok())
        return Status::Error("cannot make the HTTP server's stop event");
    const size_t workers = options.workerThreads == 0 ? 1 : options.workerThreads;
    http.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    http.set_payload_max_length(options.maxBodyBytes);
    http.set_keep_alive_timeout(options.keepAliveSeconds);
    // The library's default also sets SO_REUSEPORT, which would let a second server share a
    // port that is taken; keep only SO_REUSEADDR (a restart may bind at once).
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        (void)::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // best effort
    });

    // A request whose head already says it is refused is answered before its body is read, and
    // its connection closed: the unread body is never taken.
    const auto refuse = [](int status, httplib::Response& res) {
        res.status = status;
        res.set_header("Connection", "close");
        if (status == 405)
            res.set_header("Allow", "POST");
        if (ConnectionStream* connection = BoundedServer::current())
            connection->requestClose();
    };
    http.set_pre_routing_handler([&http, refuse](const httplib::Request& req, httplib::Response& res) {
        const int status = http.refusal(req);
        if (status == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        refuse(status, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // "Expect: 100-continue" is answered before routing: a refused body is not even asked for.
    http.set_expect_100_continue_handler([&http, refuse](const httplib::Request& req, httplib::Response& res) {
        const int status = http.refusal(req);
        if (status == 0)
            return 100;
        refuse(status, res);
        return status;
    });

    http.Post(".*", [&http, refuse, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                                   const httplib::ContentReader& content) {
        const size_t limit = http.options().maxBodyBytes;
        HttpRequest request;
        bool tooLarge = false;
        const bool read = content([&](const char* data, size_t length) {
            if (length > limit - request.body.size()) {
                tooLarge = true;  // a chunked body announces no length: it is stopped here
                return false;
            }
            request.body.append(data, length);
            return true;
        });
        if (!read || tooLarge) {
            refuse(tooLarge ? 413 : 400, res);
            return;
        }
        request.path = req.path;
        const size_t question = req.target.find('?');
        if (question != std::string::npos)
            request.query = req.target.substr(question + 1);
        request.contentType = req.get_header_value("Content-Type");
        request.remoteAddr = req.remote_addr;
        HttpResponse response = handler(request);
        // The handler may have waited long; the client gets a deadline of its own for the answer.
        if (ConnectionStream* connection = BoundedServer::current()) {
            connection->beginPhase(ConnectionStream::Clock::now() +
                                       std::chrono::seconds(std::max(1, http.options().requestDeadlineSeconds)),
                                   0);
        }
        res.status = response.status;
        for (const auto& [name, value] : response.headers)
            res.set_header(name, value);
        res.set_content(std::move(response.body),
                        response.contentType.empty() ? "application/octet-stream" : response.contentType.c_str());
    });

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
    m_server->stopConnections();  // clients still sending (or not) are cut off at once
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
