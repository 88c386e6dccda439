/*
 * Turns each POSTed SyncML message into an HTTP response by reading only its SyncHdr first and
 * keying sessions by SessionID and client LocURI. Handle tries the RespURI token, then the
 * LoginGate, then a running session, and only then startSession decodes the whole message and
 * starts a thread that runs the runner over the session's HttpSyncTransport. deliver lets one
 * message at a time reach a session's engine, using inFlightMsgId and answeredMsgId under
 * replyMutex, and replays the kept answer for a resent MsgID. runSession drops an ended session
 * from the lookup maps and signals m_sessionEnded; reap (at the start of each Handle) or Shutdown
 * joins its thread.
 */
#include "tools/zelsync/session_router.h"

#include <random>
#include <utility>

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/sml_text.h"
#include "platform/text/hex.h"
#include "platform/win/debug_out.h"
#include "syncml/engine/device_profile.h"

using platform::http::HttpRequest;
using platform::http::HttpResponse;

namespace {

using smllib::locUri;
using smllib::pcdataText;

// Every plain-text body ends with a newline appended here.
HttpResponse plain(int status, std::string text) {
    return HttpResponse{status, "text/plain", std::move(text) + "\n"};
}

HttpResponse syncml(std::string message) {
    // The Content-Type follows the detected encoding of the answer itself, so a WBXML answer goes
    // out as the wbxml type.
    const char* type = smlDetectEncoding(message) == SML_WBXML ? kSyncMLWbxmlType : kSyncMLXmlType;
    return HttpResponse{200, type, std::move(message)};
}

struct HeaderDeleter {
    // Lets Handle own the decoded header through a unique_ptr, so every early return frees it.
    void operator()(SmlSyncHdrPtr_t header) const { smlFreeSyncHdr(header); }
};

// The value of `name` in a query ("a=1&zs=..."); empty when absent.
std::string queryValue(const std::string& query, const std::string& name) {
    size_t at = 0;
    // `<=` lets a trailing empty pair be checked, and find's npos is clamped to size. For example,
    // query "a=1&zs=ab" with name "zs" skips "a=1" and returns "ab". "zsx=1" does not match
    // because the character after the name must be '='. "zs=" returns empty, the same as absent.
    while (at <= query.size()) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        at = end + 1;
    }
    return std::string();
}

// 128 random bits as hex: the part of a session's address nobody else can guess.
std::string newToken() {
    std::random_device random;  // the kernel's random source
    std::string bytes(16, '\0');
    // Only the low 8 bits of each draw are kept: 16 bytes give 32 hex digits.
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return platform::text::ToHex(bytes, platform::text::HexDigits::kLower);
}

// The client's address of us with the session's token as the only token parameter; empty when
// the client did not address us by an HTTP URL (it must then send credentials every time).
std::string respUriFor(const std::string& serverUri, const std::string& token) {
    if (serverUri.rfind("http://", 0) != 0 && serverUri.rfind("https://", 0) != 0)
        return std::string();
    const size_t question = serverUri.find('?');
    std::string uri = serverUri.substr(0, question);
    char separator = '?';
    if (question != std::string::npos) {
        const std::string query = serverUri.substr(question + 1);
        size_t at = 0;
        while (at < query.size()) {
            const size_t end = std::min(query.find('&', at), query.size());
            const std::string pair = query.substr(at, end - at);
            if (!pair.empty() && pair.rfind(std::string(kSessionTokenParameter) + "=", 0) != 0) {
                uri += separator + pair;
                separator = '&';
            }
            at = end + 1;
        }
    }
    return uri + separator + kSessionTokenParameter + "=" + token;
}

}  // namespace

// Members initialize in declaration order: m_clock is resolved before m_gate, which is handed it.
SessionRouter::SessionRouter(SessionRunner runner, SessionEnded ended, SessionRouterOptions options)
    : m_runner(std::move(runner)),
      m_ended(std::move(ended)),
      m_options(std::move(options)),
      m_clock(m_options.clock != nullptr ? m_options.clock : SessionClock::Steady()),
      m_nonces(m_options.nonces != nullptr ? m_options.nonces : std::make_shared<ClientNonces>()),
      m_gate(m_options.login, m_clock) {}

SessionRouter::~SessionRouter() {
    // Joins every session thread before the members those threads use are destroyed.
    Shutdown();
}

