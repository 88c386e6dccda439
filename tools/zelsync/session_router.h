// SessionRouter: the SyncML side of `zelsync serve`. Every POST body is one SyncML message; the
// router reads its SyncHdr alone and decides before any other work what the message may do:
//
//   - A message posted to a running session's own address (the RespURI the session's answers
//     name, which carries a random token) belongs to that session.
//   - Any other message must carry credentials (LoginGate). Without them, or with wrong ones,
//     it is answered from its header alone with the challenge (SyncML 407/401), starts nothing
//     and touches no session; an address that keeps failing must wait between attempts (429).
//   - An accepted message goes to the running session of its SessionID and client (Source
//     LocURI), or starts a new one (only now is the whole message decoded). For MD5 the nonce
//     is used up: the session's 212 announces the next one.
//
// Each session runs on a thread of its own (the runner, normally an engine over an
// HttpSyncTransport); its answer becomes the POST's response. A message the session has
// answered already (same MsgID: the client lost the answer and sent it again) gets the same
// answer again without reaching the engine.
//
// A new session of a client that still has one running means the client gave the old one up:
// the old session is shut and ended before the new one starts, so two sessions never work on
// one client's state at the same time. Only an authenticated message can do that.
//
// Ownership: the router owns its sessions, their transports and threads. The runner and the
// callbacks are copied in and must stay callable until Shutdown returns.
// Threads: Handle is called from HTTP worker threads, several at once. The runner and the ended
// callback run on the session's thread. Shutdown may be called from any thread but a session's.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_server.h"
#include "platform/transport/isync_transport.h"
#include "tools/zelsync/client_nonces.h"
#include "tools/zelsync/http_sync_transport.h"
#include "tools/zelsync/login_gate.h"
#include "tools/zelsync/session_clock.h"

inline constexpr const char* kSyncMLXmlType = "application/vnd.syncml+xml";
inline constexpr const char* kSyncMLWbxmlType = "application/vnd.syncml+wbxml";
// The query parameter of a session's RespURI that names it.
inline constexpr const char* kSessionTokenParameter = "zs";

// What the first message of a session says about it, and what the router settled for it.
struct SessionStart {
    std::string sessionId;   // SyncHdr SessionID
    std::string clientUri;   // SyncHdr Source LocURI: the client's device id
    std::string serverUri;   // SyncHdr Target LocURI: how the client addresses us
    std::string remoteAddr;  // the HTTP peer, for the log
    bool wbxml = false;      // the client speaks WBXML
    // Databases the message alerts: Alert item Target LocURI (ours) -> Source LocURI (the
    // client's), for the first message of the session.
    std::map<std::string, std::string> alertedDatabases;
    std::string nonce;      // MD5: the nonce the client's accepted digest was made with
    std::string nextNonce;  // MD5: the nonce its next login must use (announced with the 212)
    std::string respUri;    // where the client is to post the session's next messages; may be empty
};

// Runs one session over `transport` and returns its result (1 completed, 0 failed).
using SessionRunner = std::function<int(const SessionStart& start, ISyncTransport& transport)>;
// Why a session ended.
enum class SessionEndReason {
    kFinished,    // the runner returned on its own (completed, failed, or its client went silent)
    kSuperseded,  // its client started a new session
    kShutdown,    // the router was shut down
};
// Told when a session has ended, with the runner's result.
using SessionEnded = std::function<void(const SessionStart& start, int result, SessionEndReason reason)>;
// Told when a message's credentials were refused: the device it named and the HTTP peer.
using LoginRefused = std::function<void(const std::string& client, const std::string& remoteAddr)>;

struct SessionRouterOptions {
    // How long a session waits for its client's next message, and a POST for its answer.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(120);
    // Sessions running at once; a POST that would start one more is answered 503.
    size_t maxSessions = 8;
    // Who may start a session, and how refusals are slowed down.
    LoginGateOptions login;
    // The MD5 nonces per client device (shared with whoever else issues them); null: the
    // router keeps its own.
    std::shared_ptr<ClientNonces> nonces;
    // Time and timed waits; null: the steady clock.
    std::shared_ptr<SessionClock> clock;
    // Told of refused credentials (for the log); may be empty.
    LoginRefused onLoginRefused;
};

class SessionRouter {
public:
    SessionRouter(SessionRunner runner, SessionEnded ended, SessionRouterOptions options);
    // Shuts down (see Shutdown).
    ~SessionRouter();
    SessionRouter(const SessionRouter&) = delete;
    SessionRouter& operator=(const SessionRouter&) = delete;

    // Routes one POST and returns its response: 200 with the session's answer, or with the
    // challenge for a message without acceptable credentials; 400 for a body whose SyncHdr
    // does not decode; 409 when the session is still working on an earlier message; 429 when
    // the client's address must wait after refused logins; 503 when too many sessions run or
    // the router is shut down; 500 when the session ended without an answer; 504 when it did
    // not answer in time.
    platform::http::HttpResponse Handle(const platform::http::HttpRequest& request);

    // Ends every session (their transports are shut, so their engines fail at the next step)
    // and waits for their threads. Later POSTs are answered 503. Idempotent.
    void Shutdown();

    // Sessions started and not yet ended.
    size_t RunningSessions() const;

private:
    struct Session {
        SessionStart start;
        std::string key;         // SessionID + client
        std::string token;       // names the session in its RespURI
        std::string firstMsgId;  // MsgID of the message that started it
        HttpSyncTransport transport;
        std::thread thread;
        bool done = false;  // guarded by the router's mutex
        std::atomic<SessionEndReason> endReason{SessionEndReason::kFinished};

        // The latest answer, kept for a client that sends the same message again.
        std::mutex replyMutex;
        std::condition_variable replyChanged;
        std::string inFlightMsgId;  // the message the engine works on (empty: none)
        std::string answeredMsgId;
        std::string answer;

        Session(SessionStart s, std::string k, std::string t, std::string first, std::chrono::milliseconds timeout,
                std::shared_ptr<SessionClock> clock)
            : start(std::move(s)),
              key(std::move(k)),
              token(std::move(t)),
              firstMsgId(std::move(first)),
              transport(timeout, std::move(clock)) {}
    };

    // The running (not shut) session of `key`, or null.
    std::shared_ptr<Session> runningSession(const std::string& key) const;
    // The running session `token` names, when it is the one of `key`; else null.
    std::shared_ptr<Session> sessionByToken(const std::string& token, const std::string& key) const;
    // Starts a session for `start` (ending what else of its client runs). Null with *response
    // set when none can be started.
    std::shared_ptr<Session> startSession(SessionStart start, const std::string& key, const std::string& msgId,
                                          platform::http::HttpResponse* response);
    // Hands a message to its session and returns the answer (or the kept answer of a message
    // sent again).
    platform::http::HttpResponse deliver(const std::shared_ptr<Session>& session, const std::string& msgId,
                                         const std::string& body);
    void runSession(const std::shared_ptr<Session>& session);
    // Joins the threads of ended sessions.
    void reap();

    SessionRunner m_runner;
    SessionEnded m_ended;
    SessionRouterOptions m_options;
    std::shared_ptr<SessionClock> m_clock;
    std::shared_ptr<ClientNonces> m_nonces;
    LoginGate m_gate;

    mutable std::mutex m_mutex;
    std::condition_variable m_sessionEnded;
    std::map<std::string, std::shared_ptr<Session>> m_byKey;    // running sessions
    std::map<std::string, std::shared_ptr<Session>> m_byToken;  // running sessions
    std::vector<std::shared_ptr<Session>> m_all;                // running and not yet joined
    bool m_shutdown = false;
};
