// Routing POSTs to sessions: by SessionID and client, one thread per session, a client that
// restarts, a client that goes away, and shutting down.
#include "tools/zelsync/session_router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::http::HttpRequest;
using platform::http::HttpResponse;
using namespace std::chrono_literals;

HttpRequest post(const std::string& sessionId, const std::string& client, int msgId = 1) {
    HttpRequest request;
    request.path = "/sync";
    request.contentType = kSyncMLXmlType;
    request.body =
        "<SyncML xmlns=\"SYNCML:SYNCML1.2\"><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>"
        "<SessionID>" +
        sessionId + "</SessionID><MsgID>" + std::to_string(msgId) +
        "</MsgID><Target><LocURI>http://127.0.0.1/sync</LocURI></Target><Source><LocURI>" + client +
        "</LocURI></Source></SyncHdr><SyncBody><Alert><CmdID>1</CmdID><Data>200</Data><Item>"
        "<Target><LocURI>Contacts</LocURI></Target><Source><LocURI>addressbook</LocURI></Source>"
        "</Item></Alert><Final/></SyncBody></SyncML>";
    return request;
}

// A stand-in for the engine: answers each message with "<client>/<session>#<n>" and ends after
// `messages` answers (result 1), or with 0 when the transport fails first.
struct EchoSessions {
    int messages = 3;
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> ended;  // "client/session", result
    std::vector<SessionEndReason> reasons;
    std::atomic<int> started{0};

    SessionRunner runner() {
        return [this](const SessionStart& start, ISyncTransport& transport) {
            ++started;
            EXPECT_EQ(start.serverUri, "http://127.0.0.1/sync");
            EXPECT_EQ(start.alertedDatabases.at("Contacts"), "addressbook");
            if (transport.Open() == 0)
                return 0;
            std::vector<uint8_t> buffer(64 * 1024);
            for (int n = 1; n <= messages; ++n) {
                uint32_t length = 0;
                if (transport.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()), &length) == 0)
                    return 0;
                const std::string reply = start.clientUri + "/" + start.sessionId + "#" + std::to_string(n);
                if (transport.Send(reinterpret_cast<const uint8_t*>(reply.data()),
                                   static_cast<uint32_t>(reply.size())) == 0)
                    return 0;
            }
            return 1;
        };
    }
    SessionEnded onEnded() {
        return [this](const SessionStart& start, int result, SessionEndReason reason) {
            std::lock_guard lock(mutex);
            ended.emplace_back(start.clientUri + "/" + start.sessionId, result);
            reasons.push_back(reason);
        };
    }
    std::vector<std::pair<std::string, int>> endedNow() {
        std::lock_guard lock(mutex);
        return ended;
    }
    // Waits (bounded) until `count` sessions have ended.
    bool waitEnded(size_t count) {
        for (int i = 0; i < 500; ++i) {
            if (endedNow().size() >= count)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

SessionRouterOptions options(std::chrono::milliseconds timeout = 10s) {
    SessionRouterOptions o;
    o.idleTimeout = timeout;
    o.maxSessions = 4;
    return o;
}

TEST(SessionRouterTest, ClientsAtOnceEachGetTheirOwnSession) {
    EchoSessions echo;
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    std::vector<std::thread> clients;
    std::vector<std::vector<HttpResponse>> answers(4);
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            for (int n = 1; n <= 3; ++n)
                answers[c].push_back(router.Handle(post("7", "dev" + std::to_string(c), n)));
        });
    }
    for (std::thread& t : clients)
        t.join();
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(answers[c].size(), 3u);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(answers[c][n - 1].status, 200);
            EXPECT_EQ(answers[c][n - 1].body, "dev" + std::to_string(c) + "/7#" + std::to_string(n));
            EXPECT_EQ(answers[c][n - 1].contentType, kSyncMLXmlType);
        }
    }
    ASSERT_TRUE(echo.waitEnded(4));
    for (const auto& [name, result] : echo.endedNow())
        EXPECT_EQ(result, 1) << name;
    EXPECT_EQ(echo.started.load(), 4);

    // The finished session's key is free again: the same ids start a new session.
    EXPECT_EQ(router.Handle(post("7", "dev0")).body, "dev0/7#1");
    EXPECT_EQ(echo.started.load(), 5);
}