HttpResponse SessionRouter::Handle(const HttpRequest& request) {
    // Joins the threads of sessions that ended since the previous POST.
    reap();
    // Nothing but the SyncHdr is read before the message has proved where it belongs.
    SmlSyncHdrPtr_t decoded = nullptr;
    if (smlDecodeHeader(request.body, &decoded) != SML_ERR_OK)
        return plain(400, "not a SyncML message");
    const std::unique_ptr<SmlSyncHdr_t, HeaderDeleter> header(decoded);
    const std::string sessionId = pcdataText(header->sessionID);
    const std::string clientUri = locUri(header->source);
    const std::string msgId = pcdataText(header->msgID);
    if (clientUri.empty())
        return plain(400, "SyncHdr without Source LocURI");
    // The newline separates the two parts, so the same SessionID from two clients gives two
    // sessions.
    const std::string key = sessionId + '\n' + clientUri;
    const SmlEncoding_t encoding = smlDetectEncoding(request.body);

    // Posted to a running session's own address: the address proves the message belongs.
    const std::string token = queryValue(request.query, kSessionTokenParameter);
    if (!token.empty()) {
        // The token counts only when it names a running session whose key also matches. Otherwise
        // the message falls through to the credential check below.
        if (std::shared_ptr<Session> session = sessionByToken(token, key))
            return deliver(session, msgId, request.body);
    }

    std::shared_ptr<Session> running = runningSession(key);
    std::vector<std::string> nonces = {m_nonces->NonceFor(clientUri)};
    if (running != nullptr && !running->start.nonce.empty() && msgId == running->firstMsgId)
        nonces.push_back(running->start.nonce);  // its first message sent again: answered from what was kept
    const LoginResult login = m_gate.Check(*header, request.remoteAddr, nonces);
    const auto challenge = [&](int code) {
        // A challenge always names the client's current nonce, the first one in the list.
        std::string reply = m_gate.ChallengeReply(*header, code, nonces.front(), encoding);
        return reply.empty() ? plain(400, "the SyncHdr cannot be answered") : syncml(std::move(reply));
    };
    platform::DebugOutF("[zelsync] message %s/%s from %s: %s%s\n", sessionId.c_str(), msgId.c_str(),
                        request.remoteAddr.c_str(), running != nullptr ? "session running, " : "",
                        login.outcome == LoginOutcome::kAccepted  ? "credentials accepted"
                        : login.outcome == LoginOutcome::kMissing ? "no credentials"
                        : login.outcome == LoginOutcome::kRefused ? "credentials refused"
                                                                  : "address must wait");
    switch (login.outcome) {
        case LoginOutcome::kThrottled: {
            HttpResponse wait = plain(429, "too many refused logins from this address");
            // Tells the client to wait for the count of login.retryAfter before its next attempt.
            wait.headers.emplace_back("Retry-After", std::to_string(login.retryAfter.count()));
            return wait;
        }
        case LoginOutcome::kMissing:
        case LoginOutcome::kRefused: {
            // Only wrong credentials are reported; missing ones are just challenged.
            if (login.outcome == LoginOutcome::kRefused && m_options.onLoginRefused)
                m_options.onLoginRefused(clientUri, request.remoteAddr);
            return challenge(login.outcome == LoginOutcome::kMissing ? 407 : 401);
        }
        case LoginOutcome::kAccepted:
            break;
    }
    if (running != nullptr) {
        // Accepted with the running session's starting nonce rather than the current one.
        if (login.nonce != nonces.front()) {
            // Made with the nonce the session logged in with, now used up: only the session's
            // first message sent again is answered (with what was kept), nothing else.
            std::lock_guard lock(running->replyMutex);
            // Only a replay of the message the session last answered gets that answer again;
            // anything else is challenged with the current nonce.
            if (msgId == running->answeredMsgId)
                return syncml(running->answer);
            return challenge(401);
        }
        return deliver(running, msgId, request.body);
    }

    // A new session: only now is the whole message read, for the databases it alerts.
    SmlMessage message;
    // The full decode happens only after the credentials were accepted and no session of this key
    // runs.
    if (smlDecodeMessage(request.body, message) != SML_ERR_OK)
        return plain(400, "not a SyncML message");
    SessionStart start;
    start.sessionId = sessionId;
    start.clientUri = clientUri;
    start.serverUri = locUri(header->target);
    start.remoteAddr = request.remoteAddr;
    start.wbxml = encoding == SML_WBXML;
    for (const SmlCommand& command : message.body) {
        if (command.type != SML_PE_ALERT || command.element == nullptr)
            continue;
        const auto* alert = command.as<SmlAlert_t>();
        // Items lacking a Target or a Source are skipped. A Target named twice keeps the later
        // Source.
        for (const SmlItemList_t* list = alert->itemList; list != nullptr; list = list->next) {
            const SmlItem_t* item = list->item;
            if (item != nullptr && item->target != nullptr && item->source != nullptr)
                start.alertedDatabases[locUri(item->target)] = locUri(item->source);
        }
    }
    // Frees the decoded commands before the session starts.
    message.clear();
    start.nonce = login.nonce;
    HttpResponse refusal;
    // The returned session may be one another POST started meanwhile; this message is then
    // delivered to it.
    std::shared_ptr<Session> session = startSession(std::move(start), key, msgId, &refusal);
    if (session == nullptr)
        return refusal;
    return deliver(session, msgId, request.body);
}

