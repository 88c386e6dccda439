// SessionRouter: the SyncML side of `zelsync serve`. Every POST body is one SyncML message; the
// router reads its SyncHdr and hands it to the session it belongs to - the one with the same
// SessionID and client (Source LocURI) - or starts a new session for it. Each session runs on a
// thread of its own (the runner, normally an engine over an HttpSyncTransport); its answer
// becomes the POST's response.
//
// A new SessionID from a client that still has a session running means the client gave the old
// one up: the old session is shut and ended before the new one starts, so two sessions never
// work on one client's state at the same time.
//
// Ownership: the router owns its sessions, their transports and threads. The runner and the
// ended callback are copied in and must stay callable until Shutdown returns.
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

#include "include/isync_transport.h"
#include "platform/http/http_server.h"
#include "tools/zelsync/http_sync_transport.h"

inline constexpr const char* kSyncMLXmlType = "application/vnd.syncml+xml";
inline constexpr const char* kSyncMLWbxmlType = "application/vnd.syncml+wbxml";

// What the first message of a session says about it.
struct SessionStart {
    std::string sessionId;   // SyncHdr SessionID
    std::string clientUri;   // SyncHdr Source LocURI: the client's device id
    std::string serverUri;   // SyncHdr Target LocURI: how the client addresses us
    std::string remoteAddr;  // the HTTP peer, for the log
    bool wbxml = false;      // the client speaks WBXML
    // Databases the message alerts: Alert item Target LocURI (ours) -> Source LocURI (the
    // client's), for the first message of the session.
    std::map<std::string, std::string> alertedDatabases;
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

struct SessionRouterOptions {
    // How long a session waits for its client's next message, and a POST for its answer.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(120);
    // Sessions running at once; a POST that would start one more is answered 503.
    size_t maxSessions = 8;
};

class SessionRouter {
public:
    SessionRouter(SessionRunner runner, SessionEnded ended, SessionRouterOptions options);
    // Shuts down (see Shutdown).
    ~SessionRouter();
    SessionRouter(const SessionRouter&) = delete;
    SessionRouter& operator=(const SessionRouter&) = delete;

    // Routes one POST and returns its response: 200 with the session's answer; 400 for a body
    // that is no SyncML message; 409 when the session is still working on an earlier POST; 503
    // when too many sessions run or the router is shut down; 500 when the session ended
    // without an answer; 504 when it did not answer in time.
    platform::http::HttpResponse Handle(const platform::http::HttpRequest& request);

    // Ends every session (their transports are shut, so their engines fail at the next step)
    // and waits for their threads. Later POSTs are answered 503. Idempotent.
    void Shutdown();

    // Sessions started and not yet ended.
    size_t RunningSessions() const;

private:
    struct Session {
        SessionStart start;
        std::string key;
        HttpSyncTransport transport;
        std::thread thread;
        bool done = false;  // guarded by the router's mutex
        std::atomic<SessionEndReason> endReason{SessionEndReason::kFinished};

        Session(SessionStart s, std::string k, std::chrono::milliseconds timeout)
            : start(std::move(s)), key(std::move(k)), transport(timeout) {}
    };

    // The session `key` belongs to, started when there is none (or only an ended one). Null
    // with *response set when none can be started.
    std::shared_ptr<Session> sessionFor(const SessionStart& start, const std::string& key,
                                        platform::http::HttpResponse* response);
    void runSession(const std::shared_ptr<Session>& session);
    // Joins the threads of ended sessions.
    void reap();

    SessionRunner m_runner;
    SessionEnded m_ended;
    SessionRouterOptions m_options;

    mutable std::mutex m_mutex;
    std::condition_variable m_sessionEnded;
    std::map<std::string, std::shared_ptr<Session>> m_byKey;  // running sessions
    std::vector<std::shared_ptr<Session>> m_all;              // running and not yet joined
    bool m_shutdown = false;
};
