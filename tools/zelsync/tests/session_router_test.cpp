// Routing POSTs to sessions: credentials before anything else, by SessionID and client or by
// the session's own address, one thread per session, a client that restarts, one that goes
// away, one that sends a message again, one that guesses passwords, and shutting down. Time is
// a ManualSessionClock: timeouts pass when a test advances it, never by sleeping.
#include "tools/zelsync/session_router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/smllib/sml_codec.h"
#include "syncml/engine/session_auth.h"
#include "tools/zelsync/testing/manual_session_clock.h"

namespace {

using platform::http::HttpRequest;
using platform::http::HttpResponse;
using namespace std::chrono_literals;

constexpr const char* kCredential = "user:pw";

std::string basicCred(const std::string& credential = kCredential) {
    return "<Cred><Meta><Format xmlns=\"syncml:metinf\">b64</Format><Type xmlns=\"syncml:metinf\">"
           "syncml:auth-basic</Type></Meta><Data>" +
           authBase64(credential) + "</Data></Cred>";
}

std::string md5Cred(const std::string& nonce, const std::string& credential = kCredential) {
    return "<Cred><Meta><Format xmlns=\"syncml:metinf\">b64</Format><Type xmlns=\"syncml:metinf\">"
           "syncml:auth-md5</Type></Meta><Data>" +
           md5DigestCredential(credential, nonce) + "</Data></Cred>";
}

struct Post {
    std::string sessionId = "7";
    std::string client = "devA";
    int msgId = 1;
    std::string cred = basicCred();
    std::string query;
    std::string remoteAddr = "127.0.0.1";
    std::string body =
        "<Alert><CmdID>1</CmdID><Data>200</Data><Item><Target><LocURI>Contacts</LocURI></Target>"
        "<Source><LocURI>addressbook</LocURI></Source></Item></Alert><Final/>";

    HttpRequest request() const {
        HttpRequest r;
        r.path = "/sync";
        r.query = query;
        r.remoteAddr = remoteAddr;
        r.contentType = kSyncMLXmlType;
        r.body =
            "<SyncML xmlns=\"SYNCML:SYNCML1.2\"><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>"
            "<SessionID>" +
            sessionId + "</SessionID><MsgID>" + std::to_string(msgId) +
            "</MsgID><Target><LocURI>http://127.0.0.1/sync</LocURI></Target><Source><LocURI>" + client +
            "</LocURI></Source>" + cred + "</SyncHdr><SyncBody>" + body + "</SyncBody></SyncML>";
        return r;
    }
};

Post msg(std::string session, std::string client, int msgId = 1) {
    Post p;
    p.sessionId = std::move(session);
    p.client = std::move(client);
    p.msgId = msgId;
    return p;
}

// The SyncHdr Status code of a SyncML answer and its challenge's nonce; code 0 when the answer
// is no SyncML message with such a Status.
struct Challenge {
    int code = 0;
    std::string type;
    std::string nonce;
};

std::string text(const SmlPcdata_t* p) {
    return p == nullptr || p->content == nullptr
               ? std::string()
               : std::string(static_cast<const char*>(p->content), static_cast<size_t>(p->length));
}

Challenge challengeOf(const HttpResponse& response) {
    Challenge c;
    SmlMessage m;
    if (response.status != 200 || smlDecodeMessage(response.body, m) != SML_ERR_OK || m.body.size() != 1 ||
        m.body[0].type != SML_PE_STATUS)
        return c;
    const auto* status = m.body[0].as<SmlStatus_t>();
    if (text(status->cmd) != "SyncHdr" || status->chal == nullptr)
        return c;
    c.code = std::stoi(text(status->data));
    if (const SmlMetInfMetInf_t* meta = smlPcdata2MetInf(status->chal->meta)) {
        c.type = text(meta->type);
        c.nonce = text(meta->nextnonce);
    }
    return c;
}

// A stand-in for the engine: answers each message with "<client>/<session>#<n>" and ends after
// `messages` answers (result 1), or with 0 when the transport fails first.
struct EchoSessions {
    int messages = 3;
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> ended;  // "client/session", result
    std::vector<SessionEndReason> reasons;
    std::vector<SessionStart> starts;
    std::atomic<int> started{0};
    std::atomic<int> received{0};