std::shared_ptr<SessionRouter::Session> SessionRouter::runningSession(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_byKey.find(key);
    if (it == m_byKey.end() || it->second->transport.IsShut())
        return nullptr;
    return it->second;
}

std::shared_ptr<SessionRouter::Session> SessionRouter::sessionByToken(const std::string& token,
                                                                      const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_byToken.find(token);
    if (it == m_byToken.end() || it->second->key != key || it->second->transport.IsShut())
        return nullptr;
    return it->second;
}

std::shared_ptr<SessionRouter::Session> SessionRouter::startSession(SessionStart start, const std::string& key,
                                                                    const std::string& msgId, HttpResponse* response) {
    // A unique_lock, because WaitUntil releases it while waiting for earlier sessions to end.
    std::unique_lock lock(m_mutex);
    if (m_shutdown) {
        *response = plain(503, "shutting down");
        return nullptr;
    }
    // Whatever else of this client still runs is given up: end it before a new session touches
    // the same client state.
    std::vector<std::shared_ptr<Session>> previous;
    for (const std::shared_ptr<Session>& session : m_all) {
        // Matches by client alone, so a session under another SessionID is ended too.
        if (!session->done && session->start.clientUri == start.clientUri)
            previous.push_back(session);
    }
    for (const std::shared_ptr<Session>& session : previous) {
        // Set before Shut, so the ended callback of that session reports kSuperseded.
        session->endReason = SessionEndReason::kSuperseded;
        session->transport.Shut();
        // The wait releases m_mutex, which runSession needs to set done. Each earlier session gets
        // up to idleTimeout, one after another.
        const bool ended = m_clock->WaitUntil(m_sessionEnded, lock, m_clock->Now() + m_options.idleTimeout,
                                              [&] { return session->done || m_shutdown; });
        if (!ended || m_shutdown) {
            *response = plain(503, "an earlier session of this client does not end");
            return nullptr;
        }
    }
    // Another POST may have started the session while the lock was released.
    if (auto it = m_byKey.find(key); it != m_byKey.end() && !it->second->transport.IsShut())
        return it->second;

    // Sessions superseded above are done by now and not counted. With maxSessions 8 and 8 still
    // running, the POST gets 503.
    size_t running = 0;
    for (const std::shared_ptr<Session>& session : m_all)
        running += session->done ? 0 : 1;
    if (running >= m_options.maxSessions) {
        *response = plain(503, "too many sessions");
        return nullptr;
    }
    // The login's nonce is used up only by a session that really starts.
    if (m_gate.authType() == kAuthMD5)
        start.nextNonce = m_nonces->Rotate(start.clientUri);
    std::string token = newToken();
    start.respUri = respUriFor(start.serverUri, token);
    auto session = std::make_shared<Session>(std::move(start), key, token, msgId, m_options.idleTimeout, m_clock);
    // All three registrations happen under the lock, so runSession's removal, which takes the
    // lock, cannot run before them.
    m_byKey[key] = session;
    m_byToken[token] = session;
    m_all.push_back(session);
    // The thread holds its own shared_ptr, so the Session lives until the thread is joined, even
    // after it leaves the maps.
    session->thread = std::thread([this, session] { runSession(session); });
    return session;
}

