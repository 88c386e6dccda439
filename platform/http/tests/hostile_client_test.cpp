// The HTTP server against clients that do not play fair, over loopback with raw sockets: bodies
// larger than allowed (announced, chunked, absurd lengths), framing that cannot be trusted,
// clients that send their request a byte at a time or not at all, many connections from one
// address, and a stop while such clients hold connections. Every loop and wait is bounded.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_server.h"
#include "platform/http/testing/raw_client.h"

namespace {

using namespace std::chrono_literals;
using platform::http::HttpRequest;
using platform::http::HttpResponse;
using platform::http::HttpServer;
using platform::http::HttpServerOptions;
using platform::http::testing::RawClient;
using platform::http::testing::StatusOf;

struct Fixture {
    std::atomic<int> calls{0};
    std::atomic<size_t> lastBody{0};
    std::unique_ptr<HttpServer> server;

    explicit Fixture(HttpServerOptions options) {
        const platform::Status status = HttpServer::Start(
            "127.0.0.1", 0,
            [this](const HttpRequest& request) {
                ++calls;
                lastBody = request.body.size();
                return HttpResponse{200, "text/plain", "ok"};
            },
            options, &server);
        EXPECT_TRUE(status.ok()) << status.reason();
    }
    uint16_t port() const { return server->Port(); }
};

HttpServerOptions smallOptions() {
    HttpServerOptions options;
    options.maxBodyBytes = 64 * 1024;
    options.workerThreads = 4;
    options.maxConnectionsPerClient = 2;
    return options;
}

// Heads that already say the request is refused: answered at once, before any body byte is
// sent, the handler never called, the connection closed.
TEST(HostileClientTest, RefusedHeadsAreAnsweredBeforeTheBody) {
    Fixture f(smallOptions());
    const struct {
        const char* name;
        std::string head;
        int status;
    } cases[] = {
        {"Content-Length 2^64-1", "Content-Length: 18446744073709551615\r\n", 413},
        {"Content-Length above the limit", "Content-Length: 65537\r\n", 413},
        {"Content-Length beyond 64 bits", "Content-Length: 99999999999999999999999\r\n", 413},
        {"negative Content-Length", "Content-Length: -1\r\n", 400},
        {"two Content-Lengths", "Content-Length: 5\r\nContent-Length: 6\r\n", 400},
        {"length and chunked", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", 400},
        {"unknown transfer coding", "Transfer-Encoding: gzip, chunked\r\n", 501},
        {"no length at all", "", 411},
        {"compressed body", "Content-Length: 5\r\nContent-Encoding: gzip\r\n", 415},
        {"multipart body", "Content-Length: 5\r\nContent-Type: multipart/form-data; boundary=x\r\n", 415},
    };
    for (const auto& c : cases) {
        RawClient client(f.port());
        ASSERT_TRUE(client.connected()) << c.name;
        ASSERT_TRUE(client.send("POST /sync HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n")) << c.name;
        const std::string response = client.receiveUntilClosed();
        EXPECT_EQ(StatusOf(response), c.status) << c.name << ": " << response;
        EXPECT_TRUE(client.closed()) << c.name;
    }
    RawClient get(f.port());
    ASSERT_TRUE(get.send("GET /sync HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n"));
    EXPECT_EQ(StatusOf(get.receiveUntilClosed()), 405);
    EXPECT_EQ(f.calls.load(), 0);
}

// The bounds are per request: one connection carries many requests in a row (clients keep it
// and send the next message on it without a pause).
TEST(HostileClientTest, AConnectionCarriesRequestAfterRequest) {
    Fixture f(smallOptions());
    RawClient client(f.port());
    for (int i = 0; i < 5; ++i) {
        const bool last = i == 4;
        ASSERT_TRUE(client.send("POST /sync HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n" +
                                std::string(last ? "Connection: close\r\n" : "") + "\r\nbody"))
            << i;
    }
    const std::string answers = client.receiveUntilClosed();
    size_t count = 0;
    for (size_t at = answers.find("HTTP/1.1 200"); at != std::string::npos; at = answers.find("HTTP/1.1 200", at + 1))
        ++count;
    EXPECT_EQ(count, 5u) << answers;
    EXPECT_EQ(f.calls.load(), 5);
}

// A chunked body has no announced length: it is stopped where it passes the limit, answered
// 413, and the connection closed; one within the limit arrives whole.
TEST(HostileClientTest, ChunkedBodiesAreBounded) {
    Fixture f(smallOptions());
    RawClient big(f.port());
    ASSERT_TRUE(big.send("POST /sync HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
    // 64 MB: more than loopback's socket buffers can hold, so the sender blocks until the server
    // has either read on (the fault) or refused and closed (a later send fails).
    int sent = 0;
    for (; sent < 16000 && big.send(chunk); ++sent) {
    }
    EXPECT_LT(sent, 16000) << "the server kept reading a 64 MB chunked body";
    EXPECT_EQ(StatusOf(big.receiveUntilClosed()), 413);
    EXPECT_EQ(f.calls.load(), 0);

    RawClient small(f.port());
    ASSERT_TRUE(small.send("POST /sync HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                           chunk + chunk + "0\r\n\r\n"));
    EXPECT_EQ(StatusOf(small.receiveUntilClosed()), 200);
    EXPECT_EQ(f.calls.load(), 1);
    EXPECT_EQ(f.lastBody.load(), 2u * 0x1000);
}

// A client that sends its request a byte at a time is cut off when the request's deadline
// passes, however short its pauses are; headers without end are cut off at their limit.
TEST(HostileClientTest, SlowAndEndlessHeadsAreCutOff) {
    HttpServerOptions options = smallOptions();
    options.requestDeadlineSeconds = 1;
    Fixture f(options);
    RawClient slow(f.port());
    ASSERT_TRUE(slow.connected());
    const std::string head = "POST /sync HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    bool cut = false;
    for (int i = 0; i < 200 && !cut; ++i) {  // 200 bytes 100 ms apart: 20 s, far past the deadline
        cut = !slow.send(std::string(1, head[std::min<size_t>(i, head.size() - 1)]));
        if (!cut) {
            slow.receiveUntilClosed(100ms);
            cut = slow.closed();
        }
    }
    EXPECT_TRUE(cut) << "a byte every 100 ms kept the request alive past its deadline";

    RawClient endless(f.port());
    ASSERT_TRUE(endless.send("POST /sync HTTP/1.1\r\nHost: x\r\n"));
    bool refused = false;
    for (int i = 0; i < 1000 && !refused; ++i)  // 1000 headers of 100 bytes: 100 KB of head
        refused = !endless.send("X-Pad-" + std::to_string(i) + ": " + std::string(90, 'p') + "\r\n");
    const std::string response = endless.receiveUntilClosed();
    EXPECT_TRUE(refused || StatusOf(response) == 400) << response;
    EXPECT_TRUE(endless.closed());
    EXPECT_EQ(f.calls.load(), 0);
}

// One address that opens many connections and sends nothing holds at most its share of the
// workers (the others are answered 503 at once); a client from another address is served.
TEST(HostileClientTest, ConnectionsPerClientAreBounded) {
    Fixture f(smallOptions());  // 4 workers, 2 connections per client
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<RawClient>(f.port(), "127.0.0.2"));
        ASSERT_TRUE(idle.back()->connected());
    }
    int refused = 0;
    for (auto& client : idle) {
        const std::string answer = client->receiveUntilClosed(1s);
        refused += StatusOf(answer) == 503 && client->closed() ? 1 : 0;
    }
    EXPECT_EQ(refused, 4);

    httplib::Client real("127.0.0.1", f.port());
    real.set_read_timeout(20, 0);
    auto result = real.Post("/sync", "body", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

// Stopping does not wait for clients that hold connections without finishing a request.
TEST(HostileClientTest, StopEndsConnectionsThatHoldWorkers) {
    HttpServerOptions options = smallOptions();
    options.requestDeadlineSeconds = 3600;
    options.readTimeoutSeconds = 3600;
    Fixture f(options);
    RawClient a(f.port(), "127.0.0.2");
    RawClient b(f.port(), "127.0.0.3");
    ASSERT_TRUE(a.send("POST /sync HTTP/1.1\r\nHost: x\r\n"));
    ASSERT_TRUE(b.send("POST /sync HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"));
    auto stopped = std::async(std::launch::async, [&] { f.server->Stop(); });
    ASSERT_EQ(stopped.wait_for(30s), std::future_status::ready) << "Stop waited for the clients";
    a.receiveUntilClosed(5s);
    b.receiveUntilClosed(5s);
    EXPECT_TRUE(a.closed());
    EXPECT_TRUE(b.closed());
    EXPECT_EQ(f.calls.load(), 0);
}

}  // namespace
