// The SyncML HTTP server: POST bodies in and out on any path, refusals, parallel requests,
// stopping.
#include "platform/http/http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using platform::http::HttpRequest;
using platform::http::HttpResponse;
using platform::http::HttpServer;
using platform::http::HttpServerOptions;

// Starts a server on the loopback address with port 0, so the system picks a free port that Port()
// reports. A failed start records a test failure but still returns the pointer, so callers assert
// it is non-null before using it.
std::unique_ptr<HttpServer> start(platform::http::PostHandler handler, HttpServerOptions options = {}) {
    std::unique_ptr<HttpServer> server;
    const platform::Status status = HttpServer::Start("127.0.0.1", 0, std::move(handler), options, &server);
    EXPECT_TRUE(status.ok()) << status.reason();
    return server;
}

TEST(HttpServerTest, PostBodyInResponseOut) {
    // The handler joins path, content type and body with "|", so one response shows exactly what
    // the server handed it.
    auto server = start([](const HttpRequest& request) {
        return HttpResponse{200, "application/vnd.syncml+wbxml",
                            request.path + "|" + request.contentType + "|" + request.body};
    });
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->Port(), 0);
    httplib::Client client("127.0.0.1", server->Port());
    // Five bytes, including a zero byte and 0xff. The explicit length keeps the string from ending
    // at the first zero.
    const std::string binary("\x02\x00\x6a\x00\xff", 5);
    for (const char* path : {"/", "/sync", "/any/deeper/path?x=1"}) {
        auto result = client.Post(path, binary, "application/vnd.syncml+wbxml");
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/vnd.syncml+wbxml");
        // The handler should see the path without its query: "/any/deeper/path?x=1" arrives as
        // "/any/deeper/path". With no '?', find gives npos and substr keeps the whole path.
        const std::string expectedPath = std::string(path).substr(0, std::string(path).find('?'));
        EXPECT_EQ(result->body, expectedPath + "|application/vnd.syncml+wbxml|" + binary);
    }
    // A GET on a path that accepts POST is refused with 405.
    auto get = client.Get("/sync");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
}

TEST(HttpServerTest, RefusesOversizedBodiesAndTakenPorts) {
    HttpServerOptions options;
    options.maxBodyBytes = 1024;
    std::atomic<int> calls{0};
    auto server = start(
        [&](const HttpRequest&) {
            ++calls;
            return HttpResponse{};
        },
        options);
    ASSERT_NE(server, nullptr);
    httplib::Client client("127.0.0.1", server->Port());
    // A 4096-byte body against a 1024-byte limit must be refused with 413 before the handler runs,
    // so calls stays 0.
    auto result = client.Post("/", std::string(4096, 'x'), "application/vnd.syncml+xml");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
    EXPECT_EQ(calls.load(), 0);

    std::unique_ptr<HttpServer> second;
    // Binding the port the first server still holds must fail and leave the out pointer empty.
    EXPECT_FALSE(HttpServer::Start(
                     "127.0.0.1", server->Port(), [](const HttpRequest&) { return HttpResponse{}; }, {}, &second)
                     .ok());
    EXPECT_EQ(second, nullptr);
}

TEST(HttpServerTest, HandlesRequestsInParallelAndStops) {
    // Both requests must be inside the handler at the same time for either to finish.
    std::mutex mutex;
    std::condition_variable cv;
    int inside = 0;
    auto server = start([&](const HttpRequest& request) {
        std::unique_lock lock(mutex);
        ++inside;
        cv.notify_all();
        // Each call waits until both requests have entered. A server that handled one request at a
        // time would let the first wait time out after 10 seconds and answer 500.
        const bool both = cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= 2; });
        return HttpResponse{both ? 200 : 500, "text/plain", request.body};
    });
    ASSERT_NE(server, nullptr);
    const uint16_t port = server->Port();
    // A status stays 0 when its client gets no response at all, which fails the checks below.
    int statuses[2] = {0, 0};
    std::thread a([&] {
        httplib::Client c("127.0.0.1", port);
        if (auto r = c.Post("/", "a", "text/plain"))
            statuses[0] = r->status;
    });
    std::thread b([&] {
        httplib::Client c("127.0.0.1", port);
        if (auto r = c.Post("/", "b", "text/plain"))
            statuses[1] = r->status;
    });
    a.join();
    b.join();
    EXPECT_EQ(statuses[0], 200);
    EXPECT_EQ(statuses[1], 200);

    server->Stop();
    server->Stop();  // idempotent
    httplib::Client client("127.0.0.1", port);
    // Once stopped, the port no longer answers, so Post returns an empty result.
    EXPECT_FALSE(client.Post("/", "late", "text/plain"));
}

}  // namespace