HttpResponse SessionRouter::deliver(const std::shared_ptr<Session>& session, const std::string& msgId,
                                    const std::string& body) {
    {
        std::unique_lock lock(session->replyMutex);
        // A resend of the in-flight message waits, up to idleTimeout, for the first POST to
        // finish. For example, while MsgID 3 is in flight a second 3 waits; once the first POST
        // stores its answer, both return it.
        if (!msgId.empty() && msgId == session->inFlightMsgId) {
            // Sent again while the engine still works on it: the answer is awaited once.
            (void)m_clock->WaitUntil(session->replyChanged, lock, m_clock->Now() + m_options.idleTimeout,
                                     [&] { return session->inFlightMsgId != msgId; });  // outcome read below
        }
        if (!msgId.empty() && msgId == session->answeredMsgId)
            return syncml(session->answer);
        // An empty MsgID is marked "?" so it still blocks others, but it can never match a replay.
        if (!session->inFlightMsgId.empty())
            return plain(409, "the session is still working on an earlier message");
        session->inFlightMsgId = msgId.empty() ? std::string("?") : msgId;
    }
    // Called without replyMutex, so a resend can wait on replyChanged meanwhile.
    HttpSyncTransport::ExchangeResult result = session->transport.Exchange(body);
    {
        std::lock_guard lock(session->replyMutex);
        // Cleared on every outcome; the answer is kept only when there is one.
        session->inFlightMsgId.clear();
        if (result.outcome == HttpSyncTransport::ExchangeOutcome::kReply) {
            session->answeredMsgId = msgId;
            session->answer = result.reply;
        }
    }
    // Wakes resends waiting in the block above.
    session->replyChanged.notify_all();
    switch (result.outcome) {
        case HttpSyncTransport::ExchangeOutcome::kReply:
            return syncml(std::move(result.reply));
        case HttpSyncTransport::ExchangeOutcome::kBusy:
            return plain(409, "the session is still working on an earlier message");
        case HttpSyncTransport::ExchangeOutcome::kClosed:
        case HttpSyncTransport::ExchangeOutcome::kNoReply:
            return plain(500, "the session ended");
        case HttpSyncTransport::ExchangeOutcome::kTimeout:
            return plain(504, "the session did not answer in time");
    }
    // Reached only for a value outside the enumerators.
    return plain(500, "the session ended");
}

void SessionRouter::runSession(const std::shared_ptr<Session>& session) {
    int result = 0;
    try {
        result = m_runner(session->start, session->transport);
    } catch (...) {
        result = 0;  // a runner that throws has failed its session; the router goes on
    }
    // Once the transport is shut, runningSession and sessionByToken treat the session as gone,
    // even before done is set below.
    session->transport.Shut();
    // Called without m_mutex held, on the session's thread.
    if (m_ended)
        m_ended(session->start, result, session->endReason.load());
    std::lock_guard lock(m_mutex);
    session->done = true;
    // A newer session may have taken this key after this one was shut, so only this session's own
    // entry is erased.
    if (auto it = m_byKey.find(session->key); it != m_byKey.end() && it->second == session)
        m_byKey.erase(it);
    m_byToken.erase(session->token);
    // Wakes startSession waiting for this client's earlier session to end.
    m_sessionEnded.notify_all();
}

void SessionRouter::reap() {
    std::vector<std::shared_ptr<Session>> ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown)
            return;  // Shutdown joins them all
        for (auto it = m_all.begin(); it != m_all.end();) {
            if ((*it)->done) {
                ended.push_back(std::move(*it));
                // Moved out and joined after the lock is released, because a thread still
                // finishing runSession needs m_mutex.
                it = m_all.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::shared_ptr<Session>& session : ended) {
        if (session->thread.joinable())
            session->thread.join();
    }
}

void SessionRouter::Shutdown() {
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(m_mutex);
        // A second call finds m_shutdown set and m_all empty, since startSession adds nothing
        // after shutdown.
        if (m_shutdown && m_all.empty())
            return;
        m_shutdown = true;
        all.swap(m_all);
        m_byKey.clear();
        m_byToken.clear();
        // Wakes a startSession waiting on an earlier session, so it answers 503.
        m_sessionEnded.notify_all();
    }
    for (const std::shared_ptr<Session>& session : all) {
        // Set before Shut, so the ended callbacks report kShutdown.
        session->endReason = SessionEndReason::kShutdown;
        session->transport.Shut();
    }
    // Joined outside the lock, since each runSession takes m_mutex as it ends.
    for (const std::shared_ptr<Session>& session : all) {
        if (session->thread.joinable())
            session->thread.join();
    }
}

size_t SessionRouter::RunningSessions() const {
    std::lock_guard lock(m_mutex);
    size_t running = 0;
    // m_all also holds ended sessions not yet reaped, so done is counted rather than the list's
    // size.
    for (const std::shared_ptr<Session>& session : m_all)
        running += session->done ? 0 : 1;
    return running;
}