    SessionRunner runner() {
        return [this](const SessionStart& start, ISyncTransport& transport) {
            ++started;
            {
                std::lock_guard lock(mutex);
                starts.push_back(start);
            }
            EXPECT_EQ(start.serverUri, "http://127.0.0.1/sync");
            EXPECT_EQ(start.alertedDatabases.at("Contacts"), "addressbook");
            if (transport.Open() == 0)
                return 0;
            std::vector<uint8_t> buffer(64 * 1024);
            for (int n = 1; n <= messages; ++n) {
                uint32_t length = 0;
                if (transport.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()), &length) == 0)
                    return 0;
                ++received;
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
    SessionStart lastStart() {
        std::lock_guard lock(mutex);
        return starts.back();
    }
    // Waits (bounded) until `count` sessions have ended: they end on their own threads.
    bool waitEnded(size_t count) {
        for (int i = 0; i < 2000; ++i) {
            if (endedNow().size() >= count)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

struct RouterTest : ::testing::Test {
    std::shared_ptr<ManualSessionClock> clock = std::make_shared<ManualSessionClock>();
    EchoSessions echo;

    SessionRouterOptions options(char authType = 'B') {
        SessionRouterOptions o;
        o.idleTimeout = 100ms;
        o.maxSessions = 4;
        o.clock = clock;
        o.login.credential = kCredential;
        o.login.authType = authType;
        o.nonces = std::make_shared<ClientNonces>();
        return o;
    }
};

TEST_F(RouterTest, ClientsAtOnceEachGetTheirOwnSession) {
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    std::vector<std::thread> clients;
    std::vector<std::vector<HttpResponse>> answers(4);
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            for (int n = 1; n <= 3; ++n)
                answers[c].push_back(router.Handle(msg("7", "dev" + std::to_string(c), n).request()));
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
    EXPECT_EQ(router.Handle(msg("7", "dev0").request()).body, "dev0/7#1");
    EXPECT_EQ(echo.started.load(), 5);
}

TEST_F(RouterTest, RefusesWhatIsNoSyncMLMessage) {
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    const std::vector<std::string> bodies = {"", "hello", "<SyncML><SyncBody/></SyncML>", std::string(100, '\x02')};
    for (const std::string& body : bodies) {
        HttpRequest request;
        request.body = body;
        EXPECT_EQ(router.Handle(request).status, 400) << body;
    }
    EXPECT_EQ(echo.started.load(), 0);
}

// Without acceptable credentials a message is answered from its SyncHdr alone with the
// challenge: its body is never decoded (here it could not be), it starts nothing, takes no
// session slot, and touches no running session - not even one of the device it names.
TEST_F(RouterTest, MessagesWithoutCredentialsStartNothingAndTouchNoSession) {
    SessionRouterOptions o = options();
    o.maxSessions = 2;
    SessionRouter router(echo.runner(), echo.onEnded(), o);
    ASSERT_EQ(router.Handle(msg("1", "victim").request()).body, "victim/1#1");

    const struct {
        const char* name;
        std::string cred;
        int code;
    } cases[] = {
        {"no credentials", "", 407},
        {"wrong password", basicCred("user:guess"), 401},
        {"digest where basic is asked", md5Cred(authBase64("n")), 401},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {  // more than the free session slots
            Post p = msg("2", i == 0 ? "victim" : "intruder" + std::to_string(i));
            p.cred = c.cred;
            p.remoteAddr = "10.0.0." + std::to_string(i);
            p.body = "<Add><CmdID>1</CmdID>" + std::string(20000, '<') + "</Add>";  // no valid body at all
            const Challenge challenge = challengeOf(router.Handle(p.request()));
            EXPECT_EQ(challenge.code, c.code) << c.name;
            EXPECT_EQ(challenge.type, "syncml:auth-basic") << c.name;
        }
    }
    EXPECT_EQ(echo.started.load(), 1);
    EXPECT_EQ(router.RunningSessions(), 1u);
    EXPECT_TRUE(echo.endedNow().empty()) << "the victim's session was ended";
    EXPECT_EQ(router.Handle(msg("1", "victim", 2).request()).body, "victim/1#2");
    EXPECT_EQ(router.Handle(msg("9", "other").request()).body, "other/9#1") << "a slot is still free";
}

// After the first message a session is reached at its own address (the RespURI its answers
// name, with a token nobody can guess), without credentials; without that address, or with
// another session's, a message needs credentials again.
TEST_F(RouterTest, TheSessionsOwnAddressStandsForItsCredentials) {
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    ASSERT_EQ(router.Handle(msg("1", "devA").request()).body, "devA/1#1");
    const std::string respUri = echo.lastStart().respUri;
    const std::string prefix = std::string("http://127.0.0.1/sync?") + kSessionTokenParameter + "=";
    ASSERT_EQ(respUri.rfind(prefix, 0), 0u) << respUri;
    ASSERT_EQ(respUri.size(), prefix.size() + 32);
    const std::string query = respUri.substr(respUri.find('?') + 1);

    Post anywhere = msg("1", "devA", 2);
    anywhere.cred.clear();
    EXPECT_EQ(challengeOf(router.Handle(anywhere.request())).code, 407);
    Post guessed = anywhere;
    guessed.query = std::string(kSessionTokenParameter) + "=" + std::string(32, '0');
    EXPECT_EQ(challengeOf(router.Handle(guessed.request())).code, 407);
    Post otherClient = anywhere;
    otherClient.client = "devB";
    otherClient.query = query;
    EXPECT_EQ(challengeOf(router.Handle(otherClient.request())).code, 407);

    Post own = anywhere;
    own.query = query;
    EXPECT_EQ(router.Handle(own.request()).body, "devA/1#2");
    own.msgId = 3;
    EXPECT_EQ(router.Handle(own.request()).body, "devA/1#3");
    ASSERT_TRUE(echo.waitEnded(1));
    EXPECT_EQ(echo.endedNow()[0].second, 1);
    own.msgId = 4;
    EXPECT_EQ(challengeOf(router.Handle(own.request())).code, 407) << "the address ends with its session";
}

// A message the session has answered, sent again (its answer was lost), gets the same answer
// without reaching the engine a second time: its Adds are not applied twice.
TEST_F(RouterTest, AMessageSentAgainGetsTheSameAnswer) {
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    ASSERT_EQ(router.Handle(msg("1", "devA").request()).body, "devA/1#1");
    EXPECT_EQ(router.Handle(msg("1", "devA").request()).body, "devA/1#1");
    EXPECT_EQ(router.Handle(msg("1", "devA", 2).request()).body, "devA/1#2");
    EXPECT_EQ(router.Handle(msg("1", "devA", 2).request()).body, "devA/1#2");
    EXPECT_EQ(echo.received.load(), 2);
    EXPECT_EQ(router.Handle(msg("1", "devA", 3).request()).body, "devA/1#3");
}

// MD5: every accepted login uses its nonce up and the session announces the next one, so a
// digest seen once opens no other session; the session's own first message sent again still
// gets its answer.
TEST_F(RouterTest, AnAcceptedDigestCannotBeUsedForAnotherSession) {
    SessionRouterOptions o = options('M');
    auto nonces = o.nonces;
    SessionRouter router(echo.runner(), echo.onEnded(), o);
    Post first = msg("1", "devA");
    first.cred.clear();
    const Challenge challenge = challengeOf(router.Handle(first.request()));
    ASSERT_EQ(challenge.code, 407);
    EXPECT_EQ(challenge.type, "syncml:auth-md5");
    EXPECT_EQ(challenge.nonce, nonces->NonceFor("devA"));

    first.cred = md5Cred(challenge.nonce);
    ASSERT_EQ(router.Handle(first.request()).body, "devA/1#1");
    const SessionStart start = echo.lastStart();
    EXPECT_EQ(start.nonce, challenge.nonce);
    EXPECT_NE(start.nextNonce, challenge.nonce);
    EXPECT_EQ(nonces->NonceFor("devA"), start.nextNonce);

    EXPECT_EQ(router.Handle(first.request()).body, "devA/1#1") << "its own first message, sent again";
    Post replayed = first;
    replayed.sessionId = "2";
    const Challenge refused = challengeOf(router.Handle(replayed.request()));
    EXPECT_EQ(refused.code, 401) << "a captured digest opened a new session";
    EXPECT_EQ(refused.nonce, start.nextNonce);
    Post next = msg("2", "devA");
    next.cred = md5Cred(start.nextNonce);
    EXPECT_EQ(router.Handle(next.request()).body, "devA/2#1");
    EXPECT_EQ(echo.started.load(), 2);
}

// After a few refused logins in a row an address must wait, longer each time, before it is
// checked again - even with the right password; other addresses are not held up.
TEST_F(RouterTest, RefusedLoginsMakeTheAddressWait) {
    SessionRouterOptions o = options();
    o.login.freeFailures = 2;
    std::vector<std::string> logged;
    o.onLoginRefused = [&](const std::string& client, const std::string& addr) {
        logged.push_back(client + "@" + addr);
    };
    SessionRouter router(echo.runner(), echo.onEnded(), o);
    Post guess = msg("1", "devA");
    guess.cred = basicCred("user:guess");
    guess.remoteAddr = "10.0.0.9";
    Post right = msg("1", "devA");
    right.remoteAddr = "10.0.0.9";
    const auto retryAfter = [](const HttpResponse& response) {
        return response.status == 429 && response.headers.size() == 1 && response.headers[0].first == "Retry-After"
                   ? std::stoi(response.headers[0].second)
                   : -1;
    };

    EXPECT_EQ(challengeOf(router.Handle(guess.request())).code, 401);
    EXPECT_EQ(challengeOf(router.Handle(guess.request())).code, 401);
    EXPECT_EQ(challengeOf(router.Handle(guess.request())).code, 401);  // the first one that costs
    EXPECT_EQ(retryAfter(router.Handle(right.request())), 1);
    Post elsewhere = msg("1", "devB");
    elsewhere.remoteAddr = "10.0.0.10";
    EXPECT_EQ(router.Handle(elsewhere.request()).body, "devB/1#1");

    clock->Advance(1s);
    EXPECT_EQ(challengeOf(router.Handle(guess.request())).code, 401);
    EXPECT_EQ(retryAfter(router.Handle(guess.request())), 2) << "not even checked while waiting";
    EXPECT_EQ(retryAfter(router.Handle(right.request())), 2);
    clock->Advance(2s);
    EXPECT_EQ(router.Handle(right.request()).body, "devA/1#1");
    EXPECT_EQ(logged, (std::vector<std::string>(4, "devA@10.0.0.9")));

    // A good login starts the count afresh.
    guess.sessionId = "2";
    EXPECT_EQ(challengeOf(router.Handle(guess.request())).code, 401);
    EXPECT_EQ(challengeOf(router.Handle(guess.request())).code, 401);
}

TEST_F(RouterTest, ANewSessionOfTheSameClientEndsTheOldOne) {
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    EXPECT_EQ(router.Handle(msg("1", "devA").request()).body, "devA/1#1");
    EXPECT_EQ(router.Handle(msg("2", "devA").request()).body, "devA/2#1");
    ASSERT_TRUE(echo.waitEnded(1));
    EXPECT_EQ(echo.endedNow()[0], std::make_pair(std::string("devA/1"), 0));
    EXPECT_EQ(echo.reasons[0], SessionEndReason::kSuperseded);
    EXPECT_EQ(router.Handle(msg("2", "devA", 2).request()).body, "devA/2#2");
    EXPECT_EQ(router.RunningSessions(), 1u);
}

TEST_F(RouterTest, ASilentClientsSessionEndsOnTheTimeout) {
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    EXPECT_EQ(router.Handle(msg("1", "devA").request()).status, 200);
    ASSERT_TRUE(clock->AwaitWaiters(1));  // the session waits for the client's next message
    EXPECT_TRUE(echo.endedNow().empty());
    clock->Advance(100ms);
    ASSERT_TRUE(echo.waitEnded(1));
    EXPECT_EQ(echo.endedNow()[0].second, 0);
    EXPECT_EQ(echo.reasons[0], SessionEndReason::kFinished);
    EXPECT_EQ(router.RunningSessions(), 0u);
}

TEST_F(RouterTest, AnEngineThatDoesNotAnswerGetsTheClientA504) {
    std::promise<void> received;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    SessionRouter router(
        [&](const SessionStart&, ISyncTransport& transport) {
            std::vector<uint8_t> buffer(64 * 1024);
            uint32_t length = 0;
            (void)transport.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
            received.set_value();
            released.wait();
            const uint8_t late = 'x';
            return transport.Send(&late, 1);  // too late: nobody waits any more
        },
        {}, options());
    auto answer = std::async(std::launch::async, [&] { return router.Handle(msg("1", "devA").request()); });
    received.get_future().wait();
    ASSERT_TRUE(clock->AwaitWaiters(1));  // the POST waits for its answer
    clock->Advance(100ms);
    EXPECT_EQ(answer.get().status, 504);
    release.set_value();
}

TEST_F(RouterTest, ShutdownEndsSessionsAndRefusesMore) {
    SessionRouter router(echo.runner(), echo.onEnded(), options());
    EXPECT_EQ(router.Handle(msg("1", "devA").request()).status, 200);
    EXPECT_EQ(router.Handle(msg("1", "devB").request()).status, 200);
    router.Shutdown();
    const auto ended = echo.endedNow();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].second, 0);
    EXPECT_EQ(ended[1].second, 0);
    EXPECT_EQ(echo.reasons[1], SessionEndReason::kShutdown);
    EXPECT_EQ(router.Handle(msg("1", "devC").request()).status, 503);
}

TEST_F(RouterTest, TooManySessionsAreRefused) {
    SessionRouterOptions o = options();
    o.maxSessions = 2;
    SessionRouter router(echo.runner(), echo.onEnded(), o);
    EXPECT_EQ(router.Handle(msg("1", "devA").request()).status, 200);
    EXPECT_EQ(router.Handle(msg("1", "devB").request()).status, 200);
    EXPECT_EQ(router.Handle(msg("1", "devC").request()).status, 503);
}

}  // namespace