TEST(SessionRouterTest, RefusesWhatIsNoSyncMLMessage) {
    EchoSessions echo;
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    const std::vector<std::string> bodies = {"", "hello", "<SyncML><SyncBody/></SyncML>", std::string(100, '\x02')};
    for (const std::string& body : bodies) {
        HttpRequest request;
        request.body = body;
        EXPECT_EQ(router.Handle(request).status, 400) << body;
    }
    EXPECT_EQ(echo.started.load(), 0);
}

TEST(SessionRouterTest, ANewSessionOfTheSameClientEndsTheOldOne) {
    EchoSessions echo;
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    EXPECT_EQ(router.Handle(post("1", "devA")).body, "devA/1#1");
    EXPECT_EQ(router.Handle(post("2", "devA")).body, "devA/2#1");
    ASSERT_TRUE(echo.waitEnded(1));
    EXPECT_EQ(echo.endedNow()[0], std::make_pair(std::string("devA/1"), 0));
    EXPECT_EQ(echo.reasons[0], SessionEndReason::kSuperseded);
    EXPECT_EQ(router.Handle(post("2", "devA", 2)).body, "devA/2#2");
    EXPECT_EQ(router.RunningSessions(), 1u);
}

TEST(SessionRouterTest, ASilentClientsSessionEndsOnTheTimeout) {
    EchoSessions echo;
    SessionRouter router(echo.runner(), echo.onEnded(), options(100ms));
    EXPECT_EQ(router.Handle(post("1", "devA")).status, 200);
    ASSERT_TRUE(echo.waitEnded(1));
    EXPECT_EQ(echo.endedNow()[0].second, 0);
    EXPECT_EQ(echo.reasons[0], SessionEndReason::kFinished);
    EXPECT_EQ(router.RunningSessions(), 0u);
}

TEST(SessionRouterTest, AnEngineThatDoesNotAnswerGetsTheClientA504) {
    std::atomic<bool> release{false};
    SessionRouter router(
        [&](const SessionStart&, ISyncTransport& transport) {
            std::vector<uint8_t> buffer(64 * 1024);
            uint32_t length = 0;
            (void)transport.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
            while (!release)
                std::this_thread::sleep_for(5ms);
            const uint8_t late = 'x';
            return transport.Send(&late, 1);  // too late: nobody waits any more
        },
        {}, options(100ms));
    EXPECT_EQ(router.Handle(post("1", "devA")).status, 504);
    release = true;
}

TEST(SessionRouterTest, ShutdownEndsSessionsAndRefusesMore) {
    EchoSessions echo;
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    EXPECT_EQ(router.Handle(post("1", "devA")).status, 200);
    EXPECT_EQ(router.Handle(post("1", "devB")).status, 200);
    router.Shutdown();
    const auto ended = echo.endedNow();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].second, 0);
    EXPECT_EQ(ended[1].second, 0);
    EXPECT_EQ(echo.reasons[1], SessionEndReason::kShutdown);
    EXPECT_EQ(router.Handle(post("1", "devC")).status, 503);
}

TEST(SessionRouterTest, TooManySessionsAreRefused) {
    EchoSessions echo;
    SessionRouterOptions o = options();
    o.maxSessions = 2;
    SessionRouter router(echo.runner(), echo.onEnded(), o);
    EXPECT_EQ(router.Handle(post("1", "devA")).status, 200);
    EXPECT_EQ(router.Handle(post("1", "devB")).status, 200);
    EXPECT_EQ(router.Handle(post("1", "devC")).status, 503);
}

}  // namespace
